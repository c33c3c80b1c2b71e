// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "toolkittranslation.h"

#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Platform {

bool wantsToolkitTranslation(const QStringList &uiLanguages)
{
    if (uiLanguages.isEmpty())
        return false;
    const QString first = uiLanguages.first();
    const QString language = first.left(first.indexOf(QLatin1Char('-')));
    return language != QLatin1String("C") && language != QLatin1String("en");
}

void installToolkitTranslation(QCoreApplication *app)
{
    const QLocale locale;
    if (!wantsToolkitTranslation(locale.uiLanguages()))
        return;
    auto *translation = new QTranslator(app);
    if (!translation->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translation;
        return;
    }
    QCoreApplication::installTranslator(translation);
    // A right-to-left language's translation would mirror the designed forms.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace Platform
