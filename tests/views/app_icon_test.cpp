// The window's icon is the mark the desktop entry shows, built into the program.
#include "views/app_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "views/qt_dialog_view.h"

namespace pellion {
namespace {

TEST(AppIcon, DrawsTheMarkAtEverySize) {
    const QIcon icon = PellionIcon();
    ASSERT_FALSE(icon.isNull()) << "the built-in drawing could not be read";
    for (const int size : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        ASSERT_EQ(image.size(), QSize(size, size)) << size;
        // Drawn, not blank: the middle is opaque, the corner outside the
        // rounded square is not.
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
        EXPECT_LT(qAlpha(image.pixel(0, 0)), 255) << size;
    }
}

// The title bar and the task bar show the window's own icon, whatever the
// application's: it must be the mark too.
TEST(AppIcon, IsTheWindowsIcon) {
    const QtDialogView window;
    for (const int size : {16, 32, 48}) {
        const QImage shown = window.windowIcon().pixmap(size, size).toImage();
        const QImage mark = PellionIcon().pixmap(size, size).toImage();
        ASSERT_FALSE(mark.isNull());
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
                  mark.convertToFormat(QImage::Format_ARGB32))
            << size;
    }
}

}  // namespace
}  // namespace pellion
