#include "platform/screen/desktopwait_p.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

// How long a wait goes on before the pointer shows it.
constexpr int WaitCursorDelayMs = 400;

bool isMainWindowLike(const QObject *watched)
{
    if (!watched->isWidgetType())
        return false;
    const auto *widget = static_cast<const QWidget *>(watched);
    return widget->isWindow() && widget->windowType() != Qt::Popup
        && widget->windowType() != Qt::ToolTip;
}

} // namespace

DesktopWait::DesktopWait()
{
    m_cursorDelay.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, inside the moment.
    m_cursorDelay.setTimerType(Qt::PreciseTimer);
    m_cursorDelay.callOnTimeout(this, [this] {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorShown = true;
    });
    m_deadline.setSingleShot(true);
    m_deadline.callOnTimeout(this, [this] { end(End::TimedOut); });
}

DesktopWait::~DesktopWait()
{
    if (m_cursorShown)
        QGuiApplication::restoreOverrideCursor();
}

DesktopWait::End DesktopWait::run(int timeoutMs)
{
    if (m_ended)
        return m_end;
    m_cursorDelay.start(WaitCursorDelayMs);
    if (timeoutMs >= 0)
        m_deadline.start(timeoutMs);
    QCoreApplication::instance()->installEventFilter(this);
    // exec() returns at once when every loop has been told to end: that counts as a cancel.
    m_loop.exec();
    QCoreApplication::instance()->removeEventFilter(this);
    m_cursorDelay.stop();
    m_deadline.stop();
    if (m_cursorShown) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorShown = false;
    }
    m_ended = true;
    return m_end;
}

void DesktopWait::finish()
{
    end(End::Finished);
}

void DesktopWait::end(End how)
{
    if (m_ended)
        return;
    m_ended = true;
    m_end = how;
    m_loop.quit();
}

bool DesktopWait::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            end(End::Cancelled);
        return true;
    case QEvent::Close:
        // After the window has handled it (saved, say): the wait ends with the event.
        if (isMainWindowLike(watched))
            QMetaObject::invokeMethod(
                this, [this] { end(End::Cancelled); }, Qt::QueuedConnection);
        return false;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}
