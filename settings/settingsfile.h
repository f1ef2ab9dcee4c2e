#pragma once

#include "settings/storedsettings.h"

#include <QString>

// The settings file "Dapplewick.ini": where it lies, what a start reads from it and what
// the end of a run writes into it. Each call uses one clsIniFile for the whole file.
class SettingsFile
{
public:
    SettingsFile() = delete;

    static QString fileName();

    // folder + one native separator + "Dapplewick.ini". A program installed where its user
    // cannot write would lose its settings at every exit, so when the folder cannot be
    // written and holds no settings file yet, the per-user configuration folder is used.
    static QString settingsPath(const QString &folder);

    // The stored settings; a missing file, section or key gives that key's default.
    // Colour components are clamped to 0..255 and history colours brought into range
    // component by component, so that a swatch's fill and tooltip name the same colour.
    static StoredSettings load(const QString &path);

    // Writes all seventeen keys, each in place where the file already has it. Failures are
    // not reported: a file that cannot be written stays as it was.
    static void WriteSettings(const QString &path, const StoredSettings &values);
};
