#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The lock a save holds beside the file it writes, "<file>.lock", so that of two copies
// saving at once the later one's file is the one kept, whole.
//
// The lock appears in one step: a temporary file that already names its holder ("Dapplewick
// save lock", the host, the process) and is held with an flock is linked under the lock's
// name. The flock ends with its holder however that ends, so a lock left by a killed save
// is seen as free at once and taken over. Anything else under the lock's name is no lock
// of this program's and is left alone: a folder, a link, a FIFO, a file of another user's,
// one whose text names no holder of ours, the lock of a copy on another host. The save then
// goes ahead at once without the lock (its replacement of the file is whole all the same),
// as it does where the folder has no room for a lock or the file system has no locks.
// The lock earlier versions made (QLockFile's, which names the process, the program and the
// host, and is held with an flock too) counts as this program's, so that a stale one is
// taken over and a live one waited for.
class SaveLock
{
public:
    enum class State {
        Held, // taken; released (and its file removed) when this object goes
        Busy, // a live copy on this host kept it for the whole wait
        Foreign, // the name is taken by something that is no lock of ours
        Unavailable, // no lock can be made here
    };

    // Takes the lock of fileName's save, waiting at most waitMs while a live copy holds it.
    SaveLock(QByteArrayView fileName, int waitMs);
    ~SaveLock();
    SaveLock(const SaveLock &) = delete;
    SaveLock &operator=(const SaveLock &) = delete;

    State state() const { return m_state; }
    bool isHeld() const { return m_state == State::Held; }

    // The name of fileName's lock.
    static QByteArray lockName(QByteArrayView fileName) { return fileName.toByteArray() + ".lock"; }

private:
    QByteArray m_name;
    int m_fd = -1;
    State m_state = State::Unavailable;
};
