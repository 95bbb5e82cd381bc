// Dismisses every message box the window opens, as a user would press OK
// (or answer a Yes/No question: No unless told otherwise), and remembers
// what each one said.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace pellion::testing {

struct SeenBox {
    std::string text;
    QMessageBox::Icon icon;
    std::string title;
};

class BoxClicker {
  public:
    explicit BoxClicker(int pollMs = 5) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(pollMs);
    }
    const std::vector<SeenBox>& boxes() const { return boxes_; }
    // Called with each new box while it is open, before it is dismissed.
    void setOnBox(std::function<void(QMessageBox*)> onBox) { onBox_ = std::move(onBox); }
    // The answer to every Yes/No question from now on.
    void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }

  private:
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible() || box->property(kSeen).toBool()) continue;
            box->setProperty(kSeen, true);
            boxes_.push_back(
                {box->text().toStdString(), box->icon(), box->windowTitle().toStdString()});
            if (onBox_) onBox_(box);
            // Clicking the button is the user's path; a box that is not yet
            // in its loop gets the click once it is.
            QTimer::singleShot(0, box, [box, answer = answer_] {
                QAbstractButton* button = box->button(QMessageBox::Ok);
                if (button == nullptr) button = box->button(answer);
                if (button != nullptr) button->click();
            });
        }
    }

    static constexpr const char* kSeen = "pellionSeenByTest";
    QTimer timer_;
    std::vector<SeenBox> boxes_;
    std::function<void(QMessageBox*)> onBox_;
    QMessageBox::StandardButton answer_ = QMessageBox::No;
};

}  // namespace pellion::testing
