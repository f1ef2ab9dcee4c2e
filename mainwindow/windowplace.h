#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QtGlobal>

// Where the main window opens, from the place stored at the last exit. Pure geometry: the
// monitors, the window's outer size and the title bar's height come in as numbers, in
// pixels; places are in twips.
namespace WindowPlace {

struct Place
{
    qint32 left = -1;
    qint32 top = -1;
    friend bool operator==(const Place &, const Place &) = default;
};

struct Screen
{
    // Every monitor in logical pixels of the virtual screen, the primary one first.
    QList<QRect> monitors;
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;
};

// The largest left and top, in twips from the monitor's own corner, at which a window of
// that outer size still lies wholly on the monitor, each rounded half to even.
Place maximumPlace(const QRect &monitor, const QSize &outer, const Screen &screen);

// Whether the stored place is used as it stands. It is not when either value is missing
// (-1), and it is when, for some monitor, the window lies no further right or down than that
// monitor's maximum place and its title bar (titleHeight pixels high; the whole window when
// unknown) is at least partly on it. On one monitor this lets a window stand partly above or
// left of the screen, as long as it can still be grabbed by its title bar.
bool keepsStored(const Place &stored, const QSize &outer, int titleHeight, const Screen &screen);

// The centred place on the primary monitor: its corner plus half the maximum place, each half
// rounded toward zero. A monitor of no size does not count (the first one with a size serves
// as the primary); with none the place is the screen's corner, 0, 0.
Place centred(const QSize &outer, const Screen &screen);

} // namespace WindowPlace
