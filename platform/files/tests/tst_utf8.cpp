// SPDX-FileCopyrightText: 2027 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QTest>

#include <string_view>

#include "utf8.h"

namespace Utf8 = Platform::Utf8;

// The text begins with a byte outside any well-formed sequence.
constexpr int NoCharacter = -1;

// The edges of each sequence length, where a range check that is off by one shows; the
// name pattern's tests take whole names through the same functions.
class TestUtf8 : public QObject
{
    Q_OBJECT

private slots:
    void firstCharacter_data();
    void firstCharacter();
};

void TestUtf8::firstCharacter_data()
{
    QTest::addColumn<QByteArray>("text");
    // The length of the character that begins the text, and its code point.
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("codePoint");

    QTest::newRow("NUL") << QByteArray("\0", 1) << 1 << 0x0;
    QTest::newRow("highest one-byte") << QByteArray("\x7f") << 1 << 0x7F;
    QTest::newRow("lowest two-byte") << QByteArray("\xc2\x80") << 2 << 0x80;
    QTest::newRow("highest two-byte") << QByteArray("\xdf\xbf") << 2 << 0x7FF;
    QTest::newRow("lowest three-byte") << QByteArray("\xe0\xa0\x80") << 3 << 0x800;
    QTest::newRow("last before the surrogates") << QByteArray("\xed\x9f\xbf") << 3 << 0xD7FF;
    QTest::newRow("first after the surrogates") << QByteArray("\xee\x80\x80") << 3 << 0xE000;
    QTest::newRow("highest three-byte") << QByteArray("\xef\xbf\xbf") << 3 << 0xFFFF;
    QTest::newRow("lowest four-byte") << QByteArray("\xf0\x90\x80\x80") << 4 << 0x10000;
    QTest::newRow("highest code point") << QByteArray("\xf4\x8f\xbf\xbf") << 4 << 0x10FFFF;

    QTest::newRow("lone continuation byte") << QByteArray("\x80") << 1 << NoCharacter;
    QTest::newRow("overlong two-byte") << QByteArray("\xc1\xbf") << 1 << NoCharacter;
    QTest::newRow("overlong three-byte") << QByteArray("\xe0\x9f\xbf") << 1 << NoCharacter;
    QTest::newRow("first surrogate") << QByteArray("\xed\xa0\x80") << 1 << NoCharacter;
    QTest::newRow("last surrogate") << QByteArray("\xed\xbf\xbf") << 1 << NoCharacter;
    QTest::newRow("overlong four-byte") << QByteArray("\xf0\x8f\xbf\xbf") << 1 << NoCharacter;
    QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << 1 << NoCharacter;
    QTest::newRow("lead byte beyond F4") << QByteArray("\xf5\x80\x80\x80") << 1 << NoCharacter;
    QTest::newRow("cut short") << QByteArray("\xf0\x9f\x98") << 1 << NoCharacter;
    QTest::newRow("third byte no continuation") << QByteArray("\xe2\x82\x41") << 1 << NoCharacter;
    QTest::newRow("fourth byte no continuation") << QByteArray("\xf0\x9f\x98\xc0") << 1 << NoCharacter;
}

void TestUtf8::firstCharacter()
{
    QFETCH(QByteArray, text);
    QFETCH(int, length);
    QFETCH(int, codePoint);

    const std::string_view view(text.constData(), std::size_t(text.size()));
    QCOMPARE(Utf8::characterLength(view, 0), std::size_t(length));
    QCOMPARE(Utf8::isValid(view), codePoint != NoCharacter);
    if (codePoint != NoCharacter)
        QCOMPARE(Utf8::decode(view, 0, std::size_t(length)), char32_t(codePoint));
}

QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
