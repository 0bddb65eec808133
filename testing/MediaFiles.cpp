/*
 * Makes small video, picture and sound files with ffmpeg for tests and hands out their paths. Each
 * public function keeps its path in a function static, so a file is made on the first call and
 * reused for the rest of the process. The helpers build the argument lists, and Made adds the
 * output path and runs ffmpeg.
 */
#include "testing/MediaFiles.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/TestSupport.h"

namespace testsupport {

namespace {

std::string Made(const char* name, std::vector<std::string> args)
{
    // One folder serves every file, so the names passed in must differ.
    static TempFolder folder;
    const std::string path = folder.File(name);
    args.push_back(path);
    // A failure is reported but the path is still returned and kept by the caller's static, so
    // later calls do not try again.
    EXPECT_TRUE(Ffmpeg(args)) << name;
    return path;
}

std::vector<std::string> VideoArgs(const std::string& seconds, const std::string& sound)
{
    // The sound text becomes one more option of the sine source, as in
    // sine=frequency=440:duration=2:sample_rate=48000.
    return {"-f",   "lavfi",   "-i",       "testsrc2=size=160x120:rate=25:duration=" + seconds,
            "-f",   "lavfi",   "-i",       "sine=frequency=440:duration=" + seconds + ":" + sound,
            "-c:v", "libx264", "-pix_fmt", "yuv420p",
            "-c:a", "aac"};
}

std::vector<std::string> Stereo(std::vector<std::string> args)
{
    // These are output options, so they have to stand before the path that Made appends.
    args.insert(args.end(), {"-ac", "2"});
    return args;
}

std::vector<std::string> ToneArgs(const std::string& seconds)
{
    return {"-f",  "lavfi", "-i",   "sine=frequency=330:sample_rate=48000:duration=" + seconds,
            "-ac", "2",     "-c:a", "pcm_s16le"};
}

std::vector<std::string> StillArgs(const std::string& size)
{
    return {"-f", "lavfi", "-i", "testsrc2=size=" + size, "-frames:v", "1"};
}

} // namespace

const std::string& Video2s()
{
    static const std::string p = Made("two.mp4", Stereo(VideoArgs("2", "sample_rate=48000")));
    return p;
}

const std::string& Video1s()
{
    static const std::string p = Made("one.mp4", Stereo(VideoArgs("1", "sample_rate=48000")));
    return p;
}

const std::string& MonoVideo1s()
{
    std::vector<std::string> args = VideoArgs("1", "sample_rate=44100");
    args.insert(args.end(), {"-b:a", "64k", "-ac", "1"});
    static const std::string p = Made("mono.mp4", args);
    return p;
}

const std::string& Jpeg()
{
    static const std::string p = Made("still.jpg", StillArgs("320x240"));
    return p;
}

const std::string& Png()
{
    static const std::string p = Made("still.png", StillArgs("240x320"));
    return p;
}

const std::string& Tone1s()
{
    static const std::string p = Made("tone.wav", ToneArgs("1"));
    return p;
}

const std::string& Tone3s()
{
    static const std::string p = Made("tone3.wav", ToneArgs("3"));
    return p;
}

} // namespace testsupport
