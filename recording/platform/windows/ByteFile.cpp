// The mapping through a file mapping object and the output through WriteFile (Windows has no
// gathering write for ordinary files: one write a range, each as large as the range).
#include "recording/ByteFile.h"

extern "C" {
#include <libavutil/error.h>
}

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace bytefile {

namespace {

// UTF-8 to UTF-16 in two calls, the first only to get the length. A length of -1 counts the
// terminator too: "a.mp4" gives n = 6, and the last resize leaves 5 characters. A failed
// conversion gives an empty name, which CreateFileW then refuses.
std::wstring widePath(const char* path)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, &wide[0], n);
    wide.resize(size_t(n - 1));
    return wide;
}

// Folds Windows errors into the errno-based codes FFmpeg uses. An error not listed becomes EIO, so
// the exact Windows code is lost to the caller.
int errorCode(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return AVERROR(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return AVERROR(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return AVERROR(ENOSPC);
    default:
        return AVERROR(EIO);
    }
}

} // namespace

struct MappedInput::Handles {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    const void* view = nullptr;
    // Undone in reverse order of opening, skipping what was never opened, so an early return from
    // open() releases just the steps that succeeded.
    ~Handles()
    {
        if (view)
            UnmapViewOfFile(view);
        if (mapping)
            CloseHandle(mapping);
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
};

MappedInput::MappedInput() = default;
MappedInput::~MappedInput() = default;

bool MappedInput::open(const char* path)
{
    auto h = std::make_unique<Handles>();
    // Sharing write and delete lets this open succeed while another handle to the file holds those
    // rights.
    h->file = CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h->file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    // A file of zero bytes cannot be mapped, so it is turned down here like a failed size query.
    if (!GetFileSizeEx(h->file, &size) || size.QuadPart <= 0)
        return false;
    h->mapping = CreateFileMappingW(h->file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!h->mapping)
        return false;
    h->view = MapViewOfFile(h->mapping, FILE_MAP_READ, 0, 0, 0);
    if (!h->view)
        return false;
    // The members change only after each step has succeeded: a failed open leaves them as they
    // were.
    m_data = static_cast<const uint8_t*>(h->view);
    m_size = uint64_t(size.QuadPart);
    m_handles = std::move(h);
    return true;
}

struct Output::Handles {
    HANDLE file = INVALID_HANDLE_VALUE;
    // Closes without reporting anything; close() is the way to learn of an error.
    ~Handles()
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
};

Output::Output() = default;
Output::~Output() = default;

int Output::create(const char* path)
{
    auto h = std::make_unique<Handles>();
    // An existing file is emptied. Others may open it for reading meanwhile, but not for writing.
    h->file = CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h->file == INVALID_HANDLE_VALUE)
        return errorCode(GetLastError());
    m_handles = std::move(h);
    return 0;
}

// Loops until all of size is written: 2.5 GiB goes out as 1, 1 and 0.5 GiB. After an error the
// pieces already written stay in the file. A size of 0 succeeds without a call.
int Output::write(const uint8_t* data, size_t size)
{
    if (!m_handles)
        return AVERROR(EBADF);
    while (size > 0) {
        // WriteFile takes at most a DWORD's worth at a time.
        const DWORD piece = DWORD(std::min<size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(m_handles->file, data, piece, &written, nullptr))
            return errorCode(GetLastError());
        // Success with no bytes written would repeat this loop forever, so it counts as an error.
        if (written == 0)
            return AVERROR(EIO);
        data += written;
        size -= written;
    }
    return 0;
}

// Short ranges (a sample or a few) are gathered into one buffer: one WriteFile each would cost
// more in calls than the bytes they move.
int Output::writeRanges(const uint8_t* base, const std::vector<std::pair<uint64_t, uint64_t>>& ranges)
{
    constexpr size_t kGather = 4u << 20;
    std::vector<uint8_t> gathered;
    gathered.reserve(kGather);
    int ret = 0;
    for (const auto& range : ranges) {
        // Ranges are half-open offsets from base; second must not be below first, or the size
        // wraps to a huge number.
        const size_t size = size_t(range.second - range.first);
        // What is gathered goes out before a range that would overflow it, which keeps the output
        // in the order of ranges. With 3 MiB gathered and 2 MiB next, the 3 MiB are written and
        // the 2 MiB start the buffer again.
        if (gathered.size() + size > kGather && !gathered.empty()) {
            if ((ret = write(gathered.data(), gathered.size())) < 0)
                return ret;
            gathered.clear();
        }
        // Large ranges skip the copy. The buffer is empty here: any gathered bytes plus 4 MiB or
        // more exceed kGather, so the step above has written them.
        if (size >= kGather) {
            if ((ret = write(base + range.first, size)) < 0)
                return ret;
            continue;
        }
        gathered.insert(gathered.end(), base + range.first, base + range.second);
    }
    return gathered.empty() ? 0 : write(gathered.data(), gathered.size());
}

int Output::close()
{
    if (!m_handles)
        return AVERROR(EBADF);
    // The handle is taken out before the reset, so that the destructor does not close it first and
    // the result of CloseHandle can be returned. A second close gives EBADF, as does a write after
    // it.
    const HANDLE file = m_handles->file;
    m_handles->file = INVALID_HANDLE_VALUE;
    m_handles.reset();
    return CloseHandle(file) ? 0 : errorCode(GetLastError());
}

} // namespace bytefile
