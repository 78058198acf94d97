// The capture thread's picture decoder: one MJPEG packet in, the handed-out video-range yuv420p
// out. One object per capture run, used on the capture thread only; it borrows the run's opened
// libavcodec MJPEG decoder (the fallback) and owns everything else (its planes, the scaler).
//
// A baseline JPEG of the asked size in 4:2:2 (even height) or 4:2:0 is decompressed by TurboJPEG
// straight into planes of a reused buffer, which the direct conversion (FastYuvConverter) reads.
// Anything TurboJPEG refuses or does not decode whole (damaged data, a progressive or odd JPEG,
// another size or subsampling) goes to libavcodec instead, picture by picture, and from there
// through the direct conversion or the bicubic scaler as before. The first picture each decoder
// makes in a run is logged, with the reason for the first fallback.
#pragma once

#include "capture/FFmpegUtil.h"

#include <QString>

#include <cstdint>
#include <memory>

class MjpegDecoder {
public:
    enum class Result {
        Picture,   // decoded: writeYuv420() writes it
        NoPicture, // too short, damaged beyond libavcodec's repair, or no picture yet
        Failed,    // libavcodec refused the packet (logged)
    };
    enum class Source { None, TurboJpeg, LibAvCodec };

    // width x height: the size every written picture has. fallback stays owned by the caller
    // and must outlive this object.
    MjpegDecoder(AVCodecContext* fallback, int width, int height);
    ~MjpegDecoder();
    MjpegDecoder(const MjpegDecoder&) = delete;
    MjpegDecoder& operator=(const MjpegDecoder&) = delete;

    Result decode(const AVPacket* packet);
    // Writes the picture of the last decode() that gave one into dst (planes and line sizes as
    // av_image_fill_arrays gives them for yuv420p at the asked size). False, writing nothing,
    // when there is no picture or it cannot be converted (logged).
    bool writeYuv420(uint8_t* const dst[4], const int dstLinesize[4]);
    // Both in one step, for a caller whose destination does not depend on the outcome.
    Result decodeInto(const AVPacket* packet, uint8_t* const dst[4], const int dstLinesize[4]);

    // Which decoder made the last picture (None before the first or after a packet without one).
    Source lastSource() const { return m_lastSource; }
    // The device's time stamp of that picture, in the packet's time base.
    int64_t lastPts() const { return m_lastPts; }

    // Process-wide switch, on by default; off sends every picture to libavcodec (kept for
    // comparison in the benchmarks and tests). Read at each decode().
    static void setTurboJpegEnabled(bool enabled);
    static bool turboJpegEnabled();

private:
    struct TurboHandle;
    struct AvFree {
        void operator()(uint8_t* p) const { av_free(p); }
    };
    // True when TurboJPEG decoded the packet whole into m_planes; else why not, for the log.
    bool decodeTurbo(const AVPacket* packet, QString& whyNot);
    Result decodeLibAv(const AVPacket* packet);
    // Readies the conversion of frame to the asked yuv420p; false when there is none.
    bool prepareConversion(const AVFrame* frame);
    void noteSource(Source source, const QString& reason);

    AVCodecContext* m_fallback;
    const int m_width;
    const int m_height;
    std::unique_ptr<TurboHandle> m_turbo;
    // TurboJPEG's planes: Y, then U and V, each row padded to a multiple of 64 bytes.
    std::unique_ptr<uint8_t, AvFree> m_planeStore;
    ff::FramePtr m_planes;  // describes m_planeStore (no buffer references of its own)
    ff::FramePtr m_decoded; // libavcodec's last picture
    ff::SwsContextPtr m_scaler;
    int m_scalerWidth = 0;
    int m_scalerHeight = 0;
    int m_scalerFormat = -1;
    Source m_lastSource = Source::None;
    const AVFrame* m_picture = nullptr; // m_planes or m_decoded while a picture is held
    int64_t m_lastPts = AV_NOPTS_VALUE;
    bool m_turboLogged = false;
    bool m_libAvLogged = false;
    bool m_sizeNoticeWritten = false;
};
