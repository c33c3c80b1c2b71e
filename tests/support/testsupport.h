// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

// What the QtTest suites share: driving a widget as a user would, the error box a
// handler's failure brings up, the current directory for one scope, the file system's
// own listing order, a bounds record as bytes, another program's lock on a file, and the
// kernel's protections of shared directories.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtEndian>
#include <QtTest>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <dirent.h>

namespace TestSupport {

// QTest::keyClicks cannot send non-Latin characters; a key event per character can.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

struct ShownBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Whether the form was already on the screen when the box came up.
    bool windowMapped = false;
    bool seen = false;
};

// Runs `trigger` and captures and dismisses the first error box that comes up meanwhile.
template <typename Trigger>
ShownBox captureErrorBox(Trigger trigger, const QWidget *form = nullptr)
{
    ShownBox shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            const QWindow *window = form ? form->windowHandle() : nullptr;
            shown = {box->windowTitle(), box->text(), box->icon(), window && window->isVisible(), true};
            box->accept();
        }
    });
    poll.start();
    trigger();
    return shown;
}

// Makes `path` the current directory for one scope, and restores the previous one.
class CurrentDirectoryGuard
{
public:
    explicit CurrentDirectoryGuard(const QString &path)
        : m_saved(QDir::currentPath())
        , m_changed(QDir::setCurrent(path))
    {}
    ~CurrentDirectoryGuard() { QDir::setCurrent(m_saved); }

    CurrentDirectoryGuard(const CurrentDirectoryGuard &) = delete;
    CurrentDirectoryGuard &operator=(const CurrentDirectoryGuard &) = delete;

    bool changed() const { return m_changed; }

private:
    QString m_saved;
    bool m_changed;
};

// The first entry of `directory` that the file system lists and `wanted` accepts, read
// with readdir: a lookup has to agree with the real listing order.
inline QByteArray firstListed(const QString &directory, const std::function<bool(const QByteArray &)> &wanted)
{
    DIR *stream = opendir(QFile::encodeName(directory).constData());
    if (!stream)
        return {};
    QByteArray found;
    while (const dirent *entry = readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (wanted(name)) {
            found = name;
            break;
        }
    }
    closedir(stream);
    return found;
}

// A bounds record as the file holds it: left, top, width, height, each a little-endian
// 32-bit integer. Written out here on its own, so that it checks the program's encoding.
inline QByteArray recordBytes(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    const std::array<std::int32_t, 4> fields{left, top, width, height};
    QByteArray bytes(qsizetype(fields.size() * sizeof(std::int32_t)), '\0');
    for (std::size_t i = 0; i < fields.size(); ++i)
        qToLittleEndian(fields[i], bytes.data() + i * sizeof(std::int32_t));
    return bytes;
}

// The same for anything with the record's four fields, as TFormBounds has them.
template <typename Bounds>
QByteArray recordBytes(const Bounds &bounds)
{
    return recordBytes(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
}

// The locks other programs take on a file: flock(2), as flock(1) and most desktop
// programs do; a POSIX record lock on the whole file, as lockf(3) takes it; a shared POSIX
// lock on one byte far into the file, as a database reading it takes; an open file
// description's lock on the whole file.
enum class Lock { Flock, Posix, PosixShared, OpenFileDescription };

// Holds a lock on a file from another process, as another program would, or (probe())
// tries to take one there and says whether it could.
class LockHolder
{
public:
    static constexpr int TimeoutMs = 10000;

    explicit LockHolder(const QString &path, Lock lock = Lock::Flock) { start(path, lock, QStringLiteral("hold")); }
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

    bool waitLocked() { return m_process.waitForReadyRead(TimeoutMs) && m_process.readAll().startsWith("locked"); }

    // "locked" where the lock could be taken (and was let go at once), "refused" where
    // another holder has the file.
    static QString probe(const QString &path, Lock lock)
    {
        LockHolder prober;
        prober.start(path, lock, QStringLiteral("probe"));
        prober.m_process.closeWriteChannel();
        if (!prober.m_process.waitForFinished(TimeoutMs))
            return QStringLiteral("probe did not finish");
        return QString::fromLocal8Bit(prober.m_process.readAllStandardOutput()
                                      + prober.m_process.readAllStandardError())
            .trimmed();
    }

private:
    LockHolder() = default;

    void start(const QString &path, Lock lock, const QString &action)
    {
        // Python's fcntl module takes each kind as C programs do.
        static constexpr auto Script = R"(
import errno, fcntl, os, struct, sys
path, kind, action = sys.argv[1:4]
fd = os.open(path, os.O_RDONLY if kind == "posix-shared" else os.O_RDWR)
try:
    if kind == "flock":
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    elif kind == "posix":
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    elif kind == "posix-shared":
        fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB, 1, 0x40000000)
    else:
        fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0))
except OSError as error:
    if error.errno not in (errno.EACCES, errno.EAGAIN):
        raise
    print("refused", flush=True)
    sys.exit(0)
print("locked", flush=True)
if action == "hold":
    sys.stdin.read()
)";
        static const char *const Kinds[] = {"flock", "posix", "posix-shared", "ofd"};
        m_process.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"), QString::fromLatin1(Script), path, QString::fromLatin1(Kinds[int(lock)]), action});
    }

    QProcess m_process;
};

// The kernel's protections of links, FIFOs and files in sticky directories that all may
// write to: as a case finds them, on as a booted Debian sets them (procps'
// protect-links.conf), or off as the kernel's own defaults and many containers leave them.
enum class Protections { AsFound, On, Off };

// Sets the kernel's protections for one scope, and puts back what they were. They hold for
// the whole machine: a test that sets them runs alone (RUN_SERIAL). Needs root.
class KernelProtections
{
public:
    explicit KernelProtections(Protections protections)
    {
        const std::pair<const char *, const char *> settings[] = {
            {"protected_symlinks", "1"},
            {"protected_hardlinks", "1"},
            {"protected_fifos", "1"},
            {"protected_regular", "2"},
        };
        if (protections == Protections::AsFound)
            return;
        for (const auto &[name, value] : settings) {
            QFile file(QStringLiteral("/proc/sys/fs/") + QLatin1String(name));
            if (!file.open(QIODevice::ReadOnly)) {
                m_failure = file.fileName() + QStringLiteral(": ") + file.errorString();
                return;
            }
            const QByteArray before = file.readAll().trimmed();
            file.close();
            if (!set(file.fileName(), protections == Protections::On ? value : "0"))
                return;
            m_saved.emplace_back(file.fileName(), before);
        }
    }
    ~KernelProtections()
    {
        for (const auto &[path, value] : m_saved)
            set(path, value);
    }
    KernelProtections(const KernelProtections &) = delete;
    KernelProtections &operator=(const KernelProtections &) = delete;

    QString failure() const { return m_failure; }

private:
    bool set(const QString &path, const QByteArray &value)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(value + '\n') > 0 && file.flush())
            return true;
        m_failure = path + QStringLiteral(": ") + file.errorString();
        return false;
    }

    std::vector<std::pair<QString, QByteArray>> m_saved;
    QString m_failure;
};

} // namespace TestSupport
