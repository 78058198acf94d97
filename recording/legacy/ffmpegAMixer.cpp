/*
 * Decodes two audio files, mixes them in one libavfilter graph and encodes the mix to a single AAC
 * file. mixAudio opens both inputs first, because the graph is described from their decoders, then
 * builds the graph, and creates the output after that. Its loop feeds decoded frames to the two
 * sources one at a time and drains the sink into the encoder after each round, letting the graph's
 * unmet requests decide which input is read next. A MixContext carries the objects and the running
 * timestamp through all of these steps.
 */
#include "recording/legacy/ffmpegAMixer.h"

#include "capture/FFmpegUtil.h"
#include "recording/RecordingLog.h"
#include "recording/legacy/ffmpegBSupport.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}


namespace ffmpegAMixer {

namespace {

constexpr const char* kTag = "ffmpegAMixer";

// One call's objects; the holders release them in reverse order on every return.
struct MixContext {
    ff::InputContextPtr input1;
    ff::InputContextPtr input2;
    ff::OutputContextPtr output;
    ff::CodecContextPtr decoder1;
    ff::CodecContextPtr decoder2;
    ff::CodecContextPtr encoder;
    ff::FilterGraphPtr graph;
    AVFilterContext* src1 = nullptr; // owned by graph
    AVFilterContext* src2 = nullptr;
    AVFilterContext* sink = nullptr;
    // Samples handed to the encoder so far, which is also the next frame's timestamp: frames of
    // 1024 samples get 0, 1024, 2048.
    int64_t pts = 0;
};

// Adds the graph's entry point for one decoder, described by that decoder's rate, sample format
// and layout. It can change the decoder's layout, which later steps read again.
int createSource(MixContext& c, AVCodecContext* dec, const char* name, AVFilterContext** out)
{
    const AVFilter* abuffer = avfilter_get_by_name("abuffer");
    if (!abuffer) {
        qCDebug(lcRecording, "%s: Could not find the abuffer filter.", kTag);
        return AVERROR_FILTER_NOT_FOUND;
    }
    // An unspecified layout has a channel count but no named order, so the default for that count
    // is used: 2 channels become stereo, and a count of 0 is taken as mono. The decoder itself is
    // corrected because the sink's layout and the output's channel count are taken from it later.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || dec->ch_layout.nb_channels == 0) {
        const int channels = dec->ch_layout.nb_channels > 0 ? dec->ch_layout.nb_channels : 1;
        av_channel_layout_uninit(&dec->ch_layout);
        av_channel_layout_default(&dec->ch_layout, channels);
    }
    char layout[64] = {0};
    av_channel_layout_describe(&dec->ch_layout, layout, sizeof layout);
    // Both %1 markers are filled by the first arg call. A 48000 Hz stereo decoder with planar
    // float samples gives
    // "sample_rate=48000:sample_fmt=fltp:channel_layout=stereo:time_base=1/48000".
    const QByteArray args = QStringLiteral("sample_rate=%1:sample_fmt=%2:channel_layout=%3:time_base=1/%1")
                                .arg(dec->sample_rate)
                                .arg(QString::fromLatin1(av_get_sample_fmt_name(dec->sample_fmt)))
                                .arg(QString::fromLatin1(layout))
                                .toLatin1();
    int ret = avfilter_graph_create_filter(out, abuffer, name, args.constData(), nullptr, c.graph.get());
    if (ret < 0)
        qCDebug(lcRecording, "%s: Cannot create audio buffer source", kTag);
    return ret;
}

// Wires src1 and src2 into amix and amix into the sink. Both decoders must be open, since their
// formats describe the sources and the first one also fixes the sink's format.
int buildGraph(MixContext& c)
{
    c.graph.reset(avfilter_graph_alloc());
    if (!c.graph) {
        qCDebug(lcRecording, "%s: Unable to create filter graph.", kTag);
        return AVERROR(ENOMEM);
    }
    int ret = createSource(c, c.decoder1.get(), "src1", &c.src1);
    if (ret < 0)
        return ret;
    ret = createSource(c, c.decoder2.get(), "src2", &c.src2);
    if (ret < 0)
        return ret;

    const AVFilter* amix = avfilter_get_by_name("amix");
    if (!amix) {
        qCDebug(lcRecording, "%s: Could not find the mix filter.", kTag);
        return AVERROR_FILTER_NOT_FOUND;
    }
    AVFilterContext* mix = nullptr;
    // Only the input count is given, so amix keeps its default duration, the longest input: when
    // one file ends, the mix goes on with the other.
    ret = avfilter_graph_create_filter(&mix, amix, "amix", "inputs=2", nullptr, c.graph.get());
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Cannot create audio amix filter", kTag);
        return ret;
    }

    const AVFilter* abuffersink = avfilter_get_by_name("abuffersink");
    if (!abuffersink) {
        qCDebug(lcRecording, "%s: Could not find the abuffersink filter.", kTag);
        return AVERROR_FILTER_NOT_FOUND;
    }
    // Allocated without being initialised, unlike the sources and amix, because the accepted
    // formats have to be set as options before avfilter_init_str runs.
    c.sink = avfilter_graph_alloc_filter(c.graph.get(), abuffersink, "sink");
    if (!c.sink) {
        qCDebug(lcRecording, "%s: Could not allocate the abuffersink instance.", kTag);
        return AVERROR(ENOMEM);
    }

    // The encoder takes planar float at the first input's layout and rate; the rate is fixed
    // here too, so that format negotiation cannot hand amix's output over at another one.
    const AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_NONE};
    // av_opt_set_int_list finds the length of a list by its terminator, here -1, so the same value
    // has to be passed in the call below.
    const int rates[] = {c.decoder1->sample_rate, -1};
    char layout[64] = {0};
    av_channel_layout_describe(&c.decoder1->ch_layout, layout, sizeof layout);
    ret = av_opt_set_int_list(c.sink, "sample_fmts", formats, AV_SAMPLE_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
        ret = av_opt_set(c.sink, "ch_layouts", layout, AV_OPT_SEARCH_CHILDREN);
    if (ret >= 0)
        ret = av_opt_set_int_list(c.sink, "sample_rates", rates, -1, AV_OPT_SEARCH_CHILDREN);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Could set options to the abuffersink instance.", kTag);
        return ret;
    }
    ret = avfilter_init_str(c.sink, nullptr);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Could not initialize the abuffersink instance.", kTag);
        return ret;
    }

    // The first file goes to amix's pad 0 and the second to pad 1. The links must exist before the
    // graph is configured, as that step negotiates formats along them and inserts converters where
    // they differ, for example resampling a 44100 Hz second input to a 48000 Hz first one.
    ret = avfilter_link(c.src1, 0, mix, 0);
    if (ret >= 0)
        ret = avfilter_link(c.src2, 0, mix, 1);
    if (ret >= 0)
        ret = avfilter_link(mix, 0, c.sink, 0);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Error connecting filters\n", kTag);
        return ret;
    }
    ret = avfilter_graph_config(c.graph.get(), nullptr);
    if (ret < 0) {
        qCDebug(lcRecording, "%s: Error while configuring graph : %s", kTag, ffmpegBSupport::errorText(ret));
        return ret;
    }
    return 0;
}

// Drains the sink into the encoder.
void drainSink(MixContext& c, AVFrame* filtered)
{
    for (;;) {
        // Asking the sink for a frame is what drives the graph. When amix lacks input, the request
        // fails at the source that ran dry, and mixAudio reads that count afterwards.
        const int ret = av_buffersink_get_frame(c.sink, filtered);
        if (ret < 0)
            return; // EAGAIN, EOF, or an error: nothing more now
        ffmpegBSupport::encodeAudioFrame(c.output.get(), c.encoder.get(), filtered, &c.pts);
        av_frame_unref(filtered);
    }
}

// Reads one frame of an input into its source; true once the input has ended.
bool feedInput(AVFormatContext* in, AVCodecContext* dec, AVFilterContext* src, AVFrame* frame,
               int inputNumber)
{
    const int ret = ffmpegBSupport::decodeAudioFrame(in, dec, frame, -1);
    bool finished = false;
    if (ret == 0) {
        if (av_buffersrc_add_frame(src, frame) < 0)
            qCDebug(lcRecording, "%s: Error while feeding the audio filtergraph", kTag);
    } else {
        // A decoding error ends the input in the same way as its real end, so what was decoded up
        // to there stays in the mix.
        finished = true;
        // A null frame marks the end of this source; without it amix would go on waiting for the
        // input and hold back the other one's sound.
        if (av_buffersrc_add_frame(src, nullptr) < 0)
            qCDebug(lcRecording, "%s: Error writing EOF null frame for input %d", kTag, inputNumber);
    }
    // A successful add has already moved the data out of the frame; this releases it when the add
    // failed, so that the frame can be reused.
    av_frame_unref(frame);
    return finished;
}

FinishError mapResult(int ret)
{
    if (ret >= 0)
        return FinishError::None;
    return ret == AVERROR(ENOMEM) ? FinishError::OutOfMemory : FinishError::CopyFailed;
}

} // namespace

FinishError mixAudio(const char* firstPath, const char* secondPath, const char* outputPath)
{
    MixContext c;

    int ret = ffmpegBSupport::openAudioInput(firstPath, c.input1, c.decoder1);
    if (ret < 0)
        return mapResult(ret);
    ret = ffmpegBSupport::openAudioInput(secondPath, c.input2, c.decoder2);
    if (ret < 0)
        return mapResult(ret);
    ret = buildGraph(c);
    if (ret < 0)
        return mapResult(ret);

    // Falls back from the decoder's bit rate to the container's and then to 128000: with 0 in the
    // decoder and 96000 in the container, 96000 is used.
    int64_t bitRate = c.decoder1->bit_rate;
    if (bitRate <= 0)
        bitRate = c.input1->bit_rate > 0 ? c.input1->bit_rate : 128000;
    // Comes after buildGraph for two reasons: a failure up to there leaves outputPath untouched,
    // and createSource may just have filled in the channel count read here.
    ret = ffmpegBSupport::openAacOutput(outputPath, c.output, c.encoder,
                                        c.decoder1->ch_layout.nb_channels,
                                        c.decoder1->sample_rate, bitRate);
    if (ret < 0)
        return mapResult(ret);

    // amix hands out frames of any length; the AAC encoder takes exactly frame_size samples.
    if (c.encoder->frame_size > 0)
        av_buffersink_set_frame_size(c.sink, c.encoder->frame_size);

    ff::FramePtr frame = ff::makeFrame();
    ff::FramePtr filtered = ff::makeFrame();
    if (!frame || !filtered)
        return mapResult(AVERROR(ENOMEM));

    // A want flag means that the source should get a frame in the next round. Both start true
    // because the graph has nothing to mix yet.
    bool finished1 = false, finished2 = false;
    bool want1 = true, want2 = true;
    for (;;) {
        if (!finished1 && want1) {
            finished1 = feedInput(c.input1.get(), c.decoder1.get(), c.src1, frame.get(), 1);
            want1 = false;
        }
        if (!finished2 && want2) {
            finished2 = feedInput(c.input2.get(), c.decoder2.get(), c.src2, frame.get(), 2);
            want2 = false;
        }
        drainSink(c, filtered.get());
        // The count covers requests since the last frame was added, so above 0 means amix is
        // starved of this input. If the second file's frames are four times as long, about four
        // frames of the first are read for each of them.
        if (av_buffersrc_get_nb_failed_requests(c.src1) > 0)
            want1 = true;
        if (av_buffersrc_get_nb_failed_requests(c.src2) > 0)
            want2 = true;
        if (finished1 && finished2)
            break;
        // Neither source was asked for more but both still have input: feed both again rather
        // than loop without progress.
        if (!want1 && !want2) {
            want1 = !finished1;
            want2 = !finished2;
        }
    }
    // The encoder accepts no frames after the null frame that flushes it, so the sink is emptied
    // first; the flushed packets in turn have to be written before the trailer.
    drainSink(c, filtered.get());
    ffmpegBSupport::encodeAudioFrame(c.output.get(), c.encoder.get(), nullptr, &c.pts);

    ret = av_write_trailer(c.output.get());
    if (ret < 0)
        REC_LOG_FAIL(kTag, "av_write_trailer", ret);
    return mapResult(ret);
}

} // namespace ffmpegAMixer
