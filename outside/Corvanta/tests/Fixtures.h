// Media made once per test run with the ffmpeg command line, and helpers to
// read what FFmpeg itself decodes from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Corvanta.h"
#include "base/Bstr.h"
#include "com/ComPtr.h"

namespace fixtures {

// Generated files, each made on first use in one folder of the test run.
// Video is 160x120 at 25 frames per second, two seconds; audio is a 440 Hz
// tone at 48000 Hz, stereo.
const std::string& H264Mp4();   // H.264 + AAC in MP4
const std::string& Mpeg2Ps();   // MPEG-2 + MP2 in an MPEG program stream
const std::string& MjpegAvi();  // MJPEG + PCM in AVI
const std::string& VideoOnly(); // H.264 without audio
const std::string& Wav();       // 1 s PCM
const std::string& Mp3();       // 1 s
const std::string& Aac();       // 1 s, AAC in M4A
const std::string& Jpeg();      // 320x240
const std::string& Png();       // 320x240

// Frame `index` of the first video stream as FFmpeg decodes it, in planar
// YUV 4:2:0 (Y then U then V, tightly packed).
std::vector<uint8_t> FfmpegFrame(const std::string& path, int index);

// The first audio stream as FFmpeg decodes it, converted to interleaved
// signed 16-bit stereo at `rate`.
std::vector<int16_t> FfmpegSound(const std::string& path, int rate);

// The planes of a video sample, tightly packed like FfmpegFrame.
std::vector<uint8_t> Packed(const MediaSample& sample);

// Largest difference between two byte arrays of one size; 256 when sizes differ.
int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

base::Bstr Text(const std::string& utf8);

com::ComPtr<IStockwell> Stockwell();
com::ComPtr<IAVResource> OpenAV(const std::string& path);

} // namespace fixtures
