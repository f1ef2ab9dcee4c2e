#include "platform/fonts.h"

#include <QStringList>

namespace Fonts {

QFont pGothic(qreal pointSize, bool bold)
{
    // IPAPGothic shares MS PGothic's metrics, so the layout keeps its widths.
    static const QStringList families = {
        QStringLiteral(u"ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
        QStringLiteral("IPAPGothic"),       QStringLiteral("IPAexGothic"),
        QStringLiteral("VL PGothic"),       QStringLiteral("Noto Sans CJK JP"),
    };
    QFont font;
    font.setFamilies(families);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace Fonts
