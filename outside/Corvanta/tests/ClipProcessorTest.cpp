// Video clip processors, photo captions and the text-art object, checked on
// the pixels of media that the ffmpeg command line makes.
#include <QGuiApplication>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "Bindery.h"
#include "Fixtures.h"
#include "base/File.h"
#include "testing/TestSupport.h"

using com::ComPtr;
using fixtures::Text;

namespace {

// A 160 x 120 picture in four quadrants: red, green / blue, white.
const std::string kQuadrants =
    "drawbox=x=0:y=0:w=80:h=60:color=0xFF0000:t=fill,drawbox=x=80:y=0:w=80:h=60:color=0x00FF00:t=fill,"
    "drawbox=x=0:y=60:w=80:h=60:color=0x0000FF:t=fill,drawbox=x=80:y=60:w=80:h=60:color=0xFFFFFF:t=fill";

// Runs ffmpeg with the output path appended as the last argument, where ffmpeg expects it, and
// returns that path. The folder is static, so all files of the process share it and each name must
// be unique. A failed run is reported as a test failure, but the path is returned all the same.
std::string Made(const char* name, std::vector<std::string> args)
{
    static testsupport::TempFolder folder;
    std::string path = folder.File(name);
    args.push_back(path);
    EXPECT_TRUE(testsupport::Ffmpeg(args)) << name;
    return path;
}

// One second of the quadrants, losslessly coded.
const std::string& QuadrantVideo()
{
    // The static makes the file once per process, however many tests ask for it. FFV1 is lossless,
    // and the quadrant edges at 80 and 60 are even, so no 4:2:0 chroma sample mixes two colours
    // and exact pixel checks are possible.
    static const std::string p = Made("quadrants.mkv", {"-f", "lavfi", "-i", "color=c=black:s=160x120:r=25:d=1", "-vf",
                                                        kQuadrants + ",format=yuv420p", "-c:v", "ffv1"});
    return p;
}

// The same quadrants as one still picture, so photo and video tests can share QuadrantColours and
// the same letter patterns.
const std::string& QuadrantPhoto()
{
    static const std::string p = Made(
        "quadrants.png", {"-f", "lavfi", "-i", "color=c=black:s=160x120", "-vf", kQuadrants, "-frames:v", "1"});
    return p;
}

// An opaque yellow square, 32 x 32.
const std::string& YellowPng()
{
    static const std::string p = Made(
        "yellow.png", {"-f", "lavfi", "-i", "color=c=0xFFFF00:s=32x32", "-frames:v", "1", "-pix_fmt", "rgba"});
    return p;
}

// Creates the Qt application that text drawing needs, on the first call only. It then lives until
// the process ends, so a test that needs the application to be absent must not run after this in
// the same process.
void StartGui()
{
    // QGuiApplication keeps referring to argc and argv for its whole life, so they are static like
    // the application itself.
    static int argc = 1;
    static char name[] = "corvanta_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// One pixel's values as stored in the sample, in studio range: luma 16 is black and 235 is white,
// and chroma 128 is neutral.
struct Yuv {
    int y, u, v;
};

// Reads one pixel through the strides, which may be wider than the picture. Chroma has half the
// resolution, so (40, 30) and (41, 31) share the chroma sample at (20, 15). There is no range
// check: x and y must lie inside the frame.
Yuv At(const MediaSample& s, int x, int y)
{
    return {s.y[y * s.yStride + x], s.u[(y / 2) * s.uStride + x / 2], s.v[(y / 2) * s.vStride + x / 2]};
}

// The quadrant colour nearest to a pixel: K black, R, G, B, W; '?' when none is close.
char Colour(const MediaSample& s, int x, int y)
{
    struct Named {
        char name;
        Yuv c;
    };
    // The five colours in BT.601 studio range. The closest two, black and blue, are 155 apart in
    // summed difference, so with the limit of 24 below a pixel can match one entry at most and the
    // order of the table does not matter.
    static const Named kColours[] = {{'K', {16, 128, 128}},
                                     {'R', {81, 90, 240}},
                                     {'G', {145, 54, 34}},
                                     {'B', {41, 240, 110}},
                                     {'W', {235, 128, 128}}};
    Yuv p = At(s, x, y);
    for (const Named& n : kColours) {
        // The differences of all three channels are added up. A dimmed white of (180, 128, 128) is
        // 55 away from W and so gives '?'.
        if (std::abs(p.y - n.c.y) + std::abs(p.u - n.c.u) + std::abs(p.v - n.c.v) < 24) return n.name;
    }
    return '?';
}

// The helpers that return a value check with EXPECT, because gtest's ASSERT macros return without
// a value and compile only in void functions.
ComPtr<ICorvanta> Service()
{
    ComPtr<ICorvanta> s;
    EXPECT_EQ(CreateServiceInstance(s.Out()), S_OK);
    return s;
}

// Opens the file as a media resource and makes a clip of the media kind from it. The creation
// arguments hold a raw pointer, so `resource` has to stay in scope until CreateClip has returned.
ComPtr<IClip> VideoClip(const std::string& path)
{
    auto resource = fixtures::OpenAV(path);
    const ClipCreatingArgs args{CLIP_KIND_MEDIA, resource.Get()};
    ComPtr<IClip> clip;
    EXPECT_EQ(Service()->CreateClip(&args, clip.Out()), S_OK);
    return clip;
}

// The photo counterpart of VideoClip: the resource comes from OpenPhotoResource and the clip is of
// the photo kind, which decides the interfaces it answers to.
ComPtr<IClip> PhotoClip(const std::string& path)
{
    ComPtr<IMediaResource> resource;
    EXPECT_EQ(fixtures::Stockwell()->OpenPhotoResource(Text(path).Get(), resource.Out()), S_OK);
    const ClipCreatingArgs args{CLIP_KIND_PHOTO, resource.Get()};
    ComPtr<IClip> clip;
    EXPECT_EQ(Service()->CreateClip(&args, clip.Out()), S_OK);
    return clip;
}

// Asks for an interface and reports a refusal as a test failure. The pointer passes through void,
// so the compiler cannot check that T and iid name the same interface; the caller must pair them
// correctly.
template <typename T>
ComPtr<T> Query(IUnknown* from, REFIID iid)
{
    ComPtr<T> p;
    EXPECT_EQ(from->QueryInterface(iid, p.OutVoid()), S_OK);
    return p;
}

// The first frame of the clip's processed stream.
const MediaSample* FirstFrame(IClip* clip)
{
    // This stream reference is dropped on return while the sample pointer lives on, so the caller
    // has to hold the clip for as long as it looks at the sample.
    auto stream = Query<IMediaStream>(clip, IID_IMediaStream);
    // Back to the start, so the result does not depend on what was read from the clip before.
    stream->Seek(0, 0);
    return stream->ReadSample();
}

// The colours at the centres of the four quadrants, top-left first.
std::string QuadrantColours(const MediaSample& s)
{
    // The points suit a 160 x 120 frame only. The untouched picture reads "RGBW": top row first,
    // then the bottom row.
    return {Colour(s, 40, 30), Colour(s, 120, 30), Colour(s, 40, 90), Colour(s, 120, 90)};
}

using Change = std::function<void(IVideoClipProcessor*)>;

// Checks which interfaces each kind of clip offers: video has the processor but no caption, a
// photo has the caption but neither processor nor stream, and the sound clip of a film has no
// processor.
TEST(VideoClipProcessor, AnsweredByVideoClipsOnly)
{
    auto video = VideoClip(QuadrantVideo());
    ComPtr<IVideoClipProcessor> processor;
    EXPECT_EQ(video->QueryInterface(IID_IVideoClipProcessor, processor.OutVoid()), S_OK);
    ComPtr<IClipText> text;
    EXPECT_EQ(video->QueryInterface(IID_IClipText, text.OutVoid()), E_NOINTERFACE);

    auto photo = PhotoClip(QuadrantPhoto());
    EXPECT_EQ(photo->QueryInterface(IID_IVideoClipProcessor, processor.OutVoid()), E_NOINTERFACE);
    ComPtr<IMediaStream> stream;
    EXPECT_EQ(photo->QueryInterface(IID_IMediaStream, stream.OutVoid()), E_NOINTERFACE);
    EXPECT_EQ(photo->QueryInterface(IID_IClipText, text.OutVoid()), S_OK);

    ComPtr<IClip> audio, picture;
    auto file = fixtures::OpenAV(fixtures::H264Mp4());
    const ClipCreatingArgs args{CLIP_KIND_ANY, file.Get()};
    // CreateClips splits one file into a picture clip and a sound clip. This one is an ASSERT
    // because the next line dereferences the sound clip.
    ASSERT_EQ(Service()->CreateClips(&args, picture.Out(), audio.Out()), S_OK);
    EXPECT_EQ(audio->QueryInterface(IID_IVideoClipProcessor, processor.OutVoid()), E_NOINTERFACE);
}

// Each setter is given a value outside its range and must return E_INVALIDARG. For the effect, the
// value set before is read back to show that the refused calls left it alone.
TEST(VideoClipProcessor, RefusesValuesOutsideTheirRangesAndKeepsTheOldOnes)
{
    auto clip = VideoClip(QuadrantVideo());
    auto p = Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor);
    // Starts at -1, which is neither default expected below, so a getter that writes nothing
    // cannot pass.
    INT v = -1, a = 0, b = 0;
    EXPECT_EQ(p->GetZoomMode(&v), S_OK);
    EXPECT_EQ(v, ZOOM_FIT);
    EXPECT_EQ(p->GetWatermarkOpacity(&v), S_OK);
    EXPECT_EQ(v, 100);

    EXPECT_EQ(p->SetEffect(EFFECT_SEPIA), S_OK);
    for (INT bad : {3, 8, 16, 33, -1}) EXPECT_EQ(p->SetEffect(bad), E_INVALIDARG) << bad;
    p->GetEffect(&v);
    EXPECT_EQ(v, EFFECT_SEPIA);
    EXPECT_EQ(p->SetZoomMode(6), E_INVALIDARG);
    EXPECT_EQ(p->SetInterlacing(5), E_INVALIDARG);
    EXPECT_EQ(p->SetBrightness(101), E_INVALIDARG);
    EXPECT_EQ(p->SetContrast(-101), E_INVALIDARG);
    EXPECT_EQ(p->SetMirror(4), E_INVALIDARG);
    EXPECT_EQ(p->SetRotation(45, 1, 1), E_INVALIDARG);
    // Follows the refused 45 degrees, so the getter below has to report the accepted quarter turn
    // with both of its extra arguments.
    EXPECT_EQ(p->SetRotation(90, 1, 1), S_OK);
    p->GetRotation(&v, &a, &b);
    EXPECT_EQ(v, 90);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    // Crops are kept inside the 160 x 120 display size; a right of 0 is no crop.
    EXPECT_EQ(p->SetCropRect(-10, 100, 500, 90), S_OK);
    INT l, t, r, bottom;
    p->GetCropRect(&l, &t, &r, &bottom);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 100);
    EXPECT_EQ(r, 160);
    // The requested bottom of 90 lay above the top of 100. It comes back as 102, which leaves a
    // crop two rows high instead of an empty or inverted one. The left edge of -10 became 0 and
    // the right edge of 500 became 160.
    EXPECT_EQ(bottom, 102);

    // The settings travel with a copy of the clip.
    ComPtr<IClip> copy;
    ASSERT_EQ(clip->Clone(copy.Out()), S_OK);
    // `v` still holds the angle 90 from the rotation check, so sepia can only come from the copy's
    // own settings.
    Query<IVideoClipProcessor>(copy.Get(), IID_IVideoClipProcessor)->GetEffect(&v);
    EXPECT_EQ(v, EFFECT_SEPIA);
}

// Sets one orientation or crop per case and reads the four quadrant centres of the first frame,
// whose size must stay 160 x 120 whatever the setting.
TEST(VideoClipProcessor, OrientationAndCropMoveThePicture)
{
    struct Case {
        const char* name;
        Change setup;
        std::string quadrants;
    };
    // The letters follow from moving the quadrants. Mirroring RG over BW horizontally swaps the
    // columns to GR over WB, hence "GRWB". Both mirrors together equal a half turn, so these two
    // cases expect the same string. A cropped quadrant of 80 x 60 has the frame's own 4:3 shape,
    // so it fills the frame with one colour and leaves no borders.
    const Case cases[] = {
        {"as decoded", [](IVideoClipProcessor*) {}, "RGBW"},
        {"mirror horizontal", [](IVideoClipProcessor* p) { p->SetMirror(MIRROR_HORIZONTAL); }, "GRWB"},
        {"mirror vertical", [](IVideoClipProcessor* p) { p->SetMirror(MIRROR_VERTICAL); }, "BWRG"},
        {"mirror both", [](IVideoClipProcessor* p) { p->SetMirror(MIRROR_BOTH); }, "WBGR"},
        {"180 degrees", [](IVideoClipProcessor* p) { p->SetRotation(180, 1, 1); }, "WBGR"},
        {"crop to the green quadrant", [](IVideoClipProcessor* p) { p->SetCropRect(80, 0, 160, 60); }, "GGGG"},
        {"crop to the blue quadrant", [](IVideoClipProcessor* p) { p->SetCropRect(0, 60, 80, 120); }, "BBBB"},
    };
    for (const Case& c : cases) {
        // A new clip for each case, so no setting carries over from the one before.
        auto clip = VideoClip(QuadrantVideo());
        c.setup(Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor).Get());
        const MediaSample* s = FirstFrame(clip.Get());
        ASSERT_TRUE(s) << c.name;
        EXPECT_EQ(s->width, 160);
        EXPECT_EQ(s->height, 120);
        EXPECT_EQ(QuadrantColours(*s), c.quadrants) << c.name;
    }
}

// A quarter turn makes the 160 x 120 picture 120 x 160. Fitted back into the frame it is 90 x 120
// and covers columns 35 to 124, with black on both sides.
TEST(VideoClipProcessor, QuarterTurnsAreCounterClockwiseAndFittedWithBorders)
{
    struct Case {
        INT angle, mirror;
        std::string quadrants; // of the turned picture, 90 x 120 in the middle
    };
    // Turned by 90 degrees counter-clockwise, the right column G, W becomes the top row, which
    // gives "GWRB". The last case fixes the order of the two steps: turning first and mirroring
    // after gives "WGBR", while mirroring first would give "RBGW".
    const Case cases[] = {
        {90, MIRROR_NONE, "GWRB"},
        {270, MIRROR_NONE, "BRWG"},
        {90, MIRROR_HORIZONTAL, "WGBR"},
    };
    for (const Case& c : cases) {
        auto clip = VideoClip(QuadrantVideo());
        auto p = Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor);
        p->SetRotation(c.angle, 1, 1);
        p->SetMirror(c.mirror);
        const MediaSample* s = FirstFrame(clip.Get());
        ASSERT_TRUE(s);
        // Columns 55 and 105 lie well inside the two halves of the narrowed picture, which meet at
        // column 80. Columns 10 and 150, read below, lie in the borders.
        std::string got = {Colour(*s, 55, 30), Colour(*s, 105, 30), Colour(*s, 55, 90), Colour(*s, 105, 90)};
        EXPECT_EQ(got, c.quadrants) << c.angle << " " << c.mirror;
        EXPECT_EQ(Colour(*s, 10, 60), 'K');
        EXPECT_EQ(Colour(*s, 150, 60), 'K');
    }
}

TEST(VideoClipProcessor, ZoomModesPlaceTheCroppedPicture)
{
    // The left half (red over blue, 80 x 120) in each mode; probes at the
    // left edge, the middle top, the right edge and the middle bottom.
    struct Case {
        INT zoom;
        std::string probes;
    };
    // The crop is 80 x 120. Fit, fit to height and original size all leave it at that size in
    // columns 40 to 119, so the side probes read black. Stretch, fill and fit to width cover all
    // 160 columns. The cropped picture is red above blue, so the bottom probe is blue in every
    // mode.
    const Case cases[] = {
        {ZOOM_STRETCH, "RRRB"},   {ZOOM_FIT, "KRKB"},        {ZOOM_FILL, "RRRB"},
        {ZOOM_FIT_WIDTH, "RRRB"}, {ZOOM_FIT_HEIGHT, "KRKB"}, {ZOOM_ORIGINAL, "KRKB"},
    };
    for (const Case& c : cases) {
        auto clip = VideoClip(QuadrantVideo());
        auto p = Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor);
        p->SetCropRect(0, 0, 80, 120);
        EXPECT_EQ(p->SetZoomMode(c.zoom), S_OK);
        const MediaSample* s = FirstFrame(clip.Get());
        ASSERT_TRUE(s);
        std::string got = {Colour(*s, 5, 20), Colour(*s, 80, 20), Colour(*s, 155, 20), Colour(*s, 80, 110)};
        EXPECT_EQ(got, c.probes) << c.zoom;
        if (c.zoom == ZOOM_FILL) {
            // Filling doubles the crop to 160 x 240 and shows the middle 120 rows, which puts the
            // border between red and blue at frame row 60. Row 55 is still red only if the
            // overhang is cut equally at top and bottom.
            EXPECT_EQ(Colour(*s, 80, 55), 'R') << "the upper half is red";
        }
    }
    // A picture smaller than the frame: original size keeps it small, fit fills.
    for (INT zoom : {ZOOM_ORIGINAL, ZOOM_FIT}) {
        auto clip = VideoClip(QuadrantVideo());
        auto p = Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor);
        // The white quadrant, 80 x 60. At original size it covers columns 40 to 119, so column 20
        // is black; fitted, it doubles to 160 x 120 and column 20 is white.
        p->SetCropRect(80, 60, 160, 120);
        p->SetZoomMode(zoom);
        const MediaSample* s = FirstFrame(clip.Get());
        ASSERT_TRUE(s);
        EXPECT_EQ(Colour(*s, 80, 60), 'W');
        EXPECT_EQ(Colour(*s, 20, 60), zoom == ZOOM_ORIGINAL ? 'K' : 'W') << zoom;
    }
}

// Applies one colour setting or effect per case and compares a single pixel in the middle of a
// flat quadrant, where neighbouring colours cannot disturb the result.
TEST(VideoClipProcessor, ColourSettingsAndEffectsChangeThePixels)
{
    struct Case {
        const char* name;
        Change setup;
        int x, y; // probe
        Yuv expected;
    };
    // The numbers can be worked out from the quadrant colours. Brightness shifts luma by about 1.1
    // per unit: 235 to 180, 41 to 151. Contrast +50 widens the distance from the middle luma 125.5
    // by half: 81 becomes 59. Saturation -50 halves the distance of chroma from 128: 90 becomes
    // 109 and 240 becomes 184. Negative mirrors luma within 16 to 235, so 81 becomes 170, and
    // chroma around 128, so 90 becomes 166. Sepia keeps the luma and replaces the chroma.
    const Case cases[] = {
        {"brightness -50 on white", [](IVideoClipProcessor* p) { p->SetBrightness(-50); }, 120, 90, {180, 128, 128}},
        {"brightness +100 on blue", [](IVideoClipProcessor* p) { p->SetBrightness(100); }, 40, 90, {151, 240, 110}},
        {"contrast +50 on red", [](IVideoClipProcessor* p) { p->SetContrast(50); }, 40, 30, {59, 90, 240}},
        {"saturation -100 on red", [](IVideoClipProcessor* p) { p->SetSaturation(-100); }, 40, 30, {81, 128, 128}},
        {"saturation -50 on red", [](IVideoClipProcessor* p) { p->SetSaturation(-50); }, 40, 30, {81, 109, 184}},
        {"black and white", [](IVideoClipProcessor* p) { p->SetEffect(EFFECT_GRAY); }, 40, 30, {81, 128, 128}},
        {"sepia", [](IVideoClipProcessor* p) { p->SetEffect(EFFECT_SEPIA); }, 120, 30, {145, 114, 144}},
        {"negative", [](IVideoClipProcessor* p) { p->SetEffect(EFFECT_NEGATIVE); }, 40, 30, {170, 166, 16}},
        {"emboss on a flat area", [](IVideoClipProcessor* p) { p->SetEffect(EFFECT_EMBOSS); }, 40, 30, {128, 128, 128}},
    };
    for (const Case& c : cases) {
        auto clip = VideoClip(QuadrantVideo());
        c.setup(Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor).Get());
        const MediaSample* s = FirstFrame(clip.Get());
        ASSERT_TRUE(s);
        Yuv got = At(*s, c.x, c.y);
        // Two steps of tolerance leave room for rounding in the colour arithmetic.
        EXPECT_NEAR(got.y, c.expected.y, 2) << c.name;
        EXPECT_NEAR(got.u, c.expected.u, 2) << c.name;
        EXPECT_NEAR(got.v, c.expected.v, 2) << c.name;
    }
}

// Borders belong to the frame and not to the picture, so no setting may tint or brighten them.
// Negative is the sharpest case, as it would turn black bars white.
TEST(VideoClipProcessor, ColourSettingsAndEffectsLeaveTheBarsBlack)
{
    // The left half, fitted: black bars at both sides of the picture.
    const std::pair<const char*, Change> cases[] = {
        {"brightness +75", [](IVideoClipProcessor* p) { p->SetBrightness(75); }},
        {"brightness -75", [](IVideoClipProcessor* p) { p->SetBrightness(-75); }},
        {"contrast -60", [](IVideoClipProcessor* p) { p->SetContrast(-60); }},
        {"sepia", [](IVideoClipProcessor* p) { p->SetEffect(EFFECT_SEPIA); }},
        {"negative", [](IVideoClipProcessor* p) { p->SetEffect(EFFECT_NEGATIVE); }},
        {"emboss", [](IVideoClipProcessor* p) { p->SetEffect(EFFECT_EMBOSS); }},
    };
    for (const auto& [name, setup] : cases) {
        auto plain = VideoClip(QuadrantVideo());
        auto clip = VideoClip(QuadrantVideo());
        // Both clips get the same crop and zoom. Only `clip` receives the setting under test
        // afterwards, so any difference between their frames comes from that setting.
        for (IClip* c : {plain.Get(), clip.Get()}) {
            auto p = Query<IVideoClipProcessor>(c, IID_IVideoClipProcessor);
            p->SetCropRect(0, 0, 80, 120);
            p->SetZoomMode(ZOOM_FIT);
        }
        setup(Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor).Get());
        const std::vector<uint8_t> before = fixtures::Packed(*FirstFrame(plain.Get()));
        const MediaSample* s = FirstFrame(clip.Get());
        ASSERT_TRUE(s) << name;
        // Guards against an empty success: a setting that did nothing would leave the bars black
        // as well.
        EXPECT_GT(fixtures::MaxDifference(fixtures::Packed(*s), before), 20) << name << ": the picture changes";
        // The picture covers columns 40 to 119. The probes take the outer edges, the middle of
        // each bar and columns 38 and 122 close to the picture, where a setting that spills over
        // would show first. The values are compared exactly, without tolerance.
        for (int x : {0, 20, 38, 122, 140, 159}) {
            for (int y : {0, 60, 119}) {
                Yuv got = At(*s, x, y);
                EXPECT_EQ(got.y, 16) << name << " at " << x << "," << y;
                EXPECT_EQ(got.u, 128) << name << " at " << x << "," << y;
                EXPECT_EQ(got.v, 128) << name << " at " << x << "," << y;
            }
        }
    }
}

// Uses a picture whose even rows are 235 and odd rows 16, so the luma of two neighbouring rows
// tells which field each line was built from.
TEST(VideoClipProcessor, InterlacingModesRebuildTheLinesFromOneField)
{
    // Rows alternate between the top field (white) and the bottom field (black).
    const std::string striped = Made("fields.mkv", {"-f", "lavfi", "-i", "color=c=white:s=64x64:r=25:d=0.2", "-vf",
                                                    "geq=lum='if(mod(Y\\,2)\\,16\\,235)':cb=128:cr=128,format=yuv420p",
                                                    "-c:v", "ffv1"});
    struct Case {
        INT mode;
        int even, odd; // luma of rows 10 and 11
    };
    // Untouched, the rows keep 235 and 16. Blending averages the fields: (235 + 16) / 2 is 125.5,
    // rounded to 126 on both rows. The modes that keep one field repeat its value on the other
    // field's rows, 235 for the top field and 16 for the bottom one.
    const Case cases[] = {
        {INTERLACE_NONE, 235, 16},  {INTERLACE_BLEND, 126, 126},       {INTERLACE_TOP, 235, 235},
        {INTERLACE_BOTTOM, 16, 16}, {INTERLACE_TOP_DOUBLED, 235, 235},
    };
    for (const Case& c : cases) {
        auto clip = VideoClip(striped);
        EXPECT_EQ(Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor)->SetInterlacing(c.mode), S_OK);
        const MediaSample* s = FirstFrame(clip.Get());
        ASSERT_TRUE(s);
        EXPECT_NEAR(At(*s, 20, 10).y, c.even, 1) << c.mode;
        EXPECT_NEAR(At(*s, 20, 11).y, c.odd, 1) << c.mode;
    }
}

// Lays a yellow image over the white quadrant and checks luma inside and beside it, then checks
// that clearing the watermark brings the decoded picture back.
TEST(VideoClipProcessor, ImageWatermarkCoversItsRectangleAtItsOpacity)
{
    const int yellowLuma = 210;
    struct Case {
        // Left, top, right and bottom as fractions of the frame: 0.5 to 0.75 covers columns 80 to
        // 119 and rows 60 to 89 of 160 x 120.
        FLOAT rect[4];
        INT opacity;
        int inside;   // luma at (100, 75), over white
        int outsideX; // a white pixel left alone
    };
    // At half opacity the result is the rounded mean of white and yellow, (235 + 210 + 1) / 2 =
    // 223. The rectangle without area still gives the starting corner: the 32 x 32 image then
    // covers columns 80 to 111, so 100 is inside and 115 outside. Opacity 0 leaves the white at
    // 235.
    const Case cases[] = {
        {{0.5f, 0.5f, 0.75f, 0.75f}, 100, yellowLuma, 125},
        {{0.5f, 0.5f, 0.75f, 0.75f}, 50, (235 + yellowLuma + 1) / 2, 125},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 100, yellowLuma, 115}, // empty: own size, 32 x 32
        {{0.5f, 0.5f, 0.75f, 0.75f}, 0, 235, 125},
    };
    for (const Case& c : cases) {
        auto clip = VideoClip(QuadrantVideo());
        auto p = Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor);
        ASSERT_EQ(p->SetImageWatermark(Text(YellowPng()).Get()), S_OK);
        ASSERT_EQ(p->SetWatermarkRect(c.rect[0], c.rect[1], c.rect[2], c.rect[3]), S_OK);
        ASSERT_EQ(p->SetWatermarkOpacity(c.opacity), S_OK);
        INT kind = 0;
        p->GetWatermarkKind(&kind);
        EXPECT_EQ(kind, WATERMARK_IMAGE);
        const MediaSample* s = FirstFrame(clip.Get());
        ASSERT_TRUE(s);
        EXPECT_NEAR(At(*s, 100, 75).y, c.inside, 2) << c.opacity;
        EXPECT_EQ(At(*s, c.outsideX, 100).y, 235) << c.opacity;
        // The white quadrant carries the watermark, so only the other three are compared.
        EXPECT_EQ(QuadrantColours(*s).substr(0, 3), "RGB");
    }
    // Cleared, the picture is as decoded again.
    auto clip = VideoClip(QuadrantVideo());
    auto p = Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor);
    p->SetImageWatermark(Text(YellowPng()).Get());
    p->SetWatermarkRect(0.5f, 0.5f, 0.75f, 0.75f);
    EXPECT_EQ(p->ClearWatermark(), S_OK);
    // The rectangle is still set here; clearing the image alone must be enough to restore the
    // white.
    EXPECT_EQ(At(*FirstFrame(clip.Get()), 100, 75).y, 235);
}

// Pixels in a region of the frame whose luma is above `level`.
int BrightPixels(const MediaSample& s, int x0, int y0, int x1, int y1, int level)
{
    // The region is half-open: x1 and y1 are not counted, so neighbouring regions can share a
    // border without counting a pixel twice. The caller keeps it inside the frame.
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += s.y[y * s.yStride + x] > level;
    return n;
}

TEST(VideoClipProcessor, TextWatermarkIsDrawnInsideItsRectangle)
{
    // Drawing text needs Qt's fonts, so the application must exist before the first frame is read.
    StartGui();
    auto clip = VideoClip(QuadrantVideo());
    auto p = Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor);
    // White text over the blue quadrant (luma 41).
    ASSERT_EQ(p->SetTextWatermark(Text("DejaVu Sans").Get(), 0xFFFFFF, 20, TEXT_STYLE_BOLD, Text("WWW").Get()), S_OK);
    // Columns 0 to 79 and rows 60 to 119, exactly the blue quadrant. Its luma of 41 is far below
    // the level of 150 used later, so the pixels counted there are text.
    ASSERT_EQ(p->SetWatermarkRect(0.0f, 0.5f, 0.5f, 1.0f), S_OK);
    base::Bstr face, text;
    INT colour = 0, size = 0, style = 0;
    EXPECT_EQ(p->GetTextWatermark(face.Out(), &colour, &size, &style, text.Out()), S_OK);
    EXPECT_EQ(text.Str(), u"WWW");
    EXPECT_EQ(style, TEXT_STYLE_BOLD);
    const MediaSample* s = FirstFrame(clip.Get());
    ASSERT_TRUE(s);
    EXPECT_GT(BrightPixels(*s, 0, 60, 80, 120, 150), 400) << "text over the blue quadrant";
    // The other three quadrants must keep their colours, so the text has not touched their
    // centres.
    EXPECT_EQ(QuadrantColours(*s).substr(0, 2), "RG");
    EXPECT_EQ(Colour(*s, 120, 90), 'W');

    EXPECT_EQ(p->SetTextWatermark(Text("Arial").Get(), 0, 20, 0, base::Bstr(std::u16string(1025, u'x')).Get()),
              E_INVALIDARG);
}

// A 64 x 32 picture, red on the left and blue on the right.
const std::string kRedBlue = "drawbox=x=0:y=0:w=32:h=32:color=0xFF0000:t=fill,"
                             "drawbox=x=32:y=0:w=32:h=32:color=0x0000FF:t=fill";

// Phone videos and photos are shown upright: a video's display matrix and a
// JPEG's orientation tag turn the pictures every reader hands out, and the
// sizes the file information gives.
TEST(Orientation, VideosAndPhotosAreTurnedUpright)
{
    // Quantiser 0 makes x264 lossless, so the frames can later be compared without tolerance.
    const std::string stored = Made("redblue.mp4", {"-f", "lavfi", "-i", "color=c=black:s=64x32:r=25:d=0.2", "-vf",
                                                    kRedBlue + ",format=yuv420p", "-c:v", "libx264", "-qp", "0"});
    for (int rotate : {90, 270, 180}) {
        SCOPED_TRACE(rotate);
        // The display matrix as a phone writes it into the file.
        const std::string video = Made(
            (std::string("rotated") + std::to_string(rotate) + ".mp4").c_str(),
            {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=" + std::to_string(rotate)});
        // A quarter turn swaps width and height, a half turn does not: 90 % 180 and 270 % 180 are
        // both 90, while 180 % 180 is 0.
        const bool sideways = rotate % 180 != 0;
        auto resource = fixtures::OpenAV(video);
        ComPtr<IMediaStreamFactory> factory;
        fixtures::Stockwell()->GetStreamFactory(factory.Out());
        ComPtr<IStreamInfo> info;
        ASSERT_EQ(factory->GetResourceInfo(resource.Get(), info.Out()), S_OK);
        // This size comes from the file information, without a picture being read, so it has to
        // take the rotation into account by itself.
        EXPECT_EQ(info->GetVideoFormat()->width, sideways ? 32 : 64);
        EXPECT_EQ(info->GetVideoFormat()->height, sideways ? 64 : 32);

        // The clip's pictures are FFmpeg's own, turned as its command line turns them.
        auto clip = VideoClip(video);
        const MediaSample* s = FirstFrame(clip.Get());
        ASSERT_TRUE(s);
        ASSERT_EQ(s->width, sideways ? 32 : 64);
        // A difference of 0 means that the turn only moved pixels and did not scale or filter
        // them.
        EXPECT_EQ(fixtures::MaxDifference(fixtures::Packed(*s), fixtures::FfmpegFrame(video, 0)), 0);
    }

    const std::string photo = Made(
        "redblue.jpg", {"-f", "lavfi", "-i", "color=c=black:s=64x32", "-vf", kRedBlue, "-frames:v", "1", "-q:v", "1"});
    // The EXIF orientation values: 6 needs a quarter turn clockwise, which brings the red left
    // half to the top; 8 needs one counter-clockwise, which brings blue to the top; 3 needs a half
    // turn, which swaps the halves; 1 is already upright.
    const struct {
        int orientation;
        int width;
        std::string halves; // top and bottom, or left and right
    } photos[] = {{6, 32, "RB"}, {8, 32, "BR"}, {3, 64, "BR"}, {1, 64, "RB"}};
    for (const auto& p : photos) {
        SCOPED_TRACE(p.orientation);
        // A new folder on each pass, so the same file name can be used for every orientation.
        testsupport::TempFolder folder;
        const std::string path = folder.File("oriented.jpg");
        ASSERT_TRUE(testsupport::JpegWithOrientation(photo, path, p.orientation));
        ComPtr<IMediaResource> resource;
        ASSERT_EQ(fixtures::Stockwell()->OpenPhotoResource(Text(path).Get(), resource.Out()), S_OK);
        ComPtr<IMediaStreamFactory> factory;
        fixtures::Stockwell()->GetStreamFactory(factory.Out());
        ComPtr<IMediaStream> still, none;
        ASSERT_EQ(factory->CreateStreams(resource.Get(), none.Out(), still.Out()), S_OK);
        const MediaSample* s = still->ReadSample();
        ASSERT_TRUE(s);
        ASSERT_EQ(s->width, p.width);
        // The centres of the two halves: one above the other in a 32 x 64 picture, side by side in
        // a 64 x 32 one.
        const std::string halves = p.width == 32 ? std::string{Colour(*s, 16, 16), Colour(*s, 16, 48)}
                                                 : std::string{Colour(*s, 16, 16), Colour(*s, 48, 16)};
        EXPECT_EQ(halves, p.halves);
    }
}

TEST(ClipStream, FollowsTheSourceFrameForFrameAndMatchesFfmpegFlips)
{
    // Compares the clip's processed stream with the source stream behind it: same size, same frame
    // count, and the same pixels while no setting is changed.
    auto clip = VideoClip(fixtures::H264Mp4());
    auto processor = Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor);
    ComPtr<IMediaStream> source;
    ASSERT_EQ(processor->GetSourceStream(source.Out()), S_OK);
    auto processed = Query<IMediaStream>(clip.Get(), IID_IMediaStream);
    ComPtr<IStreamInfo> a, b;
    ASSERT_EQ(source->GetStreamInfo(a.Out()), S_OK);
    ASSERT_EQ(processed->GetStreamInfo(b.Out()), S_OK);
    EXPECT_EQ(a->GetVideoFormat()->width, b->GetVideoFormat()->width);
    EXPECT_EQ(a->GetVideoFormat()->frameCount, b->GetVideoFormat()->frameCount);

    // Untouched settings hand out the source's own frames.
    source->Seek(0.4, 0);
    // 0.4 seconds at 25 frames a second is frame 10. Both streams are placed there before either
    // is read.
    processed->Seek(0.4, 0);
    EXPECT_EQ(
        fixtures::MaxDifference(fixtures::Packed(*source->ReadSample()), fixtures::Packed(*processed->ReadSample())),
        0);

    processor->SetMirror(MIRROR_BOTH);
    // Two neighbouring frames, so a stream that is off by one frame shows up in the timestamp and
    // in the pixels.
    for (int frame : {10, 11}) {
        processed->Seek(frame / 25.0, 0);
        const MediaSample* s = processed->ReadSample();
        ASSERT_TRUE(s);
        // Timestamps count units of 100 ns: frame 10 is at 10 * 10,000,000 / 25 = 4,000,000 and
        // frame 11 at 4,400,000.
        EXPECT_EQ(s->timestamp, std::llround(frame * 1e7 / 25));
        testsupport::TempFolder scratch;
        std::string out = scratch.File("flipped.yuv");
        // The select filter lets one frame through by its number, with the comma escaped because a
        // bare one would end the filter. With -vsync 0 ffmpeg adds no copies to fill the time
        // before it, so the file holds just that frame.
        ASSERT_TRUE(testsupport::Ffmpeg({"-i", fixtures::H264Mp4(), "-vf",
                                         "select=eq(n\\," + std::to_string(frame) + "),hflip,vflip", "-vsync", "0",
                                         "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", out}));
        std::vector<uint8_t> expected;
        ASSERT_TRUE(base::ReadFileBytes(out, expected));
        EXPECT_EQ(fixtures::MaxDifference(fixtures::Packed(*s), expected), 0) << frame;
    }
}

// Puts a mirrored clip on the first video track and reads the program's own stream, to show that
// clip settings reach playback and not only the clip's own stream.
TEST(ClipStream, ProgramPlaysTheProcessedPictureOfTheSection)
{
    auto clip = VideoClip(QuadrantVideo());
    Query<IVideoClipProcessor>(clip.Get(), IID_IVideoClipProcessor)->SetMirror(MIRROR_HORIZONTAL);
    ComPtr<IProgram> program;
    ASSERT_EQ(Service()->CreateProgram(nullptr, program.Out()), S_OK);
    ComPtr<ITrackList> tracks;
    ComPtr<ITrack> track;
    program->GetVideoTracks(tracks.Out());
    tracks->GetTrack(0, track.Out());
    ASSERT_EQ(track->InsertClip(clip.Get(), 0, nullptr), S_OK);
    ComPtr<IMediaStream> stream;
    ASSERT_EQ(program->CreateVideoStream(stream.Out()), S_OK);
    const MediaSample* s = stream->ReadSample();
    ASSERT_TRUE(s);
    EXPECT_EQ(QuadrantColours(*s), "GRWB");
}

// The first frame of a program holding one photo clip.
ComPtr<IMediaStream> PhotoProgram(IClip* photo)
{
    // Only the stream is returned, and the references to program, track list and track end here.
    // The stream must therefore keep whatever it draws from.
    ComPtr<IProgram> program;
    EXPECT_EQ(Service()->CreateProgram(nullptr, program.Out()), S_OK);
    ComPtr<ITrackList> tracks;
    ComPtr<ITrack> track;
    program->GetVideoTracks(tracks.Out());
    tracks->GetTrack(0, track.Out());
    EXPECT_EQ(track->InsertClip(photo, 0, nullptr), S_OK);
    ComPtr<IMediaStream> stream;
    EXPECT_EQ(program->CreateVideoStream(stream.Out()), S_OK);
    return stream;
}

// Reads the defaults of a new caption, tries values that must be refused, then checks that a copy
// carries the text and that a reset removes it.
TEST(PhotoCaption, SettingsHaveTheirDefaultsAndLimits)
{
    auto clip = PhotoClip(QuadrantPhoto());
    auto t = Query<IClipText>(clip.Get(), IID_IClipText);
    DOUBLE x = 0, y = 0;
    INT v = 0;
    t->GetCaptionPos(&x, &y);
    EXPECT_EQ(x, 10.0);
    EXPECT_EQ(y, 10.0);
    t->GetColor(&v);
    EXPECT_EQ(v, 0x00FF00);
    t->GetFontSize(&v);
    EXPECT_EQ(v, 12);
    // A new clip has no text, so it reports no caption; the answer changes to 1 only after SetText
    // below.
    t->HasCaption(&v);
    EXPECT_EQ(v, 0);

    EXPECT_EQ(t->SetRotation(45), E_INVALIDARG);
    EXPECT_EQ(t->SetRotation(270), S_OK);
    EXPECT_EQ(t->SetFontSize(0), E_INVALIDARG);
    EXPECT_EQ(t->SetFontName(base::Bstr(std::u16string(129, u'a')).Get()), E_INVALIDARG);
    EXPECT_EQ(t->SetText(Text("Hello").Get()), S_OK);
    // The extra bit 64 is dropped and the call still succeeds, unlike the rotation and font size,
    // where a bad value is refused.
    EXPECT_EQ(t->SetFontStyle(TEXT_STYLE_BOLD | TEXT_STYLE_UNDERLINE | 64), S_OK);
    t->GetFontStyle(&v);
    EXPECT_EQ(v, TEXT_STYLE_BOLD | TEXT_STYLE_UNDERLINE);
    t->HasCaption(&v);
    EXPECT_EQ(v, 1);

    ComPtr<IClip> copy;
    ASSERT_EQ(clip->Clone(copy.Out()), S_OK);
    base::Bstr text;
    Query<IClipText>(copy.Get(), IID_IClipText)->GetText(text.Out());
    EXPECT_EQ(text.Str(), u"Hello");

    // The rotation was 270 and the text "Hello", so both checks after this show a real change.
    EXPECT_EQ(t->ResetSettings(), S_OK);
    t->GetRotation(&v);
    EXPECT_EQ(v, 0);
    t->HasCaption(&v);
    EXPECT_EQ(v, 0);
}

TEST(PhotoCaption, RotationTurnsThePhotoClockwise)
{
    struct Case {
        INT degrees;
        std::string quadrants; // of the fitted picture, 90 x 120 (or 160 x 120) in the middle
    };
    // Photos turn clockwise, the opposite of the video processor: 90 here gives "BRWG", which a
    // video clip gives at 270.
    const Case cases[] = {{0, "RGBW"}, {90, "BRWG"}, {180, "WBGR"}, {270, "GWRB"}};
    for (const Case& c : cases) {
        auto clip = PhotoClip(QuadrantPhoto());
        Query<IClipText>(clip.Get(), IID_IClipText)->SetRotation(c.degrees);
        auto stream = PhotoProgram(clip.Get());
        const MediaSample* s = stream->ReadSample();
        ASSERT_TRUE(s);
        // The program's frame is 640 x 480 while it holds no video clip.
        int w = s->width, h = s->height;
        bool quarter = c.degrees % 180 != 0;
        // For a quarter turn the picture is 360 x 480 in the middle of 640 x 480. Its halves are
        // 180 wide, so their centres lie 90 from the middle, and 640 * 9 / 64 is 90: columns 230
        // and 410. An upright photo fills the frame, with centres at 160 and 480.
        int left = quarter ? w / 2 - w * 9 / 64 : w / 4, right = quarter ? w / 2 + w * 9 / 64 : w * 3 / 4;
        std::string got = {Colour(*s, left, h / 4), Colour(*s, right, h / 4), Colour(*s, left, h * 3 / 4),
                           Colour(*s, right, h * 3 / 4)};
        EXPECT_EQ(got, c.quadrants) << c.degrees;
        if (quarter) {
            EXPECT_EQ(Colour(*s, 8, h / 2), 'K');
        }
    }

    // The thumbnail shows the photo turned too: blue (the bottom-left
    // quarter) comes to the top-left, with borders beside the upright picture.
    auto clip = PhotoClip(QuadrantPhoto());
    Query<IClipText>(clip.Get(), IID_IClipText)->SetRotation(90);
    ASSERT_EQ(clip->SetThumbnailSize(160, 120), S_OK);
    const BitmapInfoHeader* header = nullptr;
    const BYTE* bits = nullptr;
    ASSERT_EQ(clip->GetThumbnail(&header, &bits), S_OK);
    // Row 30 from the top is stored as row 119 - 30 = 89. Each pixel takes four bytes in the order
    // blue, green, red and a fourth, so index 0 is blue and index 2 is red.
    auto bgra = [&](int x, int y) { return bits + ((119 - y) * 160 + x) * 4; }; // rows bottom-up
    EXPECT_GT(bgra(55, 30)[0], 200);
    EXPECT_LT(bgra(55, 30)[2], 60);
    // Column 5 lies left of the turned picture, which covers columns 35 to 124, so its three
    // colour bytes must be close to black.
    EXPECT_LT(bgra(5, 60)[0] + bgra(5, 60)[1] + bgra(5, 60)[2], 30);
}

TEST(PhotoCaption, CaptionIsDrawnAtItsPlaceInThePicture)
{
    StartGui();
    const std::string black = Made("black.png", {"-f", "lavfi", "-i", "color=c=black:s=320x240", "-frames:v", "1"});
    struct Case {
        DOUBLE x, y;
        int quadrant; // 0 top-left .. 3 bottom-right: where the text must be
    };
    // A position of 0.6 starts the text past the middle of the picture. The last case uses the
    // default position (10, 10), far outside the picture, and the caption must still be visible,
    // in the bottom-right quadrant.
    const Case cases[] = {{0.0, 0.0, 0}, {0.6, 0.0, 1}, {0.0, 0.6, 2}, {10.0, 10.0, 3}};
    for (const Case& c : cases) {
        auto clip = PhotoClip(black);
        auto t = Query<IClipText>(clip.Get(), IID_IClipText);
        t->SetText(Text("Hi").Get());
        t->SetFontName(Text("DejaVu Sans").Get());
        t->SetColor(0xFFFFFF);
        t->SetFontSize(40);
        t->SetCaptionPos(c.x, c.y);
        auto stream = PhotoProgram(clip.Get());
        const MediaSample* s = stream->ReadSample();
        ASSERT_TRUE(s);
        const int w = s->width / 2, h = s->height / 2;
        for (int q = 0; q < 4; ++q) {
            // Quadrant q is in column q % 2 and row q / 2, so 2 is the bottom left. The photo is
            // black, so any pixel above 128 is text, and the other three quadrants must hold none
            // at all.
            int n = BrightPixels(*s, (q % 2) * w, (q / 2) * h, (q % 2 + 1) * w, (q / 2 + 1) * h, 128);
            if (q == c.quadrant) {
                EXPECT_GT(n, 300) << c.x << "," << c.y;
            } else {
                EXPECT_EQ(n, 0) << c.x << "," << c.y << " quadrant " << q;
            }
        }
    }
}

// The interface asked for is IID_IKvTextArt whatever T is, so T has to be that interface.
template <typename T>
ComPtr<T> CreateTextArt()
{
    ComPtr<T> art;
    EXPECT_EQ(KvCreateInstance(CLSID_KvTextArt, nullptr, 0, IID_IKvTextArt, art.OutVoid()), S_OK);
    return art;
}

// A text layer of `text` at `points`, plain.
ComPtr<IKvTextArtLayer> TextLayer(IKvTextArt* art, const char* text, INT points)
{
    // Sets every property explicitly, with shadow, outline and margins at zero, so the size and
    // pixels of the layer depend on the text and the point size and not on defaults.
    ComPtr<IKvTextSettings> settings;
    EXPECT_EQ(art->GetTextSettings(settings.Out()), S_OK);
    EXPECT_EQ(settings->SetText(Text(text).Get()), S_OK);
    EXPECT_EQ(settings->SetFontName(Text("DejaVu Sans").Get()), S_OK);
    EXPECT_EQ(settings->SetColor(0x0000FF), S_OK);
    EXPECT_EQ(settings->SetSize(points), S_OK);
    EXPECT_EQ(settings->SetStyle(0), S_OK);
    EXPECT_EQ(settings->SetAlignment(0), S_OK);
    EXPECT_EQ(settings->SetShadow(0, 0, 0, 0, 0), S_OK);
    EXPECT_EQ(settings->SetOutline(0, 0), S_OK);
    EXPECT_EQ(settings->SetOpacity(0), S_OK);
    EXPECT_EQ(settings->SetMargins(0, 0), S_OK);
    ComPtr<IKvTextArtLayer> layer;
    EXPECT_EQ(art->CreateTextLayer(settings.Get(), nullptr, nullptr, nullptr, layer.Out()), S_OK);
    return layer;
}

TEST(TextArt, ImageLayersHaveThePicturesSizeAndPixels)
{
    auto art = CreateTextArt<IKvTextArt>();
    ComPtr<IKvTextArtLayer> layer;
    ASSERT_EQ(art->CreateImageLayer(Text(YellowPng()).Get(), layer.Out()), S_OK);
    // The layer takes the size of the picture file, without scaling.
    EXPECT_EQ(layer->GetWidth(), 32);
    EXPECT_EQ(layer->GetHeight(), 32);
    const BYTE* bits = nullptr;
    ASSERT_EQ(layer->GetBits(&bits), S_OK);
    // The bytes of a pixel are in the order blue, green, red, alpha, so yellow reads 0, 255, 255
    // with a full alpha.
    EXPECT_NEAR(bits[0], 0, 3);   // blue
    EXPECT_NEAR(bits[1], 255, 3); // green
    EXPECT_NEAR(bits[2], 255, 3); // red
    EXPECT_EQ(bits[3], 255);      // alpha
    EXPECT_EQ(art->CreateImageLayer(Text("/no/such/picture.png").Get(), layer.Out()), E_FAIL);
    // The pointer held the yellow layer before this call, so it being empty shows that a failed
    // creation leaves no old layer behind.
    EXPECT_FALSE(layer);
}

TEST(TextArt, TextLayersFitTheirText)
{
    StartGui();
    auto art = CreateTextArt<IKvTextArt>();
    auto small = TextLayer(art.Get(), "Text", 20);
    auto big = TextLayer(art.Get(), "Text", 40);
    auto longer = TextLayer(art.Get(), "Text and more", 20);
    // Stops the test here if a layer is missing, since the lines below dereference all three.
    ASSERT_TRUE(small && big && longer);
    EXPECT_GT(small->GetWidth(), 20);
    // Doubling the point size must raise the height by more than half. The loose factor allows for
    // font metrics that do not scale exactly.
    EXPECT_GT(big->GetHeight(), small->GetHeight() * 3 / 2);
    EXPECT_GT(longer->GetWidth(), small->GetWidth() * 2);
    // Same font and size on a single line, so a longer text may add width but no height.
    EXPECT_EQ(longer->GetHeight(), small->GetHeight());
    // Red text (0x0000FF is red in the low byte): some opaque red pixels, no blue ones.
    const BYTE* bits = nullptr;
    small->GetBits(&bits);
    int red = 0, blue = 0;
    for (int i = 0; i < small->GetWidth() * small->GetHeight(); ++i) {
        // Counts fully opaque, fully red pixels, the inside of the letters; the next line counts
        // any visible pixel with some blue. Swapped red and blue bytes would fail both checks.
        red += bits[4 * i + 3] == 255 && bits[4 * i + 2] == 255;
        blue += bits[4 * i] > 0 && bits[4 * i + 3] > 0;
    }
    EXPECT_GT(red, 20);
    EXPECT_EQ(blue, 0);

    ComPtr<IKvTextSettings> settings;
    art->GetTextSettings(settings.Out());
    EXPECT_EQ(settings->SetText(base::Bstr(std::u16string(1025, u'x')).Get()), E_INVALIDARG);
    EXPECT_EQ(settings->SetFontName(base::Bstr(std::u16string(129, u'x')).Get()), E_INVALIDARG);
    // The settings accept an empty text. It is the creation of a layer, here also with a width of
    // -1, that is refused and returns no layer.
    EXPECT_EQ(settings->SetText(Text("").Get()), S_OK);
    ComPtr<IKvTextArtLayer> none;
    INT width = -1;
    EXPECT_EQ(art->CreateTextLayer(settings.Get(), &width, nullptr, nullptr, none.Out()), E_INVALIDARG);
    EXPECT_FALSE(none);
}

// Expects E_UNEXPECTED while no QGuiApplication exists. The application made by StartGui stays
// until the process ends, so this test holds only in a process where StartGui has not run yet.
TEST(TextArt, TextNeedsTheGuiApplication)
{
    // No QGuiApplication in this process: the fonts are not there.
    auto art = CreateTextArt<IKvTextArt>();
    ComPtr<IKvTextSettings> settings;
    art->GetTextSettings(settings.Out());
    // The settings object can be filled without the application; only creating the layer, which
    // has to measure and draw the text, depends on it.
    settings->SetText(Text("Text").Get());
    ComPtr<IKvTextArtLayer> layer;
    EXPECT_EQ(art->CreateTextLayer(settings.Get(), nullptr, nullptr, nullptr, layer.Out()), E_UNEXPECTED);
    EXPECT_FALSE(layer);
}

} // namespace
