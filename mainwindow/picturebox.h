#pragma once

#include "colour/colorvalue.h"

#include <QFrame>

// A sunken box filled with one colour; the swatches and the colour bands.
class PictureBox : public QFrame
{
    Q_OBJECT
public:
    // The width of the sunken border; children are placed inside it.
    static constexpr int BorderWidth = 2;

    explicit PictureBox(QWidget *parent = nullptr);

    ColorValue fillColor() const { return m_fillColor; }
    void setFillColor(ColorValue colour);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ColorValue m_fillColor = ColorWhite;
    bool m_pressed = false;
};
