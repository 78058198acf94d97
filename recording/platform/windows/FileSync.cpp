/*
 * Flushes a file by opening it anew by name, and replaces one file with another by a move. Every
 * failure is returned as EIO, whatever Windows reported.
 */
#include "recording/FileSync.h"

extern "C" {
#include <libavutil/error.h>
}

#include <QDir>

#include <cerrno>
#include <windows.h>

namespace FileSync {

int syncFile(const QString& path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // FlushFileBuffers needs a handle with write access, so a read-only file fails here.
    // OPEN_EXISTING keeps a wrong path from creating an empty file.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return AVERROR(EIO);
    const bool flushed = FlushFileBuffers(h);
    CloseHandle(h);
    return flushed ? 0 : AVERROR(EIO);
}

// A folder's entries are written through by the rename's own journal on NTFS.
int syncFolder(const QString&) { return 0; }

int replace(const QString& from, const QString& to)
{
    const std::wstring a = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring b = QDir::toNativeSeparators(to).toStdWString();
    // Write-through holds the return until the move is on the disk. Without MOVEFILE_COPY_ALLOWED
    // a move to another volume fails.
    return MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : AVERROR(EIO);
}

} // namespace FileSync
