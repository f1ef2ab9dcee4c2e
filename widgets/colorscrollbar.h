#pragma once

#include <QScrollBar>

// A horizontal scroll bar whose keys act as on a desktop scroll bar: Left and Up lower the
// value, Right and Down raise it, Page Up and Page Down move by the page step, Home and End go
// to the ends. Qt's own horizontal bar raises the value with Left. A focused bar shows the
// style's focus frame round it, as the style's own bar shows none.
class ColorScrollBar : public QScrollBar
{
    Q_OBJECT
public:
    explicit ColorScrollBar(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
