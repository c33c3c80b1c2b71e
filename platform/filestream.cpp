#include "filestream.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "exception.h"

namespace Platform {

namespace {

// As many links as the kernel itself follows before it gives up with ELOOP.
constexpr int LinkDepthMax = 40;
// A new file gets what the umask allows, as any program's new file does.
constexpr mode_t NewFileMode = 0666;
constexpr mode_t PermissionBits = 07777;
constexpr auto TempSuffix = ".tmp";

QString systemText(int error)
{
    QString text = QString::fromLocal8Bit(std::strerror(error));
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char('.')))
        text.chop(1);
    return text;
}

QByteArray directoryOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray baseNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

int closeKeepingErrno(int fd) noexcept
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

// An exclusive lock on a freshly opened descriptor, or -1 with errno set.
int locked(int fd) noexcept
{
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return closeKeepingErrno(fd);
    return fd;
}

bool isRegular(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Gives an unnamed O_TMPFILE file the name `path`. /proc is the way an unprivileged
// process has; AT_EMPTY_PATH serves where /proc is not mounted.
int linkUnnamed(int fd, const QByteArray &path) noexcept
{
    const QByteArray self = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return -1;
    return ::linkat(fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH);
}

} // namespace

bool FileExists(const QString &fileName)
{
    struct stat status {};
    return ::stat(QFile::encodeName(fileName).constData(), &status) == 0 && !S_ISDIR(status.st_mode);
}

QString ExpandFileName(const QString &fileName)
{
    if (fileName.startsWith(QLatin1Char('/')))
        return fileName;
    return QDir::currentPath() + QLatin1Char('/') + fileName;
}

TFileStream::TFileStream(const QString &fileName, Mode mode)
    : m_mode(mode), m_fileName(ExpandFileName(fileName))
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
    throw Exception(format.arg(m_fileName, systemText(error)));
}

void TFileStream::openForReading()
{
    // Non-blocking, so that a FIFO of that name cannot stall the program.
    m_existing = locked(::open(QFile::encodeName(m_fileName).constData(),
                               O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (m_existing < 0)
        raise(errno);
}

void TFileStream::openForReplacing()
{
    const QByteArray path = QFile::encodeName(m_fileName);
    // The existing file is opened for writing first: where it could not be rewritten
    // (read-only, a directory, locked) it is not replaced either.
    m_existing = locked(::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (m_existing < 0 && errno != ENOENT)
        raise(errno);

    m_target = path;
    for (int depth = 0;; ++depth) {
        struct stat status {};
        if (::lstat(m_target.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            break;
        if (depth == LinkDepthMax)
            raise(ELOOP);
        QByteArray link(qsizetype(PATH_MAX), '\0');
        const ssize_t length = ::readlink(m_target.constData(), link.data(), size_t(link.size()));
        if (length < 0)
            raise(errno);
        link.truncate(length);
        m_target = link.startsWith('/') ? link : directoryOf(m_target) + '/' + link;
    }
    m_tempName = directoryOf(m_target) + "/." + baseNameOf(m_target) + TempSuffix;

    if (m_existing >= 0 && !isRegular(m_existing)) {
        // A device or FIFO is written, not replaced.
        m_output = m_existing;
        m_inPlace = true;
        return;
    }
    makeReplacement();
}

void TFileStream::makeReplacement()
{
    const QByteArray directory = directoryOf(m_target);
    m_output = locked(::open(directory.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, NewFileMode));
    m_unnamed = m_output >= 0;
    if (m_output < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, removed on every failure.
        const auto create = [this] {
            return ::open(m_tempName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, NewFileMode);
        };
        int fd = create();
        if (fd < 0 && errno == EEXIST) {
            // Left by a writer that was killed, or in use by one still writing, which
            // holds its lock.
            const int stale = locked(::open(m_tempName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
            if (stale < 0)
                raise(errno == ENOENT ? EEXIST : errno);
            ::unlink(m_tempName.constData());
            ::close(stale);
            fd = create();
        }
        m_tempLinked = fd >= 0;
        m_output = locked(fd);
    }
    if (m_output < 0) {
        const int error = errno;
        if ((error == EACCES || error == EPERM) && m_existing >= 0) {
            // The directory takes no new file, but the file itself may be rewritten.
            m_output = m_existing;
            m_inPlace = true;
            return;
        }
        raise(error);
    }

    if (m_existing >= 0) {
        struct stat status {};
        if (::fstat(m_existing, &status) != 0)
            raise(errno);
        // Owner first: a change of owner clears set-id bits that the mode then restores.
        // Only a privileged process may give a file away; others keep their own.
        [[maybe_unused]] const int owned = ::fchown(m_output, status.st_uid, status.st_gid);
        if (::fchmod(m_output, status.st_mode & PermissionBits) != 0)
            raise(errno);
    }
}

std::int64_t TFileStream::Read(void *buffer, std::int64_t count) noexcept
{
    const int fd = m_mode == fmOpenRead ? m_existing : m_output;
    auto *bytes = static_cast<char *>(buffer);
    std::int64_t done = 0;
    while (fd >= 0 && done < count) {
        const ssize_t n = ::pread(fd, bytes + done, size_t(count - done), off_t(m_position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ESPIPE) {
            const ssize_t m = ::read(fd, bytes + done, size_t(count - done));
            if (m <= 0)
                break;
            done += m;
            continue;
        }
        if (n <= 0)
            break;
        done += n;
    }
    m_position += done;
    return done;
}

std::int64_t TFileStream::Write(const void *buffer, std::int64_t count) noexcept
{
    if (m_mode != fmCreate) {
        m_writeError = EBADF;
        return 0;
    }
    const auto *bytes = static_cast<const char *>(buffer);
    std::int64_t done = 0;
    while (m_output >= 0 && done < count && m_writeError == 0) {
        ssize_t n = ::pwrite(m_output, bytes + done, size_t(count - done), off_t(m_position + done));
        if (n < 0 && errno == ESPIPE)
            n = ::write(m_output, bytes + done, size_t(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            m_writeError = errno;
        else if (n == 0)
            m_writeError = ENOSPC;
        else
            done += n;
    }
    m_position += done;
    if (done < count && m_writeError == 0)
        m_writeError = EIO;
    return done;
}

void TFileStream::Commit()
{
    if (m_mode != fmCreate || m_committed)
        return;
    if (m_writeError != 0)
        raise(m_writeError);

    if (m_inPlace) {
        if (isRegular(m_output)) {
            if (::ftruncate(m_output, off_t(m_position)) != 0 || ::fsync(m_output) != 0)
                raise(errno);
        }
        m_committed = true;
        return;
    }

    if (::fsync(m_output) != 0)
        raise(errno);
    linkIntoPlace();
    m_committed = true;

    // The rename itself is made durable with the directory; the content already is.
    const int directory = ::open(directoryOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

void TFileStream::linkIntoPlace()
{
    if (m_unnamed && m_existing < 0) {
        // Nothing to replace: the new file appears whole under its name in one step.
        if (linkUnnamed(m_output, m_target) != 0)
            raise(errno);
        return;
    }
    if (m_unnamed) {
        // Only a writer holding the existing file's lock gets here, so a file under the
        // temporary name is one that a killed writer left: it goes.
        if (::unlink(m_tempName.constData()) != 0 && errno != ENOENT)
            raise(errno);
        if (linkUnnamed(m_output, m_tempName) != 0)
            raise(errno);
        m_tempLinked = true;
    }
    if (::rename(m_tempName.constData(), m_target.constData()) != 0)
        raise(errno);
    m_tempLinked = false;
}

void TFileStream::discard() noexcept
{
    if (m_tempLinked) {
        ::unlink(m_tempName.constData());
        m_tempLinked = false;
    }
    if (m_output >= 0 && m_output != m_existing)
        ::close(m_output);
    if (m_existing >= 0)
        ::close(m_existing);
    m_output = -1;
    m_existing = -1;
}

} // namespace Platform
