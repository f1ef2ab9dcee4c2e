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

// The pipette: where the readout is taken, named by it.
class PipetteAccessible : public QAccessibleObject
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
    QAccessible::Role role() const override { return QAccessible::ColorChooser; }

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
        return state;
    }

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
