/*
 * Checks a ten-slot colour history through its public calls: pushing, setting one slot, clearing
 * and reading. Each test builds its own list, usually fills it through `load`, and compares a
 * snapshot from `slotsOf` with an expected array. Where notifications matter, a signal spy is
 * attached after loading, because `SetRecord` itself emits `recordChanged` and would inflate the
 * count. Slots are numbered from 1 while the arrays start at 0, so slot s sits at index s - 1.
 */
#include "colour/recordlist.h"

#include <QSignalSpy>
#include <QTest>

#include <array>
#include <set>

using Slots = std::array<ColorValue, RecordList::Count>;
// Lets QtTest store whole arrays in data columns. The alias is needed as well as the declaration:
// the comma in the `std::array` type would split the macro argument.
Q_DECLARE_METATYPE(Slots)

namespace {

// Red occupies the lowest byte of a colour value and blue the third: 16711680 is 255 * 65536.
constexpr ColorValue Red = 255;
constexpr ColorValue Blue = 16711680;

// Ten distinct colours, none of them white.
Slots tenColours()
{
    Slots colours;
    for (int i = 0; i < RecordList::Count; ++i)
        colours[static_cast<std::size_t>(i)] = MakeColor(10 * (i + 1), 20, 30);
    return colours;
}

Slots allWhite()
{
    Slots colours;
    colours.fill(ColorWhite);
    return colours;
}

Slots slotsOf(const RecordList &list)
{
    Slots colours;
    for (int slot = 1; slot <= RecordList::Count; ++slot)
        colours[static_cast<std::size_t>(slot - 1)] = list.GetRecord(slot);
    return colours;
}

// Goes through `SetRecord`, not `AddRecord`, so repeats stay and the order is exactly that of the
// array.
void load(RecordList &list, const Slots &colours)
{
    for (int slot = 1; slot <= RecordList::Count; ++slot)
        list.SetRecord(slot, colours[static_cast<std::size_t>(slot - 1)]);
}

// Each slot's tooltip names the colour the slot holds.
bool tooltipsFollowColours(const RecordList &list)
{
    for (int slot = 1; slot <= RecordList::Count; ++slot) {
        if (list.tooltipText(slot) != RgbText(SplitColor(list.GetRecord(slot))))
            return false;
    }
    return true;
}

} // namespace

// QtTest runs the private slots as tests and pairs `addRecord` with `addRecord_data` by name, so
// the two must be renamed together.
class TestRecordList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void freshListIsWhite();
    void addRecord_data();
    void addRecord();
    void addRecordNeverCreatesDuplicates();
    void whiteTwiceIntoFullHistory();
    void clearRecords();
    void clearThenRed();
    void setRecordRewritesOneSlot();
    void getRecordChangesNothing();
};

void TestRecordList::freshListIsWhite()
{
    RecordList list;
    QCOMPARE(slotsOf(list), allWhite());
    // The literal pins the exact text, wide colons included. `tooltipsFollowColours` can't do
    // that, since its expected text comes from `RgbText`.
    for (int slot = 1; slot <= RecordList::Count; ++slot)
        QCOMPARE(list.tooltipText(slot), QStringLiteral("R：255 G：255 B：255"));
}

void TestRecordList::addRecord_data()
{
    QTest::addColumn<Slots>("before");
    QTest::addColumn<ColorValue>("colour");
    QTest::addColumn<bool>("changes");

    // White in the last slot only: the search for a held colour has to reach slot 10.
    Slots withWhiteAtTen = tenColours();
    withWhiteAtTen[9] = ColorWhite;
    Slots withRepeats = tenColours();
    withRepeats[1] = withRepeats[0];
    Slots withBlackInSeven = tenColours();
    withBlackInSeven[6] = ColorBlack;

    QTest::newRow("white into fresh history") << allWhite() << ColorWhite << false;
    QTest::newRow("white while only slot 10 is white") << withWhiteAtTen << ColorWhite << false;
    QTest::newRow("red into fresh history") << allWhite() << Red << true;
    QTest::newRow("black is an ordinary colour") << allWhite() << ColorBlack << true;
    QTest::newRow("black already in slot 7") << withBlackInSeven << ColorBlack << false;
    QTest::newRow("colour held in slot 1") << tenColours() << tenColours()[0] << false;
    QTest::newRow("colour held in slot 7") << tenColours() << tenColours()[6] << false;
    QTest::newRow("colour held in slot 10") << tenColours() << tenColours()[9] << false;
    QTest::newRow("new colour drops slot 10") << tenColours() << Blue << true;
    QTest::newRow("white when no slot is white") << tenColours() << ColorWhite << true;
    QTest::newRow("repeat loaded from settings") << withRepeats << withRepeats[0] << false;
    // Slot 4 holds red 40, so adding 1 gives red 41 with the same green and blue, which must count
    // as new.
    QTest::newRow("colour one off a held one") << tenColours() << tenColours()[3] + 1 << true;
}

void TestRecordList::addRecord()
{
    QFETCH(Slots, before);
    QFETCH(ColorValue, colour);
    QFETCH(bool, changes);

    RecordList list;
    load(list, before);
    QSignalSpy spy(&list, &RecordList::recordChanged);

    list.AddRecord(colour);

    Slots expected = before;
    if (changes) {
        // Expected result of a push: slots 1 to 9 move to 2 to 10, the old slot 10 drops out and
        // the new colour takes slot 1.
        std::copy(before.begin(), before.end() - 1, expected.begin() + 1);
        expected[0] = colour;
    }
    QCOMPARE(slotsOf(list), expected);
    QVERIFY(tooltipsFollowColours(list));

    // A push that changes anything rewrites every slot once; one that does not, none.
    if (changes) {
        // Collects slot numbers without regard to order, so a push may notify in any sequence.
        std::multiset<int> notified;
        for (const QList<QVariant> &args : spy)
            notified.insert(args.at(0).toInt());
        QCOMPARE(spy.count(), RecordList::Count);
        for (int slot = 1; slot <= RecordList::Count; ++slot)
            QCOMPARE(notified.count(slot), std::size_t(1));
    } else {
        QCOMPARE(spy.count(), 0);
    }
}

void TestRecordList::addRecordNeverCreatesDuplicates()
{
    // From ten distinct colours, pushes from a small pool (white included) that keeps
    // hitting held colours and forcing out old ones.
    RecordList list;
    load(list, tenColours());
    const std::array<ColorValue, 7> pool
        = {Red, Blue, ColorWhite, ColorBlack, tenColours()[9], tenColours()[0], 65280};
    for (int i = 0; i < 200; ++i) {
        // Each run of seven steps visits every pool entry once, since 5 and 7 share no factor; i /
        // 7 shifts the starting point. The first indices are 0, 5, 3, 1, 6, 4, 2.
        const ColorValue colour = pool[static_cast<std::size_t>((i * 5 + i / 7) % 7)];
        const Slots before = slotsOf(list);
        const bool held = std::find(before.begin(), before.end(), colour) != before.end();
        list.AddRecord(colour);
        const Slots after = slotsOf(list);
        if (held)
            QCOMPARE(after, before);
        else
            QCOMPARE(after[0], colour);
        // A set drops repeats, so a size of ten means all slots differ.
        QCOMPARE(std::set<ColorValue>(after.begin(), after.end()).size(),
                 std::size_t(RecordList::Count));
    }
}

void TestRecordList::whiteTwiceIntoFullHistory()
{
    RecordList list;
    load(list, tenColours());
    list.AddRecord(ColorWhite);
    const Slots once = slotsOf(list);
    QCOMPARE(once[0], ColorWhite);
    // The first white pushed slot 9's colour into slot 10. The second finds white in slot 1 and
    // must neither shift nor notify.
    QCOMPARE(once[9], tenColours()[8]);

    QSignalSpy spy(&list, &RecordList::recordChanged);
    list.AddRecord(ColorWhite);
    QCOMPARE(slotsOf(list), once);
    QCOMPARE(spy.count(), 0);
}

void TestRecordList::clearRecords()
{
    RecordList list;
    load(list, tenColours());
    QSignalSpy spy(&list, &RecordList::recordChanged);

    list.ClearRecords();

    QCOMPARE(slotsOf(list), allWhite());
    QVERIFY(tooltipsFollowColours(list));
    QCOMPARE(spy.count(), RecordList::Count);
    // Unlike a push, clearing is held to a fixed order of notifications: slot 1 first, slot 10
    // last.
    for (int slot = 1; slot <= RecordList::Count; ++slot)
        QCOMPARE(spy.at(slot - 1).at(0).toInt(), slot);
}

void TestRecordList::clearThenRed()
{
    RecordList list;
    load(list, tenColours());
    list.ClearRecords();
    list.AddRecord(Red);

    QCOMPARE(list.GetRecord(1), Red);
    QCOMPARE(list.tooltipText(1), QStringLiteral("R：255 G：0 B：0"));
    // Clearing leaves ten whites, so the push moves nine of them down and drops one.
    for (int slot = 2; slot <= RecordList::Count; ++slot) {
        QCOMPARE(list.GetRecord(slot), ColorWhite);
        QCOMPARE(list.tooltipText(slot), QStringLiteral("R：255 G：255 B：255"));
    }
}

void TestRecordList::setRecordRewritesOneSlot()
{
    RecordList list;
    load(list, tenColours());
    QSignalSpy spy(&list, &RecordList::recordChanged);

    // A repeat is allowed here: the settings file may hold one.
    list.SetRecord(4, tenColours()[0]);

    // Slot 4 goes from red 40 to red 10, the same colour as slot 1, and no other slot moves.
    Slots expected = tenColours();
    expected[3] = tenColours()[0];
    QCOMPARE(slotsOf(list), expected);
    QCOMPARE(list.tooltipText(4), RgbText(SplitColor(tenColours()[0])));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 4);
}

void TestRecordList::getRecordChangesNothing()
{
    RecordList list;
    load(list, tenColours());
    QSignalSpy spy(&list, &RecordList::recordChanged);
    for (int slot = RecordList::Count; slot >= 1; --slot)
        QCOMPARE(list.GetRecord(slot), tenColours()[static_cast<std::size_t>(slot - 1)]);
    QCOMPARE(slotsOf(list), tenColours());
    QCOMPARE(spy.count(), 0);
}

// Runs without a GUI application. The moc output is included below because the `Q_OBJECT` class is
// defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestRecordList)
#include "tst_recordlist.moc"
