// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <limits>
#include <memory>
#include <utility>

#include "accessibleinterfaces.h"
#include "textsegment.h"
#include "tform.h"

using Platform::TForm;
using Platform::TextSegment::Side;

namespace {

// Tests the line edit's accessible interface in two ways: against answers written down in tables,
// and against Qt's own interface on a twin field. The twin is queried before
// installAccessibleInterfaces() runs and so keeps Qt's interface, while the other field is made
// afterwards and gets ours. The table tests put their questions through ask(); restLikeQtsOwn()
// gives both fields the same content and compares them one aspect at a time; the last test edits
// with offsets far outside the text. Both fields live through all the tests, so each test sets the
// text it needs.
constexpr int IntMax = std::numeric_limits<int>::max();
// With the extremes of int, sums and differences of offsets that were not clamped first would
// overflow.
constexpr int IntMin = std::numeric_limits<int>::min();
// Offset -2 is the caret; -1 the end.
constexpr int Caret = -2;
constexpr int End = -1;

// answersEverywhere() goes through this list, so a type added here is tried with each side and
// offset.
const QList<QAccessible::TextBoundaryType> Boundaries = {
    QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
    QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary,
};

// What a boundary query returned. The offsets start at -1, which is also how the interface says
// that there is no such segment.
struct Answer
{
    QString text;
    int start = -1;
    int end = -1;
};

// Makes one call of the three boundary methods, so that a table can hold the side as a value. The
// interface writes the offsets straight into the answer.
Answer ask(QAccessibleTextInterface *text, Side side, QAccessible::TextBoundaryType boundary, int offset)
{
    Answer answer;
    switch (side) {
    case Side::Before:
        answer.text = text->textBeforeOffset(offset, boundary, &answer.start, &answer.end);
        break;
    case Side::At:
        answer.text = text->textAtOffset(offset, boundary, &answer.start, &answer.end);
        break;
    case Side::After:
        answer.text = text->textAfterOffset(offset, boundary, &answer.start, &answer.end);
        break;
    }
    return answer;
}

// A field on a form as the forms lay it out, with a label for it.
struct Field
{
    // The window owns the label and the edit as their parent; a Field merely points to them and is
    // of no use once its window is gone.
    explicit Field(QWidget *window)
        : label(new QLabel(QStringLiteral("Имя искомого файла"), window))
        , edit(new QLineEdit(window))
    {
        // Through the buddy the edit gets its accessible name and its label relation, both of
        // which compareDescriptions() reads.
        label->setBuddy(edit);
        // The same font and size on both fields, or comparePlaces() would find the characters in
        // different places.
        edit->setFont(TForm::designFont());
        edit->setGeometry(136, 16, 180, 21);
    }

    // Qt keeps the interface that it first made for an object, so repeated calls give the same
    // one.
    QAccessibleInterface *accessible() const { return QAccessible::queryAccessibleInterface(edit); }
    QAccessibleTextInterface *text() const { return accessible()->textInterface(); }

    QLabel *label;
    QLineEdit *edit;
};

// Role, texts, states, actions, interfaces and relations.
void compareDescriptions(const Field &ourField, const Field &qtsField)
{
    QAccessibleInterface *qts = qtsField.accessible();
    QAccessibleInterface *ours = ourField.accessible();
    QCOMPARE(ours->role(), qts->role());
    for (const QAccessible::Text t : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
        QCOMPARE(ours->text(t), qts->text(t));
    const QAccessible::State qtsState = qts->state();
    const QAccessible::State ourState = ours->state();
    QCOMPARE(ourState.editable, qtsState.editable);
    QCOMPARE(ourState.readOnly, qtsState.readOnly);
    QCOMPARE(ourState.selectableText, qtsState.selectableText);
    QCOMPARE(ourState.focusable, qtsState.focusable);
    QCOMPARE(ourState.passwordEdit, qtsState.passwordEdit);
    QCOMPARE(ours->actionInterface()->actionNames(), qts->actionInterface()->actionNames());
    // The pointers belong to different objects and can never be equal; what has to match is
    // whether the interface is there.
    QCOMPARE(bool(ours->editableTextInterface()), bool(qts->editableTextInterface()));
    QCOMPARE(bool(ours->valueInterface()), bool(qts->valueInterface()));
    QCOMPARE(ours->relations(QAccessible::Label).size(), qts->relations(QAccessible::Label).size());
}

// Length, caret, selection, attribute run and every stretch of the text.
void compareTexts(const Field &ourField, const Field &qtsField)
{
    QAccessibleTextInterface *qtsText = qtsField.text();
    QAccessibleTextInterface *ourText = ourField.text();
    QCOMPARE(ourText->characterCount(), qtsText->characterCount());
    QCOMPARE(ourText->cursorPosition(), qtsText->cursorPosition());
    QCOMPARE(ourText->selectionCount(), qtsText->selectionCount());
    int qtsStart, qtsEnd, ourStart, ourEnd;
    qtsText->selection(0, &qtsStart, &qtsEnd);
    ourText->selection(0, &ourStart, &ourEnd);
    QCOMPARE(std::pair(ourStart, ourEnd), std::pair(qtsStart, qtsEnd));
    // Only the bounds of the run are compared, not the attributes returned. For the empty text,
    // offset 1 already lies past the end.
    qtsText->attributes(1, &qtsStart, &qtsEnd);
    ourText->attributes(1, &ourStart, &ourEnd);
    QCOMPARE(std::pair(ourStart, ourEnd), std::pair(qtsStart, qtsEnd));
    const int length = ourText->characterCount();
    // Goes through each pair with the start not after the end, empty stretches included: 21 pairs
    // for the five characters of "Edit1".
    for (int start = 0; start <= length; ++start) {
        for (int end = start; end <= length; ++end)
            QCOMPARE(ourText->text(start, end), qtsText->text(start, end));
    }
}

// Places on the field, from its own corner; the two fields lie alike.
void comparePlaces(const Field &ourField, const Field &qtsField)
{
    QAccessibleTextInterface *qtsText = qtsField.text();
    QAccessibleTextInterface *ourText = ourField.text();
    const QPoint qtsCorner = qtsField.edit->mapToGlobal(QPoint());
    const QPoint ourCorner = ourField.edit->mapToGlobal(QPoint());
    const int length = ourText->characterCount();
    // Reaches one step outside on either side. At -1, at the length and one past it ours gives no
    // rectangle, and Qt's has to agree.
    for (int offset = -1; offset <= length + 1; ++offset) {
        const QRect qtsRect = qtsText->characterRect(offset);
        const QRect ourRect = ourText->characterRect(offset);
        QCOMPARE(ourRect.isValid(), qtsRect.isValid());
        // An invalid rectangle has no place: moving two equal ones by different corners would make
        // them differ.
        if (qtsRect.isValid())
            QCOMPARE(ourRect.translated(-ourCorner), qtsRect.translated(-qtsCorner));
    }
    // Steps of 7 pixels along the middle of the 180 pixel wide field make 26 points, from 0 to
    // 175.
    for (int x = 0; x <= ourField.edit->width(); x += 7) {
        const QPoint inside(x, ourField.edit->height() / 2);
        QCOMPARE(ourText->offsetAtPoint(ourCorner + inside), qtsText->offsetAtPoint(qtsCorner + inside));
    }
}

// The selection removed and the caret moved through the interface.
void compareCaretMoves(const Field &ourField, const Field &qtsField)
{
    QAccessibleTextInterface *qtsText = qtsField.text();
    QAccessibleTextInterface *ourText = ourField.text();
    for (QAccessibleTextInterface *each : {qtsText, ourText}) {
        // Index 0 is the only selection there is. In the empty text there is none to remove, and
        // the caret asked to go to 1 has to stay at 0.
        each->removeSelection(0);
        each->setCursorPosition(1);
    }
    QCOMPARE(ourText->selectionCount(), qtsText->selectionCount());
    QCOMPARE(ourText->cursorPosition(), qtsText->cursorPosition());
}

} // namespace

// Qt Test carries the columns of a table by metatype, so both enumerations have to be declared as
// such. The macro works only outside any namespace.
Q_DECLARE_METATYPE(Side)
Q_DECLARE_METATYPE(QAccessible::TextBoundaryType)

class TestLineEditAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot once before all the tests. A slot with a name ending in _data fills
    // the table for its namesake, which then runs once for each row.
    void initTestCase();
    void answersEverywhere_data();
    void answersEverywhere();
    void segment_data();
    void segment();
    void restLikeQtsOwn_data();
    void restLikeQtsOwn();
    void editsStayWithinTheText();

private:
    // Asked before our interfaces are installed, so that Qt's own reads it.
    QWidget m_plainWindow;
    std::unique_ptr<Field> m_qtsOwn;
    std::unique_ptr<TForm> m_form;
    // Points to children of m_form, and is declared after it so that it is destroyed first.
    std::unique_ptr<Field> m_ours;
};

void TestLineEditAccessible::initTestCase()
{
    m_qtsOwn = std::make_unique<Field>(&m_plainWindow);
    // More than a check: this query makes Qt create its own interface for the field and keep it.
    // If the first query came after the installation, our factory would answer it, and ours would
    // be compared with ours.
    QVERIFY(m_qtsOwn->text());
    Platform::installAccessibleInterfaces();
    m_form = std::make_unique<TForm>();
    m_ours = std::make_unique<Field>(m_form.get());
    QVERIFY(m_ours->text());
    QVERIFY(m_ours->accessible() != m_qtsOwn->accessible());
}

void TestLineEditAccessible::answersEverywhere_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("designed") << QStringLiteral("Edit1");
    // Holds a double blank and a second sentence, so that there are segments on both sides of many
    // offsets.
    QTest::newRow("words") << QStringLiteral("two words  apart. And a sentence");
    QTest::newRow("Cyrillic") << QStringLiteral("Ёжик ёлка");
    QTest::newRow("trailing space") << QStringLiteral("Edit1 ");
    // Offsets count UTF-16 units: the letter and its combining mark take two, which makes the
    // length 3 and puts offset 1 inside a character.
    QTest::newRow("decomposed ё") << QStringLiteral("е\u0308ж");
}

// Every question has an answer, and the answer is the text between its offsets.
void TestLineEditAccessible::answersEverywhere()
{
    QFETCH(QString, text);
    m_ours->edit->setText(text);
    const int length = int(text.size());
    for (const Side side : {Side::Before, Side::At, Side::After}) {
        for (const QAccessible::TextBoundaryType boundary : Boundaries) {
            // Runs from the caret's -2 through the end's -1 to one past the text. For "Edit1"
            // these are the nine offsets from -2 to 6, or 162 questions over three sides and six
            // boundaries.
            for (int offset = Caret; offset <= length + 1; ++offset) {
                const Answer answer = ask(m_ours->text(), side, boundary, offset);
                const QByteArray where = QByteArray::number(int(side)) + " " + QByteArray::number(boundary) + " at "
                    + QByteArray::number(offset);
                // No segment is a fair answer, but then the end and the text must say the same.
                if (answer.start == -1) {
                    QVERIFY2(answer.end == -1 && answer.text.isEmpty(), where);
                    continue;
                }
                QVERIFY2(0 <= answer.start && answer.start <= answer.end && answer.end <= length, where);
                QCOMPARE(answer.text, text.mid(answer.start, answer.end - answer.start));
            }
        }
    }
}

// A row reads as a question and its answer: text, side, boundary and offset, then the expected
// text with its start and end.
void TestLineEditAccessible::segment_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Side>("side");
    QTest::addColumn<QAccessible::TextBoundaryType>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const QString edit1 = QStringLiteral("Edit1");
    const QString words = QStringLiteral("two words");
    const QString cyrillic = QStringLiteral("Ёжик ёлка");
    const QString trailing = QStringLiteral("Edit1 ");
    const QString none;
    const auto W = QAccessible::WordBoundary;
    const auto S = QAccessible::SentenceBoundary;
    const auto C = QAccessible::CharBoundary;
    const auto L = QAccessible::LineBoundary;
    const auto P = QAccessible::ParagraphBoundary;
    const auto N = QAccessible::NoBoundary;

    // At the end a word ends: the word or sentence there is the last one.
    QTest::newRow("word at the end") << edit1 << Side::At << W << 5 << edit1 << 0 << 5;
    // -1 stands for the end, here 5, so the answer is the same as in the row above.
    QTest::newRow("word at -1") << edit1 << Side::At << W << End << edit1 << 0 << 5;
    QTest::newRow("word at the caret") << edit1 << Side::At << W << Caret << edit1 << 0 << 5;
    QTest::newRow("sentence at the end") << edit1 << Side::At << S << 5 << edit1 << 0 << 5;
    QTest::newRow("last word at the end") << words << Side::At << W << 9 << QStringLiteral("words") << 4 << 9;
    QTest::newRow("Cyrillic word at the end") << cyrillic << Side::At << W << 9 << QStringLiteral("ёлка") << 5 << 9;
    // A blank is a segment of its own: "Edit1 " splits into 0 to 5 and 5 to 6, and its end belongs
    // to the blank.
    QTest::newRow("blank at the end") << trailing << Side::At << W << 6 << QStringLiteral(" ") << 5 << 6;
    // A sentence, unlike a word, keeps the blank that follows it.
    QTest::newRow("sentence after a blank") << trailing << Side::At << S << 6 << trailing << 0 << 6;
    // The end, 5, is still an offset of the text, but 6 is not. In the next row -3 lies below the
    // two offsets with a special meaning.
    QTest::newRow("word past the end") << edit1 << Side::At << W << 6 << none << -1 << -1;
    QTest::newRow("word before the start") << edit1 << Side::At << W << -3 << none << -1 << -1;
    QTest::newRow("no word in nothing") << QString() << Side::At << W << 0 << none << -1 << -1;

    QTest::newRow("word inside") << edit1 << Side::At << W << 2 << edit1 << 0 << 5;
    QTest::newRow("blank between words") << words << Side::At << W << 3 << QStringLiteral(" ") << 3 << 4;
    QTest::newRow("Cyrillic first word") << cyrillic << Side::At << W << 0 << QStringLiteral("Ёжик") << 0 << 4;

    QTest::newRow("character") << edit1 << Side::At << C << 4 << QStringLiteral("1") << 4 << 5;
    QTest::newRow("ё") << cyrillic << Side::At << C << 5 << QStringLiteral("ё") << 5 << 6;
    // One character, yet its range is 0 to 2, as the combining mark is a unit of its own.
    QTest::newRow("decomposed ё, one character")
        << QStringLiteral("е\u0308ж") << Side::At << C << 0 << QStringLiteral("е\u0308") << 0 << 2;
    // Characters have no rule for the end as words and lines do: no character starts at 5, so
    // nothing is found there.
    QTest::newRow("no character at the end") << edit1 << Side::At << C << 5 << none << -1 << -1;
    QTest::newRow("line at the end") << edit1 << Side::At << L << 5 << edit1 << 0 << 5;
    QTest::newRow("paragraph at -1") << edit1 << Side::At << P << End << edit1 << 0 << 5;
    QTest::newRow("everything") << edit1 << Side::At << N << 5 << edit1 << 0 << 5;
    QTest::newRow("everything, past the end") << edit1 << Side::At << N << 6 << none << -1 << -1;

    // At 3 the only word is still going on, so none lies before it; at 5, in the next row, the
    // same word is complete and counts.
    QTest::newRow("no word before the first") << edit1 << Side::Before << W << 3 << none << -1 << -1;
    QTest::newRow("word before the end") << edit1 << Side::Before << W << 5 << edit1 << 0 << 5;
    QTest::newRow("blank before a word") << words << Side::Before << W << 5 << QStringLiteral(" ") << 3 << 4;
    // At the end the blank from 5 to 6 is passed over, and the word in front of it is the answer.
    QTest::newRow("word before a blank") << trailing << Side::Before << W << 6 << edit1 << 0 << 5;
    QTest::newRow("character before the end") << edit1 << Side::Before << C << End << QStringLiteral("1") << 4 << 5;
    QTest::newRow("no character before the start") << edit1 << Side::Before << C << 0 << none << -1 << -1;
    // The whole field is one line, so there is none before it even at the end, where a word would
    // be found.
    QTest::newRow("no line before the only one") << edit1 << Side::Before << L << 5 << none << -1 << -1;

    // The answer is the segment that follows the one holding the offset. "two words" splits into 0
    // to 3, 3 to 4 and 4 to 9: offset 0 gives the blank, 3 the second word and 4 nothing.
    QTest::newRow("blank after a word") << words << Side::After << W << 0 << QStringLiteral(" ") << 3 << 4;
    QTest::newRow("word after a blank") << words << Side::After << W << 3 << QStringLiteral("words") << 4 << 9;
    QTest::newRow("no word after the last") << words << Side::After << W << 4 << none << -1 << -1;
    QTest::newRow("character after") << edit1 << Side::After << C << 3 << QStringLiteral("1") << 4 << 5;
    QTest::newRow("no character after the last") << edit1 << Side::After << C << 4 << none << -1 << -1;
    QTest::newRow("nothing after the end") << edit1 << Side::After << W << End << none << -1 << -1;
    QTest::newRow("no line after the only one") << edit1 << Side::After << L << 0 << none << -1 << -1;
}

void TestLineEditAccessible::segment()
{
    QFETCH(QString, text);
    QFETCH(Side, side);
    QFETCH(QAccessible::TextBoundaryType, boundary);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    QFETCH(int, start);
    QFETCH(int, end);
    // Setting the text also puts the caret at its end. The row that asks at the caret counts on
    // that: its -2 stands for 5.
    m_ours->edit->setText(text);
    const Answer answer = ask(m_ours->text(), side, boundary, offset);
    QCOMPARE(answer.text, expected);
    QCOMPARE(answer.start, start);
    QCOMPARE(answer.end, end);
}

void TestLineEditAccessible::restLikeQtsOwn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("designed") << QStringLiteral("Edit1") << false;
    QTest::newRow("Cyrillic, read-only") << QStringLiteral("Ёжик ёлка") << true;
}

// Name, role, states, value, caret, selection and places read as from Qt's own.
void TestLineEditAccessible::restLikeQtsOwn()
{
    QFETCH(QString, text);
    QFETCH(bool, readOnly);
    for (const Field *field : {m_qtsOwn.get(), m_ours.get()}) {
        field->edit->setText(text);
        field->edit->setReadOnly(readOnly);
        // Selects two characters from offset 1, "di" in "Edit1", so the range to be read is 1 to
        // 3. The empty text has no offset 1 to start from.
        if (!text.isEmpty())
            field->edit->setSelection(1, 2);
    }
    compareDescriptions(*m_ours, *m_qtsOwn);
    // A failed QCOMPARE leaves only the helper it stands in, so the failure has to be asked for
    // here before going on.
    if (!QTest::currentTestFailed())
        compareTexts(*m_ours, *m_qtsOwn);
    if (!QTest::currentTestFailed())
        comparePlaces(*m_ours, *m_qtsOwn);
    // Comes last because it changes the caret and the selection, which compareTexts() reads.
    if (!QTest::currentTestFailed())
        compareCaretMoves(*m_ours, *m_qtsOwn);
    // Reached after a failed comparison too, so that no later test finds a read-only field.
    for (const Field *field : {m_qtsOwn.get(), m_ours.get()})
        field->edit->setReadOnly(false);
}

// Offsets past the ends edit at the ends, as a client that counts wrongly should find.
void TestLineEditAccessible::editsStayWithinTheText()
{
    QLineEdit *edit = m_ours->edit;
    QAccessibleInterface *accessible = m_ours->accessible();
    QAccessibleEditableTextInterface *editable = accessible->editableTextInterface();
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(editable);

    // The edits build on one another: each starts from the text that the one before it left.
    edit->setText(QStringLiteral("Edit1"));
    // The text ends at 5, so 6 is brought back to 5 and the letter is appended.
    editable->insertText(6, QStringLiteral("x"));
    QCOMPARE(edit->text(), QStringLiteral("Edit1x"));
    editable->insertText(IntMax, QStringLiteral("y"));
    QCOMPARE(edit->text(), QStringLiteral("Edit1xy"));
    editable->insertText(-5, QStringLiteral("ё"));
    QCOMPARE(edit->text(), QStringLiteral("ёEdit1xy"));
    // Offsets 1 to 5 hold "Edit", as the letter inserted in front has moved everything up by one.
    editable->replaceText(1, 5, QStringLiteral("Ed"));
    QCOMPARE(edit->text(), QStringLiteral("ёEd1xy"));
    // The end lies before the start and is raised to it, which leaves nothing to delete.
    editable->deleteText(4, 2);
    QCOMPARE(edit->text(), QStringLiteral("ёEd1xy"));
    // The range is cut down to 0 to 6, the whole of the text left by then.
    editable->deleteText(-1, IntMax);
    QCOMPARE(edit->text(), QString());

    edit->setText(QStringLiteral("Edit1"));
    QCOMPARE(text->text(IntMin, IntMax), QStringLiteral("Edit1"));
    QCOMPARE(text->text(3, 1), QString());
    text->setSelection(0, -3, 100);
    QCOMPARE(edit->selectedText(), QStringLiteral("Edit1"));
    text->setCursorPosition(100);
    QCOMPARE(text->cursorPosition(), 5);
    text->scrollToSubstring(IntMin, IntMax);
    // The range shrinks to 0 to 5, and the caret is left at its start.
    QCOMPARE(text->cursorPosition(), 0);
    // A place is not moved to the nearest end as an edit is: past the text there is no character,
    // and so no rectangle.
    QCOMPARE(text->characterRect(IntMax), QRect());
}

QTEST_MAIN(TestLineEditAccessible)
#include "tst_lineeditaccessible.moc"
