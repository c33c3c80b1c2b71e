// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "boundsfile.h"
#include "exception.h"
#include "filestream.h"
#include "testsupport.h"
#include "testvolume.h"

namespace {

// Where the cases run as a user without privileges; CI runs as root, where permission
// bits do not bind.
constexpr uid_t NobodyId = 65534;
constexpr uid_t DaemonId = 1;
// A group that the unprivileged user is not in.
constexpr gid_t OtherGroup = 100;
constexpr int ProcessTimeoutMs = 10000;
constexpr int KillRounds = 60;
constexpr int KillDelayMaxMs = 25;
constexpr int Unset = -1;
// A limit on the size of a written file below a whole record, above half of it.
constexpr int BelowRecord = 10;
constexpr int ProjectId = 42;
constexpr mode_t SharedDirectoryMode = 01777;

const TFormBounds Stored{100, 200, 300, 400};
const TFormBounds Written{-5, 7, 640, 480};

using TestSupport::recordBytes;

QString describe(const TFormBounds &bounds)
{
    return QStringLiteral("record %1 %2 %3 %4").arg(bounds.Left).arg(bounds.Top).arg(bounds.Width).arg(bounds.Height);
}

const QByteArray StoredBytes = recordBytes(Stored);
const QByteArray WrittenBytes = recordBytes(Written);
const QString Done = QStringLiteral("written");
const QString Record = describe(Stored);
const QString NoRecord = QStringLiteral("none");
const QString SizeDat = QStringLiteral("size.dat");
// The target of size.dat where it is a symbolic link, and its other name where it has two.
const QString LinkTarget = QStringLiteral("real.dat");
const QString OtherName = QStringLiteral("other.dat");
// The name that the temporary had before it was unique: a user's file may bear it.
const QString UsersFile = QStringLiteral(".size.dat.tmp");
const QByteArray UsersContent = "the user's own";

// What the tool prints for a failure; %1 stands for the absolute path of size.dat.
QString openError(int error)
{
    return QStringLiteral("error: Cannot open file \"%1\". ") + QString::fromLocal8Bit(std::strerror(error));
}

QString createError(int error)
{
    return QStringLiteral("error: Cannot create file \"%1\". ") + QString::fromLocal8Bit(std::strerror(error));
}

bool privileged()
{
    return ::geteuid() == 0;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Runs a tool to its end: its output, or where it fails, with `failed` set, why.
QString run(const QString &program, const QStringList &args, bool *failed = nullptr)
{
    QProcess process;
    process.start(program, args);
    const bool ok = process.waitForFinished(ProcessTimeoutMs) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (failed)
        *failed = !ok;
    return QString::fromLocal8Bit(ok ? process.readAllStandardOutput()
                                     : program.toLocal8Bit() + ": " + process.readAllStandardError());
}

int modeOf(const QString &path)
{
    struct stat status = {};
    if (::stat(encoded(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

ino_t inodeOf(const QString &path)
{
    struct stat status = {};
    return ::stat(encoded(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A file's project id and extent size hint, where its file system keeps them.
QString fileSystemPropertiesOf(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    struct fsxattr properties = {};
    const bool known = fd >= 0 && ::ioctl(fd, FS_IOC_FSGETXATTR, &properties) == 0;
    if (fd >= 0)
        ::close(fd);
    return known ? QStringLiteral("project %1 extent size %2\n").arg(properties.fsx_projid).arg(properties.fsx_extsize)
                 : QString();
}

// What the user may have set on a file, as the system's own tools show it.
QString attributesOf(const QString &path)
{
    struct stat status = {};
    if (::stat(encoded(path).constData(), &status) != 0)
        return QStringLiteral("no file");
    return QStringLiteral("owner %1 group %2 mode %3 links %4\n")
               .arg(status.st_uid)
               .arg(status.st_gid)
               .arg(modeOf(path), 0, 8)
               .arg(status.st_nlink)
        + fileSystemPropertiesOf(path) + run(QStringLiteral("getfacl"), {QStringLiteral("-p"), path})
        + run(QStringLiteral("getfattr"),
              {QStringLiteral("-d"), QStringLiteral("-m-"), QStringLiteral("-ehex"), QStringLiteral("--absolute-names"),
               path});
}

// What size.dat is before a case runs.
enum class Layout { Missing, File, Directory, Symlink, DanglingLink, HardLink };
enum class Operation { Read, Write };
using TestSupport::Protections;
// Where a case runs: the temporary directory's file system, or a volume of its own:
// ext4, xfs (project ids), or, through FUSE and without unnamed files, NTFS (ntfs-3g),
// exFAT (exfat-fuse) and FAT (fusefat, which refuses a truncation to a file's own size).
enum class FileSystem { Temporary, Ext4, Xfs, Ntfs, Exfat, Fat };

const std::map<FileSystem, TestVolume::Kind> VolumeKinds{
    {FileSystem::Ext4, TestVolume::Kind::Ext4}, {FileSystem::Xfs, TestVolume::Kind::Xfs},
    {FileSystem::Ntfs, TestVolume::Kind::Ntfs}, {FileSystem::Exfat, TestVolume::Kind::Exfat},
    {FileSystem::Fat, TestVolume::Kind::Fat},
};

struct Case
{
    Operation operation = Operation::Write;
    Layout layout = Layout::File;
    // What the regular file holds, where the layout has one.
    QByteArray content = StoredBytes;
    int mode = Unset;
    bool directoryWritable = true;
    // A sticky directory that all may write to, as /tmp is.
    bool sharedDirectory = false;
    bool unprivileged = false;
    // The owner of size.dat where it is a symbolic link, where not the writer.
    int linkOwner = Unset;
    // The file's owner and group, where they are not those of the user who writes.
    int owner = Unset;
    int group = Unset;
    int fileSizeLimit = Unset;
    // Every flush fails, as it does on a failing disk or a FUSE file system that fails it.
    bool flushFails = false;
    // Another program's lock on size.dat while the case runs.
    std::optional<TestSupport::Lock> lockedBy;
    Protections protections = Protections::AsFound;
    // Cases about ACLs and extended attributes run on ext4, which has both.
    FileSystem fileSystem = FileSystem::Temporary;
    // setfacl -m entries for the file, and then for its directory.
    QString acl;
    QString directoryAcl;
    // An extended attribute that setfattr gives the file.
    QString attribute;
    int projectId = Unset;
    QString expected = Done;
    int afterMode = Unset;
    // Whether a write that succeeds rewrites the old file rather than replacing it.
    bool inPlace = false;
    // A file of the user's beside size.dat, which stays as it is.
    QString neighbour;
};

bool hasRegularFile(Layout layout)
{
    return layout != Layout::Missing && layout != Layout::Directory && layout != Layout::DanglingLink;
}

// Whether the kernel's protections could change a case's outcome: it has a link, or it
// runs in a shared directory.
bool dependsOnProtections(const Case &row)
{
    return row.layout == Layout::Symlink || row.layout == Layout::DanglingLink || row.layout == Layout::HardLink
        || row.sharedDirectory;
}

} // namespace

Q_DECLARE_METATYPE(Case)
Q_DECLARE_METATYPE(TestSupport::Lock)

class TestBoundsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase();
    void record_data();
    void record();
    void cases_data();
    void cases();
    void holdIsSeenByEveryLock_data();
    void holdIsSeenByEveryLock();
    void followsCurrentDirectory();
    void startDirectoryRenamedOrDeleted_data();
    void startDirectoryRenamedOrDeleted();
    void startedFromDeletedDirectory_data();
    void startedFromDeletedDirectory();
    void raceToCreateIsLostWithTheLockMessage_data();
    void raceToCreateIsLostWithTheLockMessage();
    void killedWriterLeavesWholeRecord();
    void killedFirstCloseLeavesNoFileOrAWholeOne_data();
    void killedFirstCloseLeavesNoFileOrAWholeOne();

private:
    static QString operate(Operation operation);
    QString runInProcess(Operation operation, const QString &directory);
    QString runTool(Operation operation, const QString &directory, const Case &row);

    // The template of a case's directory on that file system, mounted at its first use;
    // empty, with why in `skip` (no root to mount) or in `failure`.
    QString caseDirectoryTemplate(FileSystem fileSystem, QString *skip, QString *failure);
    std::map<FileSystem, std::unique_ptr<TestVolume::Volume>> m_volumes;
};

void TestBoundsFile::cleanupTestCase()
{
    m_volumes.clear();
}

// Declares `name`, the template of a case's directory on that file system; a test without
// root to mount it skips, and one whose mount failed fails.
#define CASE_DIRECTORY_TEMPLATE(name, fileSystem)                                                                      \
    QString name;                                                                                                      \
    {                                                                                                                  \
        QString skip;                                                                                                  \
        QString failure;                                                                                               \
        name = caseDirectoryTemplate(fileSystem, &skip, &failure);                                                     \
        if (!skip.isEmpty())                                                                                           \
            QSKIP(qPrintable(skip));                                                                                   \
        QVERIFY2(failure.isEmpty(), qPrintable(failure));                                                              \
    }

QString TestBoundsFile::caseDirectoryTemplate(FileSystem fileSystem, QString *skip, QString *failure)
{
    if (fileSystem == FileSystem::Temporary)
        return QDir::tempPath() + QStringLiteral("/tst_boundsfile-XXXXXX");
    if (!privileged()) {
        *skip = QStringLiteral("mounting a file system needs root");
        return {};
    }
    auto &volume = m_volumes[fileSystem];
    if (!volume)
        volume = std::make_unique<TestVolume::Volume>(VolumeKinds.at(fileSystem));
    *failure = volume->mount();
    return failure->isEmpty() ? volume->path() + QStringLiteral("/case-XXXXXX") : QString();
}

void TestBoundsFile::record_data()
{
    QTest::addColumn<TFormBounds>("bounds");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("designed window") << TFormBounds{372, 218, 316, 243}
                                     << QByteArray::fromHex("74010000da0000003c010000f3000000");
    QTest::newRow("zeros") << TFormBounds{0, 0, 0, 0} << QByteArray(16, '\0');
    QTest::newRow("ones") << TFormBounds{1, 1, 1, 1} << QByteArray::fromHex("01000000010000000100000001000000");
    QTest::newRow("extremes") << TFormBounds{INT_MIN, INT_MAX, INT_MIN, INT_MAX}
                              << QByteArray::fromHex("00000080ffffff7f00000080ffffff7f");
    QTest::newRow("negative") << TFormBounds{-100000, -1, -100000, -1}
                              << QByteArray::fromHex("6079feffffffffff6079feffffffffff");
}

void TestBoundsFile::record()
{
    QFETCH(TFormBounds, bounds);
    QFETCH(QByteArray, bytes);

    const BoundsFile::Record encoded = BoundsFile::encode(bounds);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(encoded.data()), qsizetype(encoded.size())).toHex(),
             bytes.toHex());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(SizeDat);
    BoundsFile::write(path, bounds);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toHex(), bytes.toHex());
    const auto read = BoundsFile::read(path);
    QVERIFY(read.has_value());
    QCOMPARE(describe(*read), describe(bounds));
}

void TestBoundsFile::cases_data()
{
    QTest::addColumn<Case>("row");
    using enum Layout;
    using enum FileSystem;
    constexpr Operation Read = Operation::Read;

    const std::initializer_list<std::pair<const char *, Case>> rows{
        {"read: no file", {.operation = Read, .layout = Missing, .expected = NoRecord}},
        {"read: 16 bytes", {.operation = Read, .expected = Record}},
        {"read: longer file", {.operation = Read, .content = StoredBytes + "tail", .expected = Record}},
        {"read: 15 bytes", {.operation = Read, .content = StoredBytes.left(15), .expected = NoRecord}},
        {"read: 1 byte", {.operation = Read, .content = StoredBytes.left(1), .expected = NoRecord}},
        {"read: empty", {.operation = Read, .content = "", .expected = NoRecord}},
        {"read: directory", {.operation = Read, .layout = Directory, .expected = NoRecord}},
        {"read: symbolic link", {.operation = Read, .layout = Symlink, .expected = Record}},
        {"read: unreadable, unprivileged",
         {.operation = Read, .mode = 0200, .unprivileged = true, .expected = openError(EACCES), .afterMode = 0200}},
        {"read: read-only, unprivileged",
         {.operation = Read, .mode = 0444, .unprivileged = true, .expected = Record, .afterMode = 0444}},
        {"read: unwritable directory, unprivileged",
         {.operation = Read, .directoryWritable = false, .unprivileged = true, .expected = Record}},

        {"write: no file", {.layout = Missing}},
        {"write: 16 bytes", {}},
        {"write: longer file", {.content = StoredBytes + "tail"}},
        {"write: short file", {.content = StoredBytes.left(15)}},
        {"write: empty", {.content = ""}},
        {"write: directory", {.layout = Directory, .expected = createError(EISDIR)}},
        {"write: symbolic link", {.layout = Symlink, .mode = 0640, .afterMode = 0640, .inPlace = true}},
        {"write: dangling symbolic link", {.layout = DanglingLink}},
        {"write: mode 0640 kept", {.mode = 0640, .afterMode = 0640}},
        {"write: mode 0604 kept", {.mode = 0604, .afterMode = 0604}},
        {"write: no file, unprivileged", {.layout = Missing, .unprivileged = true}},
        {"write: read-only, unprivileged",
         {.mode = 0444, .unprivileged = true, .expected = createError(EACCES), .afterMode = 0444}},
        {"write: unwritable directory, unprivileged",
         {.layout = Missing, .directoryWritable = false, .unprivileged = true, .expected = createError(EACCES)}},
        {"write: unwritable directory, writable file, unprivileged",
         {.mode = 0666, .directoryWritable = false, .unprivileged = true, .afterMode = 0666, .inPlace = true}},
        {"write: unwritable directory, longer writable file, unprivileged",
         {.content = StoredBytes + "tail",
          .mode = 0666,
          .directoryWritable = false,
          .unprivileged = true,
          .afterMode = 0666,
          .inPlace = true}},
        {"write: unwritable directory, read-only file, unprivileged",
         {.mode = 0444,
          .directoryWritable = false,
          .unprivileged = true,
          .expected = createError(EACCES),
          .afterMode = 0444}},
        {"write: write fails", {.mode = 0640, .fileSizeLimit = 0, .expected = createError(EFBIG), .afterMode = 0640}},
        {"write: write comes up short", {.fileSizeLimit = 8, .expected = createError(EFBIG)}},
        {"write: no file, write comes up short",
         {.layout = Missing, .fileSizeLimit = 8, .expected = createError(EFBIG)}},

        // Where no new file can be the old one's equal, the old one is written in place.
        {"write: hard link", {.layout = HardLink, .inPlace = true}},
        {"write: hard link, write fails", {.layout = HardLink, .fileSizeLimit = 0, .expected = createError(EFBIG)}},
        {"write: hard link, write comes up short",
         {.layout = HardLink, .fileSizeLimit = 8, .expected = createError(EFBIG)}},
        {"write: file of root, unprivileged", {.mode = 0666, .unprivileged = true, .owner = 0, .inPlace = true}},
        {"write: group the writer is not in, unprivileged",
         {.mode = 0660, .unprivileged = true, .group = OtherGroup, .inPlace = true}},
        {"write: group kept", {.mode = 0640, .group = OtherGroup}},
        {"write: set-group-ID bit kept", {.mode = 02660, .group = OtherGroup}},
        {"write: no write bit, privileged", {.mode = 0444, .expected = createError(EACCES)}},
        {"write: no write bit but execute, privileged", {.mode = 0555, .expected = createError(EACCES)}},
        {"write: a file of the old temporary's name stays", {.neighbour = UsersFile}},
        {"write: no file, a file of the old temporary's name stays", {.layout = Missing, .neighbour = UsersFile}},

        {"write: ext4, no file", {.layout = Missing, .fileSystem = Ext4}},
        {"write: ext4, ACL kept", {.fileSystem = Ext4, .acl = QStringLiteral("u:nobody:rw,g::---")}},
        // A writer that cannot list trusted attributes cannot tell whether the file has some.
        {"write: ext4, ACL kept, unprivileged",
         {.unprivileged = true,
          .fileSystem = Ext4,
          .acl = QStringLiteral("u:daemon:r,g::---,o::---"),
          .inPlace = true}},
        {"write: ext4, user attribute kept", {.fileSystem = Ext4, .attribute = QStringLiteral("user.origin")}},
        {"write: ext4, user attribute kept, unprivileged",
         {.unprivileged = true, .fileSystem = Ext4, .attribute = QStringLiteral("user.origin"), .inPlace = true}},
        {"write: ext4, trusted attribute kept, unprivileged",
         {.unprivileged = true, .fileSystem = Ext4, .attribute = QStringLiteral("trusted.origin"), .inPlace = true}},
        {"write: xfs, trusted attribute kept, unprivileged",
         {.unprivileged = true, .fileSystem = Xfs, .attribute = QStringLiteral("trusted.origin"), .inPlace = true}},
        {"write: trusted attribute kept, unprivileged",
         {.unprivileged = true, .attribute = QStringLiteral("trusted.origin"), .inPlace = true}},
        {"write: xfs, 16 bytes", {.fileSystem = Xfs}},
        {"write: xfs, project id kept", {.fileSystem = Xfs, .projectId = ProjectId, .inPlace = true}},
        {"write: ext4, trusted attribute kept", {.fileSystem = Ext4, .attribute = QStringLiteral("trusted.origin")}},
        {"write: ext4, security attribute kept", {.fileSystem = Ext4, .attribute = QStringLiteral("security.origin")}},
        {"write: ext4, ACL and attribute kept, write comes up short",
         {.fileSizeLimit = 8,
          .fileSystem = Ext4,
          .acl = QStringLiteral("u:nobody:rw,g::---"),
          .attribute = QStringLiteral("user.origin"),
          .expected = createError(EFBIG)}},
        {"write: ext4, the directory's default ACL is not given to the file",
         {.fileSystem = Ext4, .directoryAcl = QStringLiteral("d:u:nobody:rwx")}},
        {"write: ext4, ACL on a file of root, unprivileged",
         {.mode = 0666,
          .unprivileged = true,
          .owner = 0,
          .fileSystem = Ext4,
          .acl = QStringLiteral("u:daemon:rw"),
          .inPlace = true}},

        // No unnamed files: a new file is made under its own name, and an old one rewritten.
        {"write: NTFS, no file", {.layout = Missing, .fileSystem = Ntfs}},
        {"write: NTFS, 16 bytes", {.fileSystem = Ntfs, .inPlace = true}},
        {"write: NTFS, longer file", {.content = StoredBytes + "tail", .fileSystem = Ntfs, .inPlace = true}},
        {"write: NTFS, no file, write comes up short",
         {.layout = Missing, .fileSizeLimit = 8, .fileSystem = Ntfs, .expected = createError(EFBIG)}},
        {"write: NTFS, write comes up short", {.fileSizeLimit = 8, .fileSystem = Ntfs, .expected = createError(EFBIG)}},
        {"write: NTFS, a file of the old temporary's name stays",
         {.fileSystem = Ntfs, .inPlace = true, .neighbour = UsersFile}},
        {"write: exFAT, no file", {.layout = Missing, .fileSystem = Exfat}},
        {"write: exFAT, 16 bytes", {.fileSystem = Exfat, .inPlace = true}},
        {"write: exFAT, longer file", {.content = StoredBytes + "tail", .fileSystem = Exfat, .inPlace = true}},
        // fusefat refuses to truncate a file to its own size or beyond, and drops a write
        // that follows a read on the same open file.
        {"write: FAT, no file", {.layout = Missing, .fileSystem = Fat}},
        {"write: FAT, 16 bytes", {.fileSystem = Fat, .inPlace = true}},
        {"write: FAT, short file", {.content = StoredBytes.left(15), .fileSystem = Fat, .inPlace = true}},
        {"write: FAT, longer file", {.content = StoredBytes + "tail", .fileSystem = Fat, .inPlace = true}},

        // Past a file size limit nothing is written, on every way a record is written.
        {"write: limit below a record", {.fileSizeLimit = BelowRecord, .expected = createError(EFBIG)}},
        {"write: no file, limit below a record",
         {.layout = Missing, .fileSizeLimit = BelowRecord, .expected = createError(EFBIG)}},
        {"write: hard link, limit below a record",
         {.layout = HardLink, .fileSizeLimit = BelowRecord, .expected = createError(EFBIG)}},
        {"write: NTFS, limit below a record",
         {.fileSizeLimit = BelowRecord, .fileSystem = Ntfs, .expected = createError(EFBIG)}},
        {"write: NTFS, no file, limit below a record",
         {.layout = Missing, .fileSizeLimit = BelowRecord, .fileSystem = Ntfs, .expected = createError(EFBIG)}},
        {"write: exFAT, limit below a record",
         {.fileSizeLimit = BelowRecord, .fileSystem = Exfat, .expected = createError(EFBIG)}},
        {"write: limit of a record", {.fileSizeLimit = BelowRecord + 6}},

        // Links in a sticky directory that all may write to are followed as the kernel's
        // protected_symlinks rule has it, whether or not that rule is on.
        {"read: another user's link in a shared directory",
         {.operation = Read,
          .layout = Symlink,
          .sharedDirectory = true,
          .linkOwner = NobodyId,
          .expected = openError(EACCES)}},
        {"write: another user's link in a shared directory",
         {.layout = Symlink, .sharedDirectory = true, .linkOwner = NobodyId, .expected = createError(EACCES)}},
        {"write: another user's dangling link in a shared directory",
         {.layout = DanglingLink, .sharedDirectory = true, .linkOwner = NobodyId, .expected = createError(EACCES)}},
        {"read: another user's link in a shared directory, unprivileged",
         {.operation = Read,
          .layout = Symlink,
          .sharedDirectory = true,
          .unprivileged = true,
          .linkOwner = DaemonId,
          .expected = openError(EACCES)}},
        {"write: own link in a shared directory", {.layout = Symlink, .sharedDirectory = true, .inPlace = true}},
        {"write: the directory owner's link in a shared directory, unprivileged",
         {.layout = Symlink, .sharedDirectory = true, .unprivileged = true, .linkOwner = 0, .inPlace = true}},
        {"write: another user's link in an unshared directory",
         {.layout = Symlink, .linkOwner = NobodyId, .inPlace = true}},
        // A file of a third user's in a sticky directory: the protections refuse only
        // opening it to create it, which the stream never asks for an existing file.
        {"read: another user's file in a shared directory, unprivileged",
         {.operation = Read,
          .mode = 0644,
          .sharedDirectory = true,
          .unprivileged = true,
          .owner = DaemonId,
          .expected = Record,
          .afterMode = 0644}},
        {"write: another user's file in a shared directory, unprivileged",
         {.mode = 0666,
          .sharedDirectory = true,
          .unprivileged = true,
          .owner = DaemonId,
          .afterMode = 0666,
          .inPlace = true}},

        // A flush that fails after a write in place puts the old content back, as a failed
        // write does; where the new file would replace the old one, the old one stays.
        {"write: flush fails", {.flushFails = true, .expected = createError(EIO)}},
        {"write: no file, flush fails", {.layout = Missing, .flushFails = true, .expected = createError(EIO)}},
        {"write: hard link, flush fails", {.layout = HardLink, .flushFails = true, .expected = createError(EIO)}},
        {"write: hard link, longer file, flush fails",
         {.layout = HardLink, .content = StoredBytes + "tail", .flushFails = true, .expected = createError(EIO)}},
        {"write: hard link, short file, flush fails",
         {.layout = HardLink, .content = StoredBytes.left(15), .flushFails = true, .expected = createError(EIO)}},
        {"write: NTFS, flush fails", {.flushFails = true, .fileSystem = Ntfs, .expected = createError(EIO)}},
    };
    for (const auto &[name, row] : rows) {
        if (!dependsOnProtections(row)) {
            QTest::newRow(name) << row;
            continue;
        }
        // The same outcome whether or not the kernel protects links itself.
        for (const auto &[setting, suffix] :
             {std::pair{Protections::On, ", protections on"}, std::pair{Protections::Off, ", protections off"}}) {
            Case protectedRow = row;
            protectedRow.protections = setting;
            QTest::newRow((QByteArray(name) + suffix).constData()) << protectedRow;
        }
    }

    // A file that another program holds locked, whichever lock it takes, is neither read
    // nor replaced nor rewritten.
    using TestSupport::Lock;
    for (const auto &[lock, lockName] : {std::pair{Lock::Flock, "flock"}, std::pair{Lock::Posix, "POSIX lock"},
                                         std::pair{Lock::PosixShared, "shared POSIX lock on a byte"},
                                         std::pair{Lock::OpenFileDescription, "open file description lock"}}) {
        const QByteArray held = QByteArray(" by ") + lockName;
        QTest::newRow(("read: held" + held).constData())
            << Case{.operation = Read, .lockedBy = lock, .expected = openError(EWOULDBLOCK)};
        QTest::newRow(("write: held" + held).constData())
            << Case{.lockedBy = lock, .expected = createError(EWOULDBLOCK)};
        QTest::newRow(("write: hard link held" + held).constData())
            << Case{.layout = HardLink, .lockedBy = lock, .expected = createError(EWOULDBLOCK)};
    }
}

void TestBoundsFile::cases()
{
    QFETCH(Case, row);

    CASE_DIRECTORY_TEMPLATE(caseTemplate, row.fileSystem);
    if ((row.owner != Unset || row.group != Unset) && !privileged())
        QSKIP("giving a file to another owner or group needs root");
    std::optional<TestSupport::KernelProtections> protections;
    if (row.protections != Protections::AsFound) {
        if (!privileged())
            QSKIP("setting the kernel's protections needs root");
        protections.emplace(row.protections);
        QVERIFY2(protections->failure().isEmpty(), qPrintable(protections->failure()));
    }

    QTemporaryDir temp(caseTemplate);
    QVERIFY(temp.isValid());
    const QString directory = QFileInfo(temp.path()).canonicalFilePath();
    QDir dir(directory);
    const QString sizeDat = dir.filePath(SizeDat);
    const bool linked = row.layout == Layout::Symlink || row.layout == Layout::DanglingLink;
    const QString regular = linked ? dir.filePath(LinkTarget) : sizeDat;
    const bool unprivileged = row.unprivileged && privileged();

    if (row.layout == Layout::Directory)
        QVERIFY(dir.mkdir(SizeDat));
    if (hasRegularFile(row.layout)) {
        QFile file(regular);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(row.content), row.content.size());
    }
    if (linked)
        QVERIFY(QFile::link(LinkTarget, sizeDat));
    if (row.layout == Layout::HardLink)
        QCOMPARE(::link(encoded(sizeDat).constData(), encoded(dir.filePath(OtherName)).constData()), 0);
    if (!row.neighbour.isEmpty()) {
        QFile file(dir.filePath(row.neighbour));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(UsersContent), UsersContent.size());
    }
    if (unprivileged) {
        // The case's directory and files belong to the unprivileged user; a shared one, to root.
        if (!row.sharedDirectory)
            QCOMPARE(::chown(encoded(directory).constData(), NobodyId, NobodyId), 0);
        if (hasRegularFile(row.layout))
            QCOMPARE(::chown(encoded(regular).constData(), NobodyId, NobodyId), 0);
    }
    if (row.owner != Unset || row.group != Unset)
        QCOMPARE(::chown(encoded(regular).constData(), uid_t(row.owner), gid_t(row.group)), 0);
    if (row.mode != Unset)
        QCOMPARE(::chmod(encoded(regular).constData(), mode_t(row.mode)), 0);
    const auto succeeds = [](const QString &program, const QStringList &args) {
        bool failed = false;
        const QString out = run(program, args, &failed);
        if (failed)
            qWarning("%s", qPrintable(out));
        return !failed;
    };
    if (!row.acl.isEmpty())
        QVERIFY(succeeds(QStringLiteral("setfacl"), {QStringLiteral("-m"), row.acl, regular}));
    if (!row.directoryAcl.isEmpty())
        QVERIFY(succeeds(QStringLiteral("setfacl"), {QStringLiteral("-m"), row.directoryAcl, directory}));
    if (!row.attribute.isEmpty())
        QVERIFY(succeeds(QStringLiteral("setfattr"),
                         {QStringLiteral("-n"), row.attribute, QStringLiteral("-v"), QStringLiteral("kept"), regular}));
    if (row.projectId != Unset)
        QVERIFY(succeeds(QStringLiteral("chattr"), {QStringLiteral("-p"), QString::number(row.projectId), regular}));
    if (row.linkOwner != Unset)
        QCOMPARE(::lchown(encoded(sizeDat).constData(), uid_t(row.linkOwner), gid_t(row.linkOwner)), 0);
    if (row.sharedDirectory)
        QCOMPARE(::chmod(encoded(directory).constData(), SharedDirectoryMode), 0);
    if (!row.directoryWritable)
        QCOMPARE(::chmod(encoded(directory).constData(), 0555), 0);
    const QString attributesBefore = hasRegularFile(row.layout) ? attributesOf(regular) : QString();
    const ino_t inodeBefore = QFileInfo(regular).exists() ? inodeOf(regular) : 0;

    std::unique_ptr<TestSupport::LockHolder> lock;
    if (row.lockedBy) {
        lock = std::make_unique<TestSupport::LockHolder>(sizeDat, *row.lockedBy);
        QVERIFY2(lock->waitLocked(), "the other program did not take its lock");
    }

    const QString outcome = row.unprivileged || row.fileSizeLimit != Unset || row.flushFails
        ? runTool(row.operation, directory, row)
        : runInProcess(row.operation, directory);
    lock.reset();
    ::chmod(encoded(directory).constData(), 0755);

    QCOMPARE(outcome, row.expected.contains(QLatin1String("%1")) ? row.expected.arg(sizeDat) : row.expected);

    // The new record where a write succeeded, else what the file held.
    const bool written = row.operation == Operation::Write && row.expected == Done;
    const QByteArray after = written ? WrittenBytes : hasRegularFile(row.layout) ? row.content : QByteArray();
    if (row.afterMode != Unset)
        QCOMPARE(QString::number(modeOf(regular), 8), QString::number(row.afterMode, 8));
    if (written && hasRegularFile(row.layout))
        QCOMPARE(inodeOf(regular) == inodeBefore ? "rewritten in place" : "replaced",
                 row.inPlace ? "rewritten in place" : "replaced");
    // Everything that was set on the file stays: owner, group, mode, links, ACLs, attributes.
    if (hasRegularFile(row.layout))
        QCOMPARE(attributesOf(regular), attributesBefore);
    if (after.isNull()) {
        QVERIFY2(!QFileInfo(regular).isFile(), "no regular file was to be made");
    } else {
        // A test run without privileges reads a file that was not to be read only so.
        ::chmod(encoded(regular).constData(), mode_t(modeOf(regular)) | S_IRUSR);
        QFile file(regular);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().toHex(), after.toHex());
    }
    if (row.layout == Layout::HardLink) {
        QFile other(dir.filePath(OtherName));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll().toHex(), after.toHex());
    }
    if (linked)
        QVERIFY2(QFileInfo(sizeDat).isSymLink(), "the link was replaced by a file");
    if (row.layout == Layout::Directory)
        QVERIFY(QFileInfo(sizeDat).isDir());
    if (!row.neighbour.isEmpty()) {
        QFile file(dir.filePath(row.neighbour));
        QVERIFY2(file.open(QIODevice::ReadOnly), "the user's file is gone");
        QCOMPARE(file.readAll(), UsersContent);
    }

    // Nothing but size.dat (and the link's target, its other name, the user's file) is left.
    QStringList expectedEntries;
    if (row.layout != Layout::Missing || !after.isNull())
        expectedEntries << SizeDat;
    if (linked && !after.isNull())
        expectedEntries << LinkTarget;
    if (row.layout == Layout::HardLink)
        expectedEntries << OtherName;
    if (!row.neighbour.isEmpty())
        expectedEntries << row.neighbour;
    expectedEntries.sort();
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             expectedEntries);
}

QString TestBoundsFile::runInProcess(Operation operation, const QString &directory)
{
    const TestSupport::CurrentDirectoryGuard guard(directory);
    return guard.changed() ? operate(operation) : QStringLiteral("cannot enter ") + directory;
}

// The operation on "size.dat" of the current directory, as the program names it.
QString TestBoundsFile::operate(Operation operation)
{
    try {
        const QString fileName = QString::fromLatin1(BoundsFile::FileName);
        if (operation == Operation::Read) {
            const auto bounds = BoundsFile::read(fileName);
            return bounds ? describe(*bounds) : NoRecord;
        }
        BoundsFile::write(fileName, Written);
        return Done;
    } catch (const Platform::Exception &error) {
        return QStringLiteral("error: ") + error.message();
    }
}

QString TestBoundsFile::runTool(Operation operation, const QString &directory, const Case &row)
{
    const bool unprivileged = row.unprivileged;
    const int fileSizeLimit = row.fileSizeLimit;
    QStringList args{operation == Operation::Read ? QStringLiteral("read") : QStringLiteral("write")};
    if (operation == Operation::Write)
        args << QString::number(Written.Left) << QString::number(Written.Top) << QString::number(Written.Width)
             << QString::number(Written.Height);
    QString program = QStringLiteral(BOUNDSTOOL);
    if (unprivileged && privileged()) {
        args.prepend(program);
        args = QStringList{QStringLiteral("--reuid=%1").arg(NobodyId), QStringLiteral("--regid=%1").arg(NobodyId),
                           QStringLiteral("--clear-groups"), QStringLiteral("--")}
            + args;
        program = QStringLiteral("setpriv");
    }
    QProcess tool;
    tool.setWorkingDirectory(directory);
    if (row.flushFails) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(FLUSHFAILS));
        tool.setProcessEnvironment(environment);
    }
    if (fileSizeLimit != Unset) {
        // As prlimit(1) sets it: the signal that the kernel sends past the limit ends the
        // tool unless the stream keeps it off.
        tool.setChildProcessModifier([fileSizeLimit] {
            const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    tool.start(program, args);
    if (!tool.waitForFinished(ProcessTimeoutMs))
        return QStringLiteral("tool did not finish: ") + tool.errorString();
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    if (out.isEmpty())
        return QStringLiteral("tool failed: ") + QString::fromLocal8Bit(tool.readAllStandardError());
    return out;
}

enum class Hold { Reading, Replacing, RewritingInPlace, Replaced };

void TestBoundsFile::holdIsSeenByEveryLock_data()
{
    using TestSupport::Lock;
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<Lock>("lock");
    QTest::addColumn<QString>("expected");

    const QString refused = QStringLiteral("refused");
    for (const auto &[hold, holdName] : {std::pair{Hold::Reading, "reading"}, std::pair{Hold::Replacing, "replacing"},
                                         std::pair{Hold::RewritingInPlace, "rewriting in place"},
                                         std::pair{Hold::Replaced, "replaced, not yet closed"}}) {
        const QByteArray name(holdName);
        QTest::newRow(name + ", flock") << hold << Lock::Flock << refused;
        QTest::newRow(name + ", POSIX lock") << hold << Lock::Posix << refused;
        QTest::newRow(name + ", open file description lock") << hold << Lock::OpenFileDescription << refused;
        // A reader holds the file as a file open for reading can be held: other readers
        // that lock to read go on reading beside it, and nobody may lock it to write.
        QTest::newRow(name + ", shared POSIX lock on a byte")
            << hold << Lock::PosixShared << (hold == Hold::Reading ? QStringLiteral("locked") : refused);
    }
}

// While the stream holds size.dat, another program that locks it sees it held, whichever
// lock it asks for.
void TestBoundsFile::holdIsSeenByEveryLock()
{
    QFETCH(Hold, hold);
    QFETCH(TestSupport::Lock, lock);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sizeDat = dir.filePath(SizeDat);
    {
        QFile file(sizeDat);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(StoredBytes), StoredBytes.size());
    }
    // A file with a second name is rewritten in place rather than replaced.
    if (hold == Hold::RewritingInPlace)
        QCOMPARE(::link(encoded(sizeDat).constData(), encoded(dir.filePath(OtherName)).constData()), 0);

    const TestSupport::CurrentDirectoryGuard guard(dir.path());
    QVERIFY(guard.changed());
    try {
        Platform::TFileStream stream(
            SizeDat, hold == Hold::Reading ? Platform::TFileStream::fmOpenRead : Platform::TFileStream::fmCreate);
        if (hold == Hold::Replaced) {
            QCOMPARE(stream.Write(WrittenBytes.constData(), WrittenBytes.size()), WrittenBytes.size());
            stream.Commit();
        }
        QCOMPARE(TestSupport::LockHolder::probe(sizeDat, lock), expected);
    } catch (const Platform::Exception &error) {
        QFAIL(qPrintable(error.message()));
    }
    // Let go with the stream.
    QCOMPARE(TestSupport::LockHolder::probe(sizeDat, lock), QStringLiteral("locked"));
}

void TestBoundsFile::followsCurrentDirectory()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    const TFormBounds other{1, 2, 3, 4};

    QCOMPARE(runInProcess(Operation::Write, first.path()), Done);
    {
        const TestSupport::CurrentDirectoryGuard guard(second.path());
        QVERIFY(guard.changed());
        BoundsFile::write(QString::fromLatin1(BoundsFile::FileName), other);
    }

    QCOMPARE(runInProcess(Operation::Read, first.path()), describe(Written));
    QCOMPARE(runInProcess(Operation::Read, second.path()), describe(other));
    QVERIFY(!QFileInfo::exists(SizeDat) || QDir::currentPath() == first.path());
}

void TestBoundsFile::startDirectoryRenamedOrDeleted_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<Operation>("operation");
    // %1 stands for the start directory as it was named when the program entered it.
    QTest::addColumn<QString>("expected");

    const QString gone =
        QStringLiteral("error: Cannot create file \"%1/size.dat\". ") + QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("renamed, read") << false << Operation::Read << Record;
    QTest::newRow("renamed, write") << false << Operation::Write << Done;
    QTest::newRow("deleted, read") << true << Operation::Read << NoRecord;
    QTest::newRow("deleted, write") << true << Operation::Write << gone;
}

// The directory the program started from stays its directory: renamed, the record
// follows it; deleted, it holds none, and nothing is read or written anywhere else.
void TestBoundsFile::startDirectoryRenamedOrDeleted()
{
    QFETCH(bool, deleted);
    QFETCH(Operation, operation);
    QFETCH(QString, expected);

    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString start = QFileInfo(parent.path()).canonicalFilePath() + QStringLiteral("/start");
    const QString moved = QFileInfo(parent.path()).canonicalFilePath() + QStringLiteral("/moved");
    QVERIFY(QDir().mkdir(start));
    const bool rootHadOne = QFileInfo::exists(QStringLiteral("/size.dat"));

    QString outcome;
    {
        const TestSupport::CurrentDirectoryGuard guard(start);
        QVERIFY(guard.changed());
        if (!deleted) {
            QFile file(SizeDat);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(StoredBytes), qint64(BoundsFile::RecordSize));
        }
        QVERIFY(deleted ? QDir().rmdir(start) : QDir().rename(start, moved));
        outcome = operate(operation);
    }

    QCOMPARE(outcome, expected.contains(QLatin1String("%1")) ? expected.arg(start) : expected);
    if (!deleted) {
        QFile file(QDir(moved).filePath(SizeDat));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().toHex(), (operation == Operation::Write ? WrittenBytes : StoredBytes).toHex());
    }
    if (!rootHadOne) {
        const bool madeOne = QFileInfo::exists(QStringLiteral("/size.dat"));
        if (madeOne)
            QFile::remove(QStringLiteral("/size.dat"));
        QVERIFY2(!madeOne, "a record was written into /");
    }
}

void TestBoundsFile::startedFromDeletedDirectory_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("read") << Operation::Read << NoRecord;
    QTest::newRow("write") << Operation::Write << createError(ENOENT);
}

// A program started from a directory that is already gone: no name of the directory is
// left but the kernel's, and no file anywhere else is looked at.
void TestBoundsFile::startedFromDeletedDirectory()
{
    QFETCH(Operation, operation);
    QFETCH(QString, expected);

    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString start = QFileInfo(parent.path()).canonicalFilePath() + QStringLiteral("/start");
    const QString trace = parent.filePath(QStringLiteral("trace"));
    QVERIFY(QDir().mkdir(start));
    QProcess tool;
    tool.setWorkingDirectory(start);
    // strace(1) shows every name the tool asks the kernel about.
    tool.start(QStringLiteral("sh"),
               {QStringLiteral("-c"),
                QStringLiteral("rmdir \"$PWD\" && exec strace -f -qq -e trace=%file -o \"$0\" \"$@\""), trace,
                QStringLiteral(BOUNDSTOOL),
                operation == Operation::Read ? QStringLiteral("read") : QStringLiteral("write"), QStringLiteral("1"),
                QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    QVERIFY(tool.waitForFinished(ProcessTimeoutMs));
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    if (out.isEmpty() && !QFileInfo::exists(trace))
        QSKIP(qPrintable(QStringLiteral("strace(1) cannot trace here: ")
                         + QString::fromLocal8Bit(tool.readAllStandardError())));

    QCOMPARE(out, expected.contains(QLatin1String("%1")) ? expected.arg(QDir(start).filePath(SizeDat)) : expected);
    QFile traced(trace);
    QVERIFY(traced.open(QIODevice::ReadOnly));
    const QByteArray calls = traced.readAll();
    QVERIFY2(calls.contains("\"size.dat\""), "the tool never asked for size.dat");
    QVERIFY2(!calls.contains("/size.dat\""), calls.constData());
}

void TestBoundsFile::raceToCreateIsLostWithTheLockMessage_data()
{
    QTest::addColumn<FileSystem>("fileSystem");
    QTest::newRow("unnamed new file") << FileSystem::Temporary;
    QTest::newRow("NTFS, new file under its name") << FileSystem::Ntfs;
}

// Two writers make a size.dat that did not exist: one of them has it, and the other
// finds it held, as it would find a file that another program has open.
void TestBoundsFile::raceToCreateIsLostWithTheLockMessage()
{
    QFETCH(FileSystem, fileSystem);
    CASE_DIRECTORY_TEMPLATE(caseTemplate, fileSystem);

    QTemporaryDir temp(caseTemplate);
    QVERIFY(temp.isValid());
    const TestSupport::CurrentDirectoryGuard guard(temp.path());
    QVERIFY(guard.changed());
    const auto message = [](auto &&write) {
        try {
            write();
        } catch (const Platform::Exception &error) {
            return error.message();
        }
        return Done;
    };

    const BoundsFile::Record record = BoundsFile::encode(Stored);
    QString firstOutcome;
    QString second;
    {
        Platform::TFileStream first(SizeDat, Platform::TFileStream::fmCreate);
        second = message([] { BoundsFile::write(SizeDat, Written); });
        QCOMPARE(first.Write(record.data(), BoundsFile::RecordSize), qint64(BoundsFile::RecordSize));
        firstOutcome = message([&first] { first.Commit(); });
    }

    const QString held = QStringLiteral("Cannot create file \"%1\". %2")
                             .arg(QDir(QFileInfo(temp.path()).canonicalFilePath()).filePath(SizeDat),
                                  QString::fromLocal8Bit(std::strerror(EWOULDBLOCK)));
    QCOMPARE(QStringList({firstOutcome, second}).filter(held).size(), 1);
    QCOMPARE(QStringList({firstOutcome, second}).count(Done), 1);
    QCOMPARE(BoundsFile::read(SizeDat).value_or(TFormBounds{}), second == Done ? Written : Stored);
}

void TestBoundsFile::killedWriterLeavesWholeRecord()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString sizeDat = temp.filePath(SizeDat);
    {
        QFile initial(sizeDat);
        QVERIFY(initial.open(QIODevice::WriteOnly));
        QCOMPARE(initial.write(StoredBytes), qint64(BoundsFile::RecordSize));
    }
    const TFormBounds negated{-Stored.Left, -Stored.Top, -Stored.Width, -Stored.Height};
    const QByteArray one = StoredBytes;
    const QByteArray other = recordBytes(negated);
    const auto wholeRecord = [&](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && QList<QByteArray>{one, other}.contains(file.readAll());
    };
    const auto leftOver = [&] {
        QStringList names = QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeOne(SizeDat);
        return names;
    };

    int sawOther = 0;
    for (int round = 0; round < KillRounds; ++round) {
        QProcess writer;
        writer.setWorkingDirectory(temp.path());
        writer.start(QStringLiteral(BOUNDSTOOL),
                     {QStringLiteral("churn"), QString::number(Stored.Left), QString::number(Stored.Top),
                      QString::number(Stored.Width), QString::number(Stored.Height)});
        QVERIFY(writer.waitForStarted());
        QTest::qSleep(int(QRandomGenerator::global()->bounded(KillDelayMaxMs)) + 1);
        writer.kill();
        QVERIFY(writer.waitForFinished());
        QVERIFY2(writer.readAllStandardOutput().isEmpty(), "the writer failed before it was killed");

        QFile file(sizeDat);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY2(
            content == one || content == other,
            qPrintable(
                QStringLiteral("round %1: size.dat holds %2").arg(round).arg(QString::fromLatin1(content.toHex()))));
        if (content == other)
            ++sawOther;
    }
    // A writer killed between naming its new file and renaming it leaves that file, whole,
    // under a name of its own; nothing else is left.
    const QStringList stale = leftOver();
    qInfo("%d of %d kills found the other record; %lld left a temporary", sawOther, KillRounds,
          qlonglong(stale.size()));
    QVERIFY2(sawOther > 0, "the writer never got a record written before it was killed");
    for (const QString &name : stale) {
        QVERIFY2(name.startsWith(QLatin1String(".size.dat.")), qPrintable(name));
        QVERIFY2(wholeRecord(temp.filePath(name)), qPrintable(name));
    }

    // The next write removes nothing that it did not make, and leaves nothing of its own.
    BoundsFile::write(sizeDat, Written);
    QCOMPARE(leftOver(), stale);
    QCOMPARE(BoundsFile::read(sizeDat).value_or(TFormBounds{}), Written);
}

void TestBoundsFile::killedFirstCloseLeavesNoFileOrAWholeOne_data()
{
    QTest::addColumn<FileSystem>("fileSystem");
    QTest::newRow("unnamed new file") << FileSystem::Temporary;
    QTest::newRow("NTFS, no unnamed files") << FileSystem::Ntfs;
    QTest::newRow("exFAT, no unnamed files") << FileSystem::Exfat;
}

// A first close killed at the entry to any of its system calls leaves no size.dat or a
// whole one. strace(1) counts calls per system call, so the n-th call of the close is
// named by its system call and how many of those came before.
void TestBoundsFile::killedFirstCloseLeavesNoFileOrAWholeOne()
{
    QFETCH(FileSystem, fileSystem);
    CASE_DIRECTORY_TEMPLATE(caseTemplate, fileSystem);

    QTemporaryDir temp(caseTemplate);
    QVERIFY(temp.isValid());
    QDir dir(temp.path());
    const QStringList write{QStringLiteral(BOUNDSTOOL),     QStringLiteral("write"),
                            QString::number(Written.Left),  QString::number(Written.Top),
                            QString::number(Written.Width), QString::number(Written.Height)};
    const auto traced = [&](const QStringList &options) {
        QProcess tool;
        tool.setWorkingDirectory(temp.path());
        tool.start(QStringLiteral("strace"), QStringList{QStringLiteral("-qq")} + options + write);
        const bool finished = tool.waitForFinished(ProcessTimeoutMs);
        return std::pair{finished, tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0};
    };
    const auto clear = [&] {
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            QVERIFY(dir.remove(name));
    };

    const QString trace = QDir(QDir::tempPath()).filePath(QStringLiteral("boundsfile-trace-%1").arg(::getpid()));
    QVERIFY(traced({QStringLiteral("-o"), trace}).second);
    QFile traceFile(trace);
    QVERIFY(traceFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = traceFile.readAll().split('\n');
    traceFile.remove();
    // The close's calls begin with the first one that names the file.
    struct Call
    {
        QByteArray name;
        int ordinal;
    };
    QList<Call> calls;
    std::map<QByteArray, int> seen;
    bool closing = false;
    for (const QByteArray &line : lines) {
        const qsizetype paren = line.indexOf('(');
        if (paren <= 0 || line.startsWith("+++") || line.startsWith("---"))
            continue;
        const QByteArray name = line.left(paren);
        const int ordinal = ++seen[name];
        closing = closing || line.contains("size.dat");
        if (closing && name != "exit_group")
            calls.append({name, ordinal});
    }
    QVERIFY2(calls.size() > 1, "the trace holds no call that names size.dat");

    int killed = 0;
    for (const Call &call : std::as_const(calls)) {
        clear();
        const auto [finished, succeeded] = traced(
            {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
             QStringLiteral("inject=%1:signal=KILL:when=%2").arg(QString::fromLatin1(call.name)).arg(call.ordinal)});
        QVERIFY(finished);
        killed += succeeded ? 0 : 1;
        QFile file(dir.filePath(SizeDat));
        if (file.exists()) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.readAll() == WrittenBytes,
                     qPrintable(QStringLiteral("killed at %1 #%2: size.dat is not whole")
                                    .arg(QString::fromLatin1(call.name))
                                    .arg(call.ordinal)));
        }
    }
    qInfo("%lld calls of the close, %d of them killed", qlonglong(calls.size()), killed);
    QCOMPARE(killed, calls.size());
    clear();
}

QTEST_GUILESS_MAIN(TestBoundsFile)

#include "tst_boundsfile.moc"
