// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QTest>

#include "namepattern.h"

using Platform::NamePattern;

// As many stars as the name field takes, with one character to spare.
constexpr int LongestStarRun = 32766;

// Runs tables of patterns and names through NamePattern, building a fresh matcher for each row, so
// no row depends on another. Qt Test calls each `_data` slot first and then the slot of the same
// name once per row. The exact tables pin down how bytes are grouped into characters and how the
// matcher returns to a star; the folding table checks matchesIgnoringCase() and spelling() against
// each other and against matches(). The last slot has no table and guards the running time.
class TestNamePattern : public QObject
{
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void ignoringCase_data();
    void ignoringCase();
    void foldsCase_data();
    void foldsCase();
    void hasWildcards_data();
    void hasWildcards();
    void manyStarsStayFast();
};

// The column names and types here must agree with the QFETCH calls in matches(), since they are
// looked up by name at run time. The groups go from stars to question marks, multibyte and invalid
// text, literal signs, dots and letter case.
void TestNamePattern::matches_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("expected");

    QTest::newRow("star matches any name") << QByteArray("*") << QByteArray("abc") << true;
    QTest::newRow("star matches the empty run") << QByteArray("a*b") << QByteArray("ab") << true;
    QTest::newRow("star inside") << QByteArray("a*c") << QByteArray("abbbc") << true;
    QTest::newRow("star and extension") << QByteArray("*.txt") << QByteArray("notes.txt") << true;
    // The star takes "notes" and ".txt" fits, but ".bak" is left over. The matcher returns to the
    // star, which then absorbs the rest of the name, and the pattern's ".txt" stays unmatched.
    QTest::newRow("extension must end the name") << QByteArray("*.txt") << QByteArray("notes.txt.bak") << false;
    // Rejected before any matching: the pattern needs at least four bytes and the name has three.
    QTest::newRow("extension without its dot") << QByteArray("*.txt") << QByteArray("txt") << false;
    QTest::newRow("stars around letters") << QByteArray("*a*b*") << QByteArray("xaxbx") << true;
    // Two bytes are enough for the length check, so the matcher itself must refuse: the first star
    // absorbs "a", "b" matches, and the pattern's "a" is left when the name ends.
    QTest::newRow("stars out of order") << QByteArray("*b*a") << QByteArray("ab") << false;
    QTest::newRow("trailing stars") << QByteArray("abc**") << QByteArray("abc") << true;
    // The first star keeps "x" and the second absorbs "yabz" one character at a time until "cd"
    // fits. The first star is not revisited once the second has been reached.
    QTest::newRow("later star retries") << QByteArray("*ab*cd") << QByteArray("xabyabzcd") << true;
    // "ab" fits at once but leaves "xab" over, so the star has to grow to "abx" before the pattern
    // and the name end together.
    QTest::newRow("last segment anchored") << QByteArray("*ab") << QByteArray("abxab") << true;
    QTest::newRow("many stars, no match") << QByteArray("*a*a*a*a*b") << QByteArray(64, 'a') << false;
    // With no star to go back to, a name that has characters left fails at its first one.
    QTest::newRow("empty pattern") << QByteArray("") << QByteArray("a") << false;
    QTest::newRow("run of stars is one star") << QByteArray("a***b") << QByteArray("axyb") << true;
    QTest::newRow("run of stars matches the empty run") << QByteArray("a***b") << QByteArray("ab") << true;
    // The constructor shortens this pattern to "*x", so the length of the run costs nothing when
    // names are matched.
    QTest::newRow("longest run of stars, then a letter")
        << QByteArray(LongestStarRun, '*') + "x" << QByteArray("abx") << true;
    QTest::newRow("longest run of stars, letter missing")
        << QByteArray(LongestStarRun, '*') + "x" << QByteArray("abc") << false;
    QTest::newRow("runs of stars between letters")
        << QByteArray(LongestStarRun, '*') + "a" + QByteArray(LongestStarRun, '*') + "b" << QByteArray("xaxb") << true;
    QTest::newRow("bare run of stars") << QByteArray(LongestStarRun, '*') << QByteArray(".") << true;

    QTest::newRow("question one character") << QByteArray("a?c") << QByteArray("abc") << true;
    QTest::newRow("question not zero characters") << QByteArray("a?c") << QByteArray("ac") << false;
    QTest::newRow("question not two characters") << QByteArray("a?c") << QByteArray("abbc") << false;
    QTest::newRow("question and star") << QByteArray("?*") << QByteArray("x") << true;

    QTest::newRow("question over two-byte letter") << QByteArray("?") << QByteArray("ж") << true;
    // The letter is two bytes long, so the minimum length in bytes lets it through. The first
    // question mark then takes both bytes and the second finds nothing.
    QTest::newRow("two questions over one letter") << QByteArray("??") << QByteArray("ж") << false;
    QTest::newRow("question over three-byte sign") << QByteArray("?") << QByteArray("€") << true;
    QTest::newRow("question over four-byte emoji") << QByteArray("?") << QByteArray("😀") << true;
    QTest::newRow("question inside Cyrillic") << QByteArray("ф?йл.txt") << QByteArray("файл.txt") << true;
    QTest::newRow("Cyrillic literal") << QByteArray("ёлка*") << QByteArray("ёлка 2") << true;
    // The first letter matches with another still to come, so the star absorbs it as a whole
    // character. Moving on by a single byte would leave the matcher in the middle of a letter.
    QTest::newRow("star then letter after multibyte") << QByteArray("*ж") << QByteArray("жж") << true;

    QTest::newRow("question over invalid byte") << QByteArray("?") << QByteArray("\xff") << true;
    QTest::newRow("one question per invalid byte") << QByteArray("??") << QByteArray("\xff\xfe") << true;
    QTest::newRow("invalid bytes are not one character") << QByteArray("?") << QByteArray("\xff\xfe") << false;
    QTest::newRow("lone lead byte") << QByteArray("?") << QByteArray("\xd0") << true;
    // A byte that begins no well-formed sequence counts as one character of length one. The lead
    // byte here lacks its third byte, so it stands alone, and so does the continuation byte after
    // it.
    QTest::newRow("truncated sequence is two bytes") << QByteArray("??") << QByteArray("\xe2\x82") << true;
    QTest::newRow("truncated sequence is not one") << QByteArray("?") << QByteArray("\xe2\x82") << false;
    QTest::newRow("overlong form is two bytes") << QByteArray("??") << QByteArray("\xc0\xaf") << true;
    QTest::newRow("encoded surrogate is three bytes") << QByteArray("???") << QByteArray("\xed\xa0\x80") << true;
    QTest::newRow("beyond U+10FFFF is four bytes") << QByteArray("????") << QByteArray("\xf4\x90\x80\x80") << true;
    QTest::newRow("invalid byte then letter") << QByteArray("?ж") << QByteArray("\xffж") << true;
    QTest::newRow("invalid literal byte") << QByteArray("a\xff*") << QByteArray("a\xff\x01") << true;
    // The letter is the bytes D0 B6, and it is compared whole with the pattern's single byte D0.
    // Comparing byte by byte would let the star take B6 and report a match.
    QTest::newRow("lead byte does not match its letter") << QByteArray("\xd0*") << QByteArray("ж") << false;

    QTest::newRow("brackets are literal") << QByteArray("[ab].txt") << QByteArray("[ab].txt") << true;
    QTest::newRow("brackets are no set") << QByteArray("[ab].txt") << QByteArray("a.txt") << false;
    QTest::newRow("lone opening bracket") << QByteArray("a[*") << QByteArray("a[1") << true;
    QTest::newRow("closing bracket") << QByteArray("?]") << QByteArray("x]") << true;
    QTest::newRow("backslash is literal") << QByteArray("a\\*") << QByteArray("a\\xyz") << true;
    // The backslash must match a backslash, and the name has a star in that place. A pattern
    // therefore has no way to ask for a literal star or question mark.
    QTest::newRow("backslash escapes nothing") << QByteArray("a\\*") << QByteArray("a*") << false;
    QTest::newRow("backslash before question") << QByteArray("a\\?") << QByteArray("a\\b") << true;
    QTest::newRow("star in the name") << QByteArray("a?") << QByteArray("a*") << true;

    QTest::newRow("star matches dot") << QByteArray("*") << QByteArray(".") << true;
    QTest::newRow("star matches dot dot") << QByteArray("*") << QByteArray("..") << true;
    QTest::newRow("star matches hidden name") << QByteArray("*") << QByteArray(".hidden") << true;
    QTest::newRow("question matches dot") << QByteArray("?") << QByteArray(".") << true;
    QTest::newRow("two questions match dot dot") << QByteArray("??") << QByteArray("..") << true;
    // Both stars match the empty run around the dot. The dot itself is required, so this pattern
    // does not match a name without one.
    QTest::newRow("star dot star matches dot") << QByteArray("*.*") << QByteArray(".") << true;
    QTest::newRow("dot star matches dot dot") << QByteArray(".*") << QByteArray("..") << true;
    QTest::newRow("star extension over hidden name") << QByteArray("*.txt") << QByteArray(".txt") << true;

    QTest::newRow("case counts, ASCII") << QByteArray("A*") << QByteArray("abc") << false;
    QTest::newRow("case counts, extension") << QByteArray("*.TXT") << QByteArray("a.txt") << false;
    QTest::newRow("case counts, Cyrillic") << QByteArray("Ж?") << QByteArray("жа") << false;
    QTest::newRow("same case") << QByteArray("Read?e.*") << QByteArray("ReadMe.md") << true;
}

void TestNamePattern::matches()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, name);
    QFETCH(bool, expected);

    QCOMPARE(NamePattern(pattern).matches(name), expected);
}

// There is no column for whether the name matches: an empty spelling says that it does not. This
// works as long as no row matches an empty name, whose spelling would be empty too.
void TestNamePattern::ignoringCase_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<QByteArray>("name");
    // The name as the pattern spells it; empty for no match even with case folded.
    QTest::addColumn<QByteArray>("spelling");

    // The star's part, "file", is copied from the name and ".TXT" from the pattern, which gives
    // "file.TXT".
    QTest::newRow("extension in upper case") << QByteArray("*.TXT") << QByteArray("file.txt") << QByteArray("file.TXT");
    QTest::newRow("first letter in upper case") << QByteArray("F*") << QByteArray("file.txt") << QByteArray("File.txt");
    QTest::newRow("pattern in lower case") << QByteArray("f*") << QByteArray("FILE.TXT") << QByteArray("fILE.TXT");
    QTest::newRow("exact name in other case")
        << QByteArray("FILE.TX?") << QByteArray("file.txt") << QByteArray("FILE.TXt");
    QTest::newRow("same case spells the name")
        << QByteArray("*.txt") << QByteArray("file.txt") << QByteArray("file.txt");
    QTest::newRow("question keeps the name's case")
        << QByteArray("?ILE.TXT") << QByteArray("file.txt") << QByteArray("fILE.TXT");
    QTest::newRow("no match even folded") << QByteArray("*.TXT") << QByteArray("file.doc") << QByteArray();
    QTest::newRow("folding makes no letters") << QByteArray("FILE?") << QByteArray("file") << QByteArray();
    // The first "a" is matched by the pattern's "A" and so written in upper case. The second lies
    // within "xax", which the second star absorbs, and keeps the name's case.
    QTest::newRow("stars return with case folded")
        << QByteArray("*A*B") << QByteArray("xaxaxb") << QByteArray("xAxaxB");
    QTest::newRow("later star retries, folded")
        << QByteArray("*AB*CD") << QByteArray("xabyabzcd") << QByteArray("xAByabzCD");
    QTest::newRow("digits and signs as they are")
        << QByteArray("*-1.TXT") << QByteArray("a-1.txt") << QByteArray("a-1.TXT");

    QTest::newRow("Cyrillic extension") << QByteArray("*.ТХТ") << QByteArray("файл.тхт") << QByteArray("файл.ТХТ");
    QTest::newRow("Cyrillic first letter") << QByteArray("Ф*") << QByteArray("файл.тхт") << QByteArray("Файл.тхт");
    QTest::newRow("Cyrillic pattern in lower case") << QByteArray("ф*") << QByteArray("ФАЙЛ") << QByteArray("фАЙЛ");
    QTest::newRow("Cyrillic yo") << QByteArray("Ё*") << QByteArray("ёлка") << QByteArray("Ёлка");
    QTest::newRow("Cyrillic is not Latin") << QByteArray("*.TXT") << QByteArray("файл.тхт") << QByteArray();
    QTest::newRow("Greek final sigma") << QByteArray("*Σ") << QByteArray("λόγος") << QByteArray("λόγοΣ");
    // Simple folding keeps each character one character, however its bytes change.
    QTest::newRow("Kelvin sign for k") << QByteArray("\u212A*") << QByteArray("kelvin") << QByteArray("\u212Aelvin");
    QTest::newRow("k for Kelvin sign") << QByteArray("k*") << QByteArray("\u212Aelvin") << QByteArray("kelvin");
    // The pattern is six bytes long and the name two, yet both are two characters. A folded match
    // is therefore held to the minimum in characters; the minimum in bytes would turn this name
    // away.
    QTest::newRow("name shorter in bytes")
        << QByteArray("\u212A\u212A") << QByteArray("KK") << QByteArray("\u212A\u212A");
    QTest::newRow("sharp s without simple upper case") << QByteArray("ß*") << QByteArray("ẞa") << QByteArray("ßa");
    // Full case folding would turn the sharp s into "ss"; simple folding maps one character to
    // one. The name's two bytes pass the length check, so the comparison of characters decides.
    QTest::newRow("sharp s is not two letters") << QByteArray("SS") << QByteArray("ß") << QByteArray();
    QTest::newRow("dotted capital I is no i") << QByteArray("İ*") << QByteArray("i") << QByteArray();
    QTest::newRow("folding is no normalisation") << QByteArray("É") << QByteArray("e\u0301") << QByteArray();
    QTest::newRow("Roman numeral") << QByteArray("Ⅻ*") << QByteArray("ⅻ.txt") << QByteArray("Ⅻ.txt");
    QTest::newRow("four-byte letter") << QByteArray("𐐀*") << QByteArray("𐐨.txt") << QByteArray("𐐀.txt");

    // With case folded the matcher accepts this name, but the name is not valid UTF-8, so the
    // exact match has the last word and "F" differs from "f".
    QTest::newRow("invalid name matches as it is") << QByteArray("F*") << QByteArray("f\xff") << QByteArray();
    QTest::newRow("invalid name, same case") << QByteArray("f*") << QByteArray("f\xff") << QByteArray("f\xff");
    // The constructor stops at the invalid byte before it looks for letters with case, so the "F"
    // is compared exactly.
    QTest::newRow("invalid pattern folds nothing") << QByteArray("F\xff*") << QByteArray("f\xffx") << QByteArray();
    QTest::newRow("invalid pattern, same case") << QByteArray("F\xff*") << QByteArray("F\xffx") << QByteArray("F\xffx");
    QTest::newRow("caseless pattern") << QByteArray("*.1") << QByteArray("A.1") << QByteArray("A.1");
}

void TestNamePattern::ignoringCase()
{
    QFETCH(QByteArray, pattern);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, spelling);

    const NamePattern compiled(pattern);
    // The two calls reach their answers by different ways: matchesIgnoringCase() checks the length
    // first and validity last, spelling() checks validity first. Each row thus also shows that
    // they agree.
    QCOMPARE(compiled.matchesIgnoringCase(name), !spelling.isEmpty());
    QCOMPARE(compiled.spelling(name), spelling);
    // What the pattern spells, it matches as it is.
    if (!spelling.isEmpty())
        QVERIFY(compiled.matches(spelling));
}

void TestNamePattern::foldsCase_data()
{
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<bool>("expected");

    QTest::newRow("bare star") << QByteArray("*") << false;
    QTest::newRow("questions") << QByteArray("??") << false;
    QTest::newRow("digits and signs") << QByteArray("*-1.2") << false;
    QTest::newRow("CJK has no case") << QByteArray("日本*") << false;
    QTest::newRow("Latin letter") << QByteArray("*.txt") << true;
    QTest::newRow("Cyrillic letter") << QByteArray("ж*") << true;
    QTest::newRow("sharp s") << QByteArray("ß") << true;
    QTest::newRow("Roman numeral") << QByteArray("Ⅻ") << true;
    QTest::newRow("four-byte letter") << QByteArray("𐐀") << true;
    QTest::newRow("four-byte sign") << QByteArray("😀") << false;
    // The "a" has case, but a pattern that is not valid UTF-8 folds nothing, so the answer is
    // false for the whole pattern.
    QTest::newRow("invalid UTF-8") << QByteArray("a\xff*") << false;
}

void TestNamePattern::foldsCase()
{
    QFETCH(QByteArray, pattern);
    QFETCH(bool, expected);

    QCOMPARE(NamePattern(pattern).foldsCase(), expected);
}

void TestNamePattern::hasWildcards_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("plain name") << QByteArray("file.txt") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    // Brackets form no set in a pattern, so a name that holds them can still be looked up
    // directly.
    QTest::newRow("brackets") << QByteArray("[a]") << false;
    QTest::newRow("star") << QByteArray("*.txt") << true;
    QTest::newRow("question") << QByteArray("a?") << true;
}

void TestNamePattern::hasWildcards()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, expected);

    QCOMPARE(NamePattern::hasWildcards(text), expected);
}

// Backtracking into every earlier star would not finish here in any lifetime (the test's
// timeout catches that); a matcher that returns only to the latest star answers at once.
void TestNamePattern::manyStarsStayFast()
{
    constexpr int LongestName = 255;
    const QByteArray name(LongestName, 'a');
    // Each of the first 40 stars matches nothing and its "a" fits at once. The 41st star then
    // absorbs the other 215 letters in search of a "b", one comparison for each.
    const QByteArray pattern = QByteArray("*a").repeated(40) + "*b";

    QVERIFY(!NamePattern(pattern).matches(name));
    // With "a" in place of "b" the last star must stop one letter short of the end: it absorbs 214
    // letters and the final "a" takes the 255th.
    QVERIFY(NamePattern(pattern.chopped(1) + "a").matches(name));
    // The upper-case patterns send the same work through the folding comparison, which is a
    // separate instance of the matcher template.
    QVERIFY(!NamePattern(pattern.toUpper()).matchesIgnoringCase(name));
    QVERIFY(NamePattern(pattern.chopped(1).toUpper() + "A").matchesIgnoringCase(name));
}

// Makes a main() with a QCoreApplication, so the test needs no display. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestNamePattern)
#include "tst_namepattern.moc"
