#pragma once

#include "colour/colorvalue.h"

#include <QObject>

#include <array>

// The ten history slots, 1 the newest. An empty slot holds white; a push never
// creates a duplicate. Views follow recordChanged() and ask tooltipText().
class RecordList : public QObject
{
    Q_OBJECT
public:
    static constexpr int Count = 10;

    explicit RecordList(QObject *parent = nullptr);

    void AddRecord(ColorValue colour);
    void ClearRecords();
    ColorValue GetRecord(int slot) const;
    void SetRecord(int slot, ColorValue colour);

    // The tooltip of a slot: the RGB text of its colour.
    QString tooltipText(int slot) const;

Q_SIGNALS:
    // Emitted once per slot whose colour or tooltip was (re)written.
    void recordChanged(int slot);

private:
    std::array<ColorValue, Count> m_slots;
};
