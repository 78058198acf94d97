// Audio codec utilities shared by the mixer and the muxer: open an audio file for decoding,
// open an AAC file for encoding, decode one frame, encode one frame, error texts. Called on
// the thread of the mixer's or the muxer's caller (any thread); the caller owns every object
// handed back (RAII holders), nothing is kept here between calls.
#pragma once

#include "capture/FFmpegUtil.h"

#include <cstdint>

namespace ffmpegBSupport {

// Opens the file's best audio stream with its decoder. streamIndex may be null.
int openAudioInput(const char* path, ff::InputContextPtr& input, ff::CodecContextPtr& decoder,
                   int* streamIndex = nullptr);

// Creates an AAC file (container guessed from the name: ".aac" is ADTS), header written.
int openAacOutput(const char* path, ff::OutputContextPtr& output, ff::CodecContextPtr& encoder,
                  int channels, int sampleRate, int64_t bitRateBps);

// One decoded frame: 0, AVERROR_EOF once the input and the decoder are drained, or an error.
// streamIndex -1 takes packets of any stream.
int decodeAudioFrame(AVFormatContext* input, AVCodecContext* decoder, AVFrame* frame,
                     int streamIndex);

// Encodes frame (null flushes) with pts from *ptsCounter, which advances by the frame's
// sample count, and writes every packet that comes out, timestamps unchanged.
int encodeAudioFrame(AVFormatContext* output, AVCodecContext* encoder, AVFrame* frame,
                     int64_t* ptsCounter);

// av_strerror's text in a 255-byte buffer of the calling thread, valid until its next call.
const char* errorText(int code);

} // namespace ffmpegBSupport
