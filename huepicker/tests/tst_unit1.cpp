// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <functional>
#include <memory>

#include "Unit1.h"
#include "tapplication.h"
#include "testsupport.h"

namespace {

const QStringList Entries = {
    QStringLiteral("Белый"),
    QStringLiteral("Красный"),
    QStringLiteral("Жёлтый"),
    QStringLiteral("Зелёный"),
    QStringLiteral("Чёрный"),
    QStringLiteral("Оранжевый"),
    QStringLiteral("Фиолетовый"),
    QStringLiteral("Бирюзовый"),
    QStringLiteral("Салатневый"),
    QStringLiteral("Голубой"),
    QStringLiteral("Вибирай себе любой :)"),
};
constexpr int LastRow = 10;
constexpr int ItemHeight = 13;

// One thing the user does: a key in whichever control has the focus, a click on a list
// row, or typing into the field.
struct Step
{
    enum Kind { Key, Click, DoubleClick, Drag, Type };
    Kind kind = Key;
    int value = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
    int toRow = 0;
};
using Steps = QList<Step>;

Step key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {Step::Key, k, modifiers, {}, 0};
}
Step letter(const QString &text)
{
    return {Step::Key, Qt::Key_unknown, Qt::NoModifier, text, 0};
}
Step click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {Step::Click, row, modifiers, {}, 0};
}
Step doubleClick(int row)
{
    return {Step::DoubleClick, row, Qt::NoModifier, {}, 0};
}
Step drag(int fromRow, int toRow)
{
    return {Step::Drag, fromRow, Qt::NoModifier, {}, toRow};
}
// Clicks into the field, selects all it holds and types the text over it.
Step type(const QString &text)
{
    return {Step::Type, 0, Qt::NoModifier, text, 0};
}

Steps repeated(const Step &step, int times)
{
    Steps steps;
    for (int i = 0; i < times; ++i)
        steps << step;
    return steps;
}

} // namespace

Q_DECLARE_METATYPE(Step)

class TestUnit1 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startState();
    void layout();
    void entriesFullyVisible();
    void userActions_data();
    void userActions();
    void programmaticChanges_data();
    void programmaticChanges();
    void focusShown_data();
    void focusShown();

private:
    QListWidget *list() const { return m_form->findChild<QListWidget *>(QStringLiteral("ListBox1")); }
    QLineEdit *field() const { return m_form->findChild<QLineEdit *>(QStringLiteral("Edit1")); }
    int selectedRow() const;
    QPoint rowCentre(int row) const;
    // The smallest rectangle that holds every pixel in which the two images differ.
    static QRect changedArea(const QImage &before, const QImage &after);
    void perform(const Step &step);

    std::unique_ptr<TForm1> m_form;
};

void TestUnit1::init()
{
    m_form = std::make_unique<TForm1>();
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QVERIFY(list());
    QVERIFY(field());
}

void TestUnit1::cleanup()
{
    m_form.reset();
}

QRect TestUnit1::changedArea(const QImage &before, const QImage &after)
{
    QRect changed;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
        }
    }
    return changed;
}

int TestUnit1::selectedRow() const
{
    const QList<QListWidgetItem *> selected = list()->selectedItems();
    return selected.isEmpty() ? -1 : list()->row(selected.constFirst());
}

QPoint TestUnit1::rowCentre(int row) const
{
    return list()->visualItemRect(list()->item(row)).center();
}

void TestUnit1::perform(const Step &step)
{
    QWidget *focus = QApplication::focusWidget();
    switch (step.kind) {
    case Step::Key:
        QVERIFY(focus);
        if (step.text.isEmpty())
            QTest::keyClick(focus, Qt::Key(step.value), step.modifiers);
        else
            QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, step.text, Qt::NoModifier);
        break;
    case Step::Click:
        // The user scrolls to an entry before clicking it; scrolling selects nothing.
        list()->scrollToItem(list()->item(step.value));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, step.modifiers, rowCentre(step.value));
        break;
    case Step::DoubleClick:
        list()->scrollToItem(list()->item(step.value));
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(step.value));
        break;
    case Step::Drag:
        QTest::mousePress(list()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(step.value));
        for (int row = step.value; row != step.toRow; row += step.toRow > step.value ? 1 : -1)
            QTest::mouseMove(list()->viewport(), rowCentre(row));
        QTest::mouseMove(list()->viewport(), rowCentre(step.toRow));
        QTest::mouseRelease(list()->viewport(), Qt::LeftButton, Qt::NoModifier, rowCentre(step.toRow));
        break;
    case Step::Type:
        QTest::mouseClick(field(), Qt::LeftButton);
        QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
        TestSupport::typeText(field(), step.text);
        break;
    }
}

void TestUnit1::startState()
{
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Form1"));
    QCOMPARE(QApplication::focusWidget(), list());
    QCOMPARE(list()->selectedItems().size(), 0);
    // Not even marked current: the first Down must select the first entry.
    QCOMPARE(list()->currentItem(), nullptr);
    QCOMPARE(list()->currentRow(), -1);
    QVERIFY(field()->text().isEmpty());
}

void TestUnit1::layout()
{
    // The designed outer bounds; where the window system puts the frame is for the
    // end-to-end test to see.
    const TForm1 unshown;
    QCOMPARE(unshown.outerBounds(), QRect(560, 316, 267, 202));
    QCOMPARE(list()->geometry(), QRect(8, 8, 241, 129));
    QCOMPARE(field()->geometry(), QRect(8, 144, 241, 21));

    QCOMPARE(list()->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!list()->isSortingEnabled());
    QStringList texts;
    for (int row = 0; row < list()->count(); ++row)
        texts << list()->item(row)->text();
    QCOMPARE(texts, Entries);

    // Tab order: the list, then the field, then round again.
    QTest::keyClick(list(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field());
    QTest::keyClick(field(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), list());
}

void TestUnit1::entriesFullyVisible()
{
    const QFontInfo font(list()->font());
    QCOMPARE(font.family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(font.pixelSize(), 11);

    const QFontMetrics metrics(list()->font());
    QVERIFY(metrics.height() <= ItemHeight);
    // The item delegate keeps this much clear of the text on either side.
    const int textMargin = list()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list()) + 1;
    const QRect viewport = list()->viewport()->rect();
    for (int row = 0; row < list()->count(); ++row) {
        list()->scrollToItem(list()->item(row));
        const QRect item = list()->visualItemRect(list()->item(row));
        QCOMPARE(item.height(), ItemHeight);
        QVERIFY2(viewport.contains(item), qPrintable(Entries.at(row)));
        QVERIFY2(metrics.horizontalAdvance(Entries.at(row)) + 2 * textMargin <= item.width(),
                 qPrintable(Entries.at(row)));
    }
}

void TestUnit1::userActions_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("fieldText");
    QTest::addColumn<int>("selectedRow");

    for (int row = 0; row <= LastRow; ++row) {
        QTest::addRow("Down to %d", row) << repeated(key(Qt::Key_Down), row + 1) << Entries.at(row) << row;
        QTest::addRow("click %d", row) << Steps{click(row)} << Entries.at(row) << row;
    }
    QTest::newRow("first Home") << Steps{key(Qt::Key_Home)} << Entries.at(0) << 0;
    QTest::newRow("End") << Steps{key(Qt::Key_Down), key(Qt::Key_End)} << Entries.at(LastRow) << LastRow;
    QTest::newRow("End then Up") << Steps{key(Qt::Key_Down), key(Qt::Key_End), key(Qt::Key_Up)} << Entries.at(9) << 9;
    QTest::newRow("End then Home") << Steps{key(Qt::Key_Down), key(Qt::Key_End), key(Qt::Key_Home)} << Entries.at(0)
                                   << 0;
    QTest::newRow("Up at the top") << Steps{key(Qt::Key_Down), key(Qt::Key_Up)} << Entries.at(0) << 0;
    QTest::newRow("Down at the bottom") << Steps{click(LastRow), key(Qt::Key_Down)} << Entries.at(LastRow) << LastRow;
    QTest::newRow("PageDown") << Steps{key(Qt::Key_Down), key(Qt::Key_PageDown)} << Entries.at(8) << 8;
    QTest::newRow("PageDown twice") << Steps{key(Qt::Key_Down), key(Qt::Key_PageDown), key(Qt::Key_PageDown)}
                                    << Entries.at(LastRow) << LastRow;
    QTest::newRow("PageUp") << Steps{click(LastRow), key(Qt::Key_PageUp)} << Entries.at(2) << 2;
    QTest::newRow("PageUp twice") << Steps{click(LastRow), key(Qt::Key_PageUp), key(Qt::Key_PageUp)} << Entries.at(0)
                                  << 0;
    QTest::newRow("click then Down") << Steps{click(2), key(Qt::Key_Down)} << Entries.at(3) << 3;
    QTest::newRow("double click") << Steps{doubleClick(6)} << Entries.at(6) << 6;
    QTest::newRow("drag") << Steps{drag(1, 4)} << Entries.at(4) << 4;
    QTest::newRow("letter in the list") << Steps{letter(QStringLiteral("з"))} << Entries.at(3) << 3;

    const QString typed = QStringLiteral("свой цвет");
    QTest::newRow("typing changes no selection") << Steps{click(2), type(typed)} << typed << 2;
    QTest::newRow("keys in the field stay there")
        << Steps{click(2), type(typed), key(Qt::Key_Down), key(Qt::Key_Up)} << typed << 2;
    QTest::newRow("click on the selected entry") << Steps{click(3), type(typed), click(3)} << typed << 3;
    QTest::newRow("Ctrl+click on the selected entry")
        << Steps{click(3), type(typed), click(3, Qt::ControlModifier)} << typed << 3;
    QTest::newRow("Ctrl+Space on the selected entry")
        << Steps{key(Qt::Key_Down), type(typed), key(Qt::Key_Backtab), key(Qt::Key_Space, Qt::ControlModifier)} << typed
        << 0;
    QTest::newRow("back to the list by Tab") << Steps{click(5), type(typed), key(Qt::Key_Tab)} << typed << 5;
    QTest::newRow("next change overwrites typing") << Steps{click(3), type(typed), click(4)} << Entries.at(4) << 4;
    QTest::newRow("next key overwrites typing")
        << Steps{click(3), type(typed), key(Qt::Key_Backtab), key(Qt::Key_Down)} << Entries.at(4) << 4;
    QTest::newRow("typing before any choice") << Steps{type(typed), key(Qt::Key_Backtab)} << typed << -1;
    QTest::newRow("focus round trip marks nothing")
        << Steps{key(Qt::Key_Tab), key(Qt::Key_Backtab), key(Qt::Key_Down)} << Entries.at(0) << 0;
}

void TestUnit1::userActions()
{
    QFETCH(Steps, steps);
    QFETCH(QString, fieldText);
    QFETCH(int, selectedRow);

    for (const Step &step : std::as_const(steps)) {
        const int rowBefore = this->selectedRow();
        const QString textBefore = field()->text();
        perform(step);
        if (QTest::currentTestFailed())
            return;
        if (step.kind == Step::Type)
            continue;
        // A change of selection shows the entry in the field; anything else leaves it.
        const int rowAfter = this->selectedRow();
        if (rowAfter != rowBefore) {
            QVERIFY2(rowAfter >= 0, "the selection was taken away");
            QCOMPARE(field()->text(), Entries.at(rowAfter));
        } else {
            QCOMPARE(field()->text(), textBefore);
        }
    }
    QCOMPARE(field()->text(), fieldText);
    QCOMPARE(this->selectedRow(), selectedRow);
    // Nothing is marked current unless it is selected.
    QCOMPARE(list()->currentRow(), selectedRow);
}

void TestUnit1::programmaticChanges_data()
{
    QTest::addColumn<std::function<void(QListWidget *)>>("change");
    QTest::addColumn<int>("selectedRow");

    QTest::newRow("setCurrentRow") << std::function<void(QListWidget *)>([](QListWidget *l) { l->setCurrentRow(3); })
                                   << 3;
    QTest::newRow("setCurrentItem") << std::function<void(QListWidget *)>([](QListWidget *l) {
        l->setCurrentItem(l->item(LastRow));
    }) << LastRow;
    QTest::newRow("setSelected") << std::function<void(QListWidget *)>([](QListWidget *l) {
        l->item(5)->setSelected(true);
    }) << 5;
    QTest::newRow("clearSelection") << std::function<void(QListWidget *)>([](QListWidget *l) {
        l->setCurrentRow(2);
        l->clearSelection();
    }) << -1;
    QTest::newRow("focus") << std::function<void(QListWidget *)>([](QListWidget *l) {
        l->clearFocus();
        l->setFocus(Qt::OtherFocusReason);
    }) << -1;
}

void TestUnit1::programmaticChanges()
{
    QFETCH(std::function<void(QListWidget *)>, change);
    QFETCH(int, selectedRow);

    QSignalSpy edits(field(), &QLineEdit::textChanged);
    change(list());
    QCOMPARE(this->selectedRow(), selectedRow);
    QCOMPARE(edits.count(), 0);
    QVERIFY(field()->text().isEmpty());
}

void TestUnit1::focusShown_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("selectedRow");

    // Fusion is what a plain X session gets; the Windows style draws a frame of its own.
    for (const char *style : {"Fusion", "Windows"}) {
        QTest::addRow("%s, nothing chosen", style) << QString::fromLatin1(style) << -1;
        QTest::addRow("%s, an entry chosen", style) << QString::fromLatin1(style) << 2;
    }
}

void TestUnit1::focusShown()
{
    QFETCH(QString, style);
    QFETCH(int, selectedRow);

    const std::unique_ptr<QStyle> listStyle(QStyleFactory::create(style));
    QVERIFY(listStyle);
    list()->setStyle(listStyle.get());
    const auto appStyle = qScopeGuard([this] { list()->setStyle(nullptr); });
    if (selectedRow >= 0)
        perform(click(selectedRow));
    const auto look = [this] { return list()->grab().toImage(); };

    QCOMPARE(QApplication::focusWidget(), list());
    const QImage focused = look();
    perform(key(Qt::Key_Tab));
    QCOMPARE(QApplication::focusWidget(), field());
    const QImage unfocused = look();
    // A frame: the change reaches every edge of the list.
    QCOMPARE(changedArea(focused, unfocused), list()->rect());
    perform(key(Qt::Key_Backtab));
    QCOMPARE(look(), focused);

    // In a window that is not active, the focus is not shown, as a line edit does not show it.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QCOMPARE(look(), unfocused);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QCOMPARE(QApplication::focusWidget(), list());
    QCOMPARE(look(), focused);

    // Showing it chose nothing.
    QCOMPARE(this->selectedRow(), selectedRow);
    QCOMPARE(list()->currentRow(), selectedRow);
    QCOMPARE(field()->text(), selectedRow >= 0 ? Entries.at(selectedRow) : QString());
}

int main(int argc, char *argv[])
{
    // The application object the program itself runs with.
    Platform::TApplication application(argc, argv, QStringLiteral("huepicker"));
    TestUnit1 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_unit1.moc"
