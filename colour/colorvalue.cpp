/*
 * Packs three components into one number, splits it again and prints the parts as text.
 * MakeColor() clamps, so its results split back into the same parts; SplitColor() takes any
 * number, and the text functions print whatever parts they get.
 */
#include "colour/colorvalue.h"

#include <algorithm>

namespace {

constexpr int floorDiv(std::int64_t a, std::int64_t b)
{
    // C++ division rounds towards zero, so a remainder with unlike signs needs one less: -1 /
    // 65536 gives 0, floored -1.
    const std::int64_t q = a / b;
    return static_cast<int>((a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q);
}

void appendTwoHexDigits(QString &text, int component)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // Outside this range the text grows: 256 gives 100, -1 gives FFFFFFFF.
    if (component >= 0 && component <= 255) {
        text.append(QLatin1Char(digits[component >> 4]));
        text.append(QLatin1Char(digits[component & 0xF]));
        return;
    }
    // Never passed by the program; keep the plain rule: at least two digits.
    text.append(
        QString::number(static_cast<unsigned>(component), 16).toUpper().rightJustified(2, u'0'));
}

} // namespace

ColorValue MakeColor(int red, int green, int blue)
{
    // Unclamped, a component above 255 would spill into the next one's byte.
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    return red + 256 * green + 65536 * blue;
}

ColorParts SplitColor(ColorValue value, SplitClamp clamp)
{
    if (clamp == SplitClamp::Negative && value < 0)
        value = 0;
    const std::int64_t v = value;
    ColorParts parts;
    // Only blue can leave 0..255, as green and red come from floored remainders: -65537 gives blue
    // -2, green 255, red 255.
    parts.blue = floorDiv(v, 65536);
    parts.green = floorDiv(v - 65536 * std::int64_t(parts.blue), 256);
    parts.red
        = static_cast<int>(v - 65536 * std::int64_t(parts.blue) - 256 * std::int64_t(parts.green));
    return parts;
}

QString RgbText(int red, int green, int blue)
{
    QString text;
    text.reserve(24);
    text.append(QStringLiteral(u"R：")).append(QString::number(red));
    text.append(QStringLiteral(u" G：")).append(QString::number(green));
    text.append(QStringLiteral(u" B：")).append(QString::number(blue));
    return text;
}

QString HexText(int red, int green, int blue)
{
    QString text;
    text.reserve(7);
    text.append(u'#');
    appendTwoHexDigits(text, red);
    appendTwoHexDigits(text, green);
    appendTwoHexDigits(text, blue);
    return text;
}
