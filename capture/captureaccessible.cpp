#include "capture/captureaccessible.h"

#include "capture/frmcapture.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>

namespace {

// The overlay: a window with the pipette as its one child. The focus the overlay takes is the
// pipette's, so the overlay itself never says it is focused.
class OverlayAccessible : public QAccessibleWidget
{
public:
    explicit OverlayAccessible(frmCapture *overlay)
        : QAccessibleWidget(overlay, QAccessible::Window)
    {
    }

    int childCount() const override { return 1; }

    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(overlay()->pipette()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == overlay()->pipette() ? 0 : -1;
    }

    QAccessibleInterface *focusChild() const override
    {
        return overlay()->hasFocus() ? child(0) : nullptr;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *pipette = child(0);
        return pipette && pipette->rect().contains(x, y) ? pipette : nullptr;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.focused = false;
        return state;
    }

private:
    frmCapture *overlay() const { return static_cast<frmCapture *>(widget()); }
};

// The pipette: the frozen screen it moves over, which the colour is taken from, named by the
// readout and valued by its colour (0x00BBGGRR, -1 before the first move). A screen reader
// says a focused canvas's name when its value changes.
class PipetteAccessible : public QAccessibleObject, public QAccessibleValueInterface
{
public:
    explicit PipetteAccessible(QObject *pipette)
        : QAccessibleObject(pipette)
    {
    }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(overlay());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QWindow *window() const override { return overlay()->windowHandle(); }
    QAccessible::Role role() const override { return QAccessible::Canvas; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? overlay()->spokenReadout() : QString();
    }

    QRect rect() const override { return overlay()->pipetteRect(); }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.focused = overlay()->hasFocus();
        state.invisible = !overlay()->isVisible();
        state.readOnly = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }

    // The colour is the pipette's to choose, not the reader's.
    QVariant currentValue() const override { return overlay()->spokenColour(); }
    void setCurrentValue(const QVariant &) override { }
    QVariant maximumValue() const override { return ColorWhite; }
    QVariant minimumValue() const override { return -1; }
    QVariant minimumStepSize() const override { return 1; }

private:
    frmCapture *overlay() const { return static_cast<frmCapture *>(object()->parent()); }
};

} // namespace

namespace CaptureAccessible {

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object)
        return nullptr;
    if (className == QLatin1String("frmCapture"))
        return new OverlayAccessible(static_cast<frmCapture *>(object));
    auto *overlay = qobject_cast<frmCapture *>(object->parent());
    if (overlay && object == overlay->pipette())
        return new PipetteAccessible(object);
    return nullptr;
}

} // namespace CaptureAccessible
