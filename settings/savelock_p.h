#pragma once

#include "settings/savelock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <functional>

// What the lock's form on each system shares: its text, and the wait for a live holder.
namespace SaveLockRules {

// A lock file is a few lines; anything larger is not one.
constexpr qsizetype MaxLockSize = 4096;

// The lock's text: "Dapplewick save lock", then the host and the process that hold it, one a
// line; lineEnd ends the last line.
QByteArray lockText(const QByteArray &host, quint64 process, QByteArrayView lineEnd);

// True when content is the text of a lock of this program's held on host.
bool namesHost(QByteArrayView content, const QByteArray &host);

// What one try to make the lock came to.
enum class Found {
    Made, // the lock is this object's now
    Live, // a lock of ours stands there, held by a live copy on this host
    Removed, // a lock of ours stood there that nobody held; it is gone now, so try again
    Gone, // what stood there was gone when looked at
    Foreign, // something that is no lock of ours stands there
    Unavailable, // no lock can be made here
};

// Tries attempt until it makes the lock or finds that it cannot, looking again every little
// while as long as a live holder keeps it, for at most waitMs.
SaveLock::State take(const std::function<Found()> &attempt, int waitMs);

} // namespace SaveLockRules
