// The window's icon is the mark the desktop entry shows, built into the program.
#include "app/app_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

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

}  // namespace
}  // namespace pellion
