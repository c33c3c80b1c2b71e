// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "errorbox.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QShortcut>
#include <QStringList>

#include "exception.h"

namespace Platform::ErrorBox {

namespace {

// Qt copies a message box with Ctrl+C only on Windows; people expect it everywhere
// when they paste an error into a report. Same layout as there.
void copyToClipboard(const QMessageBox *box)
{
    const QString rule = QStringLiteral("---------------------------\n");
    QStringList buttons;
    for (QAbstractButton *button : box->buttons())
        buttons << button->text().remove(QLatin1Char('&'));
    QGuiApplication::clipboard()->setText(rule + box->windowTitle() + QLatin1Char('\n') + rule + box->text()
                                          + QLatin1Char('\n') + rule + buttons.join(QLatin1String("   "))
                                          + QLatin1Char('\n') + rule);
}

} // namespace

QString title()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString text(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString messageOf(const std::exception &error)
{
    const auto *platformError = dynamic_cast<const Exception *>(&error);
    return platformError ? platformError->message() : QString::fromUtf8(error.what());
}

std::unique_ptr<QMessageBox> make(const QString &message, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, title(), text(message), QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("errorBox"));
    box->setTextFormat(Qt::PlainText);
    auto *copy = new QShortcut(QKeySequence::Copy, box.get());
    QObject::connect(copy, &QShortcut::activated, box.get(), [box = box.get()] { copyToClipboard(box); });
    return box;
}

void show(const std::exception &error) noexcept
{
    try {
        make(messageOf(error))->exec();
    } catch (...) {
        // Nothing is left to report with; the program goes on with the next event.
    }
}

} // namespace Platform::ErrorBox
