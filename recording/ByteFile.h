// A file's bytes for the fragment copy: the input mapped read-only, the output written in large
// pieces from that mapping. One thread at a time; each object owns its handle and its mapping.
// Errors are FFmpeg codes (AVERROR). The platform's files (platform/<os>/ByteFile.cpp) hold the
// system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace bytefile {

class MappedInput {
public:
    MappedInput();
    ~MappedInput();
    MappedInput(const MappedInput&) = delete;
    MappedInput& operator=(const MappedInput&) = delete;

    // Opens the file at path (UTF-8) and maps all of it; false leaves nothing open.
    bool open(const char* path);
    const uint8_t* data() const { return m_data; }
    uint64_t size() const { return m_size; }

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
};

class Output {
public:
    Output();
    ~Output(); // closes without reporting: an unfinished output is the caller's to remove
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Creates (or truncates) the file at path (UTF-8).
    int create(const char* path);
    int write(const uint8_t* data, size_t size);
    // The byte ranges [first, second) of base, in order.
    int writeRanges(const uint8_t* base, const std::vector<std::pair<uint64_t, uint64_t>>& ranges);
    // Closes the file; a failure here is a failed write.
    int close();

private:
    struct Handles;
    std::unique_ptr<Handles> m_handles;
};

} // namespace bytefile
