// The mapping through mmap and the output through writev.
#include "recording/ByteFile.h"

extern "C" {
#include <libavutil/error.h>
}

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace bytefile {

// The starting values mean "not held", so the destructor releases exactly what open had acquired
// when it returned.
struct MappedInput::Handles {
    int fd = -1;
    void* at = MAP_FAILED;
    size_t size = 0;
    ~Handles()
    {
        if (at != MAP_FAILED)
            munmap(at, size);
        if (fd >= 0)
            ::close(fd);
    }
};

MappedInput::MappedInput() = default;
MappedInput::~MappedInput() = default;

bool MappedInput::open(const char* path)
{
    // Everything is collected in h and the members change only at the end, so a failed open keeps
    // an earlier mapping usable.
    auto h = std::make_unique<Handles>();
    h->fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (h->fd < 0)
        return false;
    struct stat info {};
    // An empty file is refused as well, since mmap does not accept a length of 0.
    if (fstat(h->fd, &info) < 0 || info.st_size <= 0)
        return false;
    h->size = size_t(info.st_size);
    // Populated at once: faulting the pages in one by one as they are written costs as much as
    // the copy itself.
    h->at = mmap(nullptr, h->size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, h->fd, 0);
    if (h->at == MAP_FAILED)
        return false;
    // Points into the mapping, so it is valid only as long as m_handles keeps that mapping.
    m_data = static_cast<const uint8_t*>(h->at);
    m_size = uint64_t(info.st_size);
    m_handles = std::move(h);
    return true;
}

struct Output::Handles {
    int fd = -1;
    ~Handles()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

Output::Output() = default;
Output::~Output() = default;

int Output::create(const char* path)
{
    auto h = std::make_unique<Handles>();
    h->fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (h->fd < 0)
        return AVERROR(errno);
    // Replacing the holder closes the file of an earlier create, if there was one.
    m_handles = std::move(h);
    return 0;
}

int Output::write(const uint8_t* data, size_t size)
{
    if (!m_handles)
        return AVERROR(EBADF);
    // write may take fewer bytes than asked, so the rest is offered again. A result of 0 becomes
    // EIO, as retrying it could loop forever.
    while (size > 0) {
        const ssize_t n = ::write(m_handles->fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return AVERROR(n < 0 ? errno : EIO);
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// Writes of up to IOV_MAX pieces (one copy, as cp's; one copy_file_range a fragment costs more
// in calls than it saves).
int Output::writeRanges(const uint8_t* base, const std::vector<std::pair<uint64_t, uint64_t>>& ranges)
{
    // Each range is a start offset and an end offset, the end excluded, counted from base: {100,
    // 150} writes 50 bytes.
    if (!m_handles)
        return AVERROR(EBADF);
    size_t i = 0;
    std::vector<iovec> iov;
    while (i < ranges.size()) {
        iov.clear();
        for (; i < ranges.size() && iov.size() < IOV_MAX; ++i)
            iov.push_back({const_cast<uint8_t*>(base + ranges[i].first), size_t(ranges[i].second - ranges[i].first)});
        size_t k = 0;
        while (k < iov.size()) {
            const ssize_t n = ::writev(m_handles->fd, iov.data() + k, int(iov.size() - k));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return AVERROR(n < 0 ? errno : EIO);
            // Steps over the pieces written in full and trims the one cut short. With pieces of
            // 100, 200 and 300 bytes and n = 250, the first is passed, done falls to 150, and the
            // second continues at its byte 150 with 50 left.
            size_t done = size_t(n);
            while (k < iov.size() && done >= iov[k].iov_len)
                done -= iov[k++].iov_len;
            if (done) {
                iov[k].iov_base = static_cast<uint8_t*>(iov[k].iov_base) + done;
                iov[k].iov_len -= done;
            }
        }
    }
    return 0;
}

int Output::close()
{
    if (!m_handles)
        return AVERROR(EBADF);
    // The descriptor is taken out of the holder first, so its destructor does not close it again
    // and the result of the one close can be returned.
    const int fd = m_handles->fd;
    m_handles->fd = -1;
    m_handles.reset();
    return ::close(fd) < 0 ? AVERROR(errno) : 0;
}

} // namespace bytefile
