// Helpers of the end-to-end tests: a fresh home for the process, what the virtual speaker
// plays, and a read-back of a saved recording (pictures with their times and brightness, the
// sound as mono samples with its start time) with the sync mark and tone measurements.
// Test thread only.
#pragma once

#include "SanitizedBuild.h"
#include "capture/FFmpegUtil.h"
#include "recording/RecordingTestUtil.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace e2e {

// Points HOME and the XDG folders at an empty folder, as on a first start: no settings, an
// empty Documents folder. Call before the application object exists; the folder lives as long
// as the returned object.
inline QTemporaryDir* useFreshHome()
{
    auto* home = new QTemporaryDir();
    if (!home->isValid())
        qFatal("no temporary folder for the home");
    const QString h = home->path();
    qputenv("HOME", h.toUtf8());
    qputenv("XDG_CONFIG_HOME", (h + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (h + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (h + "/.cache").toUtf8());
    qunsetenv("XDG_DOCUMENTS_DIR");
    QDir().mkpath(h + "/Documents");
    return home;
}

// Where the step pictures go: $ZEVRIN_SCREENSHOT_DIR, else a folder of the test run.
inline QString screenshotDir(const QTemporaryDir& fallback)
{
    QString dir = qEnvironmentVariable("ZEVRIN_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = fallback.path();
    QDir().mkpath(dir);
    return dir;
}

// Peak amplitude (full scale 1.0) of one frequency in x[from, from + count).
inline double toneLevel(const std::vector<float>& x, int rate, double freqHz, size_t from = 0,
                        size_t count = 0)
{
    return rt::goertzel(x, rate, freqHz, from, count);
}

// The tone's level while it plays: the upper quartile of its level in 50 ms windows, so that
// the gaps of a playback starved by a busy machine do not count as a quieter tone.
inline double playingLevel(const std::vector<float>& x, int rate, double freqHz)
{
    std::vector<double> levels;
    const size_t n = size_t(rate / 20);
    for (size_t from = 0; from + n <= x.size(); from += n)
        levels.push_back(toneLevel(x, rate, freqHz, from, n));
    if (levels.empty())
        return 0.0;
    std::sort(levels.begin(), levels.end());
    return levels[levels.size() * 3 / 4];
}

// Records the virtual speaker's monitor for `ms` milliseconds while the event loop runs, as
// mono float at 48 kHz. The first 300 ms are dropped: they may hold what played before.
inline std::vector<float> recordSpeaker(int ms)
{
    QProcess rec;
    rec.start(QStringLiteral("parec"),
              {QStringLiteral("-d"), QStringLiteral("vsink.monitor"), QStringLiteral("--raw"),
               QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
               QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=20")});
    std::vector<float> out;
    if (!rec.waitForStarted(sanitized::eventMs()))
        return out;
    QTest::qWait(ms + 300);
    rec.terminate();
    rec.waitForFinished(sanitized::eventMs());
    const QByteArray pcm = rec.readAllStandardOutput();
    const int skip = 48000 * 4 * 300 / 1000;
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    for (int i = skip / 2; i + 1 < pcm.size() / 2; i += 2)
        out.push_back((float(s[i]) + float(s[i + 1])) / 65536.0f);
    return out;
}

// One saved recording as read back through FFmpeg.
struct Recording {
    int openResult = 0;
    AVCodecID videoCodec = AV_CODEC_ID_NONE;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int width = 0, height = 0;
    double durationS = 0;
    int decodeErrors = 0;
    std::vector<double> pictureTimesS; // presentation time of each decoded picture
    std::vector<double> pictureLuma;   // its mean luma, 0..255
    int sampleRate = 0;
    double soundStartS = 0;            // time of the first decoded sample
    std::vector<float> sound;          // mono, full scale 1.0

    double soundSeconds() const { return sampleRate ? double(sound.size()) / sampleRate : 0.0; }
};

inline double meanLumaOf(const AVFrame* f)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < f->height; y += 8)
        for (int x = 0; x < f->width; x += 8, ++n)
            sum += f->data[0][y * f->linesize[0] + x];
    return n ? sum / n : 0.0;
}

// Mono float of whatever sample format the decoder gives.
inline void appendMono(const AVFrame* f, std::vector<float>& out)
{
    const int ch = f->ch_layout.nb_channels;
    const auto fmt = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    for (int i = 0; i < f->nb_samples; ++i) {
        float sum = 0;
        for (int c = 0; c < ch; ++c) {
            const int plane = planar ? c : 0;
            const int idx = planar ? i : i * ch + c;
            switch (av_get_packed_sample_fmt(fmt)) {
            case AV_SAMPLE_FMT_FLT: sum += reinterpret_cast<const float*>(f->extended_data[plane])[idx]; break;
            case AV_SAMPLE_FMT_S16: sum += reinterpret_cast<const int16_t*>(f->extended_data[plane])[idx] / 32768.0f; break;
            case AV_SAMPLE_FMT_S32: sum += float(reinterpret_cast<const int32_t*>(f->extended_data[plane])[idx] / 2147483648.0); break;
            default: break;
            }
        }
        out.push_back(sum / float(std::max(ch, 1)));
    }
}

inline Recording readRecording(const QString& path)
{
    Recording r;
    AVFormatContext* raw = nullptr;
    const QByteArray p = path.toUtf8();
    r.openResult = avformat_open_input(&raw, p.constData(), nullptr, nullptr);
    if (r.openResult < 0)
        return r;
    ff::InputContextPtr in(raw);
    r.openResult = avformat_find_stream_info(in.get(), nullptr);
    if (r.openResult < 0)
        return r;
    if (in->duration != AV_NOPTS_VALUE)
        r.durationS = double(in->duration) / AV_TIME_BASE;
    std::vector<ff::CodecContextPtr> decs;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* par = in->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            r.videoCodec = par->codec_id;
            r.width = par->width;
            r.height = par->height;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            r.audioCodec = par->codec_id;
            r.sampleRate = par->sample_rate;
        }
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        ff::CodecContextPtr dec(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (dec) {
            avcodec_parameters_to_context(dec.get(), par);
            dec->pkt_timebase = in->streams[i]->time_base;
            if (avcodec_open2(dec.get(), codec, nullptr) < 0)
                dec.reset();
        }
        decs.push_back(std::move(dec));
    }
    ff::PacketPtr pkt = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    bool firstSound = true;
    auto drain = [&](unsigned s) {
        AVCodecContext* dec = decs[s].get();
        const AVRational tb = in->streams[s]->time_base;
        while (avcodec_receive_frame(dec, frame.get()) >= 0) {
            const int64_t ts = frame->best_effort_timestamp;
            const double t = ts == AV_NOPTS_VALUE ? 0.0 : double(ts) * av_q2d(tb);
            if (dec->codec_type == AVMEDIA_TYPE_VIDEO) {
                r.pictureTimesS.push_back(t);
                r.pictureLuma.push_back(meanLumaOf(frame.get()));
            } else if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
                if (firstSound)
                    r.soundStartS = t;
                firstSound = false;
                r.sampleRate = frame->sample_rate;
                appendMono(frame.get(), r.sound);
            }
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const unsigned s = unsigned(pkt->stream_index);
        if (s < decs.size() && decs[s]) {
            if (avcodec_send_packet(decs[s].get(), pkt.get()) < 0)
                ++r.decodeErrors;
            drain(s);
        }
        av_packet_unref(pkt.get());
    }
    for (unsigned s = 0; s < decs.size(); ++s)
        if (decs[s]) {
            avcodec_send_packet(decs[s].get(), nullptr);
            drain(s);
        }
    // Pictures in presentation order.
    std::vector<size_t> order(r.pictureTimesS.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return r.pictureTimesS[a] < r.pictureTimesS[b]; });
    std::vector<double> t, l;
    for (size_t i : order) {
        t.push_back(r.pictureTimesS[i]);
        l.push_back(r.pictureLuma[i]);
    }
    r.pictureTimesS.swap(t);
    r.pictureLuma.swap(l);
    return r;
}

// Times of the white flash pictures: the first picture of each bright run.
inline std::vector<double> flashTimes(const Recording& r)
{
    std::vector<double> out;
    bool inFlash = false;
    for (size_t i = 0; i < r.pictureLuma.size(); ++i) {
        const bool bright = r.pictureLuma[i] > 160.0;
        if (bright && !inFlash)
            out.push_back(r.pictureTimesS[i]);
        inFlash = bright;
    }
    return out;
}

// The 1 kHz content of the sound in windows of 10 ms, as complex amplitudes. A window of 10 ms
// holds exactly ten periods, so a steady 1 kHz tone (the microphone's) gives the same value in
// every window whatever its phase, and a beep that starts shows as a jump.
inline std::vector<std::complex<double>> kiloHertzWindows(const Recording& r)
{
    std::vector<std::complex<double>> out;
    if (r.sampleRate <= 0)
        return out;
    const size_t n = size_t(r.sampleRate / 100);
    const double w = 2 * M_PI * 1000.0 / r.sampleRate;
    for (size_t from = 0; from + n <= r.sound.size(); from += n) {
        std::complex<double> acc;
        for (size_t i = 0; i < n; ++i)
            acc += double(r.sound[from + i]) * std::polar(1.0, -w * double(i));
        out.push_back(acc * (2.0 / double(n)));
    }
    return out;
}

// Times of the beeps' starts and ends: the windows where the 1 kHz amplitude jumps by more
// than `jump` (full scale 1.0), at most one event per 50 ms.
inline std::vector<double> kiloHertzJumps(const Recording& r, double jump)
{
    const auto win = kiloHertzWindows(r);
    std::vector<double> out;
    double last = -1.0;
    for (size_t k = 1; k < win.size(); ++k) {
        if (std::abs(win[k] - win[k - 1]) < jump)
            continue;
        const double t = r.soundStartS + double(k) * 0.01;
        if (last < 0 || t - last > 0.05)
            out.push_back(t);
        last = t;
    }
    return out;
}

// The beeps' starts: the jumps followed by another one 100 ms later (the beep's end). A jump
// without that partner is a glitch of the microphone's sound, not a beep.
inline std::vector<double> beepStarts(const Recording& r, double jump)
{
    const std::vector<double> jumps = kiloHertzJumps(r, jump);
    std::vector<double> out;
    for (size_t i = 0; i < jumps.size(); ++i)
        for (size_t k = i + 1; k < jumps.size() && jumps[k] < jumps[i] + 0.15; ++k)
            if (std::abs(jumps[k] - jumps[i] - 0.1) <= 0.025) {
                out.push_back(jumps[i]);
                break;
            }
    return out;
}

// For each flash away from the ends, the signed distance (sound minus picture) to the nearest
// beep start; a flash with no beep start within `window` seconds gives no entry.
inline std::vector<double> syncOffsets(const Recording& r, double jump, double window, int* flashesCounted)
{
    const std::vector<double> flashes = flashTimes(r);
    const std::vector<double> jumps = beepStarts(r, jump);
    const double end = r.soundStartS + r.soundSeconds();
    std::vector<double> out;
    int counted = 0;
    for (double f : flashes) {
        if (f < r.soundStartS + 0.2 || f > end - 0.3)
            continue;
        ++counted;
        double best = 1e9;
        for (double j : jumps)
            if (std::abs(j - f) < std::abs(best))
                best = j - f;
        if (std::abs(best) <= window)
            out.push_back(best);
    }
    if (flashesCounted)
        *flashesCounted = counted;
    return out;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The 1 kHz level between the beeps (from 300 to 800 ms after each second's start, measured on
// the flash times): what the microphone adds, the console being silent at 1 kHz there.
inline double kiloHertzFloor(const Recording& r)
{
    std::vector<double> levels;
    for (double f : flashTimes(r)) {
        const double from = f + 0.3 - r.soundStartS;
        if (from < 0)
            continue;
        const size_t a = size_t(from * r.sampleRate);
        const size_t n = size_t(0.5 * r.sampleRate);
        if (a + n <= r.sound.size())
            levels.push_back(toneLevel(r.sound, r.sampleRate, 1000.0, a, n));
    }
    return median(levels);
}

inline double meanLuma(const QImage& image)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    qint64 n = 0;
    for (int y = 0; y < img.height(); y += 4) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x += 4, ++n)
            sum += 0.2126 * qRed(line[x]) + 0.7152 * qGreen(line[x]) + 0.0722 * qBlue(line[x]);
    }
    return n ? sum / n : 0.0;
}

// Mean absolute difference of two pictures of the same size, 0..255 (every fourth pixel).
inline double pictureDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return -1.0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    qint64 n = 0;
    for (int row = 0; row < x.height(); row += 4) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); col += 4, ++n)
            sum += (std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col]))
                    + std::abs(qBlue(p[col]) - qBlue(q[col]))) / 3.0;
    }
    return n ? sum / n : 0.0;
}

} // namespace e2e
