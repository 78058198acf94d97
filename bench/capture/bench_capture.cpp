// CPU time per picture of the capture path (read, decode, convert, hand-off) at 1920x1080/30
// from the simulated dongle, measured on the capture thread's own CPU clock.
//   bench_capture --write <file.nut> <seconds>   writes the simulated dongle's stream to a file
//                                                 (the same pictures and sound, unpaced)
//   bench_capture --measure <seconds> [turbo|fast|bicubic]  runs the capture thread and prints
//                                                 "<pictures> <cpu seconds>": turbo (the default)
//                                                 decodes with TurboJPEG, fast and bicubic with
//                                                 libavcodec; turbo and fast take the direct
//                                                 conversion, bicubic the scaler for every picture
//   bench_capture --convert <pictures>            the conversion alone on one decoded simulated
//                                                 picture: prints "<fast ms> <bicubic ms>" per picture
//   bench_capture --decode <pictures>             the decode alone of one simulated picture into
//                                                 its 4:2:2 planes: prints "<turbo ms> <libavcodec ms>"
#include "capture/AudioVideoThread.h"
#include "capture/FastYuvConverter.h"
#include "capture/FFmpegUtil.h"
#include "capture/MjpegDecoder.h"
#include "capture/sim/SimPictures.h"
#include "capture/sim/SimulatedDongle.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <turbojpeg.h>

namespace {

// CPU time of the calling thread only: its waits and the work of other threads do not count. Two
// readings can be subtracted only when both come from the same thread.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Muxes simulated pictures and sound into a NUT file as fast as they can be made. The picture
// count sets the length: 10 seconds give 300 pictures, with sound packets placed between them.
int writeStream(const char* path, int seconds)
{
    const int width = 1920, height = 1080, fps = 30;
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "nut", path) < 0)
        return 1;
    // Takes ownership at once, so the early returns below release the context too.
    ff::OutputContextPtr out(raw);
    AVStream* video = avformat_new_stream(raw, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    video->codecpar->width = width;
    video->codecpar->height = height;
    video->codecpar->format = AV_PIX_FMT_YUVJ422P;
    video->time_base = AVRational{1, fps};
    video->avg_frame_rate = AVRational{fps, 1};
    AVStream* audio = avformat_new_stream(raw, nullptr);
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = sim::kSampleRate;
    audio->codecpar->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&audio->codecpar->ch_layout, 2);
    // Two channels of two bytes each make four bytes per sample frame.
    audio->codecpar->block_align = 4;
    audio->time_base = AVRational{1, sim::kSampleRate};
    if (avio_open(&raw->pb, path, AVIO_FLAG_WRITE) < 0 || avformat_write_header(raw, nullptr) < 0)
        return 1;
    ff::PacketPtr packet = ff::makePacket();
    // Holds one packet of interleaved stereo, hence two values per frame; it is reused for each
    // sound packet.
    std::vector<int16_t> samples(2 * sim::kPacketFrames);
    int64_t pictures = 0, sounds = 0;
    while (pictures < int64_t(seconds) * fps) {
        // Writes whichever stream is behind, counting a sound packet as a twentieth of a second.
        // At 30 pictures a second, picture 0 comes first; then 20 <= 0 fails and sound 0 follows;
        // then 20 <= 30 holds and picture 1 is next. On average three pictures go with two sound
        // packets.
        const bool videoNext = pictures * 20 <= sounds * fps;
        std::vector<uint8_t> data;
        if (videoNext) {
            data = sim::encodedPicture(width, height, fps, pictures);
        } else {
            sim::soundPacket(sounds, samples.data());
            const auto* bytes = reinterpret_cast<const uint8_t*>(samples.data());
            data.assign(bytes, bytes + samples.size() * 2);
        }
        av_new_packet(packet.get(), int(data.size()));
        std::memcpy(packet->data, data.data(), data.size());
        packet->stream_index = videoNext ? 0 : 1;
        // Counted in the stream's own unit: pictures for video, sample frames for sound.
        packet->pts = packet->dts = videoNext ? pictures : sounds * sim::kPacketFrames;
        packet->flags |= AV_PKT_FLAG_KEY;
        // Writing the header may have replaced the time bases asked for above, so the stamps are
        // converted to those the streams now have.
        av_packet_rescale_ts(packet.get(), videoNext ? AVRational{1, fps} : AVRational{1, sim::kSampleRate},
                             raw->streams[packet->stream_index]->time_base);
        // The muxer takes over the packet's data and leaves the packet blank, which lets the next
        // round fill it again.
        av_interleaved_write_frame(raw, packet.get());
        (videoNext ? pictures : sounds)++;
    }
    av_write_trailer(raw);
    return 0;
}

// Decodes one picture, then times both converters on that same frame and output buffer, so
// decoding is outside both figures. pictures must be above zero, as the times are divided by it.
int measureConversion(int pictures)
{
    const int width = 1920, height = 1080;
    const std::vector<uint8_t> jpeg = sim::encodedPicture(width, height, 30, 45);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return 1;
    ff::PacketPtr packet = ff::makePacket();
    av_new_packet(packet.get(), int(jpeg.size()));
    std::memcpy(packet->data, jpeg.data(), jpeg.size());
    ff::FramePtr frame = ff::makeFrame();
    if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_receive_frame(ctx.get(), frame.get()) < 0)
        return 1;
    // 4:2:0 without row padding takes one and a half bytes per pixel: 1920 x 1080 gives 3110400
    // bytes.
    std::vector<uint8_t> out(size_t(av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1)));
    uint8_t* data[4];
    int linesize[4];
    // Only points the planes into out and allocates nothing, so out must outlive both loops.
    av_image_fill_arrays(data, linesize, out.data(), AV_PIX_FMT_YUV420P, width, height, 1);
    // Source and target sizes are equal, so the scaler has only the pixel format to convert; the
    // source format is read from the decoded frame.
    ff::SwsContextPtr sws(sws_getContext(width, height, AVPixelFormat(frame->format), width, height,
                                         AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    double t0 = threadCpuSeconds();
    for (int i = 0; i < pictures; ++i)
        fastyuv::convert(frame.get(), data, linesize, width, height);
    const double fastMs = (threadCpuSeconds() - t0) * 1000 / pictures;
    t0 = threadCpuSeconds();
    for (int i = 0; i < pictures; ++i)
        sws_scale(sws.get(), frame->data, frame->linesize, 0, height, data, linesize);
    const double bicubicMs = (threadCpuSeconds() - t0) * 1000 / pictures;
    std::printf("%.3f %.3f\n", fastMs, bicubicMs);
    return 0;
}

// Times two decoders on the same JPEG, one after the other. Opening the decoder and filling the
// packet stay outside the timed loops. pictures must be above zero here too.
int measureDecode(int pictures)
{
    const int width = 1920, height = 1080;
    const std::vector<uint8_t> jpeg = sim::encodedPicture(width, height, 30, 45);
    // TurboJPEG as the capture thread calls it: straight into planes of a reused buffer.
    tjhandle tj = tjInitDecompress();
    if (!tj)
        return 1;
    // 4:2:2 has a full luma plane and two of half width, two bytes per pixel in all.
    std::vector<uint8_t> planes(size_t(width) * height * 2);
    // The planes lie one after another: luma at 0, the first chroma plane at 2073600, the second
    // at 2073600 + 960 x 1080 = 3110400. TurboJPEG writes the subsampling the JPEG has, so this
    // layout relies on a 4:2:2 picture.
    unsigned char* dst[3] = {planes.data(), planes.data() + width * height,
                             planes.data() + width * height + width / 2 * height};
    int strides[3] = {width, width / 2, width / 2};
    double t0 = threadCpuSeconds();
    for (int i = 0; i < pictures; ++i) {
        // With this flag, damaged data ends the decode with an error, so a partly decoded picture
        // is not timed as a good one.
        if (tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), dst, width, strides, height,
                                    TJFLAG_STOPONWARNING) != 0) {
            // The handle is a plain pointer with no owner, so each way out after its creation has
            // to destroy it.
            tjDestroy(tj);
            return 1;
        }
    }
    const double turboMs = (threadCpuSeconds() - t0) * 1000 / pictures;
    tjDestroy(tj);

    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    // One thread keeps the decoding on the calling thread; work done on helper threads would be
    // missing from its CPU clock.
    ctx->thread_count = 1;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return 1;
    ff::PacketPtr packet = ff::makePacket();
    av_new_packet(packet.get(), int(jpeg.size()));
    std::memcpy(packet->data, jpeg.data(), jpeg.size());
    ff::FramePtr frame = ff::makeFrame();
    t0 = threadCpuSeconds();
    for (int i = 0; i < pictures; ++i) {
        // Sending leaves the packet with the caller, so the same one serves each round. An MJPEG
        // picture depends on no other, so one packet yields one frame.
        if (avcodec_send_packet(ctx.get(), packet.get()) < 0 || avcodec_receive_frame(ctx.get(), frame.get()) < 0)
            return 1;
        av_frame_unref(frame.get());
    }
    const double libavMs = (threadCpuSeconds() - t0) * 1000 / pictures;
    std::printf("%.3f %.3f\n", turboMs, libavMs);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Provides the event loop that --measure needs for its timer and for the queued calls to the
    // receiver.
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0)
        return writeStream(argv[2], std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "--convert") == 0)
        return measureConversion(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--decode") == 0)
        return measureDecode(std::atoi(argv[2]));
    // The count is tested first, so argv[1] is not read when there are no arguments.
    if ((argc != 3 && argc != 4) || std::strcmp(argv[1], "--measure") != 0) {
        std::fprintf(stderr, "usage: bench_capture --write <file> <seconds> | --measure <seconds> [turbo|fast|bicubic]"
                             " | --convert <pictures> | --decode <pictures>\n");
        return 2;
    }
    const char* mode = argc == 4 ? argv[3] : "turbo";
    // The two switches make the three modes: turbo has both on, fast only the direct conversion,
    // bicubic neither. Another word acts as fast. They are set before the capture thread starts.
    fastyuv::setEnabled(std::strcmp(mode, "bicubic") != 0);
    MjpegDecoder::setTurboJpegEnabled(std::strcmp(mode, "turbo") == 0);
    const int seconds = std::atoi(argv[2]);
    // SDL's disk driver writes the sound to a file, here /dev/null, so no audio device is needed.
    // Both variables must be set before SDL opens its audio.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", "/dev/null");
    sim::install();

    // The measurement starts after two seconds: the simulated dongle encodes its picture cycle
    // during the first two and competes for the CPU while it does.
    const int warmupPictures = 60;
    std::atomic<int> pictures{0};
    // Plain variables are enough: the capture thread writes them, and the main thread reads them
    // only after thread.wait() has returned.
    double startCpu = 0, endCpu = 0;
    int measured = 0;
    AudioVideoThread thread(QStringLiteral("USB Video"), QStringLiteral("USB Digital Audio"), 1920, 1080, 30, false);
    // On the capture thread itself: reads its CPU clock at each hand-off.
    CaptureRun::Subscription clocking = thread.captureRun().subscribe({[&](PictureRef) {
                                                                           const int n = ++pictures;
                                                                           // Picture 60 sets the start without being counted.
                                                                           // Picture 61 makes measured 1, and picture 360 makes
                                                                           // it 300.
                                                                           if (n == warmupPictures)
                                                                               startCpu = threadCpuSeconds();
                                                                           else if (n > warmupPictures) {
                                                                               // Updated at each hand-off, so the CPU time ends at
                                                                               // the last counted picture and leaves out the
                                                                               // shutdown.
                                                                               endCpu = threadCpuSeconds();
                                                                               measured = n - warmupPictures;
                                                                           }
                                                                       },
                                                                       {}});
    // And a receiver on the main thread, as in the application, so the queued hand-off is paid.
    QObject receiver;
    // The posted calls do nothing when they run; the cost of interest is the posting, which falls
    // on the capture thread. Declared after receiver, this subscription is destroyed before it.
    CaptureRun::Subscription posting = thread.captureRun().subscribe(
        {[&receiver](PictureRef p) { QMetaObject::invokeMethod(&receiver, [p] {}, Qt::QueuedConnection); },
         [&receiver](SoundBlockRef b) { QMetaObject::invokeMethod(&receiver, [b] {}, Qt::QueuedConnection); }});
    thread.start(QThread::TimeCriticalPriority);
    // The two extra seconds cover the warm-up, so --measure 10 runs for 12 seconds and counts
    // about 300 pictures at full rate.
    QTimer::singleShot((seconds + 2) * 1000, [&] {
        thread.requestQuit();
        // Waits for the thread to end before the loop quits, so the figures printed below no
        // longer change.
        thread.wait();
        app.quit();
    });
    app.exec();
    std::printf("%d %.6f\n", measured, endCpu - startCpu);
    // The figures are printed even after a capture failure; the exit code tells the caller whether
    // to use them.
    return thread.failure().failed() ? 1 : 0;
}
