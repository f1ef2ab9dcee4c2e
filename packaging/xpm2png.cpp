// Build-time helper: turns one of the program's XPM pictures into the PNG that the desktop's
// icon theme wants, and refuses a picture whose size is not the one its folder promises. With
// a whole SCALE it writes the picture that many times enlarged, each pixel a square block, for
// the theme's folders of screens with that scale (16x16@2 and so on). An OUTPUT ending in .ico
// is a Windows icon instead, for the Windows executable's resources.
//
//   xpm2png INPUT.xpm OUTPUT.png SIZE [SCALE]

#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4 && argc != 5) {
        std::fputs("usage: xpm2png INPUT.xpm OUTPUT.png SIZE [SCALE]\n", stderr);
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const int size = std::atoi(argv[3]);
    const int scale = argc == 5 ? std::atoi(argv[4]) : 1;
    if (scale < 1) {
        std::fprintf(stderr, "xpm2png: the scale %s is no whole number above 0\n", argv[4]);
        return 2;
    }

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
    // At a whole scale the nearest pixel is the pixel's own block: nothing is mixed.
    const QImage scaled
        = image.convertToFormat(QImage::Format_ARGB32)
              .scaled(size * scale, size * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const char *format
        = output.endsWith(QLatin1String(".ico"), Qt::CaseInsensitive) ? "ICO" : "PNG";
    if (!scaled.save(output, format)) {
        std::fprintf(stderr, "xpm2png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
