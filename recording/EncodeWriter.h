// Recording writer: encodes YUV 4:2:0 pictures to H.264 and stereo 44100 Hz sound to AAC,
// both into one fragmented MP4 (temp.mp4), interleaved in time order as they are written.
// Created, used and deleted by EncodeThread::run() on the encode thread; it owns every FFmpeg
// object it creates (RAII holders).
#pragma once

#include "capture/FFmpegUtil.h"
#include "recording/RecordingErrors.h"
#include "recording/VideoEncoderSetup.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class EncodeWriter {
public:
    // The performance rule: once the first picture is kPerfWarmupMs old, the time the
    // writer spends per picture (encoding and writing), averaged over the pictures of the
    // last kPerfWindowMs, must leave room for kPerfMinShare of the target frame rate; when it
    // does not, that write returns WriterError::PerformanceTooLow. Reported once per writer.
    // Writes after a failed open do nothing and return WriterError::NotOpen.
    static constexpr int kPerfWarmupMs = 3000;
    static constexpr int kPerfWindowMs = 2000;
    static constexpr double kPerfMinShare = 0.9;

    // setup: the video encoder and its settings (borrowed, outliving the writer); without
    // one, x264 at preset().
    EncodeWriter(int width, int height, int frameRate, const QString& basePath,
                 const VideoEncoderSetup* setup = nullptr);
    ~EncodeWriter();
    EncodeWriter(const EncodeWriter&) = delete;
    EncodeWriter& operator=(const EncodeWriter&) = delete;

    WriterError open_output(const char* path);
    // One picture in the hand-off layout (packed YUV420P, width x height). Without a pts the
    // pictures are numbered by count (with the catch-up skip); with one, the picture is
    // placed at that time (1/frame rate units from the recording's start), so pictures that
    // were dropped before reaching the writer leave a gap instead of pulling the picture
    // ahead of the sound. A pts whose time has already been written is not encoded
    // (TimeAlreadyWritten).
    WriterError write_video_frame(uint8_t* yuv, int64_t pts = -1);
    // Interleaved 16-bit stereo 44100 Hz console sound of any length, at the recording gain
    // (recording/RecordingGain.h), without a microphone.
    WriterError encodeAudioData(const uint8_t* data, int lengthBytes);
    // Mixed sound, interleaved left/right floats (full scale 1.0), appended to the sound
    // already written; encoded in frames of the encoder's size, the rest kept for the next call.
    WriterError encodeSound(const float* interleaved, int frames);
    void close_output();

    // Pictures a second the encoder could take at the cost it had per picture so far (0
    // before the first picture): the measure of whether the preset keeps up here.
    double sustainableFps() const
    {
        return m_busyPictures > 0 && m_busyUs > 0 ? 1e6 * double(m_busyPictures) / double(m_busyUs) : 0;
    }

    // Statistics, updated after every video packet.
    float measuredFps() const { return m_measuredFps.load(std::memory_order_relaxed); }
    float elapsedSeconds() const { return m_elapsedSeconds; }
    float audioMinusVideo() const { return m_audioMinusVideo; }

    // A write into temp.mp4 failed in a way that will not mend (a full or
    // read-only disk, an I/O error): the first such FFmpeg code, 0 while every write landed.
    // From then on the writer encodes nothing more (writes return DiskRefused); what reached
    // the files stays readable.
    int writeFailure() const { return m_writeFailure.load(std::memory_order_acquire); }

    WriterError openResult() const { return m_openResult; }
    bool isOpen() const { return m_openResult == WriterError::None && m_ctx; }
    int bitRate() const { return m_bitRate; }
    int frameCount() const { return m_frameCount; }
    // Sound kept for the next call, in bytes of the 16-bit stereo input.
    int leftoverBytes() const { return int(m_pendingSound.size() / 2) * 4; }
    int audioFramesEncoded() const { return m_audioFramesEncoded; }
    int64_t nextVideoPts() const { return m_video.next_pts; }
    QString outputPath() const { return m_outputPath; }

    // The bit rate for a capture mode, bits per second.
    static int bitRateFor(int width, int frameRate);
    // The x264 speed preset of the writers made from now on without a setup ("veryfast"
    // unless set).
    static void setPreset(const QString& preset);
    static QString preset();

    // Test hook: every picture costs this much longer, as if the encoder were that slow.
    static void setTestEncodeDelayMs(int ms);
    // Test hook: opening takes this much longer, as x264's start on a busy machine does.
    static void setTestOpenDelayMs(int ms);
    // Test hook: tests of other behaviour on a crowded machine switch the rule off so that a
    // slow run does not end their recording with the warning.
    static void setPerformanceRuleEnabled(bool enabled);

private:
    struct OutputStream {
        AVStream* st = nullptr; // owned by its format context
        ff::CodecContextPtr enc;
        int64_t next_pts = 0;
        ff::FramePtr frame;
    };

    // A new stream of the file with an encoder context for codec.
    WriterError addStream(OutputStream& os, const AVCodec* codec);
    WriterError add_video_stream();
    WriterError add_audio_stream(AVCodecID codecId);
    WriterError open_video();
    WriterError open_audio();
    // 0, EAGAIN or the FFmpeg code of the failed call.
    int encodeSoundFrame(AVFrame* frame);
    void writePacket(OutputStream& os, AVPacket* pkt, const char* call);
    void flushEncoder(OutputStream& os);
    bool checkPerformance(std::chrono::steady_clock::time_point began);
    // Logs a failed write (call, text, code) and notes a lasting failure of ctx's file.
    void noteWrite(const char* call, AVFormatContext* ctx, int ret);

    float m_elapsedSeconds = 0.f;
    float m_audioMinusVideo = 0.f;
    std::atomic<float> m_measuredFps{0.f};
    int m_width;
    int m_height;
    int m_frameRate;
    int m_bitRate = 0;
    double m_videoTime = 0.0;
    double m_audioTime = 0.0;
    double m_initialOffset = 0.0;
    std::chrono::steady_clock::time_point m_startTime;
    ff::OutputContextPtr m_ctx;
    std::unique_ptr<VideoEncoderSetup> m_ownSetup;
    const VideoEncoderSetup* m_setup = nullptr;
    OutputStream m_video;
    OutputStream m_audio;
    WriterError m_openResult = WriterError::NotOpen;
    int m_frameCount = 0;
    int m_audioFramesEncoded = 0;
    std::vector<float> m_pendingSound; // interleaved stereo not yet a whole encoder frame
    std::vector<float> m_convert;      // encodeAudioData's 16-bit input as floats
    QString m_outputPath;
    bool m_closed = false;
    std::atomic<int> m_writeFailure{0};

    // Performance rule state: per picture, when its write ended and how long it took.
    struct Cost {
        std::chrono::steady_clock::time_point end;
        std::chrono::microseconds busy;
    };
    std::deque<Cost> m_costs;
    int64_t m_busyUs = 0;      // the whole recording's encoding time, after its first second
    int m_busyPictures = 0;
    std::chrono::steady_clock::time_point m_firstPicture;
    bool m_performanceReported = false;
};
