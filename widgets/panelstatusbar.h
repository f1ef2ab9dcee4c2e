#pragma once

#include <QStatusBar>

#include <array>

class QLabel;

// A status bar of two fixed-width text panels, numbered from 1. The second panel
// runs past the window's right edge and is cut off there.
class PanelStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    static constexpr int PanelCount = 2;
    // Where the panels sit inside the bar, in pixels, so that their text starts 6 px (first
    // panel) and 169 px (second panel) from the bar's left edge: the first panel's left and
    // every panel's top, the gap between two panels, each panel's sunken frame and the text's
    // indent inside it.
    static constexpr int PanelLeft = 2;
    static constexpr int PanelTop = 2;
    static constexpr int PanelGap = 3;
    static constexpr int PanelFrameWidth = 1;
    static constexpr int TextIndent = 3;

    explicit PanelStatusBar(QWidget *parent = nullptr);

    // The panels' widths in pixels; each starts where the one before ends.
    void setPanelWidths(int first, int second);

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);
    QLabel *panel(int panel) const;
    // Where a panel's text lies, in the status bar's own coordinates: from its indent to the
    // inner edge of its frame.
    QRect textRect(int panel) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutPanels();

    std::array<QLabel *, PanelCount> m_panels {};
    std::array<int, PanelCount> m_widths {};
};
