// Build-time helper: turns one of the program's XPM pictures into the PNG that the desktop's
// icon theme wants, and refuses a picture whose size is not the one its folder promises.
//
//   xpm2png INPUT.xpm OUTPUT.png SIZE

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fputs("usage: xpm2png INPUT.xpm OUTPUT.png SIZE\n", stderr);
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const int size = std::atoi(argv[3]);

    const QImage image(input, "XPM");
    if (image.isNull()) {
        std::fprintf(stderr, "xpm2png: cannot read %s\n", argv[1]);
        return 1;
    }
    if (image.width() != size || image.height() != size) {
        std::fprintf(stderr, "xpm2png: %s is %dx%d, not %dx%d\n", argv[1], image.width(),
                     image.height(), size, size);
        return 1;
    }
    // Keep the XPM's transparent pixels transparent.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(output, "PNG")) {
        std::fprintf(stderr, "xpm2png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
