// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "filestream.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "exception.h"
#include "filemetadata.h"
#include "linkrule.h"
#include "temporaryname.h"

// Not QSaveFile: with Qt 6.4 its commit() succeeds after a write that failed with EFBIG
// (an empty file) or came up short (a torn one) and has no system text for either; it
// keeps only the permission bits (not owner, ACLs, attributes or hard links), takes no
// lock, and overwrites a file that another writer has just made.

namespace Platform {

namespace {

constexpr mode_t WriteBits = 0222;
constexpr int OpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// Opening a name that turns into a link, or back, while it is looked at.
constexpr int LinkAttempts = 3;
// The longest file whose whole content a write in place keeps, to put back after a failure.
constexpr qsizetype HeldMax = 1 << 20;
// What the kernel appends to the name of a deleted directory.
constexpr QLatin1StringView DeletedMark(" (deleted)");

QString systemText(int error)
{
    QString text = QString::fromLocal8Bit(std::strerror(error));
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The current directory; once it is deleted, by the last name the kernel knew it by.
QString currentDirectory()
{
    QString directory = QDir::currentPath();
    if (directory.isEmpty())
        directory = QFile::symLinkTarget(QStringLiteral("/proc/self/cwd")).remove(DeletedMark);
    return directory;
}

QString absolutePath(const QString &fileName)
{
    const QString directory = QDir::isAbsolutePath(fileName) ? QString() : currentDirectory();
    return directory.isEmpty() ? fileName : QDir(directory).filePath(fileName);
}

QByteArray directoryOf(const QString &fileName)
{
    return QFile::encodeName(QFileInfo(fileName).path());
}

// A file held without sharing, as every program that locks it sees: flock(2) locks and
// fcntl(2) record locks (POSIX ones, as lockf takes them, and open-file-description ones)
// are kept apart by the kernel, so both are taken. A descriptor open for reading only can
// hold no record lock that keeps other readers out, so another holder is looked for.
bool locked(int fd, bool writable)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    struct flock whole = {};
    whole.l_type = writable ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) {
        // fcntl(2) may refuse a lock held elsewhere with either.
        if (errno == EACCES)
            errno = EWOULDBLOCK;
        return false;
    }
    if (writable)
        return true;
    // Our own lock does not count; any other conflicts with a write lock.
    whole.l_type = F_WRLCK;
    if (::fcntl(fd, F_OFD_GETLK, &whole) != 0)
        return false;
    if (whole.l_type != F_UNLCK) {
        errno = EWOULDBLOCK;
        return false;
    }
    return true;
}

// Opens `path`, following a symbolic link only where the kernel's link rule allows, whether
// or not the kernel applies it. Nobody else can replace an allowed link in a sticky
// directory, so the second open finds the same one.
int openName(const QByteArray &path, const QByteArray &directory, int flags, mode_t mode = 0)
{
    for (int attempt = 0; attempt < LinkAttempts; ++attempt) {
        const int fd = ::open(path.constData(), flags | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != ELOOP)
            return fd;
        struct stat link = {};
        struct stat parent = {};
        if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            continue;
        if (::stat(directory.constData(), &parent) != 0)
            return -1;
        if (!mayFollowLink(parent, link)) {
            errno = EACCES;
            return -1;
        }
        return ::open(path.constData(), flags, mode);
    }
    errno = ELOOP;
    return -1;
}

// A limit on the size of the files the process writes makes the kernel end it with
// SIGXFSZ; with the signal ignored, the write fails with EFBIG and can be reported.
class FileSizeSignalIgnored
{
public:
    FileSizeSignalIgnored()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        m_restore = ::sigaction(SIGXFSZ, &ignore, &m_previous) == 0;
    }
    ~FileSizeSignalIgnored()
    {
        if (m_restore)
            ::sigaction(SIGXFSZ, &m_previous, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored &) = delete;
    FileSizeSignalIgnored &operator=(const FileSizeSignalIgnored &) = delete;

private:
    struct sigaction m_previous = {};
    bool m_restore = false;
};

bool withinFileSizeLimit(qsizetype size)
{
    struct rlimit limit = {};
    return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || rlim_t(size) <= limit.rlim_cur;
}

bool writeAll(int fd, const QByteArray &data)
{
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno = n == 0 ? EIO : errno;
            return false;
        }
        done += n;
    }
    return true;
}

// A new file stands in for the old one only where the old one is a regular file with one
// name, that name no symbolic link and not a mount of its own.
bool replaceable(const struct stat &file, const QByteArray &path, const QByteArray &directory)
{
    struct stat named = {};
    struct stat parent = {};
    return S_ISREG(file.st_mode) && file.st_nlink == 1 && ::lstat(path.constData(), &named) == 0
        && !S_ISLNK(named.st_mode) && ::stat(directory.constData(), &parent) == 0 && parent.st_dev == file.st_dev;
}

// Renames `from` to `to` unless a file of that name exists. FUSE file systems refuse
// RENAME_NOREPLACE; there, another writer's file is looked for just before the rename.
bool renamedIfFree(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    struct stat taken = {};
    if (::lstat(to.constData(), &taken) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// What a file held, read through a descriptor of its own: FAT through FUSE drops a
// write that follows a read on the same open file.
QByteArray heldContent(int fd, qsizetype size)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const int reader = ::open(self.constData(), O_RDONLY | OpenFlags);
    QByteArray held(size, '\0');
    held.truncate(qMax<ssize_t>(::pread(reader >= 0 ? reader : fd, held.data(), size_t(held.size()), 0), 0));
    if (reader >= 0)
        ::close(reader);
    return held;
}

} // namespace

bool FileExists(const QString &fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    struct stat link = {};
    struct stat parent = {};
    // A link that is not to be followed names a file that cannot be opened, and opening it
    // says why: the same answer whether or not the kernel applies the link rule itself.
    if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)
        && ::stat(directoryOf(fileName).constData(), &parent) == 0 && !mayFollowLink(parent, link))
        return true;
    const QFileInfo info(fileName);
    return info.exists() && !info.isDir();
}

TFileStream::TFileStream(const QString &fileName, Mode mode)
    : m_mode(mode)
    , m_fileName(fileName)
{
    try {
        if (mode == fmOpenRead)
            openForReading();
        else
            openForReplacing();
    } catch (...) {
        discard();
        throw;
    }
}

TFileStream::~TFileStream()
{
    discard();
}

void TFileStream::raise(int error) const
{
    const QString format = m_mode == fmOpenRead ? QStringLiteral("Cannot open file \"%1\". %2")
                                                : QStringLiteral("Cannot create file \"%1\". %2");
    throw Exception(format.arg(absolutePath(m_fileName), systemText(error)));
}

void TFileStream::openForReading()
{
    // Non-blocking, so that a FIFO of that name cannot stall the program.
    m_file = openName(QFile::encodeName(m_fileName), directoryOf(m_fileName), O_RDONLY | OpenFlags);
    if (m_file < 0 || !locked(m_file, false))
        raise(errno);
}

void TFileStream::openForReplacing()
{
    const QByteArray path = QFile::encodeName(m_fileName);
    const QByteArray directory = directoryOf(m_fileName);
    if (!openOldFile(path, directory)) {
        makeNewFile(directory);
        return;
    }
    const struct stat file = holdOldFile(path);
    // A writer that cannot list every attribute could not give them all to a new file.
    if (!replaceable(file, path, directory) || !seesEveryAttribute(m_file))
        return;
    m_new = unnamedFileIn(directory);
    if (m_new >= 0 && !madeEqual(m_file, file, m_new))
        dropNewFile();
}

bool TFileStream::openOldFile(const QByteArray &path, const QByteArray &directory)
{
    // Read as well where the file allows it: a write in place that fails puts back what it held.
    m_file = openName(path, directory, O_RDWR | OpenFlags);
    if (m_file < 0 && errno == EACCES)
        m_file = openName(path, directory, O_WRONLY | OpenFlags);
    if (m_file < 0 && errno == ENOENT) {
        struct stat link = {};
        if (::lstat(path.constData(), &link) != 0)
            return false;
        // A dangling symbolic link gets its target made.
        m_file = openName(path, directory, O_RDWR | O_CREAT | OpenFlags, NewFileMode);
    }
    if (m_file < 0)
        raise(errno);
    return true;
}

void TFileStream::makeNewFile(const QByteArray &directory)
{
    // Unnamed until it is whole where the file system allows it, else under a hidden name.
    if ((m_new = unnamedFileIn(directory)) < 0)
        m_new = temporaryBeside(m_fileName, O_RDWR | OpenFlags, &m_temporary);
    if (m_new < 0)
        raise(errno);
}

struct stat TFileStream::holdOldFile(const QByteArray &path)
{
    struct stat file = {};
    struct stat named = {};
    if (!locked(m_file, true) || ::fstat(m_file, &file) != 0)
        raise(errno);
    // A writer that replaced the file between our open and our lock had it first.
    if (::stat(path.constData(), &named) != 0 || named.st_dev != file.st_dev || named.st_ino != file.st_ino)
        raise(EWOULDBLOCK);
    if ((file.st_mode & WriteBits) == 0)
        raise(EACCES);
    return file;
}

void TFileStream::placeNewFile()
{
    const QByteArray path = QFile::encodeName(m_fileName);
    // Held from the moment it takes the name until the stream closes, as the old one was;
    // nobody else knows the file yet, so this cannot be refused.
    (void)locked(m_new, true);
    if (m_file >= 0) {
        m_temporary = namedBeside(m_new, m_fileName);
        if (m_temporary.isEmpty() || ::rename(m_temporary.constData(), path.constData()) != 0)
            raise(errno);
    } else if (!(m_temporary.isEmpty() ? named(m_new, path) : renamedIfFree(m_temporary, path))) {
        // Nothing to replace: another writer that made the file meanwhile had it first.
        raise(errno == EEXIST ? EWOULDBLOCK : errno);
    }
    m_temporary.clear();

    // The new name is made durable with its directory; the content already is.
    const int directory = ::open(directoryOf(m_fileName).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

void TFileStream::writeInPlace()
{
    struct stat file = {};
    if (::fstat(m_file, &file) != 0)
        raise(errno);
    // Only a longer file is cut: FAT through FUSE refuses every truncation. A device (a
    // link to /dev/null, say) has nothing to cut or flush.
    const bool regular = S_ISREG(file.st_mode);
    // What the file held, to put back after a failure: all of it where a flush can fail
    // after the cut, within what is sensible to hold in memory.
    const qsizetype heldSize =
        regular && file.st_size <= HeldMax ? qMax(qsizetype(file.st_size), m_written.size()) : m_written.size();
    const QByteArray held = heldContent(m_file, heldSize);
    const bool longer = regular && file.st_size > m_written.size();
    // A flush that fails may leave the new record or the old one: either way the close says
    // it failed, so what the file held is put back, as after a write that fails.
    if (!writeAll(m_file, m_written) || (longer && ::ftruncate(m_file, off_t(m_written.size())) != 0)
        || (regular && ::fsync(m_file) != 0)) {
        const int error = errno;
        // The failure is what gets reported, whether or not this succeeds.
        if (writeAll(m_file, held) && file.st_size < m_written.size()) [[maybe_unused]]
            const int restored = ::ftruncate(m_file, file.st_size);
        if (regular)
            (void)::fsync(m_file);
        raise(error);
    }
}

std::int64_t TFileStream::Read(void *buffer, std::int64_t count) noexcept
{
    auto *bytes = static_cast<char *>(buffer);
    std::int64_t done = 0;
    while (m_mode == fmOpenRead && done < count) {
        const ssize_t n = ::read(m_file, bytes + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void *buffer, std::int64_t count) noexcept
{
    if (m_mode != fmCreate || count <= 0)
        return 0;
    m_written.append(static_cast<const char *>(buffer), qsizetype(count));
    return count;
}

void TFileStream::Commit()
{
    if (m_mode != fmCreate)
        return;
    // Refused before anything is written, so that no file is left torn.
    if (!withinFileSizeLimit(m_written.size()))
        raise(EFBIG);
    const FileSizeSignalIgnored reported;
    if (m_new < 0) {
        writeInPlace();
        return;
    }
    if (!writeAll(m_new, m_written) || ::fsync(m_new) != 0)
        raise(errno);
    placeNewFile();
}

void TFileStream::dropNewFile() noexcept
{
    // Only ever the stream's own temporary: a name that it made with O_EXCL or linkat.
    if (!m_temporary.isEmpty())
        ::unlink(m_temporary.constData());
    m_temporary.clear();
    if (m_new >= 0)
        ::close(m_new);
    m_new = -1;
}

void TFileStream::discard() noexcept
{
    dropNewFile();
    if (m_file >= 0)
        ::close(m_file);
    m_file = -1;
}

} // namespace Platform
