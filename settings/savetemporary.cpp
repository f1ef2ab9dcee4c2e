/*
 * Makes a random temporary name beside a file and recognises such names by mark, length and
 * digits.
 */
#include "settings/savetemporary.h"

#include <QRandomGenerator>

namespace SaveTemporary {

namespace {

constexpr QByteArrayView Mark(".dapplewick-save.");
constexpr qsizetype Digits = 16;

} // namespace

QByteArray name(QByteArrayView fileName)
{
    const quint64 random = QRandomGenerator::system()->generate64();
    // Zero padding fixes the length isNameOf() checks: 0xab gives fourteen zeros, then ab.
    return fileName.toByteArray() + Mark.toByteArray()
        + QByteArray::number(random, 16).rightJustified(Digits, '0');
}

bool isNameOf(QByteArrayView name, QByteArrayView baseName)
{
    // Checking the size first keeps sliced() and last() in range.
    if (name.size() != baseName.size() + Mark.size() + Digits || !name.startsWith(baseName)
        || !name.sliced(baseName.size()).startsWith(Mark))
        return false;
    for (const char c : name.last(Digits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace SaveTemporary
