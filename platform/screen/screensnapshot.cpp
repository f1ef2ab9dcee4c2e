/*
 * Grabs the primary screen through Qt, passing a null image straight back when that fails.
 */
#include "platform/screen/screensnapshot_p.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace ScreenSnapshot {

QImage grab()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    QImage picture = screen->grabWindow(0).toImage();
    if (picture.isNull())
        return picture;
    if (picture.format() != QImage::Format_RGB32)
        picture.convertTo(QImage::Format_RGB32);
    // Changes no pixels: at ratio 2, a 3840-pixel-wide picture draws 1920 units wide.
    picture.setDevicePixelRatio(screen->devicePixelRatio());
    return picture;
}

} // namespace ScreenSnapshot
