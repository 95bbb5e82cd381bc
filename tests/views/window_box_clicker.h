// Dismisses every message box the window opens, as a user would press OK,
// and remembers what each one said.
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
            QTimer::singleShot(0, box, [box] { box->button(QMessageBox::Ok)->click(); });
        }
    }

    static constexpr const char* kSeen = "pellionSeenByTest";
    QTimer timer_;
    std::vector<SeenBox> boxes_;
    std::function<void(QMessageBox*)> onBox_;
};

}  // namespace pellion::testing
