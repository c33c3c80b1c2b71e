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


} // namespace

Q_DECLARE_METATYPE(LanguagesRow)

class TestApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wantsToolkitTranslation_data();
    void wantsToolkitTranslation();
    void desktopFileNameIsTheEntrys();
    void windowsGetTheIconOnceOneIsShown();
    void formsHaveTheDesignedFontAndBoxesTheDesktops();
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


int main(int argc, char *argv[])
{
    TApplication application(argc, argv, DesktopName);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
