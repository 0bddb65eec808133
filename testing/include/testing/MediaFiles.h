// Small, short media files made with the ffmpeg command once per test
// program, for the tests of every module that feeds real files to the
// platform. Each is made on its first use.
#pragma once

#include <string>

namespace testsupport {

// 160x120 at 25 frames per second, H.264 with a 440 Hz stereo AAC tone at
// 48 kHz: two seconds, one second.
const std::string& Video2s();
const std::string& Video1s();
// The same picture for a second with its sound in one channel at 44.1 kHz:
// figures that differ from the 48 kHz stereo the platform decodes to.
const std::string& MonoVideo1s();
// Stills 320x240 (JPEG) and 240x320 (PNG).
const std::string& Jpeg();
const std::string& Png();
// A 330 Hz stereo tone at 48 kHz (WAV): one second, three seconds.
const std::string& Tone1s();
const std::string& Tone3s();

} // namespace testsupport
