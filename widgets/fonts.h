#pragma once

#include <QFont>

namespace Fonts {

// "ＭＳ Ｐゴシック" where it exists, else a metric-compatible Japanese family.
QFont pGothic(qreal pointSize, bool bold = false);

} // namespace Fonts
