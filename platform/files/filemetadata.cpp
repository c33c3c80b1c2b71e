// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "filemetadata.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cerrno>
#include <cstddef>
#include <optional>

#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/limits.h>
#include <linux/types.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr mode_t PermissionBits = 07777;

// A file's extended attributes by name, its ACLs among them.
using Attributes = QMap<QByteArray, QByteArray>;

std::optional<Attributes> attributesOf(int fd)
{
    QByteArray names(XATTR_LIST_MAX, '\0');
    const ssize_t size = ::flistxattr(fd, names.data(), size_t(names.size()));
    if (size < 0 && errno != ENOTSUP)
        return std::nullopt;
    Attributes attributes;
    for (const QByteArray &name : names.left(qMax<ssize_t>(size, 0)).split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(XATTR_SIZE_MAX, '\0');
        const ssize_t length = ::fgetxattr(fd, name.constData(), value.data(), size_t(value.size()));
        if (length < 0)
            return std::nullopt;
        attributes.insert(name, value.left(length));
    }
    return attributes;
}

bool copyAttributes(const Attributes &wanted, int to)
{
    const auto present = attributesOf(to);
    if (!present)
        return false;
    for (const QByteArray &name : present->keys()) {
        if (!wanted.contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if ((!present->contains(it.key()) || present->value(it.key()) != it.value())
            && ::fsetxattr(to, it.key().constData(), it.value().constData(), size_t(it.value().size()), 0) != 0)
            return false;
    }
    return true;
}

int flagsOf(int fd)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : -1;
}

// What FS_IOC_FSGETXATTR tells beyond the flags: a project id, extent size hints. A new
// file takes them from its directory, not from the file it replaces.
std::optional<std::array<__u32, 4>> fileSystemPropertiesOf(int fd)
{
    struct fsxattr properties = {};
    if (::ioctl(fd, FS_IOC_FSGETXATTR, &properties) != 0)
        return std::nullopt;
    // Whether attributes are held says nothing the attributes themselves do not.
    return std::array<__u32, 4>{properties.fsx_xflags & ~__u32(FS_XFLAG_HASATTR), properties.fsx_extsize,
                                properties.fsx_projid, properties.fsx_cowextsize};
}

// Attributes of the trusted namespace are listed only to a process with CAP_SYS_ADMIN in
// the first user namespace; any other writer cannot tell whether a file carries some.
bool listsTrustedAttributes()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0
        || !(data[CAP_TO_INDEX(CAP_SYS_ADMIN)].effective & CAP_TO_MASK(CAP_SYS_ADMIN)))
        return false;
    QFile map(QStringLiteral("/proc/self/uid_map"));
    return map.open(QIODevice::ReadOnly) && map.readAll().simplified() == "0 0 4294967295";
}

// Whether the file system keeps extended attributes at all.
bool holdsAttributes(int fd)
{
    return ::flistxattr(fd, nullptr, 0) >= 0 || (errno != ENOTSUP && errno != ENOSYS);
}

} // namespace

bool seesEveryAttribute(int fd)
{
    return !holdsAttributes(fd) || listsTrustedAttributes();
}

bool madeEqual(int from, const struct stat &old, int to)
{
    const auto attributes = attributesOf(from);
    // Owner first: a change of owner clears the set-id bits that the mode then restores.
    if (!attributes || ::fchown(to, old.st_uid, old.st_gid) != 0 || !copyAttributes(*attributes, to)
        || ::fchmod(to, old.st_mode & PermissionBits) != 0)
        return false;
    struct stat now = {};
    return ::fstat(to, &now) == 0 && now.st_uid == old.st_uid && now.st_gid == old.st_gid && now.st_mode == old.st_mode
        && flagsOf(to) == flagsOf(from) && fileSystemPropertiesOf(to) == fileSystemPropertiesOf(from)
        && attributesOf(to) == attributes;
}

} // namespace Platform
