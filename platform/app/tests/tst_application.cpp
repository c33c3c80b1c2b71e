// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

#include <memory>

#include "errorbox.h"
#include "tapplication.h"
#include "toolkittranslation.h"
#include "tform.h"

using Platform::TApplication;
namespace ErrorBox = Platform::ErrorBox;
using Platform::TForm;

namespace {

const QString DesktopName = QStringLiteral("sizeprobe");
constexpr int IconSize = 32;
const QString IconResource = QStringLiteral(":/icon/sizeprobe-%1.png").arg(IconSize);

struct LanguagesRow
{
    QStringList uiLanguages;
    bool wanted = true;
};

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

Q_DECLARE_METATYPE(LanguagesRow)
Q_DECLARE_METATYPE(FocusRow)
Q_DECLARE_METATYPE(ClickRow)

class TestApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wantsToolkitTranslation_data();
    void wantsToolkitTranslation();
    void desktopFileNameIsTheEntrys();
    void windowsGetTheIconOnceOneIsShown();
    void formsHaveTheDesignedFontAndBoxesTheDesktops();
    void focusReasonSelectsTheText_data();
    void focusReasonSelectsTheText();
    void tabAndBacktabSelectTheText_data();
    void tabAndBacktabSelectTheText();
    void activationSelectsTheText();
    void clickPlacesTheCaret_data();
    void clickPlacesTheCaret();
};

void TestApplication::wantsToolkitTranslation_data()
{
    QTest::addColumn<LanguagesRow>("row");
    QTest::newRow("Russian") << LanguagesRow{.uiLanguages = {"ru-RU", "ru-Cyrl-RU", "ru"}};
    QTest::newRow("Russian through LANGUAGE") << LanguagesRow{.uiLanguages = {"ru", "ru-Cyrl-RU", "ru-RU"}};
    QTest::newRow("German before English") << LanguagesRow{.uiLanguages = {"de", "de-DE", "en", "en-US"}};
    QTest::newRow("American English") << LanguagesRow{.uiLanguages = {"en-US", "en-Latn-US", "en"}, .wanted = false};
    QTest::newRow("British English") << LanguagesRow{.uiLanguages = {"en-GB", "en"}, .wanted = false};
    QTest::newRow("English before Russian") << LanguagesRow{.uiLanguages = {"en", "ru"}, .wanted = false};
    QTest::newRow("C locale") << LanguagesRow{.uiLanguages = {"C"}, .wanted = false};
    QTest::newRow("none") << LanguagesRow{.uiLanguages = {}, .wanted = false};
    // Only the language counts, not a script or region that happens to read "en".
    QTest::newRow("Greek") << LanguagesRow{.uiLanguages = {"el-GR", "el"}};
}

void TestApplication::wantsToolkitTranslation()
{
    QFETCH(LanguagesRow, row);
    QCOMPARE(Platform::wantsToolkitTranslation(row.uiLanguages), row.wanted);
}

void TestApplication::desktopFileNameIsTheEntrys()
{
    QCOMPARE(QGuiApplication::desktopFileName(), DesktopName);
}

void TestApplication::windowsGetTheIconOnceOneIsShown()
{
    // Nothing is looked up before a window is on the screen.
    QVERIFY(QApplication::windowIcon().isNull());

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!QApplication::windowIcon().isNull());

    // No icon theme on the offscreen platform: the icon compiled in.
    const QImage shown = QApplication::windowIcon().pixmap(IconSize).toImage();
    const QImage compiledIn = QIcon(IconResource).pixmap(IconSize).toImage();
    QVERIFY(!compiledIn.isNull());
    QCOMPARE(shown, compiledIn);
    QCOMPARE(window.windowIcon().pixmap(IconSize).toImage(), compiledIn);
}

void TestApplication::formsHaveTheDesignedFontAndBoxesTheDesktops()
{
    Platform::TForm form;
    auto *edit = new QLineEdit(&form);
    const QFontInfo designed(edit->font());
    QCOMPARE(designed.family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(designed.pixelSize(), 11);

    // The desktop's font, as a box or a menu has it in any other Qt program.
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const auto box = ErrorBox::make(QStringLiteral("Permission denied"), &form);
    box->ensurePolished();
    const auto *text = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(text);
    QCOMPARE(text->font().family(), desktop.family());
    QCOMPARE(text->font().pointSizeF(), desktop.pointSizeF());
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    menu->ensurePolished();
    QCOMPARE(menu->font().family(), desktop.family());
    QCOMPARE(menu->font().pointSizeF(), desktop.pointSizeF());
}

void TestApplication::focusReasonSelectsTheText_data()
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

void TestApplication::focusReasonSelectsTheText()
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

void TestApplication::tabAndBacktabSelectTheText_data()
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

void TestApplication::tabAndBacktabSelectTheText()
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

void TestApplication::activationSelectsTheText()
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

void TestApplication::clickPlacesTheCaret_data()
{
    QTest::addColumn<ClickRow>("row");
    QTest::newRow("into the field that holds the selection") << ClickRow{.field = "Edit1"};
    QTest::newRow("into the other field") << ClickRow{};
    // A window manager may let the press reach the window before it activates it.
    QTest::newRow("activating the window, into its focused field")
        << ClickRow{.field = "Edit1", .windowActive = false};
    QTest::newRow("activating the window, into the other field") << ClickRow{.windowActive = false};
}

void TestApplication::clickPlacesTheCaret()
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

int main(int argc, char *argv[])
{
    TApplication application(argc, argv, DesktopName);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
