// Renders the program's mark (packaging/pellion.svg) as PNG pictures of the
// sizes a Windows icon carries; ImageMagick then joins them into the .ico of
// the Windows program's resource. Built for and run on the build machine
// (the Windows build has no Qt; the build machine has Qt's SVG renderer for
// the Linux window anyway).
//   pellion-icon-render SVG OUT_PREFIX SIZE...   writes OUT_PREFIX<size>.png
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pellion-icon-render SVG OUT_PREFIX SIZE...\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "pellion-icon-render: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 256) {
            std::fprintf(stderr, "pellion-icon-render: size %s is not 1..256\n", argv[i]);
            return 2;
        }
        QImage picture(size, size, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        const QString out = QString::fromLocal8Bit(argv[2]) + QString::number(size) + ".png";
        if (!picture.save(out, "PNG")) {
            std::fprintf(stderr, "pellion-icon-render: cannot write %s\n", qPrintable(out));
            return 1;
        }
    }
    return 0;
}
