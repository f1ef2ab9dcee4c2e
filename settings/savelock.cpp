/*
 * Builds and recognises a lock's text, and repeats a caller's attempt to take the lock. The
 * attempt does the file work; the loop turns its result into a state or another try. Nothing is
 * kept between calls.
 */
#include "settings/savelock_p.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

constexpr QByteArrayView Signature("Dapplewick save lock\n");
// How often a wait for a live holder looks again.
constexpr unsigned long RetryMs = 20;

} // namespace

namespace SaveLockRules {

QByteArray lockText(const QByteArray &host, quint64 process, QByteArrayView lineEnd)
{
    return Signature.toByteArray() + "host=" + host + "\npid=" + QByteArray::number(process)
        + lineEnd.toByteArray();
}

bool namesHost(QByteArrayView content, const QByteArray &host)
{
    // The host's line ends as the lock's system ends it.
    return content.startsWith(Signature)
        && (content.contains("\nhost=" + host + '\n')
            || content.contains("\nhost=" + host + "\r\n"));
}

SaveLock::State take(const std::function<Found()> &attempt, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const Found found = attempt();
        switch (found) {
        case Found::Made:
            return SaveLock::State::Held;
        case Found::Foreign:
            return SaveLock::State::Foreign;
        case Found::Unavailable:
            return SaveLock::State::Unavailable;
        case Found::Removed:
            // Tries again without sleeping or checking the time, as the name was just freed.
            continue;
        case Found::Live:
        case Found::Gone:
            break;
        }
        // Checked after an attempt, so a waitMs of 0 still gets one try; a last Gone ends as
        // Unavailable, not Busy.
        if (waited.elapsed() >= waitMs)
            return found == Found::Live ? SaveLock::State::Busy : SaveLock::State::Unavailable;
        QThread::msleep(RetryMs);
    }
}

} // namespace SaveLockRules
