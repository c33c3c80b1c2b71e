// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

// File systems that users have on their disks, removable and shared ones among them,
// each made in an image of the test's own and mounted as root mounts them: reachable by
// every user. Mounting needs root.
//   TestVolume::Volume volume(TestVolume::Kind::Exfat);
//   if (const QString failure = volume.mount(); !failure.isEmpty()) ...; volume.path()

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>

#include <sys/mount.h>
#include <sys/vfs.h>

namespace TestVolume {

enum class Kind {
    // In the kernel, from a loop device: ACLs, extended attributes, unnamed files.
    Ext4,
    // The same, and project ids; xfs makes no file system smaller than 300 MiB.
    Xfs,
    // ntfs-3g: names in either case side by side, stable inode numbers.
    Ntfs,
    // lowntfs-3g with ignore_case (ntfs-3g itself refuses the option): stable inode
    // numbers, names listed in lower case.
    NtfsIgnoringCase,
    // exfat-fuse, which as root mounts only a block device, hence the loop device.
    Exfat,
    // fusefat; it cannot create names outside ASCII.
    Fat,
};

struct Recipe
{
    const char *package;
    QStringList make;
    // IMAGE and MOUNT stand for the image and the mount point.
    QStringList mount;
};

inline Recipe recipe(Kind kind)
{
    const QString image = QStringLiteral("IMAGE");
    const QString mountPoint = QStringLiteral("MOUNT");
    const QString makeNtfs = QStringLiteral("mkntfs");
    const QStringList loopMount{QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("loop"), image,
                                mountPoint};
    switch (kind) {
    case Kind::Ext4:
        return {
            "e2fsprogs", {QStringLiteral("mkfs.ext4"), QStringLiteral("-q"), QStringLiteral("-F"), image}, loopMount};
    case Kind::Xfs:
        return {"xfsprogs", {QStringLiteral("mkfs.xfs"), QStringLiteral("-q"), QStringLiteral("-f"), image}, loopMount};
    case Kind::Ntfs:
        return {"ntfs-3g",
                {makeNtfs, QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"), image},
                {QStringLiteral("ntfs-3g"), image, mountPoint}};
    case Kind::NtfsIgnoringCase:
        return {"ntfs-3g",
                {makeNtfs, QStringLiteral("-F"), QStringLiteral("-Q"), QStringLiteral("-q"), image},
                {QStringLiteral("lowntfs-3g"), QStringLiteral("-o"), QStringLiteral("ignore_case"), image, mountPoint}};
    case Kind::Exfat:
        return {"exfatprogs and exfat-fuse",
                {QStringLiteral("mkfs.exfat"), image},
                {QStringLiteral("mount"), QStringLiteral("-t"), QStringLiteral("exfat-fuse"), QStringLiteral("-o"),
                 QStringLiteral("loop"), image, mountPoint}};
    case Kind::Fat:
        return {"dosfstools and fusefat",
                {QStringLiteral("mkfs.vfat"), image},
                {QStringLiteral("fusefat"), QStringLiteral("-o"), QStringLiteral("rw+,allow_other,umask=022"), image,
                 mountPoint}};
    }
    return {};
}

// Runs a tool to its end; empty, or what went wrong. A FUSE daemon returns once the file
// system is mounted and stays behind.
inline QString run(const QStringList &command, const char *package)
{
    constexpr int ToolTimeoutMs = 60000;
    const QString program = QStandardPaths::findExecutable(
        command.first(),
        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")});
    if (program.isEmpty())
        return command.first() + QStringLiteral(" is missing (package %1)").arg(QLatin1String(package));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, command.mid(1));
    if (!process.waitForFinished(ToolTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return command.join(QLatin1Char(' ')) + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return {};
}

// Mounts on the first call and keeps the answer; unmounts when it goes.
class Volume
{
public:
    explicit Volume(Kind kind)
        : m_kind(kind)
    {}
    ~Volume() { unmount(); }
    Volume(const Volume &) = delete;
    Volume &operator=(const Volume &) = delete;

    // Empty once mounted, or else what went wrong.
    QString mount()
    {
        if (!m_mounted && m_failure.isEmpty())
            m_failure = tryMount();
        return m_failure;
    }
    QString path() const { return m_area.filePath(QStringLiteral("mnt")); }

private:
    QString tryMount()
    {
        constexpr qint64 ImageSize = 16 << 20;
        constexpr qint64 XfsImageSize = 300 << 20;
        constexpr long FuseMagic = 0x65735546;
        const bool fuse = m_kind != Kind::Ext4 && m_kind != Kind::Xfs;
        if (fuse && !QFile::exists(QStringLiteral("/dev/fuse")))
            return QStringLiteral("/dev/fuse is missing, so no FUSE file system can be mounted");
        if (!m_area.isValid())
            return QStringLiteral("no temporary directory: ") + m_area.errorString();
        // Other users reach the mount point too.
        if (!QFile::setPermissions(m_area.path(),
                                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                       | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther))
            return QStringLiteral("cannot open ") + m_area.path() + QStringLiteral(" to other users");
        const QString image = m_area.filePath(QStringLiteral("volume.img"));
        QFile imageFile(image);
        if (!imageFile.open(QIODevice::WriteOnly) || !imageFile.resize(m_kind == Kind::Xfs ? XfsImageSize : ImageSize))
            return image + QStringLiteral(": ") + imageFile.errorString();
        imageFile.close();
        if (!QDir().mkdir(path()))
            return QStringLiteral("cannot make ") + path();

        const Recipe how = recipe(m_kind);
        const auto filled = [&](QStringList command) {
            command.replaceInStrings(QStringLiteral("IMAGE"), image);
            command.replaceInStrings(QStringLiteral("MOUNT"), path());
            return command;
        };
        if (QString failure = run(filled(how.make), how.package); !failure.isEmpty())
            return failure;
        if (QString failure = run(filled(how.mount), how.package); !failure.isEmpty())
            return failure;
        m_mounted = true;
        struct statfs mounted = {};
        if (statfs(QFile::encodeName(path()).constData(), &mounted) != 0 || (fuse && mounted.f_type != FuseMagic))
            return path() + QStringLiteral(" is no FUSE mount");
        return {};
    }

    void unmount()
    {
        if (!m_mounted)
            return;
        const QByteArray where = QFile::encodeName(path());
        // A mount that is still busy goes as soon as nothing uses it; a loop device
        // that mount set up goes with it.
        if (umount2(where.constData(), 0) != 0) {
            qWarning() << "unmounting" << path() << "failed:" << qt_error_string(errno) << "- detaching it";
            umount2(where.constData(), MNT_DETACH);
        }
        m_mounted = false;
    }

    Kind m_kind;
    QTemporaryDir m_area;
    bool m_mounted = false;
    QString m_failure;
};

} // namespace TestVolume
