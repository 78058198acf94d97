/*
 * Turns a fragmented MP4 into a regular one by moving the media bytes untouched and having
 * FFmpeg's writer build only the boxes around them. The input is mapped, readIndex walks its boxes
 * into an Index of tracks, samples and payload ranges, and checkAgainstReader compares the start
 * of that index with FFmpeg's own reader. layoutMovie then feeds the writer packets of the right
 * sizes but without real content and catches the resulting boxes in a Layout, which writeFile puts
 * before and after the payload ranges. The phases run in that order, each relying on what the
 * earlier ones established, and the first Stop other than Done ends the copy. Input outside the
 * narrow layout understood here ends as Unsupported, so that another way of copying can take over.
 */
#include "recording/FragmentCopy.h"

#include "capture/FFmpegIo.h"
#include "recording/Mp4Streams.h"
#include "recording/RecordingLog.h"

#include <QtEndian>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

namespace FragmentCopy {

namespace {

constexpr const char* kTag = "FragmentCopy";
// Packets of each stream compared with what FFmpeg's reader gives before the copy.
constexpr size_t kCheckedPackets = 4;
// Fragments FFmpeg reads to give the streams' parameters and those first packets.
constexpr int kProbedFragments = 16;

// MP4 fields are big-endian and may lie at any address; qFromBigEndian has no alignment
// requirement. The caller checks that the bytes exist.
uint32_t rd32(const uint8_t* p) { return qFromBigEndian<quint32>(p); }
uint64_t rd64(const uint8_t* p) { return qFromBigEndian<quint64>(p); }

// Positions are offsets from the start of the mapped file, not pointers, so they can be compared
// directly with the sample offsets worked out later.
struct Box {
    uint64_t at = 0;      // first byte of the box
    uint64_t body = 0;    // first byte after its header
    uint64_t end = 0;     // one past its last byte
    char type[5] = {};
    bool is(const char* t) const { return std::memcmp(type, t, 4) == 0; }
};

// The box at `at`, whole inside [at, limit); false when it is not.
bool boxAt(const uint8_t* file, uint64_t at, uint64_t limit, Box& box)
{
    // Callers pass an offset no greater than limit. Fewer than 8 bytes left cannot hold the size
    // and type fields.
    if (limit < at + 8)
        return false;
    uint64_t size = rd32(file + at);
    uint64_t header = 8;
    // A size of 1 means that the real size follows the type as 64 bits, which makes the header 16
    // bytes; a size of 0 means that the box runs to the end of its surroundings.
    if (size == 1) {
        if (limit < at + 16)
            return false;
        size = rd64(file + at + 8);
        header = 16;
    } else if (size == 0) {
        size = limit - at;
    }
    // The size counts the header too, so a smaller one is malformed. Refusing it also guarantees
    // that end lies past at, without which the loops that step from box to box could stand still.
    // Comparing with limit - at instead of adding keeps a huge 64-bit size from wrapping round.
    if (size < header || limit - at < size)
        return false;
    box.at = at;
    box.body = at + header;
    box.end = at + size;
    std::memcpy(box.type, file + at + 4, 4);
    return true;
}

// Calls f for each child box of [from, to); false when one is cut or f refuses.
template <typename F> bool eachChild(const uint8_t* file, uint64_t from, uint64_t to, F&& f)
{
    // The children must fill the range exactly: one to seven stray bytes at the end make boxAt
    // fail, and with it the whole walk. An empty range succeeds without calling f.
    for (uint64_t at = from; at < to;) {
        Box child;
        if (!boxAt(file, at, to, child) || !f(child))
            return false;
        at = child.end;
    }
    return true;
}

struct Track {
    int stream = -1;
    uint32_t timescale = 0;
    // Subtracted from each fragment's start time. For example, a media start of 1024 turns a
    // fragment time of 1024 into dts 0.
    int64_t timeOffset = 0; // the edit list's media start: a reader's timestamps begin there
    uint32_t defaultDuration = 0, defaultSize = 0, defaultFlags = 0;
    bool audio = false;
};

// One sample as the index phase found it: offset is from the start of the input file, and dts and
// duration are in units of its track's timescale. There is no separate pts, because parseFragment
// refuses samples whose display time differs.
struct Sample {
    uint64_t offset;
    uint32_t size;
    uint32_t duration;
    int64_t dts;
    int stream;
    bool key;
};

// What the copy found, or why it stops.
struct Index {
    std::map<uint32_t, Track> tracks;
    std::vector<Sample> samples;                          // in file order
    std::vector<std::pair<uint64_t, uint64_t>> payloads;  // the media data boxes' contents
    // A string literal, worded to follow "holds" in copy's debug line. It stays null while nothing
    // is wrong, and the outer parsers fill in a general reason only if an inner one has not set a
    // precise one.
    const char* unsupported = nullptr;
};

bool parseTrak(const uint8_t* f, const Box& trak, const AVFormatContext* in, Index& ix)
{
    uint32_t id = 0, timescale = 0;
    int64_t offset = 0;
    bool sampleFree = true, oneEntry = false, editOk = true;
    // In a fragmented file the movie box's sample tables are empty, because the samples are listed
    // in the fragments. A count above zero would mean samples that parseFragment never sees. The
    // count comes after version and flags, at byte 4, except in stsz, where a common sample size
    // precedes it.
    auto stbl = [&](const Box& b) {
        if (b.is("stsd"))
            oneEntry = b.end >= b.body + 8 && rd32(f + b.body + 4) == 1;
        else if ((b.is("stts") || b.is("stsz") || b.is("stsc") || b.is("stco") || b.is("co64")) &&
                 b.end >= b.body + 8)
            sampleFree = sampleFree && rd32(f + b.body + (b.is("stsz") ? 8 : 4)) == 0;
        return true;
    };
    auto minf = [&](const Box& b) { return !b.is("stbl") || eachChild(f, b.body, b.end, stbl); };
    auto mdia = [&](const Box& b) {
        // Version 1 stores the creation and modification times as 64 bits each, so the timescale
        // moves from byte 12 (4 + 4 + 4) to byte 20 (4 + 8 + 8). The track number in tkhd below
        // moves the same way.
        if (b.is("mdhd") && b.end >= b.body + (f[b.body] == 1 ? 36u : 24u)) {
            const bool v1 = f[b.body] == 1;
            timescale = rd32(f + b.body + (v1 ? 20 : 12));
        }
        return !b.is("minf") || eachChild(f, b.body, b.end, minf);
    };
    auto edts = [&](const Box& b) {
        if (!b.is("elst"))
            return true;
        // An entry is duration, media time and rate: 4 + 4 + 4 = 12 bytes in version 0, 8 + 8 + 4
        // = 20 in version 1. A bad list only clears editOk and the walk goes on, so that the
        // reason given in the end is the edit list and not an unreadable header.
        const bool v1 = f[b.body] == 1;
        const uint64_t entry = v1 ? 20 : 12;
        if (b.end < b.body + 8 || rd32(f + b.body + 4) != 1 || b.end < b.body + 8 + entry) {
            editOk = false;
            return true;
        }
        const uint8_t* e = f + b.body + 8;
        const int64_t mediaTime = v1 ? int64_t(rd64(e + 8)) : int64_t(int32_t(rd32(e + 4)));
        const uint32_t rate = rd32(e + (v1 ? 16 : 8));
        // A media time of -1 marks an empty edit, which delays the track, and the rate is 16.16
        // fixed point, so 0x10000 is normal speed. One plain trim is accepted, since it comes down
        // to a single subtraction. A track without an edit list keeps offset 0.
        editOk = mediaTime >= 0 && rate == 0x10000;
        offset = mediaTime;
        return true;
    };
    const bool whole = eachChild(f, trak.body, trak.end, [&](const Box& b) {
        if (b.is("tkhd") && b.end >= b.body + 24)
            id = rd32(f + b.body + (f[b.body] == 1 ? 20 : 12));
        else if (b.is("mdia"))
            return eachChild(f, b.body, b.end, mdia);
        else if (b.is("edts"))
            return eachChild(f, b.body, b.end, edts);
        return true;
    });
    // The comma expression used for refusals records the reason and then yields false, which
    // eachChild passes up through the enclosing levels.
    if (!whole || id == 0 || timescale == 0)
        return (ix.unsupported = "a track header it cannot read"), false;
    if (!sampleFree)
        return (ix.unsupported = "samples indexed in the movie box"), false;
    if (!oneEntry || !editOk)
        return (ix.unsupported = "a track with several descriptions or edits"), false;
    Track t;
    t.timescale = timescale;
    t.timeOffset = offset;
    for (unsigned i = 0; i < in->nb_streams; ++i)
        if (uint32_t(in->streams[i]->id) == id)
            t.stream = int(i);
    // With a time base of exactly 1/timescale the index's times and the reader's packet times are
    // the same integers, so checkAgainstReader can compare them without rounding.
    if (t.stream < 0 || in->streams[t.stream]->time_base.num != 1 ||
        in->streams[t.stream]->time_base.den != int(timescale))
        return (ix.unsupported = "a track the reader numbers otherwise"), false;
    const AVMediaType type = in->streams[t.stream]->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
        return (ix.unsupported = "a track that is neither picture nor sound"), false;
    t.audio = type == AVMEDIA_TYPE_AUDIO;
    ix.tracks[id] = t;
    return true;
}

bool parseMoov(const uint8_t* f, const Box& moov, const AVFormatContext* in, Index& ix)
{
    // Kept aside by track number and applied after the walk, because the trex boxes may stand
    // before or after the tracks they belong to.
    std::map<uint32_t, std::array<uint32_t, 3>> defaults;
    const bool ok = eachChild(f, moov.body, moov.end, [&](const Box& b) {
        if (b.is("trak"))
            return parseTrak(f, b, in, ix);
        if (b.is("mvex"))
            return eachChild(f, b.body, b.end, [&](const Box& x) {
                // After version and flags, trex holds the track number, the description index and
                // then the default duration, size and flags, at bytes 12, 16 and 20.
                if (x.is("trex") && x.end >= x.body + 24)
                    defaults[rd32(f + x.body + 4)] = {rd32(f + x.body + 12), rd32(f + x.body + 16), rd32(f + x.body + 20)};
                return true;
            });
        return true;
    });
    if (!ok) {
        if (!ix.unsupported)
            ix.unsupported = "a movie box it cannot read";
        return false;
    }
    // Together with the stream lookup in parseTrak this ties the reader's streams to the tracks
    // found here. A repeated track number would overwrite its map entry and show up as a
    // difference in count.
    if (ix.tracks.size() != in->nb_streams)
        return (ix.unsupported = "streams without a track"), false;
    for (auto& [id, t] : ix.tracks) {
        const auto d = defaults.find(id);
        if (d == defaults.end())
            return (ix.unsupported = "a track without fragment defaults"), false;
        t.defaultDuration = d->second[0];
        t.defaultSize = d->second[1];
        t.defaultFlags = d->second[2];
    }
    return true;
}

// One fragment: its samples, whose bytes must fill the media data box that follows exactly.
bool parseFragment(const uint8_t* f, const Box& moof, const Box& mdat, Index& ix)
{
    // Samples from here on belong to this fragment; the sort and the fill check below leave the
    // earlier ones alone.
    const size_t first = ix.samples.size();
    auto traf = [&](const Box& tb) {
        // State of one track's part of the fragment, shared by its boxes. tfhd has to come first,
        // then tfdt, then the runs: a null track or a missing time refuses the later boxes. dts
        // carries on from one run to the next.
        const Track* track = nullptr;
        uint32_t duration = 0, size = 0, flags = 0;
        bool haveTime = false;
        int64_t dts = 0;
        return eachChild(f, tb.body, tb.end, [&](const Box& b) {
            const uint8_t* p = f + b.body;
            const uint64_t n = b.end - b.body;
            if (b.is("tfhd")) {
                if (n < 8)
                    return false;
                // The low 24 bits say which optional fields follow, each of 4 bytes for the bits
                // in 0x3a. With flags 0x20038 three follow (duration, size, flags), so at least 8
                // + 12 = 20 bytes are needed.
                const uint32_t tf = rd32(p) & 0xffffff;
                const auto t = ix.tracks.find(rd32(p + 4));
                // Offsets from the fragment's own start, no explicit base, no empty stretch.
                if (t == ix.tracks.end() || !(tf & 0x20000) || (tf & 0x10001) || n < 8 + 4u * __builtin_popcount(tf & 0x3a))
                    return (ix.unsupported = "a fragment header it does not know"), false;
                track = &t->second;
                duration = track->defaultDuration;
                size = track->defaultSize;
                flags = track->defaultFlags;
                // Moves over the optional fields, which stand in the order of the tests below. The
                // expression (at += 4) - 4 reads the field at the old position and steps past it,
                // so changing the order of these tests would misread the values.
                uint64_t at = 8;
                // Description 1 is the only one there is, as parseTrak accepts a single entry in
                // stsd.
                if ((tf & 0x2) && rd32(p + (at += 4) - 4) != 1)
                    return (ix.unsupported = "a fragment with another description"), false;
                if (tf & 0x8)
                    duration = rd32(p + (at += 4) - 4);
                if (tf & 0x10)
                    size = rd32(p + (at += 4) - 4);
                if (tf & 0x20)
                    flags = rd32(p + (at += 4) - 4);
                return true;
            }
            if (b.is("tfdt")) {
                if (!track || n < (p[0] == 1 ? 12u : 8u))
                    return false;
                dts = (p[0] == 1 ? int64_t(rd64(p + 4)) : int64_t(rd32(p + 4))) - track->timeOffset;
                haveTime = true;
                return true;
            }
            if (b.is("trun")) {
                if (!track || !haveTime || n < 8)
                    return (ix.unsupported = "a sample run without its header or start"), false;
                const uint32_t tr = rd32(p) & 0xffffff;
                const uint32_t count = rd32(p + 4);
                // The data offset must be present, because tfhd carries no base to fall back on.
                // The mask 0xf05 allows that offset, the first sample's flags and the four
                // per-sample fields, and anything else is refused.
                if (!(tr & 0x1) || (tr & ~0xf05u))
                    return (ix.unsupported = "a sample run it does not know"), false;
                uint64_t at = 8;
                const int64_t dataOffset = int32_t(rd32(p + at));
                at += 4;
                // Lets a run mark its first picture differently from the rest, usually as the key
                // picture, without flags on every sample. Flags given per sample (0x400) still win
                // over it.
                uint32_t firstFlags = flags;
                if (tr & 0x4) {
                    if (n < at + 4)
                        return false;
                    firstFlags = rd32(p + at);
                    at += 4;
                }
                // Bytes of table per sample. Flags 0x301 give a duration and a size, so 8 bytes,
                // and 10 samples need 80. With no per-sample fields it is 0, the test below
                // passes, and the samples take the defaults.
                const uint64_t each = 4u * __builtin_popcount(tr & 0xf00);
                if ((n - at) / (each ? each : 1) < (each ? count : 0))
                    return false;
                // The offset counts from the first byte of the moof box and is signed, hence the
                // signed addition before the cast back.
                uint64_t offset = uint64_t(int64_t(moof.at) + dataOffset);
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t d = duration, s = size, fl = i == 0 ? firstFlags : flags;
                    if (tr & 0x100)
                        d = rd32(p + (at += 4) - 4);
                    if (tr & 0x200)
                        s = rd32(p + (at += 4) - 4);
                    if (tr & 0x400)
                        fl = rd32(p + (at += 4) - 4);
                    if ((tr & 0x800) && rd32(p + (at += 4) - 4) != 0)
                        return (ix.unsupported = "samples shown out of decoding order"), false;
                    // Sound samples are all key samples; a picture is one unless it is marked as
                    // depending on others or as not a sync sample.
                    const bool key = track->audio || !(fl & 0x01010000);
                    // By the key rule above, a picture with flags 0x02000000 (depends on no other)
                    // is a key sample, and one with 0x01010000 is not.
                    ix.samples.push_back({offset, s, d, dts, track->stream, key});
                    offset += s;
                    dts += d;
                }
                return true;
            }
            return (ix.unsupported = "a fragment box it does not know"), false;
        });
    };
    const bool ok = eachChild(f, moof.body, moof.end, [&](const Box& b) {
        if (b.is("mfhd"))
            return true;
        if (b.is("traf"))
            return traf(b);
        ix.unsupported = "a fragment box it does not know";
        return false;
    });
    if (!ok) {
        if (!ix.unsupported)
            ix.unsupported = "a fragment index cut short";
        return false;
    }
    // Runs are listed track by track, while their bytes may alternate in the file. Sorting by
    // offset gives the order in which the bytes lie, which is the order layoutMovie must hand
    // packets to the writer.
    std::sort(ix.samples.begin() + long(first), ix.samples.end(),
              [](const Sample& a, const Sample& b) { return a.offset < b.offset; });
    // Each sample must begin where the previous one ended, and the last must end with the box.
    // That permits the payload to be copied as one range: a gap or an overlap would shift the
    // later samples away from the offsets FFmpeg's index gives them. It also confines the samples
    // to the mapped box.
    uint64_t at = mdat.body;
    for (size_t i = first; i < ix.samples.size(); ++i) {
        if (ix.samples[i].offset != at)
            return (ix.unsupported = "sample data that does not fill its media box"), false;
        at += ix.samples[i].size;
    }
    if (at != mdat.end)
        return (ix.unsupported = "sample data that does not fill its media box"), false;
    ix.payloads.emplace_back(mdat.body, mdat.end);
    return true;
}

// The regular file's boxes as FFmpeg's writer lays them out, the sample bytes left out: what
// it writes before the media data, and after it.
struct Layout {
    std::vector<uint8_t> head, tail;
    uint64_t pos = 0, payloadStart = 0, payloadEnd = 0;
    // inPayload is set by layoutMovie only while packets are being written. unexpected is never
    // cleared, so a single odd write is enough to refuse the layout.
    bool inPayload = false, unexpected = false;
    const uint8_t* expectData = nullptr;
    int expectSize = 0;

    void put(const uint8_t* buf, int size)
    {
        // The pointer is compared as well as the size, so a packet that was rewritten into another
        // buffer is noticed. Setting expectSize to -1 marks the packet as seen, and a second write
        // for it no longer matches.
        if (inPayload) {
            // Only the packet handed over, unchanged and whole.
            if (buf != expectData || size != expectSize)
                unexpected = true;
            expectSize = -1;
        } else if (!payloadEnd) {
            // While the header is being made the writer may seek back and fill in sizes, so bytes
            // go to pos instead of being appended.
            if (head.size() < pos + size_t(size))
                head.resize(pos + size_t(size));
            std::memcpy(head.data() + pos, buf, size_t(size));
        } else if (pos + size <= payloadStart) {
            // After the payload, the writer returns to the head to fill in the media box's size
            // and writes its index past the end. With a payload from 48 to 1248, a write at 40
            // patches head and one at 1248 lands at the start of tail; a write touching the bytes
            // between is refused.
            std::memcpy(head.data() + pos, buf, size_t(size));
        } else if (pos >= payloadEnd) {
            const uint64_t at = pos - payloadEnd;
            if (tail.size() < at + size_t(size))
                tail.resize(at + size_t(size));
            std::memcpy(tail.data() + at, buf, size_t(size));
        } else {
            unexpected = true;
        }
        pos += uint64_t(size);
    }
};

int layoutWrite(void* opaque, uint8_t* buf, int size)
{
    static_cast<Layout*>(opaque)->put(buf, size);
    return size;
}

int64_t layoutSeek(void* opaque, int64_t offset, int whence)
{
    auto* l = static_cast<Layout*>(opaque);
    // The size the file would have, including the payload that is not stored. Until payloadEnd is
    // set, only the head counts.
    const int64_t size = int64_t(std::max<uint64_t>(l->payloadEnd + l->tail.size(), l->head.size()));
    const int64_t to = ff::seekTarget(int64_t(l->pos), size, offset, whence, -1);
    // AVSEEK_SIZE asks for the size and must leave the position alone.
    if (whence != AVSEEK_SIZE && to >= 0)
        l->pos = uint64_t(to);
    return to;
}

// The file's first whole fragments, read by FFmpeg from the mapping.
struct MemoryFile {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
};

int memoryRead(void* opaque, uint8_t* buf, int size)
{
    auto* m = static_cast<MemoryFile*>(opaque);
    // The inner min makes a position past the end count as the end, so the subtraction cannot wrap
    // and the read reports end of file.
    const uint64_t n = std::min<uint64_t>(uint64_t(size), m->size - std::min(m->pos, m->size));
    if (n == 0)
        return AVERROR_EOF;
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return int(n);
}

int64_t memorySeek(void* opaque, int64_t offset, int whence)
{
    auto* m = static_cast<MemoryFile*>(opaque);
    const int64_t to = ff::seekTarget(int64_t(m->pos), int64_t(m->size), offset, whence, int64_t(m->size));
    if (whence != AVSEEK_SIZE && to >= 0)
        m->pos = uint64_t(to);
    return to;
}

// The free callback for a buffer whose memory belongs to a vector in layoutMovie; freeing it here
// would release it twice.
void keepNothing(void*, uint8_t*) {}

int writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write may take only part of the data, so the loop continues with the rest. Zero bytes
        // written counts as an I/O error, otherwise the loop could spin forever.
        if (n <= 0)
            return AVERROR(n < 0 ? errno : EIO);
        data += n;
        size -= size_t(n);
    }
    return 0;
}

// The byte ranges, in order, written from the mapping in writes of up to IOV_MAX pieces (one
// copy, as cp's; one copy_file_range a fragment costs more in calls than it saves).
int writeRanges(int out, const uint8_t* file, const std::vector<std::pair<uint64_t, uint64_t>>& ranges)
{
    size_t i = 0;
    std::vector<iovec> iov;
    while (i < ranges.size()) {
        iov.clear();
        // writev refuses more than IOV_MAX pieces, so long recordings go out in several batches.
        // The cast only satisfies iovec's type, since writev does not change the data.
        for (; i < ranges.size() && iov.size() < IOV_MAX; ++i)
            iov.push_back({const_cast<uint8_t*>(file + ranges[i].first), size_t(ranges[i].second - ranges[i].first)});
        size_t k = 0;
        while (k < iov.size()) {
            const ssize_t n = ::writev(out, iov.data() + k, int(iov.size() - k));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return AVERROR(n < 0 ? errno : EIO);
            // Skips the pieces that were fully written and trims the one cut in the middle. With
            // pieces of 100, 200 and 300 bytes and 250 written, the first is dropped, the second
            // advances by 150 and the next call starts with its last 50.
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

struct Mapping {
    void* at = MAP_FAILED;
    size_t size = 0;
    ~Mapping()
    {
        if (at != MAP_FAILED)
            munmap(at, size);
    }
};

struct Fd {
    int fd = -1;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Why a phase stopped: a call that failed (Failed, with its FFmpeg code) or what the copy does
// not know (Unsupported).
struct Stop {
    Outcome outcome = Outcome::Done;
    const char* what = nullptr;
    int code = 0;
};

Stop failedAt(const char* call, int code) { return {Outcome::Failed, call, code}; }
Stop unsupported(const char* why) { return {Outcome::Unsupported, why, 0}; }

// The input mapped, and FFmpeg's reader over its beginning (the movie box and the first few
// fragments): reading all of it would index every fragment.
struct Source {
    // The members are destroyed from last to first, so the reader goes before its I/O, and the I/O
    // before the mapping it reads from. The I/O keeps the address of head, so a Source must not be
    // moved once openSource has filled it.
    Fd fd;
    Mapping map;
    const uint8_t* f = nullptr;
    uint64_t length = 0;
    MemoryFile head{nullptr, 0, 0};
    ff::IoContextPtr io; // declared before the input, so that the input is closed first
    ff::InputContextPtr in;
};

Stop openSource(const char* inputPath, Source& src)
{
    src.fd.fd = ::open(inputPath, O_RDONLY | O_CLOEXEC);
    if (src.fd.fd < 0)
        return unsupported("nothing it can open"); // the stream copy names the failure
    struct stat info {};
    if (fstat(src.fd.fd, &info) < 0 || info.st_size < 16)
        return unsupported("no boxes");
    src.map.size = size_t(info.st_size);
    // Populated at once: faulting the pages in one by one as they are written costs as much as
    // the copy itself.
    src.map.at = mmap(nullptr, src.map.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, src.fd.fd, 0);
    if (src.map.at == MAP_FAILED)
        return unsupported("a file it cannot map");
    // The mapping is read until writeFile is done. The input must not be shortened meanwhile,
    // since touching pages past its new end raises SIGBUS.
    src.f = static_cast<const uint8_t*>(src.map.at);
    src.length = uint64_t(info.st_size);
    src.head.data = src.f;
    int fragments = 0;
    for (uint64_t at = 0; at < src.length && fragments < kProbedFragments;) {
        Box box;
        if (!boxAt(src.f, at, src.length, box))
            break;
        at = box.end;
        if (box.is("mdat")) {
            ++fragments;
            // Ends the reader's view exactly after a media data box, so it never meets a half
            // fragment. A cut box stops the walk, and shorter recordings simply give fewer
            // fragments.
            src.head.size = at;
        }
    }
    if (src.head.size == 0)
        return unsupported("no whole fragment");
    src.io = ff::makeIo(1 << 16, &src.head, memoryRead, nullptr, memorySeek);
    if (!src.io)
        return failedAt("avio_alloc_context", AVERROR(ENOMEM));
    if (ff::openInput(src.io.get(), inputPath, src.in) < 0)
        return unsupported("a beginning FFmpeg cannot read");
    return {};
}

// The index phase: the movie box's tracks and every whole fragment's samples.
Stop readIndex(const Source& src, Index& ix)
{
    const uint8_t* f = src.f;
    bool haveMoov = false;
    for (uint64_t at = 0; at < src.length;) {
        Box box;
        if (!boxAt(f, at, src.length, box))
            break; // cut short: the whole fragments before it are the recording
        at = box.end;
        // These carry no samples. mfra is an index of the fragments, of no use once they are gone.
        if (box.is("ftyp") || box.is("free") || box.is("skip") || box.is("mfra"))
            continue;
        if (box.is("moov")) {
            if (haveMoov || !parseMoov(f, box, src.in.get(), ix))
                return unsupported(ix.unsupported ? ix.unsupported : "two movie boxes");
            haveMoov = true;
            continue;
        }
        if (box.is("moof")) {
            Box mdat;
            if (!haveMoov)
                return unsupported("a fragment before the movie box");
            if (!boxAt(f, at, src.length, mdat))
                break; // the last fragment's data is cut: left out, as a reader would
            if (!mdat.is("mdat"))
                return unsupported("a fragment without its media box");
            // The moof and its mdat are consumed as a pair. An mdat met on its own falls through
            // to the refusal of unknown boxes.
            at = mdat.end;
            if (!parseFragment(f, box, mdat, ix))
                return unsupported(ix.unsupported);
            continue;
        }
        return unsupported("a top-level box it does not know");
    }
    if (ix.samples.empty())
        return unsupported("no whole fragment");
    return {};
}

// The first packets as FFmpeg's reader gives them must be the index's own; their durations
// are the reader's (its MP4 reader leaves them out, its generic layer fills in one picture at
// the stream's rate, or nothing for sound without a probe), one per stream.
Stop checkAgainstReader(AVFormatContext* in, const Index& ix, std::vector<int64_t>& durations)
{
    // A duration of -1 means that no packet of the stream has been compared yet.
    durations.assign(in->nb_streams, -1);
    std::vector<std::vector<const Sample*>> firsts(in->nb_streams);
    for (const Sample& s : ix.samples)
        if (firsts[size_t(s.stream)].size() < kCheckedPackets)
            firsts[size_t(s.stream)].push_back(&s);
    std::vector<size_t> seen(in->nb_streams, 0);
    ff::PacketPtr pkt = ff::makePacket();
    if (!pkt)
        return failedAt("av_packet_alloc", AVERROR(ENOMEM));
    size_t done = 0;
    // done counts the streams whose first packets have all matched. The limit of 64 * 4 = 256
    // reads ends the search when one stream is missing among many packets of another. A stream
    // without samples is never counted, so such a file is refused.
    for (int read = 0; done < in->nb_streams && read < 64 * int(kCheckedPackets); ++read) {
        if (av_read_frame(in, pkt.get()) < 0)
            break;
        const size_t st = size_t(pkt->stream_index);
        if (st < seen.size() && seen[st] < firsts[st].size()) {
            // Compared stream by stream, so the order in which the reader alternates between
            // streams does not matter. The durations must agree within a stream because
            // layoutMovie gives one value to all of its packets.
            const Sample& s = *firsts[st][seen[st]];
            if (pkt->dts != s.dts || pkt->pts != s.dts || pkt->size != int(s.size) ||
                ((pkt->flags & AV_PKT_FLAG_KEY) != 0) != s.key ||
                (durations[st] >= 0 && durations[st] != pkt->duration)) {
                av_packet_unref(pkt.get());
                return unsupported("packets FFmpeg's reader sees otherwise");
            }
            durations[st] = pkt->duration;
            if (++seen[st] == firsts[st].size())
                ++done;
        }
        av_packet_unref(pkt.get());
    }
    // Not a difference: the fragments read (kProbedFragments) hold too few packets of a
    // stream, as when its first sound comes late.
    if (done < in->nb_streams)
        return unsupported("too few packets of a stream in its first fragments");
    return {};
}

// The movie phase: FFmpeg's writer makes the regular file's boxes from packets without their
// bytes, into layout's head (before the media data) and tail (the index after it).
Stop layoutMovie(AVFormatContext* in, const Index& ix, const std::vector<int64_t>& durations,
                 const char* outputPath, Layout& layout)
{
    ff::OutputContextPtr out;
    {
        AVFormatContext* raw = nullptr;
        const int ret = avformat_alloc_output_context2(&raw, nullptr, "mp4", outputPath);
        if (!raw)
            return failedAt("avformat_alloc_output_context2", ret < 0 ? ret : AVERROR_UNKNOWN);
        out.reset(raw);
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        int error = 0;
        if (!addCopyStream(out.get(), in->streams[i], &error, kTag))
            return failedAt("avformat_new_stream", error);
    }
    ff::IoContextPtr io = ff::makeIo(1 << 16, &layout, nullptr, layoutWrite, layoutSeek);
    if (!io)
        return failedAt("avio_alloc_context", AVERROR(ENOMEM));
    io->direct = 1; // each packet reaches layoutWrite as it was handed over
    out->pb = io.get();
    out->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The output context must not close the I/O it does not own.
    struct Detach {
        AVFormatContext* ctx;
        // Runs first on every return, being declared last of the three: pb is null before io is
        // freed and before the context is closed.
        ~Detach() { ctx->pb = nullptr; }
    } detach{out.get()};

    int ret = avformat_write_header(out.get(), nullptr);
    if (ret < 0)
        return failedAt("avformat_write_header", ret);
    // Without the flush, header bytes could still sit in the I/O buffer, and pos would fall short
    // of where the media data starts.
    avio_flush(io.get());
    layout.payloadStart = layout.pos;

    uint32_t largest = 0;
    for (const Sample& s : ix.samples)
        largest = std::max(largest, s.size);
    // One zeroed buffer, as large as the largest sample plus FFmpeg's padding, stands in for the
    // content of every packet, so memory does not grow with the recording. It is declared before
    // the references to it and so outlives them.
    std::vector<uint8_t> nothing(size_t(largest) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    AVBufferRef* shared = av_buffer_create(nothing.data(), int(nothing.size()), keepNothing, nullptr, 0);
    if (!shared)
        return failedAt("av_buffer_create", AVERROR(ENOMEM));
    std::unique_ptr<AVBufferRef, void (*)(AVBufferRef*)> sharedHolder(shared, [](AVBufferRef* b) { av_buffer_unref(&b); });
    ff::PacketPtr packet = ff::makePacket();
    if (!packet)
        return failedAt("av_packet_alloc", AVERROR(ENOMEM));
    layout.inPayload = true;
    for (const Sample& s : ix.samples) {
        packet->buf = av_buffer_ref(shared);
        if (!packet->buf)
            return failedAt("av_buffer_ref", AVERROR(ENOMEM));
        packet->data = nothing.data();
        packet->size = int(s.size);
        // Equal because parseFragment refused any run with a display offset other than zero.
        packet->pts = packet->dts = s.dts;
        packet->duration = durations[size_t(s.stream)];
        packet->flags = s.key ? AV_PKT_FLAG_KEY : 0;
        packet->stream_index = s.stream;
        packet->pos = -1;
        // The writer may choose its own time base in avformat_write_header, so times and duration
        // are converted from the reader's.
        av_packet_rescale_ts(packet.get(), in->streams[s.stream]->time_base, out->streams[s.stream]->time_base);
        layout.expectData = nothing.data();
        layout.expectSize = int(s.size);
        // Not the interleaving variant: that one could reorder packets, and the offsets the writer
        // records would then no longer match the bytes writeFile copies in input order.
        ret = av_write_frame(out.get(), packet.get());
        av_packet_unref(packet.get());
        if (ret < 0)
            return failedAt("av_write_frame", ret);
        // Still the old expectSize means that the packet's bytes never arrived, and unexpected
        // means that they arrived altered or in pieces. Either way the recorded offsets would not
        // fit the copied payload.
        if (layout.unexpected || layout.expectSize != -1)
            return unsupported("packets FFmpeg's writer changes");
    }
    layout.inPayload = false;
    // Set before the trailer, because it switches put from filling the head to patching it or
    // collecting the tail.
    layout.payloadEnd = layout.pos;
    ret = av_write_trailer(out.get());
    if (ret < 0)
        return failedAt("av_write_trailer", ret);
    avio_flush(io.get());
    // The head must end exactly where the payload begins, as writeFile joins the two without a
    // gap.
    if (layout.unexpected || layout.head.size() != layout.payloadStart)
        return unsupported("a layout FFmpeg's writer changes");
    return {};
}

// The data phase: FFmpeg's boxes around the sample bytes, moved in large writes.
Stop writeFile(const char* outputPath, const Layout& layout, const uint8_t* f, const Index& ix)
{
    Fd output;
    // From here on the output exists and any earlier content is gone. A failure below leaves a
    // partial file behind for the caller to deal with.
    output.fd = ::open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output.fd < 0)
        return failedAt("open (output)", AVERROR(errno));
    int ret = 0;
    if ((ret = writeAll(output.fd, layout.head.data(), layout.head.size())) < 0)
        return failedAt("write (head)", ret);
    if ((ret = writeRanges(output.fd, f, ix.payloads)) < 0)
        return failedAt("writev (samples)", ret);
    if ((ret = writeAll(output.fd, layout.tail.data(), layout.tail.size())) < 0)
        return failedAt("write (index)", ret);
    const int fd = output.fd;
    // Given up before closing, so that Fd's destructor does not close the number again. The close
    // is done by hand because it can report a late write error, which the destructor would drop.
    // Nothing here forces the bytes to the disk.
    output.fd = -1;
    if (::close(fd) < 0)
        return failedAt("close (output)", AVERROR(errno));
    return {};
}

} // namespace

// Unsupported can only come from the phases before writeFile, so in that case the output path has
// not been opened. failureCode may be null and is set only for Failed; the other outcomes leave it
// as it was.
Outcome copy(const char* inputPath, const char* outputPath, int* failureCode)
{
    Source src;
    Index ix;
    std::vector<int64_t> durations;
    Layout layout;
    Stop stop = openSource(inputPath, src);
    if (stop.outcome == Outcome::Done)
        stop = readIndex(src, ix);
    if (stop.outcome == Outcome::Done)
        stop = checkAgainstReader(src.in.get(), ix, durations);
    if (stop.outcome == Outcome::Done)
        stop = layoutMovie(src.in.get(), ix, durations, outputPath, layout);
    if (stop.outcome == Outcome::Done)
        stop = writeFile(outputPath, layout, src.f, ix);
    if (stop.outcome == Outcome::Failed) {
        REC_LOG_FAIL(kTag, stop.what, stop.code);
        if (failureCode)
            *failureCode = stop.code;
    } else if (stop.outcome == Outcome::Unsupported) {
        qCDebug(lcRecording, "%s: %s holds %s: copied by FFmpeg instead", kTag, inputPath, stop.what);
    }
    return stop.outcome;
}

} // namespace FragmentCopy
