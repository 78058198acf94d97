/*
 * Flushes a file or folder to the disk and renames one path over another, with 0 for success and a
 * negative AVERROR code for failure.
 */
#include "recording/FileSync.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace FileSync {

namespace {

int syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return AVERROR(errno);
    int ret = 0;
    // A signal can interrupt fsync, so EINTR tries again; another error ends the loop but still
    // goes on to the close.
    while (::fsync(fd) < 0) {
        if (errno != EINTR) {
            ret = AVERROR(errno);
            break;
        }
    }
    // An fsync error is kept over a later close error.
    if (::close(fd) < 0 && ret == 0)
        ret = AVERROR(errno);
    return ret;
}

} // namespace

int syncFile(const QString& path) { return syncPath(path, O_RDONLY); }

// O_DIRECTORY makes the open fail with ENOTDIR when path is not a folder.
int syncFolder(const QString& path) { return syncPath(path, O_RDONLY | O_DIRECTORY); }

// Both paths must be on one file system, otherwise rename fails with EXDEV and nothing is copied.
int replace(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : AVERROR(errno);
}

} // namespace FileSync
