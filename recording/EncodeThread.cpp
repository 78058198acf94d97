#include "recording/EncodeThread.h"

#include "recording/EncodeWriter.h"
#include "recording/RecordingRecovery.h"
#include "recording/TempFolder.h"
#include "recording/WriteFailure.h"
#include "recording/ffmpegAMixer.h"
#include "recording/ffmpegAVMuxer.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QStorageInfo>

#include <algorithm>
#include <cstring>

namespace {

std::atomic<float> g_recordingGain{1.0f};

constexpr size_t kBlendBytes = 3110400; // one 1920x1080 YUV 4:2:0 picture

// out = 0.3 x earlier + 0.7 x later, per byte, in single precision. A fixed length and
// unaliased buffers let the compiler vectorise it at the default optimisation level
// (about 4 ms a picture instead of 12).
void blendPictures(const uint8_t* __restrict earlier, const uint8_t* __restrict later,
                   uint8_t* __restrict out)
{
    for (size_t i = 0; i < kBlendBytes; ++i)
        out[i] = uint8_t(float(earlier[i]) * 0.3f + float(later[i]) * 0.7f);
}

} // namespace

void EncodeThread::setVolume(float gain) { g_recordingGain.store(std::max(gain, 0.01f)); }

float EncodeThread::recordingGain() { return g_recordingGain.load(); }

EncodeThread::EncodeThread(int width, int height, int fps, const QString& outputBase)
    : QThread(nullptr), m_outputBase(outputBase), m_width(width), m_height(height), m_fps(fps)
{
    // The capture thread's signals carry these pointer types across threads.
    qRegisterMetaType<uint8_t*>("uint8_t*");
    qRegisterMetaType<unsigned char*>("unsigned char*");

    m_tempBase = recordingTempFolder() + "/temp";
    m_tempMp4 = m_tempBase + ".mp4";
    m_tempAac = m_tempBase + ".aac";
    m_tempWav = m_tempBase + ".wav";
    m_tempMixAac = m_tempBase + ".mix.aac";

    // The temporaries are about to be reused: an interrupted recording's are recovered
    // first. Then this recording's name is noted, so that a crash from here on loses
    // nothing the next start cannot mux.
    if (!readRecordingName().isNull())
        recoverInterruptedRecording();
    if (!writeRecordingName(m_outputBase))
        qDebug() << "EncodeThread: could not note the recording's name" << recordingNameFilePath();

    m_frameBytes = size_t(double(width) * double(height) * 1.5);
    if (width == 1920 && fps == 60 && height == 1080) {
        m_doubling = true;
        m_blend = std::make_unique<BlendSlot>();
        m_blend->buffer[0].reset(new uint8_t[kBlendBytes]());
        m_blend->buffer[1].reset(new uint8_t[kBlendBytes]());
    }
    for (AudioSlot& slot : m_audio)
        slot.buffer.reset(new uint8_t[kAudioGroupBytes]());
    m_groupCopy.reset(new uint8_t[kAudioGroupBytes]());
    for (VideoSlot& slot : m_video) {
        slot.width = uint32_t(width);
        slot.height = uint32_t(height);
        slot.inbound.reset(new uint8_t[m_frameBytes]());
        slot.encode.reset(new uint8_t[m_frameBytes]());
    }
}

EncodeThread::~EncodeThread()
{
    // Never destroy a running thread: let it finish its file first.
    if (isRunning()) {
        received_av_existed();
        wait();
    } else if (!isFinished() && readRecordingName() == m_outputBase) {
        clearRecordingName(); // never started: nothing to recover
    }
}

void EncodeThread::wake()
{
    { std::lock_guard<std::mutex> guard(m_wakeMutex); }
    m_wakeCondition.notify_one();
}

void EncodeThread::updateAudioFrame(uint8_t* buffer, int bufferSize, int audio_frame_count,
                                    int storage_idx)
{
    Q_UNUSED(storage_idx);
    if (m_stop.load(std::memory_order_acquire))
        return;
    if (!buffer || bufferSize <= 0 || bufferSize > kAudioBlockBytes || audio_frame_count < 1)
        return;
    const int n = audio_frame_count;
    const int g = (n - 1) / 10;
    const int p = (n - 1) % 10;
    AudioSlot& slot = m_audio[g % 2];
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        if (!slot.buffer)
            return;
        // The slot's old group is no longer whole once its first block is overwritten.
        if (p == 0)
            slot.group.store(-1, std::memory_order_release);
        std::memcpy(slot.buffer.get() + p * bufferSize, buffer, size_t(bufferSize));
        if (n % 10 == 0) {
            int expected = -1;
            m_nextAudioGroup.compare_exchange_strong(expected, g, std::memory_order_acq_rel);
            slot.group.store(g, std::memory_order_release);
        }
    }
    if (n % 10 == 0) {
        m_audioReady.store(true, std::memory_order_release);
        wake();
    }
}

void EncodeThread::addSoundBlock(SoundBlockRef block)
{
    if (!block)
        return;
    updateAudioFrame(reinterpret_cast<uint8_t*>(const_cast<int16_t*>(block->samples)), SoundBlock::kBytes,
                     block->number, block->number % 5);
}

void EncodeThread::addPicture(PictureRef picture)
{
    if (!picture || m_stop.load(std::memory_order_acquire))
        return;
    if (picture->width != m_width || picture->height != m_height) {
        if (!m_sizeWarned)
            qDebug("EncodeThread: ignoring %dx%d picture in a %dx%d recording", picture->width, picture->height,
                   m_width, m_height);
        m_sizeWarned = true;
        return;
    }
    const int n = picture->number;
    if (n < 1)
        return;
    int expected = -1;
    m_nextVideo.compare_exchange_strong(expected, n - 1, std::memory_order_acq_rel);
    const int m = m_doubling ? 2 * n : n;

    VideoSlot& slot = m_video[n % 3];
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        if (!slot.inbound)
            return;
        slot.inboundPicture = std::move(picture);
        slot.sequence.store(m, std::memory_order_release);
    }
    m_latestVideo.store(m, std::memory_order_release);
    m_videoReady.store(true, std::memory_order_release);
    wake();
}

void EncodeThread::updateVideoFrame(unsigned char* buffer, int width, int height, double fps,
                                    bool updateFPS, int video_frame_count, int storage_idx, int pts)
{
    Q_UNUSED(fps);
    Q_UNUSED(updateFPS);
    Q_UNUSED(pts);
    if (m_stop.load(std::memory_order_acquire))
        return;
    if (width != m_width || height != m_height) {
        // Copying it would read past the picture or leave half a slot stale.
        if (!m_sizeWarned)
            qDebug("EncodeThread: ignoring %dx%d picture in a %dx%d recording", width, height,
                   m_width, m_height);
        m_sizeWarned = true;
        return;
    }
    if (!buffer || storage_idx < 0 || storage_idx > 2 || video_frame_count < 1)
        return;
    const int n = video_frame_count;
    int expected = -1;
    m_nextVideo.compare_exchange_strong(expected, n - 1, std::memory_order_acq_rel);
    const int m = m_doubling ? 2 * n : n;

    VideoSlot& slot = m_video[storage_idx];
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        if (!slot.inbound)
            return;
        std::memcpy(slot.inbound.get(), buffer, m_frameBytes);
        slot.inboundPicture.reset();
        slot.sequence.store(m, std::memory_order_release);
    }
    m_latestVideo.store(m, std::memory_order_release);
    m_videoReady.store(true, std::memory_order_release);
    wake();
}

void EncodeThread::received_av_existed()
{
    m_stop.store(true, std::memory_order_release);
    wake();
}

void EncodeThread::handleAudio(EncodeWriter& writer)
{
    uint8_t* group = m_groupCopy.get();
    // Every group still whole in a slot is encoded, oldest first; a group that was overwritten
    // before its turn is skipped.
    for (;;) {
        const int want = m_nextAudioGroup.load(std::memory_order_acquire);
        bool found = false;
        for (AudioSlot& slot : m_audio) {
            std::lock_guard<std::mutex> guard(slot.lock);
            if (slot.buffer && slot.group.load(std::memory_order_acquire) == want) {
                std::memcpy(group, slot.buffer.get(), kAudioGroupBytes);
                found = true;
                break;
            }
        }
        if (found)
            writer.encodeAudioData(group, kAudioGroupBytes);
        m_nextAudioGroup.store(want + 1, std::memory_order_release);
        if (!found)
            return;
        bool nextPresent = false;
        for (AudioSlot& slot : m_audio)
            nextPresent = nextPresent || slot.group.load(std::memory_order_acquire) == want + 1;
        if (!nextPresent)
            return;
    }
}

void EncodeThread::swapVideoSlots()
{
    for (VideoSlot& slot : m_video) {
        std::lock_guard<std::mutex> guard(slot.lock);
        const int seq = slot.sequence.load(std::memory_order_acquire);
        if (seq != slot.inUse) {
            slot.inUse = seq;
            std::swap(slot.inbound, slot.encode);
            std::swap(slot.inboundPicture, slot.encodePicture);
        }
    }
}

EncodeThread::VideoSlot* EncodeThread::slotInUse(int number)
{
    for (VideoSlot& slot : m_video)
        if (slot.inUse == number)
            return &slot;
    return nullptr;
}

void EncodeThread::writePicture(EncodeWriter& writer, uint8_t* picture, int number)
{
    // Picture numbers count output pictures from the recording's first (1, or 2 when
    // doubled), the same start as the first sound block: the number is the picture's time.
    const int64_t pts = std::max(0, number - (m_doubling ? 2 : 1));
    if (pts < writer.nextVideoPts())
        return; // that time is already written (the doubled start repeats its first picture)
    const int ret = writer.write_video_frame(picture, pts);
    m_picturesWritten.fetch_add(1, std::memory_order_relaxed);
    if (ret == EncodeWriter::kPerformanceTooLow && !m_performanceLowSent.exchange(true))
        emit performance_low();
}

void EncodeThread::reportWriteFailure(int code)
{
    int expected = 0;
    if (code == 0 || !m_writeFailure.compare_exchange_strong(expected, code))
        return;
    qDebug("EncodeThread: the disk refuses the recording: %s (%d)", qPrintable(ff::errorText(code)), code);
    emit write_failed();
}

void EncodeThread::normalStep(EncodeWriter& writer, int latest)
{
    int next = m_nextVideo.load(std::memory_order_acquire);
    next = std::min(next, latest);
    next = std::max(next, latest - 2);
    if (VideoSlot* slot = slotInUse(next))
        writePicture(writer, slot->encodeData(), next);
    m_nextVideo.store(next + 1, std::memory_order_release);
}

void EncodeThread::doublingStep(EncodeWriter& writer, int latest)
{
    int next = m_nextVideo.load(std::memory_order_acquire);
    if (next <= 1) {
        // The oldest captured picture in hand (with merged notifications slot 0 may already
        // hold a later one).
        VideoSlot* first = nullptr;
        for (VideoSlot& slot : m_video)
            if (slot.inUse > 0 && (!first || slot.inUse < first->inUse))
                first = &slot;
        if (first)
            writePicture(writer, first->encodeData(), first->inUse);
        m_nextVideo.store(next + 1, std::memory_order_release);
        return;
    }

    next = std::min(next, latest);
    next = std::max(next, latest - 4);
    if (VideoSlot* slot = slotInUse(next))
        writePicture(writer, slot->encodeData(), next);
    int k = next + 1;
    if (k >= latest)
        k = latest - 1;
    next = k;

    VideoSlot* earlier = slotInUse(k - 1);
    VideoSlot* later = slotInUse(k + 1);
    if (earlier && later) {
        uint8_t* out = m_blend->buffer[1].get();
        blendPictures(earlier->encodeData(), later->encodeData(), out);
        m_blend->number[1] = k;
        writePicture(writer, out, k);
    } else if (earlier || later) {
        // Only one neighbour left: repeat it so that the file keeps its rate.
        writePicture(writer, (earlier ? earlier : later)->encodeData(), k);
    }
    m_nextVideo.store(next + 1, std::memory_order_release);
}

void EncodeThread::encodePending(EncodeWriter& writer)
{
    if (m_audioReady.exchange(false, std::memory_order_acq_rel))
        handleAudio(writer);

    if (m_videoReady.exchange(false, std::memory_order_acq_rel)) {
        swapVideoSlots();
        // The newest picture in hand; pictures that arrive while these are encoded wait
        // for the next pass, so the sound is never starved.
        int latest = 0;
        for (const VideoSlot& slot : m_video)
            latest = std::max(latest, slot.inUse);
        // Notifications that arrived while the encoder was busy merged into this one:
        // write every picture they brought that is still in a slot, not only the first.
        if (m_doubling) {
            doublingStep(writer, latest);
            while (m_nextVideo.load() > 1 && m_nextVideo.load() + 2 <= latest)
                doublingStep(writer, latest);
        } else {
            normalStep(writer, latest);
            while (m_nextVideo.load() < latest)
                normalStep(writer, latest);
        }
    }
}

void EncodeThread::run()
{
    // temp.wav is left alone: the microphone recorder may already be writing it, and the
    // recording control removed the leftovers before starting it.
    clearTempName(m_tempMp4);
    clearTempName(m_tempAac);
    clearTempName(m_tempMixAac);

    auto writer = std::make_unique<EncodeWriter>(m_width, m_height, m_fps, m_tempBase);
    m_writerOpened.store(writer->isOpen());
    if (!writer->isOpen())
        qDebug("EncodeThread: writer could not open its files (%d); pictures are dropped",
               writer->openResult());
    // A temporary folder that takes no file at all fails the recording at once.
    reportWriteFailure(writer->writeFailure());

    while (!m_stop.load(std::memory_order_acquire)) {
        {
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            m_wakeCondition.wait(lock, [this] {
                return m_stop.load(std::memory_order_acquire) ||
                       m_audioReady.load(std::memory_order_acquire) ||
                       m_videoReady.load(std::memory_order_acquire);
            });
        }
        if (m_stop.load(std::memory_order_acquire))
            break;

        encodePending(*writer);
        m_currentFps.store(writer->measuredFps(), std::memory_order_release);
        reportWriteFailure(writer->writeFailure());
    }

    // Sound groups and pictures that were complete before the stop belong to the recording:
    // a stop that arrives while the encoder is busy would otherwise lose up to a second of
    // sound (two whole groups) at the end.
    encodePending(*writer);

    writer->close_output();
    reportWriteFailure(writer->writeFailure()); // the last packets and the trailers
    writer.reset();
    releaseBuffers();
    finishFiles();
}

void EncodeThread::releaseBuffers()
{
    for (VideoSlot& slot : m_video) {
        std::lock_guard<std::mutex> guard(slot.lock);
        slot.inbound.reset();
        slot.encode.reset();
        slot.inboundPicture.reset();
        slot.encodePicture.reset();
    }
    for (AudioSlot& slot : m_audio) {
        std::lock_guard<std::mutex> guard(slot.lock);
        slot.buffer.reset();
    }
    m_blend.reset();
    m_groupCopy.reset();
}

void EncodeThread::finishFiles()
{
    const QString finalMp4 = finalPath();
    // FFmpeg takes UTF-8 file names on every platform.
    QString sound = m_tempAac;
    if (QFileInfo(m_tempWav).isFile()) {
        const int mix = ffmpegAMixer::mixAudio(m_tempAac.toUtf8().constData(),
                                               m_tempWav.toUtf8().constData(),
                                               m_tempMixAac.toUtf8().constData());
        m_mixResult.store(mix);
        if (mix == 0)
            sound = m_tempMixAac;
        else
            qDebug("EncodeThread: mixing the microphone failed (%d); keeping the console sound alone",
                   mix);
    }

    int muxFailure = 0;
    const int mux = ffmpegAVMuxer::muxAudioVideo(sound.toUtf8().constData(),
                                                 m_tempMp4.toUtf8().constData(),
                                                 finalMp4.toUtf8().constData(), &muxFailure);
    m_muxResult.store(mux);
    // A final file the export folder would not take (full, read-only): the user must know
    // that the recording is not where it should be. Its pieces are kept below.
    const bool exportRefuses = mux != 0 && isLastingWriteError(muxFailure);
    if (exportRefuses)
        reportWriteFailure(muxFailure);
    // Into a folder that refuses data a piece may move only by renaming: a copy onto another
    // disk would stop half-way and leave a cut file there for the library to list.
    const QString exportRoot = QStorageInfo(QFileInfo(finalMp4).absolutePath()).rootPath();
    const bool sameDisk = !exportRoot.isEmpty() && QStorageInfo(m_tempMp4).rootPath() == exportRoot;

    bool stranded = false;
    if (mux != 0) {
        // Nothing recorded is thrown away: the pieces go beside the recording's name.
        qDebug("EncodeThread: muxing failed (%d); keeping the temporary files", mux);
        QFile::remove(finalMp4);
        const std::pair<QString, const char*> pieces[] = {
            {m_tempMp4, ".mp4"}, {m_tempAac, ".aac"}, {m_tempWav, ".wav"}, {m_tempMixAac, ".mix.aac"}};
        for (const auto& piece : pieces) {
            const QFileInfo info(piece.first);
            if (!info.isFile() || info.size() == 0)
                continue;
            const QString target = m_outputBase + piece.second;
            if ((!exportRefuses || sameDisk) && !QFileInfo::exists(target) && QFile::rename(piece.first, target))
                m_keptTemporaries.store(true);
            else if (piece.first != m_tempMixAac) // the mix can be made again
                stranded = true;
        }
    }

    if (stranded) {
        // A piece could not be moved out (a full or vanished export folder): it stays under
        // its temporary name with the recording's name noted, and the next start (or the
        // next recording) recovers it instead of deleting it.
        qDebug("EncodeThread: leaving the unmoved pieces for recovery");
        clearTempName(m_tempMixAac);
        return;
    }
    clearTempName(m_tempMp4);
    clearTempName(m_tempAac);
    clearTempName(m_tempWav);
    clearTempName(m_tempMixAac);
    // The recording is complete (or its pieces are kept beside its name).
    clearRecordingName();
}
