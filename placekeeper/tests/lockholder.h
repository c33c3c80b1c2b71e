#pragma once

#include <QProcess>
#include <QString>

// Holds an flock(2) on a file from another process, as another program would.
class LockHolder
{
public:
    static constexpr int TimeoutMs = 10000;

    explicit LockHolder(const QString &path)
    {
        m_process.start(QStringLiteral("flock"),
                        { QStringLiteral("-n"), path, QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("echo locked; exec cat") });
    }
    ~LockHolder()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(TimeoutMs)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool waitLocked()
    {
        return m_process.waitForReadyRead(TimeoutMs) && m_process.readAll().startsWith("locked");
    }

private:
    QProcess m_process;
};
