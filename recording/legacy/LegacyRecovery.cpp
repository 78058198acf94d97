#include "recording/legacy/LegacyRecovery.h"

#include "recording/RecordingLog.h"
#include "recording/TempFolder.h"
#include "recording/legacy/LegacyMuxer.h"
#include "recording/legacy/ffmpegAMixer.h"
#include "recording/legacy/ffmpegBSupport.h"

#include <QFile>
#include <QFileInfo>

namespace legacy {

namespace {

bool hasContent(const QString& path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile() && info.size() > 0;
}

// A WAV file the mixer can read: it opens and at least one frame of sound decodes. The
// microphone recorder's file of an interrupted recording usually has no final sizes in its
// header, which the reader copes with; a cut or foreign header does not pass.
bool isReadableWav(const QString& path)
{
    if (!hasContent(path))
        return false;
    ff::InputContextPtr input;
    ff::CodecContextPtr decoder;
    int stream = -1;
    const QByteArray utf8 = path.toUtf8();
    if (ffmpegBSupport::openAudioInput(utf8.constData(), input, decoder, &stream) < 0)
        return false;
    if (QString::fromLatin1(input->iformat->name) != QLatin1String("wav"))
        return false;
    ff::FramePtr frame = ff::makeFrame();
    return frame && ffmpegBSupport::decodeAudioFrame(input.get(), decoder.get(), frame.get(), stream) == 0;
}

FinishError mux(const QString& sound, const QString& video, const QString& out)
{
    return muxAudioVideo(sound.toUtf8().constData(), video.toUtf8().constData(), out.toUtf8().constData());
}

} // namespace

bool oldLayoutLeft() { return hasContent(recordingTempPath("temp.aac")); }

FinishError recoverOldLayout(const QString& target)
{
    const QString mp4 = recordingTempPath("temp.mp4");
    const QString aac = recordingTempPath("temp.aac");
    const QString wav = recordingTempPath("temp.wav");
    const QString mixAac = recordingTempPath("temp.mix.aac");
    if (!hasContent(mp4) || !hasContent(aac))
        return FinishError::NothingRecorded;
    QString sound = aac;
    if (isReadableWav(wav)) {
        clearTempName(mixAac);
        if (ffmpegAMixer::mixAudio(aac.toUtf8().constData(), wav.toUtf8().constData(),
                                   mixAac.toUtf8().constData()) == FinishError::None)
            sound = mixAac;
    } else if (QFileInfo::exists(wav)) {
        qCDebug(lcRecording) << "recoverOldLayout: skipping unreadable" << wav;
    }
    FinishError muxed = mux(sound, mp4, target);
    if (muxed != FinishError::None && sound != aac) {
        QFile::remove(target);
        muxed = mux(aac, mp4, target); // the console sound alone, rather than nothing
    }
    if (muxed != FinishError::None) {
        QFile::remove(target);
        qCDebug(lcRecording) << "recoverOldLayout: muxing failed:" << toString(muxed);
    }
    return muxed;
}

} // namespace legacy
