#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// The wait for the desktop's answer to a request (a screenshot portal's, KWin's), with the
// program alive meanwhile: the event loop runs and the program's windows paint, but they take
// no input (no second command starts meanwhile); Escape cancels the wait, and a window that
// is closed (its close box, a logout) closes as always and cancels it too. A wait longer than
// a moment (a question to the user, a slow desktop) shows the wait cursor; a plain
// screenshot, answered well within that moment, changes no pointer, since a new pointer makes
// the compositor draw the screen again while it takes the picture.
//     DesktopWait wait;
//     ... connect the answer to wait.finish() ...
//     if (wait.run(timeoutMs) == DesktopWait::End::Finished) ...
class DesktopWait final : public QObject
{
public:
    enum class End {
        Finished,
        // Escape, a window closed, or every event loop told to end (the program quits).
        Cancelled,
        TimedOut,
    };

    DesktopWait();
    ~DesktopWait() override;

    // Waits until finish() (at once when it came already), a cancel, or timeoutMs (-1: no
    // limit).
    End run(int timeoutMs = -1);
    void finish();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void end(End how);

    QEventLoop m_loop;
    QTimer m_cursorDelay;
    QTimer m_deadline;
    bool m_cursorShown = false;
    bool m_ended = false;
    End m_end = End::Cancelled;
};
