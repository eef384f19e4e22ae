// Big5 byte lengths and cutting texts at a byte count.
#include "core/big5.h"

#include <QTest>

// Data-driven checks of big5Length and big5Left. Each _data slot fills a table of rows, and the
// slot of the same name then runs once per row with QFETCH reading that row's columns.
class TestBig5 : public QObject {
    Q_OBJECT

private slots:
    void length_data();
    void length();
    void left_data();
    void left();
};

// One byte per ASCII character and two per other character. "é" is not in Big5 and still counts
// two. A surrogate pair is one character, so "😀a" is 2 + 1 = 3.
void TestBig5::length_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ascii") << QStringLiteral("Ab 1,") << 5;
    QTest::newRow("chinese") << QStringLiteral("報價單") << 6;
    QTest::newRow("mixed") << QStringLiteral("F4 報價") << 7;
    QTest::newRow("big5 symbol") << QStringLiteral("€§") << 4;
    QTest::newRow("not in big5") << QStringLiteral("é") << 2;
    QTest::newRow("surrogate pair is one character") << QStringLiteral("😀a") << 3;
}

void TestBig5::length() {
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(big5Length(text), bytes);
}

// big5Left keeps the longest start of the text that fits maxBytes without splitting a two-byte
// character. "中文字" at 5 keeps 中文 (4 bytes), because 字 would make 6. A limit of zero or below gives
// an empty string.
void TestBig5::left_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << QStringLiteral("abc") << 10 << QStringLiteral("abc");
    QTest::newRow("exact") << QStringLiteral("中文") << 4 << QStringLiteral("中文");
    QTest::newRow("no half character") << QStringLiteral("中文字") << 5 << QStringLiteral("中文");
    QTest::newRow("ascii before chinese") << QStringLiteral("a中") << 2 << QStringLiteral("a");
    // The pair takes two bytes and is never cut in half, so a limit of 1 keeps nothing of "😀b".
    QTest::newRow("surrogate pair kept whole") << QStringLiteral("😀b") << 1 << QString();
    QTest::newRow("surrogate pair and more") << QStringLiteral("😀b") << 3 << QStringLiteral("😀b");
    QTest::newRow("zero") << QStringLiteral("abc") << 0 << QString();
    QTest::newRow("negative") << QStringLiteral("abc") << -1 << QString();
}

void TestBig5::left() {
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, expected);
    QCOMPARE(big5Left(text, maxBytes), expected);
}

QTEST_APPLESS_MAIN(TestBig5)
#include "tst_big5.moc"
