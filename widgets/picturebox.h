#pragma once

#include "colour/colorvalue.h"

#include <QAccessible>
#include <QFrame>

class QPainter;

// A sunken box filled with one colour; the swatches and the colour bands. It shows the
// keyboard focus with the style's focus frame inside its border, and tells assistive
// technologies what it is: a pressable box is a button that Space, Return or Enter press.
class PictureBox : public QFrame
{
    Q_OBJECT
public:
    // The width of the sunken border; children are placed inside it.
    static constexpr int BorderWidth = 2;

    explicit PictureBox(QWidget *parent = nullptr);

    ColorValue fillColor() const { return m_fillColor; }
    void setFillColor(ColorValue colour);

    // A pressable box is a button: its click is also Space, Return, Enter or an assistive
    // technology's press.
    bool isPressable() const { return m_pressable; }
    void setPressable(bool pressable);

    // The keys that move a scroll bar (arrows, Page Up and Down, Home, End) go to target, and
    // the focus with them.
    void setKeyTarget(QWidget *target) { m_keyTarget = target; }

    // What the box is to assistive technologies while it is not pressable: a picture by
    // default, a grouping for a band that holds other controls.
    QAccessible::Role accessibleRole() const { return m_role; }
    void setAccessibleRole(QAccessible::Role role) { m_role = role; }

    // The click, as the mouse, the keyboard and assistive technologies make it.
    void press();

    // A swatch as a box draws itself, focus aside: box filled with fill inside a sunken border
    // of BorderWidth pixels. The pick's readout draws its swatch over the window's with it.
    static void drawSwatch(QPainter &painter, const QRect &box, const QColor &fill,
                           const QPalette &palette);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    ColorValue m_fillColor = ColorWhite;
    bool m_pressed = false;
    bool m_pressable = false;
    QWidget *m_keyTarget = nullptr;
    QAccessible::Role m_role = QAccessible::Graphic;
};
