/*
 * Resizes a picture to the root's size by copying one source pixel for each target pixel, with no
 * blending.
 */
#include "platform/screen/imagescreen_p.h"

namespace ImageScreen {

QImage fitToRoot(const QImage &picture, const QSize &rootSize)
{
    if (picture.isNull() || rootSize.isEmpty() || picture.size() == rootSize)
        return picture;
    // Both images have 32-bit pixels, so their rows can be read as QRgb.
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    QImage fitted(rootSize, QImage::Format_RGB32);
    const qint64 sw = source.width(), sh = source.height();
    const qint64 rw = rootSize.width(), rh = rootSize.height();
    for (qint64 y = 0; y < rh; ++y) {
        // Rounds down, so the row stays below sh: 3 rows fitted to 2 take rows 0 and 1.
        const auto *from = reinterpret_cast<const QRgb *>(source.constScanLine(int(y * sh / rh)));
        auto *to = reinterpret_cast<QRgb *>(fitted.scanLine(int(y)));
        for (qint64 x = 0; x < rw; ++x)
            to[x] = from[x * sw / rw];
    }
    return fitted;
}

} // namespace ImageScreen
