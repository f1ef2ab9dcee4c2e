/*
 * Checks how a colour number is taken apart, put together and shown as text. The number holds red
 * in its lowest byte, green in the next and blue above them, so orange is 255 + 128 × 256 = 33023.
 * Tables cover the edges, including numbers outside the colour range, and two loops go through
 * whole ranges of valid input. Splitting can yield parts outside 0 to 255, which building clamps
 * and the decimal text shows as they are.
 */
#include "colour/colorvalue.h"

#include <QTest>

class TestColorValue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitColor_data();
    void splitColor();
    void makeColor_data();
    void makeColor();
    void roundTripEveryColour();
    void rgbText_data();
    void rgbText();
    void hexText_data();
    void hexText();
    void hexTextEveryComponent();
};

void TestColorValue::splitColor_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("clamp");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::newRow("black") << 0 << false << 0 << 0 << 0;
    QTest::newRow("white") << 16777215 << false << 255 << 255 << 255;
    QTest::newRow("yellow 65535") << 65535 << false << 255 << 255 << 0;
    QTest::newRow("first blue 65536") << 65536 << false << 0 << 0 << 1;
    QTest::newRow("orange 33023") << 33023 << false << 255 << 128 << 0;
    QTest::newRow("-1 clamped") << -1 << true << 0 << 0 << 0;
    // Without the clamp, blue is all that lies above the low 16 bits, sign included: -1 gives 255,
    // 255 and -1. With it, as in the row before, a negative number is split as 0.
    QTest::newRow("-1 unclamped") << -1 << false << 255 << 255 << -1;
    // Blue is not cut to a byte: 16777216 / 65536 = 256. The clamp concerns negative numbers only.
    QTest::newRow("16777216 blue 256") << 16777216 << false << 0 << 0 << 256;
    QTest::newRow("clamp leaves valid value") << 255 << true << 255 << 0 << 0;
    QTest::newRow("int max") << 2147483647 << false << 255 << 255 << 32767;
    QTest::newRow("int min") << int(-2147483647 - 1) << false << 0 << 0 << -32768;
}

void TestColorValue::splitColor()
{
    QFETCH(int, value);
    QFETCH(bool, clamp);
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    const ColorParts parts = SplitColor(value, clamp ? SplitClamp::Negative : SplitClamp::None);
    QCOMPARE(parts.red, red);
    QCOMPARE(parts.green, green);
    QCOMPARE(parts.blue, blue);
}

void TestColorValue::makeColor_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<int>("value");
    QTest::newRow("red") << 255 << 0 << 0 << 255;
    QTest::newRow("green") << 0 << 255 << 0 << 65280;
    QTest::newRow("blue") << 0 << 0 << 255 << 16711680;
    // Each part is limited to 0 to 255 before it is packed. Unlimited, 256 × 65536 would give
    // 16777216, which is past white.
    QTest::newRow("blue 256 counts as 255") << 0 << 0 << 256 << 16711680;
    QTest::newRow("red above 255") << 1000 << 0 << 0 << 255;
    // Building does not undo an unclamped split of -1: its parts 255, 255 and -1 give 65535.
    QTest::newRow("negative counts as 0") << 255 << 255 << -1 << 65535;
}

void TestColorValue::makeColor()
{
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(int, value);
    QCOMPARE(MakeColor(red, green, blue), value);
}

void TestColorValue::roundTripEveryColour()
{
    for (ColorValue v = 0; v <= ColorWhite; ++v) {
        const ColorParts parts = SplitColor(v);
        // The parts are compared with the bytes of v as well, since two functions that swapped red
        // and blue alike would still make a clean round trip. The plain comparison leaves QtTest
        // out of the loop unless a value fails.
        if (MakeColor(parts) != v || parts.red != (v & 0xFF) || parts.green != ((v >> 8) & 0xFF)
            || parts.blue != (v >> 16))
            QFAIL(qPrintable(QStringLiteral("round trip fails for %1").arg(v)));
    }
}

void TestColorValue::rgbText_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<QString>("text");
    QTest::newRow("black, no leading zeros") << 0 << 0 << 0 << QStringLiteral(u"R：0 G：0 B：0");
    QTest::newRow("orange") << 255 << 128 << 0 << QStringLiteral(u"R：255 G：128 B：0");
    QTest::newRow("blue 256 from a stored value")
        << 0 << 0 << 256 << QStringLiteral(u"R：0 G：0 B：256");
    // The text takes the parts unclamped, so what an out-of-range stored value splits into stays
    // visible.
    QTest::newRow("negative keeps its sign")
        << 255 << 255 << -1 << QStringLiteral(u"R：255 G：255 B：-1");
}

void TestColorValue::rgbText()
{
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(QString, text);
    QCOMPARE(RgbText(red, green, blue), text);
}

void TestColorValue::hexText_data()
{
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<QString>("text");
    QTest::newRow("black") << 0 << 0 << 0 << QStringLiteral("#000000");
    QTest::newRow("white") << 255 << 255 << 255 << QStringLiteral("#FFFFFF");
    // Red comes first in the text although it is the lowest byte of the number: 33023 is 80FF in
    // hexadecimal, but the text is #FF8000.
    QTest::newRow("orange") << 255 << 128 << 0 << QStringLiteral("#FF8000");
    QTest::newRow("padded single digits") << 15 << 16 << 255 << QStringLiteral("#0F10FF");
    QTest::newRow("0A00AB") << 10 << 0 << 171 << QStringLiteral("#0A00AB");
}

void TestColorValue::hexText()
{
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(QString, text);
    QCOMPARE(HexText(red, green, blue), text);
}

void TestColorValue::hexTextEveryComponent()
{
    for (int c = 0; c <= 255; ++c) {
        // arg replaces all three markers at once and gives lowercase digits, hence toUpper: 171
        // becomes #ababab, then #ABABAB. Equal parts cannot show a wrong order; the rows of
        // hexText do that.
        const QString expected
            = QStringLiteral("#%1%1%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        QCOMPARE(HexText(c, c, c), expected);
    }
}

QTEST_APPLESS_MAIN(TestColorValue)
#include "tst_colorvalue.moc"
