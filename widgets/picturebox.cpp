#include "widgets/picturebox.h"

#include "colour/qtcolor.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

// A box as assistive technologies see it: its role, and for a pressable one the press.
class PictureBoxAccessible : public QAccessibleWidget
{
public:
    explicit PictureBoxAccessible(PictureBox *box)
        : QAccessibleWidget(box, box->isPressable() ? QAccessible::Button : box->accessibleRole())
    {
    }

    QAccessible::Role role() const override
    {
        const auto *box = static_cast<const PictureBox *>(widget());
        return box->isPressable() ? QAccessible::Button : box->accessibleRole();
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (static_cast<const PictureBox *>(widget())->isPressable())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        auto *box = static_cast<PictureBox *>(widget());
        if (actionName == pressAction() && box->isPressable() && box->isEnabled())
            box->press();
        else
            QAccessibleWidget::doAction(actionName);
    }

    QStringList keyBindingsForAction(const QString &actionName) const override
    {
        if (actionName == pressAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(actionName);
    }
};

QAccessibleInterface *pictureBoxFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("PictureBox") && object && object->isWidgetType())
        return new PictureBoxAccessible(static_cast<PictureBox *>(object));
    return nullptr;
}

// The two-pixel sunken edge round a box: the outer line dark above and left, light below and
// right; the inner line shadow above and left, midlight below and right. Unlike a single
// shaded line it shows on any fill, white included.
void drawSunkenEdge(QPainter &painter, const QRect &box, const QPalette &palette)
{
    const int left = box.left(), top = box.top(), right = box.right(), bottom = box.bottom();
    const auto line = [&](int x1, int y1, int x2, int y2, QPalette::ColorRole role) {
        painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), palette.color(role));
    };
    // Outer line; the bottom and right ones take the corners they share with the others.
    line(left, top, right - 1, top, QPalette::Dark);
    line(left, top, left, bottom - 1, QPalette::Dark);
    line(left, bottom, right, bottom, QPalette::Light);
    line(right, top, right, bottom, QPalette::Light);
    // Inner line.
    line(left + 1, top + 1, right - 2, top + 1, QPalette::Shadow);
    line(left + 1, top + 1, left + 1, bottom - 2, QPalette::Shadow);
    line(left + 1, bottom - 1, right - 1, bottom - 1, QPalette::Midlight);
    line(right - 1, top + 1, right - 1, bottom - 1, QPalette::Midlight);
}

bool isScrollKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

PictureBox::PictureBox(QWidget *parent)
    : QFrame(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(pictureBoxFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(BorderWidth);
    setFocusPolicy(Qt::StrongFocus);
}

void PictureBox::setFillColor(ColorValue colour)
{
    if (colour == m_fillColor)
        return;
    m_fillColor = colour;
    update();
}

void PictureBox::setPressable(bool pressable)
{
    m_pressable = pressable;
}

void PictureBox::press()
{
    Q_EMIT clicked();
}

void PictureBox::drawSwatch(QPainter &painter, const QRect &box, const QColor &fill,
                            const QPalette &palette)
{
    // The edge covers the whole border, so the fill may go under it.
    painter.fillRect(box, fill);
    drawSunkenEdge(painter, box, palette);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (frameShape() == QFrame::NoFrame) {
        painter.fillRect(contentsRect(), toQColor(m_fillColor));
        return;
    }
    drawSwatch(painter, rect(), toQColor(m_fillColor), palette());
    if (hasFocus()) {
        // On the border alone: the fill is a colour the user reads, so nothing may tint it,
        // and on the border the frame shows whatever the fill.
        const QRegion border = QRegion(rect()).subtracted(contentsRect());
        // The border's inner line in the highlight colour, so that the frame is plain even at
        // a border of two pixels.
        painter.setClipRegion(border);
        painter.fillRect(rect().adjusted(1, 1, -1, -1), palette().color(QPalette::Highlight));
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.backgroundColor = toQColor(m_fillColor);
        // Shown for any focus, not only after a key moved it: the start puts it here.
        option.state |= QStyle::State_KeyboardFocusChange;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release of the left button over the box.
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (click)
        press();
}

void PictureBox::keyPressEvent(QKeyEvent *event)
{
    // Enter on the keypad carries the keypad's modifier.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (m_pressable && plain
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
            || event->key() == Qt::Key_Enter)) {
        event->accept();
        if (!event->isAutoRepeat())
            press();
        return;
    }
    if (m_keyTarget && isScrollKey(event->key())) {
        // The key acts on the target, and the focus follows it there, so that the user (and a
        // screen reader) meets the value that changed.
        QCoreApplication::sendEvent(m_keyTarget, event);
        m_keyTarget->setFocus(Qt::OtherFocusReason);
        return;
    }
    QFrame::keyPressEvent(event);
}
