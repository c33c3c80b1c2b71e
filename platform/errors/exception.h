// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace Platform {

// The error that a platform routine raises; its message is what the error box shows.
class Exception : public std::exception
{
public:
    explicit Exception(const QString &message)
        : m_message(message)
        , m_utf8(message.toUtf8())
    {}

    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace Platform
