#include "recording/EncodeThread.h"

#include "capture/DoubledTimeline.h"
#include "capture/MediaSizes.h"
#include "recording/EncodeWriter.h"
#include "recording/HeapRelease.h"
#include "recording/RecordingGain.h"
#include "recording/RecordingRecovery.h"
#include "recording/SoundMixer.h"
#include "recording/TempFolder.h"
#include "recording/WriteFailure.h"
#include "recording/VideoEncoderSetup.h"
#include "recording/ffmpegAVMuxer.h"
#include "settings/AppSetting.h"

#include <QCoreApplication>

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

std::atomic<bool> g_presetCalibration{true};

} // namespace

void EncodeThread::setVolume(float gain) { setRecordingGain(gain); }

float EncodeThread::recordingGain() { return ::recordingGain(); }

void EncodeThread::setPresetCalibration(bool enabled) { g_presetCalibration.store(enabled); }

QString EncodeThread::presetKey(int width, int height, int fps)
{
    return QStringLiteral("recording/x264Preset/%1x%2@%3").arg(width).arg(height).arg(fps);
}

QString EncodeThread::preset() const
{
    std::lock_guard<std::mutex> guard(m_presetLock);
    return m_preset;
}

void EncodeThread::choosePreset()
{
    std::lock_guard<std::mutex> guard(m_presetLock);
    if (!X264Setup::presets().contains(m_preset))
        m_preset = X264Setup::presets().front(); // nothing remembered for this mode yet
}

void EncodeThread::rememberPreset(double sustainableFps)
{
    // What this recording measured decides the next one of its mode: a preset that left the
    // encoder short of time steps to the next faster one, remembered in the settings.
    const QString next = X264Setup::nextPreset(preset(), sustainableFps, m_fps);
    qDebug("EncodeThread: %s encoded at %.0f pictures a second (%d wanted); next recording: %s",
           qPrintable(preset()), sustainableFps, m_fps, qPrintable(next));
    if (!g_presetCalibration.load() || next == preset())
        return;
    const QByteArray key = presetKey(m_width, m_height, m_fps).toUtf8();
    const QByteArray value = next.toUtf8();
    // The settings belong to the main thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [key, value] { AppSetting::setString(key.constData(), value.constData()); },
                                  Qt::QueuedConnection);
}

EncodeThread::EncodeThread(int width, int height, int fps, const QString& outputBase)
    : QThread(nullptr), m_outputBase(outputBase), m_width(width), m_height(height), m_fps(fps),
      m_mixer(std::make_shared<SoundMixer>())
{
    // The capture thread's signals carry these types across threads.
    qRegisterMetaType<uint8_t*>("uint8_t*");
    qRegisterMetaType<unsigned char*>("unsigned char*");
    qRegisterMetaType<PictureRef>("PictureRef");
    qRegisterMetaType<SoundBlockRef>("SoundBlockRef");

    m_tempMp4 = recordingTempFolder() + "/temp.mp4";

    m_preset = settingString(presetKey(width, height, fps).toUtf8().constData());
    m_doubling = DoubledTimeline::doubles(width, height, fps);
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
    qDebug("EncodeThread: the disk refuses the recording: %s (%d)", qPrintable(ff::errorText(code)), code);
    emit write_failed(keptForRecovery);
}

void EncodeThread::writePicture(EncodeWriter& writer, const uint8_t* yuv, int64_t pts)
{
    if (pts < writer.nextVideoPts())
        return; // that time is already written
    const int ret = writer.write_video_frame(const_cast<uint8_t*>(yuv), pts);
    m_picturesWritten.fetch_add(1, std::memory_order_relaxed);
    if (ret == EncodeWriter::kPerformanceTooLow && !m_performanceLowSent.exchange(true))
        emit performance_low();
}

void EncodeThread::noteFirstPicture(const Picture& picture)
{
    if (m_firstPictureNumber > 0)
        return;
    // The capture instant where the device stamps its pictures: a backlog of packets waiting
    // for the capture thread delays the read instant, not the sound blocks' stamps.
    const int64_t instantNs = picture.captureInstantNs != 0 ? picture.captureInstantNs : picture.readInstantNs;
    if (instantNs != 0) {
        m_firstPictureNumber = picture.number;
        m_originNs = instantNs;
    } else {
        m_firstPictureNumber = 1; // unstamped: numbered from 1 at the recording's start
    }
}

void EncodeThread::encodePicture(EncodeWriter& writer, const PictureRef& picture)
{
    if (picture->width != m_width || picture->height != m_height) {
        // It would read past the picture or leave part of it stale.
        if (!m_sizeWarned)
            qDebug("EncodeThread: ignoring %dx%d picture in a %dx%d recording", picture->width,
                   picture->height, m_width, m_height);
        m_sizeWarned = true;
        return;
    }
    noteFirstPicture(*picture);
    const int index = pictureIndex(*picture);
    const int64_t pts = m_doubling ? DoubledTimeline::stepOf(index) : index;
    if (m_doubling && m_previous) {
        // The step before this picture's is the in-between of the two captured beside it.
        const DoubledTimeline::Shown between = DoubledTimeline::at(DoubledTimeline::stepOf(index) - 1);
        if (DoubledTimeline::stepOf(m_previousIndex) == between.earlierStep) {
            DoubledTimeline::blend(m_previous->data, picture->data, m_blend.data());
            writePicture(writer, m_blend.data(), pts - 1);
        } else {
            // A captured picture is missing: the last one stands in for the blend.
            writePicture(writer, m_previous->data, pts - 1);
        }
    }
    writePicture(writer, picture->data, pts);
    if (m_doubling) {
        // Held for the next blend only: a plain recording keeps no picture past its write.
        m_previous = picture;
        m_previousIndex = index;
    }
}

int EncodeThread::pictureIndex(const Picture& picture)
{
    // Picture numbers count the captured pictures handed out: from the first one (its capture
    // instant is the file's time 0), or from 1 for unstamped ones, the same start as the first
    // sound block's number.
    if (m_pictureAnchorNumber == 0)
        m_pictureAnchorNumber = m_firstPictureNumber;
    int index = m_pictureAnchorIndex + std::max(0, picture.number - m_pictureAnchorNumber);
    if (picture.captureInstantNs != 0 && m_originNs != 0) {
        // Pictures the device lost before they were handed out (a capture thread far behind
        // has its oldest packets dropped) leave no gap in the numbers: the capture instant puts
        // the picture at its own time, and the loss stays a gap instead of pulling the rest of
        // the recording ahead of its sound.
        const int captureFps = m_doubling ? m_fps / 2 : m_fps;
        const auto byInstant = int(std::llround(double(picture.captureInstantNs - m_originNs) * captureFps / 1e9));
        if (byInstant >= 0 && std::abs(byInstant - index) >= 1) {
            m_pictureAnchorNumber = picture.number;
            m_pictureAnchorIndex = byInstant;
            index = byInstant;
        }
    }
    return std::max(0, index);
}

void EncodeThread::encodeSound(EncodeWriter& writer, const SoundBlock& block)
{
    constexpr int kFrames = SoundBlock::kFrames;
    if (m_firstSoundNumber < 0) {
        m_firstSoundNumber = block.number;
        if (block.captureInstantNs != 0 && m_originNs != 0) {
            m_soundOriginNs = m_originNs;
            m_soundStartFrames = (block.captureInstantNs - m_originNs) * SoundMixer::kRate / 1000000000;
        } else if (block.captureInstantNs != 0) {
            m_soundOriginNs = block.captureInstantNs; // no picture came: the sound starts the file
            m_soundStartFrames = 0;
        } else {
            m_soundStartFrames = int64_t(std::max(0, block.number - 1)) * kFrames;
        }
    }
    int64_t position = m_soundStartFrames + int64_t(block.number - m_firstSoundNumber) * kFrames;
    if (block.captureInstantNs != 0 && m_soundOriginNs != 0) {
        // Blocks are placed one after the other by number, so that the instants' jitter never
        // cuts a frame out or puts one in; blocks the device lost before they were handed out
        // leave no gap in the numbers, so a block whose instant lies more than half a block
        // from its place starts the count anew there: the loss stays silence, never a shift.
        const int64_t byInstant = (block.captureInstantNs - m_soundOriginNs) * SoundMixer::kRate / 1000000000;
        if (std::abs(byInstant - position) > kFrames / 2) {
            m_firstSoundNumber = block.number;
            m_soundStartFrames = byInstant;
            position = byInstant;
        }
    }
    m_mixed.resize(size_t(kFrames) * 2);
    const float gain = recordingGain();

    // A gap before the block (blocks lost on the way, or the sound starting after the
    // picture) is filled with the console's silence; the microphone goes on through it.
    static const SoundBlock silence;
    while (m_soundFramesWritten < position) {
        const int frames = int(std::min<int64_t>(kFrames, position - m_soundFramesWritten));
        m_mixer->mix(silence.samples, frames, gain, m_mixed.data());
        writer.encodeSound(m_mixed.data(), frames);
        m_soundFramesWritten += frames;
    }
    // What lies before the file's time already written (a block that overlaps the last, or
    // sound from before the first picture) is left out.
    const int64_t skip = std::min<int64_t>(kFrames, m_soundFramesWritten - position);
    m_mixer->skip(int(skip));
    const int frames = kFrames - int(skip);
    if (frames <= 0)
        return;
    m_mixer->mix(block.samples + skip * 2, frames, gain, m_mixed.data());
    writer.encodeSound(m_mixed.data(), frames);
    m_soundFramesWritten += frames;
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
        const bool waitForPicture = m_firstSoundNumber < 0 && m_originNs == 0 && pictures.empty() &&
                                    !m_sounds.empty() && m_sounds.front()->captureInstantNs != 0 &&
                                    m_sounds.size() < 20 && !stopping;
        if (!waitForPicture || !pictures.empty())
            sounds.swap(m_sounds);
    }
    // The first picture fixes the time 0 before the first sound is placed.
    for (const PictureRef& picture : pictures)
        if (picture->width == m_width && picture->height == m_height) {
            noteFirstPicture(*picture);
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
        qDebug() << "EncodeThread: could not note the recording's name" << recordingNameFilePath();
    clearTempName(m_tempMp4);
    // What the window's start and earlier recordings freed goes back before the encoder's
    // frames are allocated beside it.
    releaseFreeHeap();

    choosePreset();
    const X264Setup setup(preset(), m_fps);
    qDebug() << "EncodeThread: encoding with" << setup.description();
    auto writer = std::make_unique<EncodeWriter>(m_width, m_height, m_fps,
                                                 m_tempMp4.left(m_tempMp4.size() - 4), &setup);
    m_writerOpened.store(writer->isOpen());
    if (!writer->isOpen())
        qDebug("EncodeThread: writer could not open its file (%d); nothing is recorded",
               writer->openResult());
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
    {
        std::lock_guard<std::mutex> guard(m_queueMutex);
        if (m_droppedPictures > 0)
            qDebug("EncodeThread: %d pictures dropped while the encoder was busy", m_droppedPictures);
        // Where the sound stands against the pictures: a shortfall shows here first.
        qDebug("EncodeThread: %d pictures written (next at %lld); %d of %d sound blocks written, %d dropped "
               "waiting; sound %.3f s, counted by number from %.3f s",
               m_picturesWritten.load(), static_cast<long long>(writer->nextVideoPts()),
               m_soundBlocksWritten.load(), m_receivedSoundBlocks, m_droppedSoundBlocks,
               double(m_soundFramesWritten) / SoundMixer::kRate, double(m_soundStartFrames) / SoundMixer::kRate);
    }

    // A second of pictures at least, so that the encoder's pace is known.
    if (m_picturesWritten.load() > 2 * m_fps)
        rememberPreset(writer->sustainableFps());
    writer->close_output();
    reportWriteFailure(writer->writeFailure()); // the last packets and the trailer
    writer.reset();
    finishFile();
    // The encoder's and the copy's buffers, freed on this thread, are given back: a thread
    // of its own per recording otherwise leaves each recording's holes in its heap.
    releaseFreeHeap();
    m_runDone.store(true, std::memory_order_release);
}

void EncodeThread::finishFile()
{
    QElapsedTimer timer;
    timer.start();
    const QString finalMp4 = finalPath();
    if (QFileInfo(m_tempMp4).size() == 0 ||
        (m_picturesWritten.load() == 0 && m_soundBlocksWritten.load() == 0)) {
        // Nothing reached the disk: nothing to recover either.
        qDebug("EncodeThread: no recording was written");
        m_muxResult.store(-1);
        clearTempName(m_tempMp4);
        clearRecordingName();
        return;
    }
    int failure = 0;
    // FFmpeg takes UTF-8 file names on every platform.
    const int result = ffmpegAVMuxer::copyToRegularMp4(m_tempMp4.toUtf8().constData(),
                                                       finalMp4.toUtf8().constData(), &failure);
    m_muxResult.store(result);
    m_finishMs.store(int(timer.elapsed()));
    if (result != 0) {
        // The recording stays in the temporary folder with its name noted: the next start
        // (or the next recording) makes the file from it. The user is told now.
        qDebug("EncodeThread: making %s failed (%d, %s); the recording is kept for recovery",
               qPrintable(finalMp4), result, qPrintable(ff::errorText(failure)));
        QFile::remove(finalMp4);
        reportWriteFailure(failure != 0 ? failure : AVERROR(EIO), true);
        return;
    }
    clearTempName(m_tempMp4);
    clearRecordingName();
}
