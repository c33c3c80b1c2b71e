#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "boundsfile.h"
#include "lockholder.h"
#include "exception.h"

namespace {

// Where the cases run as a user without privileges; CI runs as root, where permission
// bits do not bind.
constexpr uid_t NobodyId = 65534;
constexpr int ProcessTimeoutMs = 10000;
constexpr int KillRounds = 60;
constexpr int KillDelayMaxMs = 25;

const TFormBounds Stored { 100, 200, 300, 400 };
const TFormBounds Written { -5, 7, 640, 480 };

QByteArray bytesOf(const TFormBounds &bounds)
{
    const BoundsFile::Record record = BoundsFile::encode(bounds);
    return QByteArray(reinterpret_cast<const char *>(record.data()), qsizetype(record.size()));
}

QString describe(const TFormBounds &bounds)
{
    return QStringLiteral("record %1 %2 %3 %4").arg(bounds.Left).arg(bounds.Top).arg(bounds.Width).arg(bounds.Height);
}

QString strerrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int modeOf(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}

bool privileged()
{
    return ::geteuid() == 0;
}

// What size.dat is before a case runs.
enum class Layout { Missing, File, Directory, Symlink, Locked };

const QString SizeDat = QStringLiteral("size.dat");
// The target of the symbolic link of the Symlink layout.
const QString LinkTarget = QStringLiteral("real.dat");


} // namespace

Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(TFormBounds)

class TestBoundsFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void record_data();
    void record();
    void cases_data();
    void cases();
    void followsCurrentDirectory();
    void killedWriterLeavesWholeRecord();

private:
    QString runInProcess(const QString &operation, const QString &directory);
    QString runTool(const QString &operation, const QString &directory, bool unprivileged, int fileSizeLimit);
};

void TestBoundsFile::record_data()
{
    QTest::addColumn<TFormBounds>("bounds");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("designed window") << TFormBounds { 372, 218, 316, 243 }
                                     << QByteArray::fromHex("74010000da0000003c010000f3000000");
    QTest::newRow("zeros") << TFormBounds { 0, 0, 0, 0 } << QByteArray(16, '\0');
    QTest::newRow("ones") << TFormBounds { 1, 1, 1, 1 } << QByteArray::fromHex("01000000010000000100000001000000");
    QTest::newRow("extremes") << TFormBounds { INT_MIN, INT_MAX, INT_MIN, INT_MAX }
                              << QByteArray::fromHex("00000080ffffff7f00000080ffffff7f");
    QTest::newRow("negative") << TFormBounds { -100000, -1, -100000, -1 }
                              << QByteArray::fromHex("6079feffffffffff6079feffffffffff");
}

void TestBoundsFile::record()
{
    QFETCH(TFormBounds, bounds);
    QFETCH(QByteArray, bytes);

    QCOMPARE(bytesOf(bounds).toHex(), bytes.toHex());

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
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("directoryWritable");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<int>("fileSizeLimit");
    // %1 stands for the absolute path of size.dat.
    QTest::addColumn<QString>("expected");
    // What the regular file behind size.dat holds afterwards; null when there is none.
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("afterMode");

    const QByteArray stored = bytesOf(Stored);
    const QByteArray written = bytesOf(Written);
    const QByteArray none;
    const QString read = QStringLiteral("read");
    const QString write = QStringLiteral("write");
    const QString record = describe(Stored);
    const QString noRecord = QStringLiteral("none");
    const QString done = QStringLiteral("written");
    const QString openError = QStringLiteral("error: Cannot open file \"%1\". ");
    const QString createError = QStringLiteral("error: Cannot create file \"%1\". ");
    const QString busy = strerrorText(EWOULDBLOCK);
    const QString denied = strerrorText(EACCES);
    const QString isDirectory = strerrorText(EISDIR);
    const QString tooLarge = strerrorText(EFBIG);
    constexpr int Default = -1;
    constexpr int NoLimit = -1;

    QTest::newRow("read: no file") << Layout::Missing << none << Default << true << read << false << NoLimit
                                   << noRecord << none << Default;
    QTest::newRow("read: 16 bytes") << Layout::File << stored << Default << true << read << false << NoLimit << record
                                    << stored << Default;
    QTest::newRow("read: longer file") << Layout::File << stored + "tail" << Default << true << read << false
                                       << NoLimit << record << stored + "tail" << Default;
    QTest::newRow("read: 15 bytes") << Layout::File << stored.left(15) << Default << true << read << false << NoLimit
                                    << noRecord << stored.left(15) << Default;
    QTest::newRow("read: 1 byte") << Layout::File << stored.left(1) << Default << true << read << false << NoLimit
                                  << noRecord << stored.left(1) << Default;
    QTest::newRow("read: empty") << Layout::File << QByteArray("") << Default << true << read << false << NoLimit
                                 << noRecord << QByteArray("") << Default;
    QTest::newRow("read: directory") << Layout::Directory << none << Default << true << read << false << NoLimit
                                     << noRecord << none << Default;
    QTest::newRow("read: symbolic link") << Layout::Symlink << stored << Default << true << read << false << NoLimit
                                         << record << stored << Default;
    QTest::newRow("read: locked") << Layout::Locked << stored << Default << true << read << false << NoLimit
                                  << openError + busy << stored << Default;
    QTest::newRow("read: unreadable, unprivileged") << Layout::File << stored << 0200 << true << read << true
                                                    << NoLimit << openError + denied << stored << 0200;
    QTest::newRow("read: read-only, unprivileged") << Layout::File << stored << 0444 << true << read << true
                                                   << NoLimit << record << stored << 0444;
    QTest::newRow("read: unwritable directory, unprivileged") << Layout::File << stored << Default << false << read
                                                              << true << NoLimit << record << stored << Default;

    QTest::newRow("write: no file") << Layout::Missing << none << Default << true << write << false << NoLimit << done
                                    << written << Default;
    QTest::newRow("write: 16 bytes") << Layout::File << stored << Default << true << write << false << NoLimit << done
                                     << written << Default;
    QTest::newRow("write: longer file") << Layout::File << stored + "tail" << Default << true << write << false
                                        << NoLimit << done << written << Default;
    QTest::newRow("write: short file") << Layout::File << stored.left(15) << Default << true << write << false
                                       << NoLimit << done << written << Default;
    QTest::newRow("write: empty") << Layout::File << QByteArray("") << Default << true << write << false << NoLimit
                                  << done << written << Default;
    QTest::newRow("write: directory") << Layout::Directory << none << Default << true << write << false << NoLimit
                                      << createError + isDirectory << none << Default;
    QTest::newRow("write: symbolic link") << Layout::Symlink << stored << 0640 << true << write << false << NoLimit
                                          << done << written << 0640;
    QTest::newRow("write: mode 0640 kept") << Layout::File << stored << 0640 << true << write << false << NoLimit
                                           << done << written << 0640;
    QTest::newRow("write: mode 0604 kept") << Layout::File << stored << 0604 << true << write << false << NoLimit
                                           << done << written << 0604;
    QTest::newRow("write: locked") << Layout::Locked << stored << Default << true << write << false << NoLimit
                                   << createError + busy << stored << Default;
    QTest::newRow("write: no file, unprivileged") << Layout::Missing << none << Default << true << write << true
                                                  << NoLimit << done << written << Default;
    QTest::newRow("write: read-only, unprivileged") << Layout::File << stored << 0444 << true << write << true
                                                    << NoLimit << createError + denied << stored << 0444;
    QTest::newRow("write: unwritable directory, unprivileged")
        << Layout::Missing << none << Default << false << write << true << NoLimit << createError + denied << none
        << Default;
    QTest::newRow("write: unwritable directory, writable file, unprivileged")
        << Layout::File << stored << 0666 << false << write << true << NoLimit << done << written << 0666;
    QTest::newRow("write: unwritable directory, longer writable file, unprivileged")
        << Layout::File << stored + "tail" << 0666 << false << write << true << NoLimit << done << written << 0666;
    QTest::newRow("write: unwritable directory, read-only file, unprivileged")
        << Layout::File << stored << 0444 << false << write << true << NoLimit << createError + denied << stored
        << 0444;
    QTest::newRow("write: write fails") << Layout::File << stored << 0640 << true << write << false << 0
                                        << createError + tooLarge << stored << 0640;
    QTest::newRow("write: write comes up short") << Layout::File << stored << Default << true << write << false << 8
                                                 << createError + tooLarge << stored << Default;
    QTest::newRow("write: no file, write comes up short") << Layout::Missing << none << Default << true << write
                                                          << false << 8 << createError + tooLarge << none << Default;
}

void TestBoundsFile::cases()
{
    QFETCH(Layout, layout);
    QFETCH(QByteArray, content);
    QFETCH(int, fileMode);
    QFETCH(bool, directoryWritable);
    QFETCH(QString, operation);
    QFETCH(bool, unprivileged);
    QFETCH(int, fileSizeLimit);
    QFETCH(QString, expected);
    QFETCH(QByteArray, after);
    QFETCH(int, afterMode);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString directory = QFileInfo(temp.path()).canonicalFilePath();
    QDir dir(directory);
    const QString sizeDat = dir.filePath(SizeDat);
    const QString regular = layout == Layout::Symlink ? dir.filePath(LinkTarget) : sizeDat;

    if (layout == Layout::Directory)
        QVERIFY(dir.mkdir(SizeDat));
    if (!content.isNull()) {
        QFile file(regular);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    if (layout == Layout::Symlink)
        QVERIFY(QFile::link(LinkTarget, sizeDat));
    if (unprivileged && privileged()) {
        // The case's directory and files belong to the unprivileged user.
        QCOMPARE(::chown(QFile::encodeName(directory).constData(), NobodyId, NobodyId), 0);
        if (!content.isNull())
            QCOMPARE(::chown(QFile::encodeName(regular).constData(), NobodyId, NobodyId), 0);
    }
    if (fileMode >= 0)
        QCOMPARE(::chmod(QFile::encodeName(regular).constData(), mode_t(fileMode)), 0);
    if (!directoryWritable)
        QCOMPARE(::chmod(QFile::encodeName(directory).constData(), 0555), 0);

    std::unique_ptr<LockHolder> lock;
    if (layout == Layout::Locked) {
        lock = std::make_unique<LockHolder>(sizeDat);
        QVERIFY2(lock->waitLocked(), "flock(1) did not take the lock");
    }

    const QString outcome = unprivileged || fileSizeLimit >= 0
        ? runTool(operation, directory, unprivileged, fileSizeLimit)
        : runInProcess(operation, directory);
    lock.reset();
    ::chmod(QFile::encodeName(directory).constData(), 0755);

    QCOMPARE(outcome, expected.contains(QLatin1String("%1")) ? expected.arg(sizeDat) : expected);

    const QFileInfo afterInfo(regular);
    if (after.isNull()) {
        QVERIFY2(!afterInfo.isFile(), "no regular file was to be made");
    } else {
        QFile file(regular);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().toHex(), after.toHex());
    }
    if (afterMode >= 0)
        QCOMPARE(QString::number(modeOf(regular), 8), QString::number(afterMode, 8));
    if (layout == Layout::Symlink)
        QVERIFY2(QFileInfo(sizeDat).isSymLink(), "the link was replaced by a file");
    if (layout == Layout::Directory)
        QVERIFY(QFileInfo(sizeDat).isDir());

    // Nothing but size.dat (and the link's target) is left in the directory.
    QStringList expectedEntries;
    if (layout != Layout::Missing || !after.isNull())
        expectedEntries << SizeDat;
    if (layout == Layout::Symlink)
        expectedEntries << LinkTarget;
    expectedEntries.sort();
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             expectedEntries);
}

QString TestBoundsFile::runInProcess(const QString &operation, const QString &directory)
{
    const QString previous = QDir::currentPath();
    QDir::setCurrent(directory);
    QString outcome;
    try {
        const QString fileName = QString::fromLatin1(BoundsFile::FileName);
        if (operation == QLatin1String("read")) {
            const auto bounds = BoundsFile::read(fileName);
            outcome = bounds ? describe(*bounds) : QStringLiteral("none");
        } else {
            BoundsFile::write(fileName, Written);
            outcome = QStringLiteral("written");
        }
    } catch (const Platform::Exception &error) {
        outcome = QStringLiteral("error: ") + error.message();
    }
    QDir::setCurrent(previous);
    return outcome;
}

QString TestBoundsFile::runTool(const QString &operation, const QString &directory, bool unprivileged,
                                int fileSizeLimit)
{
    QStringList args { operation };
    if (operation == QLatin1String("write"))
        args << QString::number(Written.Left) << QString::number(Written.Top) << QString::number(Written.Width)
             << QString::number(Written.Height);
    QString program = QStringLiteral(BOUNDSTOOL);
    if (unprivileged && privileged()) {
        args.prepend(program);
        args = QStringList { QStringLiteral("--reuid=%1").arg(NobodyId), QStringLiteral("--regid=%1").arg(NobodyId),
                             QStringLiteral("--clear-groups"), QStringLiteral("--") }
            + args;
        program = QStringLiteral("setpriv");
    }
    QProcess tool;
    tool.setWorkingDirectory(directory);
    if (fileSizeLimit >= 0) {
        tool.setChildProcessModifier([fileSizeLimit] {
            // The write then fails with EFBIG instead of the signal ending the writer.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit { rlim_t(fileSizeLimit), rlim_t(fileSizeLimit) };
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

void TestBoundsFile::followsCurrentDirectory()
{
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    const TFormBounds other { 1, 2, 3, 4 };

    QCOMPARE(runInProcess(QStringLiteral("write"), first.path()), QStringLiteral("written"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(second.path());
    BoundsFile::write(QString::fromLatin1(BoundsFile::FileName), other);
    QDir::setCurrent(previous);

    QCOMPARE(runInProcess(QStringLiteral("read"), first.path()), describe(Written));
    QCOMPARE(runInProcess(QStringLiteral("read"), second.path()), describe(other));
    QVERIFY(!QFileInfo::exists(QStringLiteral("size.dat")) || previous == first.path());
}

void TestBoundsFile::killedWriterLeavesWholeRecord()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString sizeDat = temp.filePath(SizeDat);
    {
        QFile initial(sizeDat);
        QVERIFY(initial.open(QIODevice::WriteOnly));
        QCOMPARE(initial.write(bytesOf(Stored)), qint64(BoundsFile::RecordSize));
    }
    const TFormBounds negated { -Stored.Left, -Stored.Top, -Stored.Width, -Stored.Height };
    const QByteArray one = bytesOf(Stored);
    const QByteArray other = bytesOf(negated);

    int sawOther = 0;
    int staleTemps = 0;
    for (int round = 0; round < KillRounds; ++round) {
        QProcess writer;
        writer.setWorkingDirectory(temp.path());
        writer.start(QStringLiteral(BOUNDSTOOL),
                     { QStringLiteral("churn"), QString::number(Stored.Left), QString::number(Stored.Top),
                       QString::number(Stored.Width), QString::number(Stored.Height) });
        QVERIFY(writer.waitForStarted());
        QTest::qSleep(int(QRandomGenerator::global()->bounded(KillDelayMaxMs)) + 1);
        writer.kill();
        QVERIFY(writer.waitForFinished());
        QVERIFY2(writer.readAllStandardOutput().isEmpty(), "the writer failed before it was killed");

        QFile file(sizeDat);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QVERIFY2(content == one || content == other, qPrintable(QStringLiteral("round %1: size.dat holds %2")
                                                                    .arg(round)
                                                                    .arg(QString::fromLatin1(content.toHex()))));
        if (content == other)
            ++sawOther;
        staleTemps += int(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).size()) - 1;
    }
    qInfo("%d of %d kills found the other record; %d found a temporary name still linked", sawOther, KillRounds,
          staleTemps);
    QVERIFY2(sawOther > 0, "the writer never got a record written before it was killed");

    // A killed writer may have been stopped between linking its file and renaming it;
    // the next write clears that name, and nothing else is left.
    BoundsFile::write(sizeDat, Written);
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList { SizeDat });
    QCOMPARE(BoundsFile::read(sizeDat).value_or(TFormBounds {}), Written);
}

QTEST_GUILESS_MAIN(TestBoundsFile)

#include "tst_boundsfile.moc"
