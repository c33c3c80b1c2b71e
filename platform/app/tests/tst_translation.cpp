// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

// Run in a Hebrew session (LANGUAGE=he): a right-to-left language that Qt translates.

#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

#include "errorbox.h"
#include "tapplication.h"

using Platform::TApplication;
namespace ErrorBox = Platform::ErrorBox;

class TestTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void qtsOwnTextsInTheUsersLanguage();
    void formsStayLeftToRight();
    void errorBoxAsDesigned();
};

void TestTranslation::qtsOwnTextsInTheUsersLanguage()
{
    QCOMPARE(QLocale().language(), QLocale::Hebrew);
    QVERIFY(QCoreApplication::translate("QLineEdit", "&Undo") != QLatin1String("&Undo"));
}

void TestTranslation::formsStayLeftToRight()
{
    // The translation's change of language has been delivered by now.
    QCoreApplication::processEvents();
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QLineEdit field;
    QCOMPARE(field.layoutDirection(), Qt::LeftToRight);
}

void TestTranslation::errorBoxAsDesigned()
{
    const auto box = ErrorBox::make(QStringLiteral("Cannot create file \"/a/size.dat\". Is a directory"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Tst_platform_translation"));
    QCOMPARE(box->text(), QStringLiteral("Cannot create file \"/a/size.dat\". Is a directory."));
}

int main(int argc, char *argv[])
{
    TApplication application(argc, argv, QStringLiteral("sizeprobe"));
    TestTranslation test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_translation.moc"
