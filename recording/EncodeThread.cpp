#include "recording/EncodeThread.h"

#include "capture/DoubledTimeline.h"
#include "capture/MediaSizes.h"
#include "recording/EncodeWriter.h"
#include "recording/HeapRelease.h"
#include "recording/Mp4Finisher.h"
#include "recording/RecordingGain.h"
#include "recording/RecordingLog.h"
#include "recording/RecordingRecovery.h"
#include "recording/SoundMixer.h"
#include "recording/TempFolder.h"
#include "recording/VideoEncoderSetup.h"

#include <QFileInfo>

#include <algorithm>

void EncodeThread::setVolume(float gain) { setRecordingGain(gain); }

float EncodeThread::recordingGain() { return ::recordingGain(); }

EncodeThread::EncodeThread(int width, int height, int fps, const QString& outputBase)
    : QThread(nullptr), m_outputBase(outputBase), m_width(width), m_height(height), m_fps(fps),
      m_doubling(DoubledTimeline::doubles(width, height, fps)), m_mixer(std::make_shared<SoundMixer>()),
      m_calibration(width, height, fps), m_timeline(fps, m_doubling)
{
    // The capture thread's signals carry these types across threads.
    qRegisterMetaType<uint8_t*>("uint8_t*");
    qRegisterMetaType<unsigned char*>("unsigned char*");
    qRegisterMetaType<PictureRef>("PictureRef");
    qRegisterMetaType<SoundBlockRef>("SoundBlockRef");

    m_tempMp4 = recordingTempFolder() + "/temp.mp4";

    if (m_doubling)
        m_blend.resize(media::kFullPictureBytes);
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
    m_runDone.load(std::memory_order_acquire);
}

void EncodeThread::wake()
{
    { std::lock_guard<std::mutex> guard(m_queueMutex); }
    m_wakeCondition.notify_one();
}

void EncodeThread::addPicture(PictureRef picture)
{
    if (!picture || !picture->data || m_stop.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        m_pictures.push_back(std::move(picture));
        const int limit = m_encoderReady.load(std::memory_order_acquire)
                              ? kMaxQueuedPictures
                              : std::max(kMaxQueuedPictures, kMaxQueuedSecondsBeforeOpen * m_fps);
        while (int(m_pictures.size()) > limit) {
            m_pictures.pop_front();
            ++m_droppedPictures;
        }
    }
    m_wakeCondition.notify_one();
}

void EncodeThread::addSoundBlock(SoundBlockRef block)
{
    if (!block || m_stop.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        m_sounds.push_back(std::move(block));
        ++m_receivedSoundBlocks;
        if (int(m_sounds.size()) > kMaxQueuedSoundBlocks) {
            m_sounds.pop_front();
            ++m_droppedSoundBlocks;
        }
    }
    // The microphone's sound of the same time waits with it.
    m_mixer->consoleQueued(SoundBlock::kFrames);
    m_wakeCondition.notify_one();
}

void EncodeThread::received_av_existed()
{
    m_stop.store(true, std::memory_order_release);
    wake();
}

void EncodeThread::reportWriteFailure(int code, bool keptForRecovery)
{
    int expected = 0;
    if (code == 0 || !m_writeFailure.compare_exchange_strong(expected, code))
        return;
    qCDebug(lcRecording, "EncodeThread: the disk refuses the recording: %s (%d)", qPrintable(ff::errorText(code)), code);
    emit write_failed(keptForRecovery);
}

void EncodeThread::writePicture(EncodeWriter& writer, const uint8_t* yuv, int64_t pts)
{
    if (pts < writer.nextVideoPts())
        return; // that time is already written
    const WriterError ret = writer.write_video_frame(const_cast<uint8_t*>(yuv), pts);
    m_picturesWritten.fetch_add(1, std::memory_order_relaxed);
    if (ret == WriterError::PerformanceTooLow && !m_performanceLowSent.exchange(true))
        emit performance_low();
}

void EncodeThread::encodePicture(EncodeWriter& writer, const PictureRef& picture)
{
    if (picture->width != m_width || picture->height != m_height) {
        // It would read past the picture or leave part of it stale.
        if (!m_sizeWarned)
            qCDebug(lcRecording, "EncodeThread: ignoring %dx%d picture in a %dx%d recording", picture->width,
                    picture->height, m_width, m_height);
        m_sizeWarned = true;
        return;
    }
    const RecordingTimeline::PicturePlace place = m_timeline.placePicture(*picture);
    if (place.before == RecordingTimeline::Before::Blend) {
        DoubledTimeline::blend(m_previous->data, picture->data, m_blend.data());
        writePicture(writer, m_blend.data(), place.pts - 1);
    } else if (place.before == RecordingTimeline::Before::Repeat) {
        writePicture(writer, m_previous->data, place.pts - 1);
    }
    writePicture(writer, picture->data, place.pts);
    if (m_doubling)
        m_previous = picture; // held for the next blend only: a plain recording keeps none
}

void EncodeThread::encodeSound(EncodeWriter& writer, const SoundBlock& block)
{
    const RecordingTimeline::SoundPlace place = m_timeline.placeSound(block);
    m_mixed.resize(size_t(SoundBlock::kFrames) * 2);
    const float gain = recordingGain();
    // The microphone goes on through the console's silence.
    static const SoundBlock silence;
    for (int64_t left = place.silenceFrames; left > 0;) {
        const int frames = int(std::min<int64_t>(SoundBlock::kFrames, left));
        m_mixer->mix(silence.samples, frames, gain, m_mixed.data());
        writer.encodeSound(m_mixed.data(), frames);
        left -= frames;
    }
    m_mixer->skip(place.skipFrames);
    if (place.frames <= 0)
        return;
    m_mixer->mix(block.samples + place.skipFrames * 2, place.frames, gain, m_mixed.data());
    writer.encodeSound(m_mixed.data(), place.frames);
    m_soundBlocksWritten.fetch_add(1, std::memory_order_relaxed);
}

void EncodeThread::encodePending(EncodeWriter& writer)
{
    const bool stopping = m_stop.load(std::memory_order_acquire);
    std::deque<PictureRef> pictures;
    std::deque<SoundBlockRef> sounds;
    {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        pictures.swap(m_pictures);
        // The queue is the short one from the first pass that takes no more than it holds:
        // the pictures that waited for the encoder's start are all taken here (a bound set at
        // the open would drop them before this pass could take them), and while the encoder
        // works through them the pictures arriving meanwhile still wait under the long bound
        // (the short one dropped all but six of them).
        if (int(pictures.size()) <= kMaxQueuedPictures)
            m_encoderReady.store(true, std::memory_order_release);
        // Stamped sound waits for the first picture, which fixes the file's time 0 (up to a
        // second; then the sound starts the file by itself).
        const bool waitForPicture = !m_timeline.soundStarted() && !m_timeline.hasOrigin() && pictures.empty() &&
                                    !m_sounds.empty() && m_sounds.front()->captureInstantNs != 0 &&
                                    m_sounds.size() < 20 && !stopping;
        if (!waitForPicture || !pictures.empty())
            sounds.swap(m_sounds);
    }
    // The first picture fixes the time 0 before the first sound is placed.
    for (const PictureRef& picture : pictures)
        if (picture->width == m_width && picture->height == m_height) {
            m_timeline.noteFirstPicture(*picture);
            break;
        }
    for (const SoundBlockRef& block : sounds)
        encodeSound(writer, *block);
    for (const PictureRef& picture : pictures)
        encodePicture(writer, picture);
}

void EncodeThread::run()
{
    // The temporary files are about to be reused: an interrupted recording's are recovered
    // first, here and not on the main thread, as muxing them may take long. Then this
    // recording's name is noted, so that a crash from here on loses nothing the next start
    // cannot recover.
    removeRecordingLeftovers();
    if (!writeRecordingName(m_outputBase))
        qCDebug(lcRecording) << "EncodeThread: could not note the recording's name" << recordingNameFilePath();
    clearTempName(m_tempMp4);
    // What the window's start and earlier recordings freed goes back before the encoder's
    // frames are allocated beside it.
    releaseFreeHeap();

    const X264Setup setup(m_calibration.choose(), m_fps);
    qCDebug(lcRecording) << "EncodeThread: encoding with" << setup.description();
    auto writer = std::make_unique<EncodeWriter>(m_width, m_height, m_fps,
                                                 m_tempMp4.left(m_tempMp4.size() - 4), &setup);
    m_writerOpened.store(writer->isOpen());
    if (!writer->isOpen())
        qCDebug(lcRecording, "EncodeThread: writer could not open its file (%s); nothing is recorded",
                qPrintable(toString(writer->openResult())));
    // A temporary folder that takes no file at all fails the recording at once.
    reportWriteFailure(writer->writeFailure());

    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_queueMutex);
            m_wakeCondition.wait(lock, [this] {
                return m_stop.load(std::memory_order_acquire) || !m_pictures.empty() ||
                       !m_sounds.empty();
            });
        }
        if (m_stop.load(std::memory_order_acquire))
            break;
        encodePending(*writer);
        m_currentFps.store(writer->measuredFps(), std::memory_order_release);
        reportWriteFailure(writer->writeFailure());
    }

    // What was handed over before the stop belongs to the recording.
    encodePending(*writer);
    m_previous.reset();
    logSummary(*writer);

    // A second of pictures at least, so that the encoder's pace is known.
    if (m_picturesWritten.load() > 2 * m_fps)
        m_calibration.remember(writer->sustainableFps());
    writer->close_output();
    reportWriteFailure(writer->writeFailure()); // the last packets and the trailer
    writer.reset();
    finishFile();
    // The encoder's and the copy's buffers, freed on this thread, are given back: a thread
    // of its own per recording otherwise leaves each recording's holes in its heap.
    releaseFreeHeap();
    m_runDone.store(true, std::memory_order_release);
}

void EncodeThread::logSummary(const EncodeWriter& writer)
{
    std::lock_guard<std::mutex> guard(m_queueMutex);
    if (m_droppedPictures > 0)
        qCDebug(lcRecording, "EncodeThread: %d pictures dropped while the encoder was busy", m_droppedPictures);
    // Where the sound stands against the pictures: a shortfall shows here first.
    qCDebug(lcRecording,
            "EncodeThread: %d pictures written (next at %lld); %d of %d sound blocks written, %d dropped "
            "waiting; sound %.3f s, counted by number from %.3f s",
            m_picturesWritten.load(), static_cast<long long>(writer.nextVideoPts()), m_soundBlocksWritten.load(),
            m_receivedSoundBlocks, m_droppedSoundBlocks, double(m_timeline.soundFramesWritten()) / SoundMixer::kRate,
            double(m_timeline.soundStartFrames()) / SoundMixer::kRate);
}

void EncodeThread::finishFile()
{
    if (QFileInfo(m_tempMp4).size() == 0 ||
        (m_picturesWritten.load() == 0 && m_soundBlocksWritten.load() == 0)) {
        // Nothing reached the disk: nothing to recover either.
        qCDebug(lcRecording, "EncodeThread: no recording was written");
        m_finishError.store(FinishError::NothingRecorded);
        clearTempName(m_tempMp4);
        clearRecordingName();
        return;
    }
    const Mp4Finisher::Result result = Mp4Finisher::finish(m_tempMp4, finalPath());
    m_finishError.store(result.error);
    m_finishMs.store(result.finishMs);
    if (result.error != FinishError::None) {
        // The recording stays in the temporary folder with its name noted: the next start
        // (or the next recording) makes the file from it. The user is told now.
        reportWriteFailure(result.failureCode != 0 ? result.failureCode : AVERROR(EIO), true);
        return;
    }
    clearTempName(m_tempMp4);
    clearRecordingName();
}
