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
#include <QWidget>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "errorbox.h"
#include "tapplication.h"
#include "tform.h"
#include "toolkittranslation.h"
#include "x11frame.h"

using Platform::TApplication;
namespace ErrorBox = Platform::ErrorBox;
using Platform::TForm;
namespace X11 = Platform::X11;

namespace {

// main gives this name to TApplication, which sets it as the desktop file name and passes it on
// for the window icon. DrawnIcon repeats it in its path, so change the two together.
const QString DesktopName = QStringLiteral("sizeprobe");
// The size at which the icons are compared, and part of the resource name: with 32, DrawnIcon
// reads ":/drawn/sizeprobe-32.png".
constexpr int IconSize = 32;
// The PNG the build drew, beside the pixels it compiled in from it.
const QString DrawnIcon = QStringLiteral(":/drawn/sizeprobe-%1.png").arg(IconSize);

// The user's languages in order of preference, and whether a translation is then expected. Rows
// that expect one leave wanted at its default.
struct LanguagesRow
{
    QStringList uiLanguages;
    bool wanted = true;
};

} // namespace

// QtTest keeps a column's values as meta-types, so the struct has to be declared before addColumn
// uses it, and outside the namespaces.
Q_DECLARE_METATYPE(LanguagesRow)

class TestApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wantsToolkitTranslation_data();
    void wantsToolkitTranslation();
    void desktopFileNameIsTheEntrys();
    // QtTest runs the slots in this order on the one application made in main. This one starts
    // from an application without an icon, so no slot before it may show a window.
    void windowsGetTheIconOnceOneIsShown();
    void formsHaveTheDesignedFontAndBoxesTheDesktops();
    void windowClass_data();
    void windowClass();
};

void TestApplication::wantsToolkitTranslation_data()
{
    QTest::addColumn<LanguagesRow>("row");
    QTest::newRow("Russian") << LanguagesRow{.uiLanguages = {"ru-RU", "ru-Cyrl-RU", "ru"}};
    QTest::newRow("Russian through LANGUAGE") << LanguagesRow{.uiLanguages = {"ru", "ru-Cyrl-RU", "ru-RU"}};
    // The first entry decides: German ahead of English wants a translation, while English ahead of
    // Russian, below, does not.
    QTest::newRow("German before English") << LanguagesRow{.uiLanguages = {"de", "de-DE", "en", "en-US"}};
    QTest::newRow("American English") << LanguagesRow{.uiLanguages = {"en-US", "en-Latn-US", "en"}, .wanted = false};
    QTest::newRow("British English") << LanguagesRow{.uiLanguages = {"en-GB", "en"}, .wanted = false};
    QTest::newRow("English before Russian") << LanguagesRow{.uiLanguages = {"en", "ru"}, .wanted = false};
    // Not being English is not enough: "C" names no language to translate into, and an empty list
    // names nothing.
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
    // The icon is set from the event loop after the expose, perhaps later than the wait above
    // returns, so this check is repeated until it holds or times out.
    QTRY_VERIFY(!QApplication::windowIcon().isNull());

    // No icon theme on the offscreen platform: the icon compiled in.
    const QImage shown = QApplication::windowIcon().pixmap(IconSize).toImage();
    const QImage compiledIn = QIcon(DrawnIcon).pixmap(IconSize).toImage();
    // Two null images compare equal, so a drawn icon that failed to load would otherwise let the
    // comparisons below pass.
    QVERIFY(!compiledIn.isNull());
    QCOMPARE(shown, compiledIn);
    // The window sets no icon of its own and was shown before there was one, yet it has to follow
    // the application's.
    QCOMPARE(window.windowIcon().pixmap(IconSize).toImage(), compiledIn);
}

void TestApplication::formsHaveTheDesignedFontAndBoxesTheDesktops()
{
    Platform::TForm form;
    auto *edit = new QLineEdit(&form);
    // QFontInfo describes the font found, not the one asked for, so this fails where Liberation
    // Sans is not available and another font stands in.
    const QFontInfo designed(edit->font());
    QCOMPARE(designed.family(), QStringLiteral("Liberation Sans"));
    QCOMPARE(designed.pixelSize(), 11);

    // The desktop's font, as a box or a menu has it in any other Qt program.
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const auto box = ErrorBox::make(QStringLiteral("Permission denied"), &form);
    // Polishing settles the fonts set for a widget class, which would otherwise wait until the box
    // is shown.
    box->ensurePolished();
    // The label is reached by the object name Qt gives it; the check below stops the test if that
    // name finds nothing.
    const auto *text = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(text);
    QCOMPARE(text->font().family(), desktop.family());
    QCOMPARE(text->font().pointSizeF(), desktop.pointSizeF());
    // The caller owns the menu that createStandardContextMenu returns.
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    menu->ensurePolished();
    QCOMPARE(menu->font().family(), desktop.family());
    QCOMPARE(menu->font().pointSizeF(), desktop.pointSizeF());
}

namespace {

// A program started from a desktop as /usr/bin/placekeeper, unless a row says otherwise.
struct WindowClassRow
{
    std::vector<std::string> arguments{"/usr/bin/placekeeper"};
    // Null stands for a variable that is not set, as std::getenv returns it.
    const char *resourceName = nullptr;
    // Instance and class; none where both are empty.
    const char *instance = "placekeeper";
    const char *className = "placekeeper";
};

} // namespace

Q_DECLARE_METATYPE(WindowClassRow)

void TestApplication::windowClass_data()
{
    QTest::addColumn<WindowClassRow>("row");

    QTest::newRow("a desktop's start") << WindowClassRow{};
    QTest::newRow("from its directory") << WindowClassRow{.arguments = {"./placekeeper"}};
    QTest::newRow("RESOURCE_NAME names the instance") << WindowClassRow{.resourceName = "desk", .instance = "desk"};
    // The option changes the instance alone; the class stays the program's file name.
    QTest::newRow("-name wins over RESOURCE_NAME")
        << WindowClassRow{.arguments = {"placekeeper", "-name", "mine"}, .resourceName = "desk", .instance = "mine"};
    QTest::newRow("--name as -name") << WindowClassRow{.arguments = {"placekeeper", "--name", "mine"},
                                                       .instance = "mine"};
    QTest::newRow("-name without its value is Qt's to refuse") << WindowClassRow{.arguments = {"placekeeper", "-name"}};
    QTest::newRow("other options pass") << WindowClassRow{.arguments = {"placekeeper", "-display", ":1"}};
    QTest::newRow("no arguments at all: no class") << WindowClassRow{.arguments = {}, .instance = "", .className = ""};
}

void TestApplication::windowClass()
{
    QFETCH(WindowClassRow, row);
    // Each part ends in a NUL, the last one too: "desk" and "placekeeper" make 5 + 12 = 17 bytes.
    // With both empty the result is empty, not two NULs.
    const std::string expected =
        *row.instance || *row.className ? std::string(row.instance) + '\0' + row.className + '\0' : std::string();
    QCOMPARE(QByteArray::fromStdString(X11::windowClass(row.arguments, row.resourceName)),
             QByteArray::fromStdString(expected));
}

int main(int argc, char *argv[])
{
    // Made before the tests, which read the fonts, icon and names it sets up. Its run() is not
    // called; the tests that need events wait for them themselves.
    TApplication application(argc, argv, DesktopName);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
