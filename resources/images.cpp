#include "resources/images.h"

#include <QImage>
#include <QString>

namespace Images {

QIcon application()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/dapplewick-16.xpm"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/dapplewick.xpm"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/dapplewick-48.xpm"), QSize(48, 48));
    return icon;
}

QPixmap toolbarPicture(int index)
{
    QString name;
    switch (index) {
    case 1:
        name = QStringLiteral(":/toolbar_capture.xpm");
        break;
    case 2:
        name = QStringLiteral(":/toolbar_select.xpm");
        break;
    case 3:
        name = QStringLiteral(":/toolbar_copy.xpm");
        break;
    default:
        return QPixmap();
    }
    // The files keep the mask colour literally; only an exact match becomes transparent,
    // so near-greys in the drawings stay visible.
    QImage image = QImage(name).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == toolbarMaskColor)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return QPixmap::fromImage(image);
}

QPixmap pointer101()
{
    return QPixmap(QStringLiteral(":/pipette.xpm"));
}

} // namespace Images
