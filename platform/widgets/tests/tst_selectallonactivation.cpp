// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

#include <memory>

#include "tform.h"

using Platform::TForm;

namespace {

// How a field takes the focus, and whether its whole text is then selected.
struct FocusRow
{
    Qt::FocusReason reason = Qt::OtherFocusReason;
    bool selectsAll = false;
};

// Where a click goes, and whether it finds its window active or activates it.
struct ClickRow
{
    const char *field = "Edit2";
    bool windowActive = true;
};

// A caret inside the start texts, away from both of their ends.
constexpr int CaretInside = 2;

// Two fields and a button in tab order, where sizeprobe's window holds them.
std::unique_ptr<TForm> fieldsForm()
{
    auto form = std::make_unique<TForm>();
    form->setLeft(298);
    form->setTop(130);
    form->setWidth(343);
    form->setHeight(162);
    const auto add = [](QWidget *control, const char *name, const QRect &bounds) {
        control->setObjectName(QLatin1String(name));
        control->setGeometry(bounds);
    };
    add(new QLineEdit(QStringLiteral("Edit1"), form.get()), "Edit1", QRect(136, 16, 185, 21));
    add(new QLineEdit(QStringLiteral("Edit2"), form.get()), "Edit2", QRect(136, 56, 185, 21));
    add(new QPushButton(QStringLiteral("Найти"), form.get()), "Button1", QRect(136, 96, 75, 25));
    return form;
}

QLineEdit *field(const TForm &form, const char *name)
{
    return form.findChild<QLineEdit *>(QLatin1String(name));
}

// The form shown and active, with the focus where the activation put it.
[[nodiscard]] bool showActive(TForm &form)
{
    form.show();
    return QTest::qWaitForWindowActive(&form);
}

// Another window takes the activation, as when the user turns to another program.
[[nodiscard]] bool turnAway(QWidget &other)
{
    other.show();
    other.activateWindow();
    return QTest::qWaitForWindowActive(&other);
}

// Where a click puts the caret at `position`, in the field's coordinates.
QPoint caretPoint(QLineEdit *edit, int position)
{
    const int saved = edit->cursorPosition();
    edit->setCursorPosition(position);
    const QPoint point = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    edit->setCursorPosition(saved);
    return point;
}

} // namespace

Q_DECLARE_METATYPE(FocusRow)
Q_DECLARE_METATYPE(ClickRow)

class TestSelectAllOnActivation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void focusReasonSelectsTheText_data();
    void focusReasonSelectsTheText();
    void tabAndBacktabSelectTheText_data();
    void tabAndBacktabSelectTheText();
    void activationSelectsTheText();
    void clickPlacesTheCaret_data();
    void clickPlacesTheCaret();
    void clickCountsForItsActivationOnly();
};

void TestSelectAllOnActivation::focusReasonSelectsTheText_data()
{
    QTest::addColumn<FocusRow>("row");
    QTest::newRow("Tab") << FocusRow{.reason = Qt::TabFocusReason, .selectsAll = true};
    QTest::newRow("Backtab") << FocusRow{.reason = Qt::BacktabFocusReason, .selectsAll = true};
    QTest::newRow("shortcut") << FocusRow{.reason = Qt::ShortcutFocusReason, .selectsAll = true};
    QTest::newRow("window activated") << FocusRow{.reason = Qt::ActiveWindowFocusReason, .selectsAll = true};
    QTest::newRow("mouse") << FocusRow{.reason = Qt::MouseFocusReason};
    // Back from a context menu: its Paste goes where the caret was.
    QTest::newRow("popup closed") << FocusRow{.reason = Qt::PopupFocusReason};
    // A program that moves the focus itself leaves the caret where it stands.
    QTest::newRow("program") << FocusRow{.reason = Qt::OtherFocusReason};
}

void TestSelectAllOnActivation::focusReasonSelectsTheText()
{
    QFETCH(FocusRow, row);
    const auto form = fieldsForm();
    QVERIFY(showActive(*form));
    QLineEdit *edit2 = field(*form, "Edit2");
    edit2->setCursorPosition(CaretInside);

    edit2->setFocus(row.reason);
    QVERIFY(edit2->hasFocus());
    QCOMPARE(edit2->selectedText(), row.selectsAll ? QStringLiteral("Edit2") : QString());
    if (!row.selectsAll)
        QCOMPARE(edit2->cursorPosition(), CaretInside);
}

void TestSelectAllOnActivation::tabAndBacktabSelectTheText_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("to");

    QTestEventList tab;
    tab.addKeyClick(Qt::Key_Tab);
    QTestEventList backtab;
    backtab.addKeyClick(Qt::Key_Tab, Qt::ShiftModifier);
    QTest::newRow("Tab from Edit1 into Edit2") << "Edit1" << tab << "Edit2";
    QTest::newRow("Backtab from Button1 into Edit2") << "Button1" << backtab << "Edit2";
    QTest::newRow("Backtab from Edit2 into Edit1") << "Edit2" << backtab << "Edit1";
}

void TestSelectAllOnActivation::tabAndBacktabSelectTheText()
{
    QFETCH(QString, from);
    QFETCH(QTestEventList, keys);
    QFETCH(QString, to);
    const auto form = fieldsForm();
    QVERIFY(showActive(*form));
    auto *target = field(*form, qPrintable(to));
    target->setCursorPosition(CaretInside);
    auto *start = form->findChild<QWidget *>(from);
    start->setFocus(Qt::MouseFocusReason);

    keys.simulate(start);
    QCOMPARE(QApplication::focusWidget(), target);
    QCOMPARE(target->selectedText(), to);
}

void TestSelectAllOnActivation::activationSelectsTheText()
{
    const auto form = fieldsForm();
    QLineEdit *edit1 = field(*form, "Edit1");
    QVERIFY(showActive(*form));
    // At start the focus comes with the window's activation.
    QCOMPARE(QApplication::focusWidget(), edit1);
    QCOMPARE(edit1->selectedText(), QStringLiteral("Edit1"));

    // The caret left inside while the user is away; back, the text is selected again.
    edit1->setCursorPosition(CaretInside);
    QWidget other;
    QVERIFY(turnAway(other));
    QVERIFY(!edit1->hasSelectedText());
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), edit1);
    QCOMPARE(edit1->selectedText(), QStringLiteral("Edit1"));
}

void TestSelectAllOnActivation::clickPlacesTheCaret_data()
{
    QTest::addColumn<ClickRow>("row");
    QTest::newRow("into the field that holds the selection") << ClickRow{.field = "Edit1"};
    QTest::newRow("into the other field") << ClickRow{};
    // A window manager may let the press reach the window before it activates it.
    QTest::newRow("activating the window, into its focused field") << ClickRow{.field = "Edit1", .windowActive = false};
    QTest::newRow("activating the window, into the other field") << ClickRow{.windowActive = false};
}

void TestSelectAllOnActivation::clickPlacesTheCaret()
{
    QFETCH(ClickRow, row);
    const auto form = fieldsForm();
    QVERIFY(showActive(*form));
    QLineEdit *clicked = field(*form, row.field);
    const QPoint point = caretPoint(clicked, CaretInside);

    // Away and back, so that Edit1 holds its text selected as an activation leaves it.
    QWidget other;
    QVERIFY(turnAway(other));
    if (row.windowActive) {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QVERIFY(field(*form, "Edit1")->hasSelectedText());
        QTest::mouseClick(clicked, Qt::LeftButton, {}, point);
    } else {
        QTest::mouseClick(clicked, Qt::LeftButton, {}, point);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    QCOMPARE(QApplication::focusWidget(), clicked);
    QVERIFY(!clicked->hasSelectedText());
    QCOMPARE(clicked->cursorPosition(), CaretInside);
}

// A click into the inactive window keeps the caret for the activation it brings, and for no
// later one: a user who moved on and comes back finds the field's text selected.
void TestSelectAllOnActivation::clickCountsForItsActivationOnly()
{
    const auto form = fieldsForm();
    QVERIFY(showActive(*form));
    QLineEdit *edit2 = field(*form, "Edit2");
    auto *button = form->findChild<QWidget *>(QStringLiteral("Button1"));
    QWidget other;
    QVERIFY(turnAway(other));
    // Into the field and then onto the button before the window manager activates the window.
    QTest::mouseClick(edit2, Qt::LeftButton, {}, caretPoint(edit2, CaretInside));
    QTest::mouseClick(button, Qt::LeftButton);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), button);

    QTest::keyClick(button, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), edit2);
    edit2->setCursorPosition(CaretInside);
    QVERIFY(turnAway(other));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(edit2->selectedText(), QStringLiteral("Edit2"));
}

QTEST_MAIN(TestSelectAllOnActivation)
#include "tst_selectallonactivation.moc"
