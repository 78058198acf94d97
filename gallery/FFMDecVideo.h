// Decoder of one video file for its thumbnail: opens the file, decodes frames in order and
// converts them to RGB24. Used on the thumbnail loader's thread only, one object per load;
// it owns every FFmpeg object it opens, and a frame it hands out belongs to the receiver.
#pragma once

#include "capture/FFmpegUtil.h"
#include "gallery/ThumbnailError.h"

#include <QByteArray>
#include <QImage>
#include <memory>

class FFMDecVideo {
public:
    // One converted frame (AV_PIX_FMT_RGB24, the codec's width and height); freeing the holder
    // frees the frame.
    struct Frame {
        ff::FramePtr frame;
    };
    using FramePtr = std::unique_ptr<Frame>;

    FFMDecVideo();
    ~FFMDecVideo();
    FFMDecVideo(const FFMDecVideo&) = delete;
    FFMDecVideo& operator=(const FFMDecVideo&) = delete;

    // None on success; FileMissing, CannotOpen (any other failure to open or to find and open
    // a video decoder), or NoPixelFormat.
    ThumbnailError open(const QByteArray& localPath);
    // The next decoded frame in presentation order, or null when no more can be decoded.
    FramePtr decodeNextFrame();
    // The second frame as an RGB32 image of the video's size; null when the decoder failed or
    // the video has fewer than two frames. The first frame is skipped because recordings often
    // start on a black or half-built picture.
    QImage thumbnailFrame();
    // The same second frame scaled to `size` with Qt::FastTransformation, in RGB888: the
    // scaling reads the decoder's RGB24 picture in place, so no full-size RGB32 copy is made.
    // Pixel for pixel the same as thumbnailFrame() scaled; null under the same conditions.
    QImage scaledThumbnailFrame(const QSize& size);
    // Positions the decoder so the next frame is the one at or just before `seconds`.
    // DecoderFailed when the decoder failed, SeekFailed when the seek fails, else None.
    ThumbnailError seek(double seconds);
    void close();

    bool failed() const { return m_failed; }
    // The picture size of the opened video; invalid before a successful open().
    QSize videoSize() const;
    double videoDurationSec() const { return m_videoDurationSec; }
    double audioDurationSec() const { return m_audioDurationSec; }

private:
    FramePtr convert(const AVFrame* decoded);
    // Skips the first frame and returns the second; null when there is none.
    FramePtr secondFrame();

    bool m_failed = false;
    ff::FramePtr m_frame;
    ff::InputContextPtr m_format;
    AVStream* m_videoStream = nullptr;
    ff::CodecContextPtr m_codec;
    ff::SwsContextPtr m_scaler;
    int m_scalerWidth = 0; // the source geometry m_scaler was made for
    int m_scalerHeight = 0;
    int m_scalerFormat = -1;
    ff::PacketPtr m_packet;
    double m_videoDurationSec = 0.0;
    double m_audioDurationSec = 0.0;
    int m_videoStreamIndex = -1;
    bool m_endOfInput = false;
    double m_seekTargetSec = -1.0;
    FramePtr m_pendingFrame;
};
