#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The names of a save's temporary files, shared by the lock beside the file and the file's
// replacement, so that one clean-up recognises both: "<name>.dapplewick-save.<16 hexadecimal
// digits>", random, a name no person would pick.
namespace SaveTemporary {

// A fresh name beside fileName.
QByteArray name(QByteArrayView fileName);

// True when name, a bare file name, is one that name() makes for the bare file name baseName.
bool isNameOf(QByteArrayView name, QByteArrayView baseName);

} // namespace SaveTemporary
