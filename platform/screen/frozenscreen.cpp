#include "platform/screen/frozenscreen.h"

// What every kind of frozen screen shares, whichever system and source it has.

FrozenScreen::~FrozenScreen() = default;

std::optional<QRgb> FrozenScreen::pixelIn(const QImage &area, const QPoint &position)
{
    if (!area.valid(position))
        return std::nullopt;
    const QRgb rgb = area.pixel(position);
    if (!qAlpha(rgb))
        return std::nullopt;
    return rgb | 0xFF000000u;
}

QList<FrozenScreen::Region> FrozenScreen::regions() const
{
    // The picture's device pixels are the screen's own.
    const QRect device = deviceRect();
    if (device.isEmpty())
        return {};
    return {{device, device, 1.0}};
}
