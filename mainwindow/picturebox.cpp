/*
 * Paints a box of one colour inside a sunken edge and turns a left press and release over it into
 * clicked().
 */
#include "mainwindow/picturebox.h"

#include "platform/qtcolor.h"
#include "platform/sunkenedge.h"

#include <QMouseEvent>
#include <QPainter>

PictureBox::PictureBox(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(BorderWidth);
    setFocusPolicy(Qt::StrongFocus);
}

void PictureBox::setFillColor(ColorValue colour)
{
    // An unchanged colour returns early, so setting it repeatedly costs no repaint.
    if (colour == m_fillColor)
        return;
    m_fillColor = colour;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(contentsRect(), toQColor(m_fillColor));
    if (frameShape() != QFrame::NoFrame)
        SunkenEdge::draw(painter, rect(), palette());
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button while the left one is held clears this, so the left release that
    // follows is no click.
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release of the left button over the box.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    // Reset before clicked() goes out, so a slot finds the press already over.
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (click)
        Q_EMIT clicked();
}
