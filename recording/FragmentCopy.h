// The recording's fragmented temp.mp4 made into a regular MP4 by moving its sample data as
// bytes: the fragments' indexes are read from their moof boxes, FFmpeg's MP4 writer builds the
// regular index from them (packets without data), and the sample bytes go from the input's
// media data boxes to the output's one in large writes. Encode thread (or the recovery at
// start), blocking; used by ffmpegAVMuxer::copyToRegularMp4, which falls back to a stream copy.
#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

class QFile;

namespace FragmentCopy {

enum class Outcome {
    Done,        // the output is finished
    Unsupported, // the input holds something this copy does not know; nothing was kept
    Failed,      // a read or write failed; failureCode holds the FFmpeg code
};

// The whole fragments of inputPath (a crash's file is cut inside its last one) into a regular
// MP4 at outputPath.
Outcome copy(const char* inputPath, const char* outputPath, int* failureCode);

// The length of the file's part that a reader can open: up to the end of the last fragment
// whose index (moof) and media data (mdat) are both whole, with any whole boxes after it that
// are not the start of another fragment; the whole size when every box is whole and no
// fragment is left without its data, or when the file has no box structure at all (the reader
// judges it then). What lies beyond is a fragment cut by a crash or a full disk.
qint64 wholeLength(QFile& file);

// What the whole fragments of a recording hold, per stream in FFmpeg's order: the packet count
// and the end of the last packet in seconds.
struct StreamSummary {
    int64_t packets = 0;
    double endSeconds = 0;
    double longestPacketSeconds = 0;
};
// Empty when the file is not one this copy knows.
std::vector<StreamSummary> summarize(const char* inputPath);

} // namespace FragmentCopy
