// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QtTest>

#include <new>
#include <stdexcept>

#include "errorbox.h"
#include "exception.h"
#include "guard.h"
#include "testsupport.h"

namespace ErrorBox = Platform::ErrorBox;
using TestSupport::captureErrorBox;
using TestSupport::ShownBox;

class TestErrorBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleIsExecutableNameCapitalised();
    void errorText_data();
    void errorText();
    void errorBoxLooksAsDesigned();
    void ctrlCCopiesTheBox();
    void guardReportsAndGoesOn_data();
    void guardReportsAndGoesOn();
};

void TestErrorBox::titleIsExecutableNameCapitalised()
{
    QCOMPARE(ErrorBox::title(), QStringLiteral("Tst_platform_errorbox"));
}

void TestErrorBox::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    QTest::newRow("letter gets a stop") << "Is a directory"
                                        << "Is a directory.";
    QTest::newRow("stop kept single") << "Done."
                                      << "Done.";
    QTest::newRow("comma sorts below the stop") << "a,"
                                                << "a,";
    QTest::newRow("bang sorts below the stop") << "Oops!"
                                               << "Oops!";
    QTest::newRow("closing parenthesis sorts below") << "(x)"
                                                     << "(x)";
    QTest::newRow("slash sorts above") << "/tmp/"
                                       << "/tmp/.";
    QTest::newRow("digit sorts above") << "error 5"
                                       << "error 5.";
    QTest::newRow("Cyrillic sorts above") << QStringLiteral("Ошибка") << QStringLiteral("Ошибка.");
    QTest::newRow("quote sorts below") << "\"a\""
                                       << "\"a\"";
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void TestErrorBox::errorText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBox::text(message), shown);
}

void TestErrorBox::errorBoxLooksAsDesigned()
{
    const auto box = ErrorBox::make(QStringLiteral("Cannot open file \"/a/size.dat\". Permission denied"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->windowTitle(), QStringLiteral("Tst_platform_errorbox"));
    QCOMPARE(box->text(), QStringLiteral("Cannot open file \"/a/size.dat\". Permission denied."));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->buttons().size(), 1);
}

void TestErrorBox::ctrlCCopiesTheBox()
{
    const auto box = ErrorBox::make(QStringLiteral("Resource temporarily unavailable"));
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(box->focusWidget() ? box->focusWidget() : box.get(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    QVERIFY2(copied.contains(QStringLiteral("\nTst_platform_errorbox\n")), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("\nResource temporarily unavailable.\n")), qPrintable(copied));
    QVERIFY2(copied.contains(QStringLiteral("OK")), qPrintable(copied));
}

void TestErrorBox::guardReportsAndGoesOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("platform error") << 0
                                    << QStringLiteral("Cannot create file \"/ü/size.dat\". Read-only file system.");
    QTest::newRow("standard error") << 1 << QStringLiteral("bad thing.");
    QTest::newRow("allocation failure") << 2 << QStringLiteral("std::bad_alloc.");
    QTest::newRow("not an exception class") << 3 << QStringLiteral("Unknown error.");
}

void TestErrorBox::guardReportsAndGoesOn()
{
    QFETCH(int, kind);
    QFETCH(QString, text);

    bool completed = true;
    const ShownBox shown = captureErrorBox([&] {
        completed = Platform::guard([kind] {
            switch (kind) {
            case 0:
                throw Platform::Exception(QStringLiteral("Cannot create file \"/ü/size.dat\". Read-only file system"));
            case 1:
                throw std::runtime_error("bad thing");
            case 2:
                throw std::bad_alloc();
            default:
                throw 42;
            }
        });
    });
    QVERIFY(!completed);
    QVERIFY(shown.seen);
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(shown.title, QStringLiteral("Tst_platform_errorbox"));
    QCOMPARE(shown.text, text);
    QVERIFY(Platform::guard([] {}));
}

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
