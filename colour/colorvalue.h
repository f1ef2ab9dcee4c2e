#pragma once

#include <QString>

#include <cstdint>

// A colour packed as 0x00BBGGRR: red in the low byte. The same packing as the fill
// colours, screen pixels and dialog results, so values pass between them unchanged.
using ColorValue = std::int32_t;

inline constexpr ColorValue ColorBlack = 0;
inline constexpr ColorValue ColorWhite = 0x00FFFFFF;

// The three parts of a ColorValue. Outside 0..16777215 they leave 0..255
// (16777216 splits into blue 256), which is why they are wider than a byte.
struct ColorParts
{
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const ColorParts &, const ColorParts &) = default;
};

enum class SplitClamp { None, Negative };

// Components above 255 count as 255, below 0 as 0.
ColorValue MakeColor(int red, int green, int blue);
inline ColorValue MakeColor(const ColorParts &parts)
{
    return MakeColor(parts.red, parts.green, parts.blue);
}

// Floor division, as the stored numbers have always been split: -1 gives
// blue -1, green 255, red 255. With SplitClamp::Negative a negative value is black.
ColorParts SplitColor(ColorValue value, SplitClamp clamp = SplitClamp::None);

// "R：255 G：128 B：0" with full-width colons.
QString RgbText(int red, int green, int blue);
inline QString RgbText(const ColorParts &parts)
{
    return RgbText(parts.red, parts.green, parts.blue);
}

// "#FF8000": two uppercase hex digits per component, red first.
QString HexText(int red, int green, int blue);
inline QString HexText(const ColorParts &parts)
{
    return HexText(parts.red, parts.green, parts.blue);
}
