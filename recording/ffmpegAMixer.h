// Audio mixer: mixes two audio files into one AAC file with the "amix" filter, at the first
// input's channel layout, sample rate and bit rate. Encode thread, one call at a time.
#pragma once

namespace ffmpegAMixer {

// 0 on success; -6 when a step ran out of memory; -12 when a step failed otherwise.
int mixAudio(const char* firstPath, const char* secondPath, const char* outputPath);

} // namespace ffmpegAMixer
