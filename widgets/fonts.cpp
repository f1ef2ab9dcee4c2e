#include "widgets/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace Fonts {

namespace {

// The first of these that is installed, found once: a family list that starts with missing
// names sends the toolkit through the system's fallback search for each name and script.
// IPAPGothic shares MS PGothic's metrics, so the layout keeps its widths.
const QStringList &gothicFamilies()
{
    static const QStringList families = [] {
        const QStringList wanted = {
            QStringLiteral(u"ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
            QStringLiteral("IPAPGothic"),       QStringLiteral("IPAexGothic"),
            QStringLiteral("VL PGothic"),       QStringLiteral("Noto Sans CJK JP"),
        };
        for (const QString &family : wanted) {
            if (QFontDatabase::hasFamily(family))
                return QStringList {family};
        }
        return wanted;
    }();
    return families;
}

} // namespace

QFont pGothic(qreal pointSize, bool bold)
{
    QFont font;
    font.setFamilies(gothicFamilies());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace Fonts
