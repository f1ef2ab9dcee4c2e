/*
 * Lays out fixed-width text labels by hand inside a status bar. The constructor makes the labels,
 * and both a width change and a resize run the same placement pass, which reads the stored widths.
 * Until widths are set they are zero, so the panels have no room to show text.
 */
#include "widgets/panelstatusbar.h"

#include "widgets/fonts.h"

#include <QLabel>

namespace {

constexpr qreal PanelFontPoints = 11.25;

} // namespace

PanelStatusBar::PanelStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    const QFont font = Fonts::pGothic(PanelFontPoints);
    for (QLabel *&label : m_panels) {
        // Children, not addWidget(): the bar's layout would squeeze the second panel
        // into the window instead of letting the edge cut it.
        label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(PanelFrameWidth);
        label->setIndent(TextIndent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setFont(font);
        // Text that looks like markup is shown literally.
        label->setTextFormat(Qt::PlainText);
    }
}

void PanelStatusBar::setPanelWidths(int first, int second)
{
    m_widths = {first, second};
    layoutPanels();
}

QString PanelStatusBar::panelText(int panel) const
{
    return this->panel(panel)->text();
}

void PanelStatusBar::setPanelText(int panel, const QString &text)
{
    this->panel(panel)->setText(text);
}

QLabel *PanelStatusBar::panel(int panel) const
{
    // Panel numbers start at 1, array indexes at 0; callers must pass 1 or 2.
    Q_ASSERT(panel >= 1 && panel <= PanelCount);
    return m_panels[static_cast<std::size_t>(panel - 1)];
}

QRect PanelStatusBar::textRect(int panel) const
{
    const QLabel *label = this->panel(panel);
    // contentsRect() leaves out the frame but is in the label's coordinates, so pos() moves it
    // into the bar's.
    return label->contentsRect().adjusted(label->indent(), 0, 0, 0).translated(label->pos());
}

void PanelStatusBar::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    layoutPanels();
}

void PanelStatusBar::layoutPanels()
{
    int left = PanelLeft;
    const int height = this->height() - PanelTop;
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        m_panels[i]->setGeometry(left, PanelTop, m_widths[i], height);
        // With a first width of 160, the second panel starts at 2 + 160 + 3 = 165, its text at
        // 169.
        left += m_widths[i] + PanelGap;
    }
}
