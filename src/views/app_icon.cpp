#include "views/app_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace pellion {
namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};  // pixels, square

}  // namespace

QIcon PellionIcon() {
    // Drawn here rather than through an icon-engine plugin, which a system
    // may lack: the program then links the drawing library and the package
    // depends on it like on any other library.
    QSvgRenderer renderer(QStringLiteral(":/pellion/pellion.svg"));
    if (!renderer.isValid()) return {};
    QIcon icon;
    for (const int size : kIconSizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace pellion
