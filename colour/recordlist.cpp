/*
 * Keeps a fixed row of colours, newest first, and signals each slot it writes. Slots count from 1
 * and the array from 0. SetRecord() stores without looking for duplicates; only AddRecord() does,
 * so adding white does nothing while a slot is still empty.
 */
#include "colour/recordlist.h"

#include <algorithm>

RecordList::RecordList(QObject *parent)
    : QObject(parent)
{
    m_slots.fill(ColorWhite);
}

void RecordList::AddRecord(ColorValue colour)
{
    // A colour already held stays where it is.
    if (std::find(m_slots.begin(), m_slots.end(), colour) != m_slots.end())
        return;
    // Shifts from the back so no colour is overwritten before it is moved; the oldest drops out.
    std::move_backward(m_slots.begin(), m_slots.end() - 1, m_slots.end());
    m_slots.front() = colour;
    // Signals only after the whole shift, so a view reading any slot sees the final row.
    for (int slot = Count; slot >= 1; --slot)
        Q_EMIT recordChanged(slot);
}

void RecordList::ClearRecords()
{
    for (int slot = 1; slot <= Count; ++slot)
        SetRecord(slot, ColorWhite);
}

ColorValue RecordList::GetRecord(int slot) const
{
    Q_ASSERT(slot >= 1 && slot <= Count);
    return m_slots[static_cast<std::size_t>(slot - 1)];
}

void RecordList::SetRecord(int slot, ColorValue colour)
{
    Q_ASSERT(slot >= 1 && slot <= Count);
    m_slots[static_cast<std::size_t>(slot - 1)] = colour;
    Q_EMIT recordChanged(slot);
}

QString RecordList::tooltipText(int slot) const
{
    return RgbText(SplitColor(GetRecord(slot)));
}
