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
