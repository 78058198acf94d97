/*
 * Converts blocks of interleaved microphone samples to 16-bit stereo at the mixer's rate. open()
 * picks one of two paths, which convert() then follows: a plain copy when the input already
 * matches, otherwise a resampler kept across calls. A zero frame size marks a converter that is
 * not open, and convert() then yields nothing.
 */
#include "recording/MicConverter.h"

#include "recording/RecordingLog.h"
#include "recording/SoundMixer.h"

extern "C" {
#include <libavutil/channel_layout.h>
}


#include <algorithm>
#include <cstring>

bool MicConverter::open(int rate, int channels, AVSampleFormat format)
{
    m_swr.reset();
    m_bytesPerFrame = 0;
    // Planar formats are refused because convert() passes a single data pointer, while planar
    // sound needs one per channel.
    if (rate <= 0 || channels < 1 || format == AV_SAMPLE_FMT_NONE || av_sample_fmt_is_planar(format)) {
        qCDebug(lcRecording, "MicConverter: cannot convert %d Hz, %d channels, format %d", rate, channels, int(format));
        return false;
    }
    // Mono float, for example, gives 1 * 4 = 4 bytes a frame.
    m_bytesPerFrame = channels * av_get_bytes_per_sample(format);
    if (rate == SoundMixer::kRate && channels == 2 && format == AV_SAMPLE_FMT_S16)
        return true;
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, channels);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    int ret = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, SoundMixer::kRate, &inLayout, format, rate, 0,
                                  nullptr);
    m_swr.reset(swr);
    av_channel_layout_uninit(&inLayout);
    if (ret >= 0)
        ret = swr_init(swr);
    if (ret < 0) {
        REC_LOG_FAIL("MicConverter", "swr_init", ret);
        m_swr.reset();
        m_bytesPerFrame = 0;
        return false;
    }
    return true;
}

int MicConverter::convert(const uint8_t* input, int frames, std::vector<int16_t>& out)
{
    if (m_bytesPerFrame == 0 || !input || frames <= 0) {
        out.clear();
        return 0;
    }
    if (!m_swr) {
        out.resize(size_t(frames) * 2);
        // Four bytes are two channels of two bytes: 480 frames copy 1920 bytes into 960 values.
        std::memcpy(out.data(), input, size_t(frames) * 4);
        return frames;
    }
    // An upper bound that counts samples the resampler still holds from earlier calls; the real
    // count trims the buffer below.
    const int room = swr_get_out_samples(m_swr.get(), frames);
    out.resize(size_t(std::max(room, 0)) * 2);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data());
    const int done = swr_convert(m_swr.get(), &dst, room, &input, frames);
    if (done < 0) {
        REC_LOG_FAIL("MicConverter", "swr_convert", done);
        out.clear();
        return done;
    }
    out.resize(size_t(done) * 2);
    return done;
}
