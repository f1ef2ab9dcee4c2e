#pragma once

#include "settings/storedsettings.h"

#include <QString>

// The settings file "Dapplewick.ini": where it lies, what a start reads from it and what
// the end of a run writes into it. A load reads through one clsIniFile; a save is one batch
// of writes.
class SettingsFile
{
public:
    SettingsFile() = delete;

    // The largest file that is read or written as settings; anything larger is no settings
    // file of this program's.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // folder + one native separator + "Dapplewick.ini". A packaged program never writes
    // under its prefix: for the folder the build installs the executable into, whoever runs
    // it, the per-user configuration folder is used. A program elsewhere where its user
    // cannot write would lose its settings at every exit, so when the folder cannot be
    // written (its owner may not, whoever runs the program) and holds no settings file yet,
    // the per-user folder is used too. Anything of that name in such a folder, even a
    // read-only file or a link to a missing one, keeps the settings there.
    static QString settingsPath(const QString &folder);

    // The stored settings; a missing file, section or key gives that key's default, and so
    // does anything that is no regular file of at most MaxFileSize (a link is followed).
    // Colour components are clamped to 0..255 and history colours brought into range
    // component by component, so that a swatch's fill and tooltip name the same colour.
    static StoredSettings load(const QString &path);

    // Writes every key, each in place where the file already has it, with one
    // atomic replacement of the file: a failed or killed save leaves the old file whole.
    // Where the folder cannot be written but the file can, the file is rewritten in place.
    // The save holds a lock beside the file (SaveLock), so that of two copies ending at once
    // the one closed last keeps its settings whole; it removes the temporary files that
    // killed saves of this program's left behind, and nothing else.
    // Returns false, the file as it was, when it cannot be written: a read-only file, no
    // regular file, a file above MaxFileSize, neither file nor folder writable, another
    // user's link in a sticky folder that everyone may write (FileRules::followLinks; said
    // on stderr). A save that may write the file and fails (a full disk, a quota) says why
    // on stderr.
    static bool WriteSettings(const QString &path, const StoredSettings &values);
};
