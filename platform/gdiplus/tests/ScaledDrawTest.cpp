// The stand-in's own scaled draw against Qt's raster engine drawing the same
// picture with the same painter state: pictures of every kind of alpha onto
// opaque and translucent targets, enlarged and reduced, placed off whole
// pixels, clipped by rectangles and wider than one of Qt's span pieces.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "../src/ScaledDraw.h"

namespace {

enum class Alpha { Opaque, Constant, Mixed };

QImage Noise(int width, int height, Alpha alpha, std::mt19937& random)
{
    QImage image(width, height, QImage::Format_ARGB32);
    const uint32_t constant = random() % 256;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const uint32_t a = alpha == Alpha::Opaque ? 255 : alpha == Alpha::Constant ? constant : random() % 256;
            row[x] = (a << 24) | (random() & 0xFFFFFFu);
        }
    }
    return image;
}

struct Case {
    const char* name;
    Alpha source;
    Alpha target;
    double minScale, maxScale;
    int targetWidth;
    bool clipped;
    // Whether most draws are taken. Draws whose pixels Qt's vector code
    // rounds in ways not repeated here (pictures of more than one alpha,
    // translucent targets) and draws wider than one of Qt's span pieces are
    // left to Qt, unless they touch no or few pixels.
    bool handled;
};

struct Painted {
    QImage image;
    QPainter painter;
    explicit Painted(const QImage& start) : image(start.copy()), painter(&image)
    {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
};

// Largest difference of any channel between two images of one size.
int LargestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                largest = std::max(largest, std::abs(int((ra[x] >> shift) & 0xFF) - int((rb[x] >> shift) & 0xFF)));
    }
    return largest;
}

class ScaledDraw : public ::testing::TestWithParam<Case> {};

TEST_P(ScaledDraw, GivesQtsPixels)
{
    const Case c = GetParam();
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int drawn = 0;
    for (int round = 0; round < 40; ++round) {
        const int sw = 1 + int(random() % 97), sh = 1 + int(random() % 61);
        const QImage source = Noise(sw, sh, c.source, random);
        const QImage start = Noise(c.targetWidth, 90, c.target, random);
        const double sx = c.minScale + (c.maxScale - c.minScale) * unit(random);
        const double sy = c.minScale + (c.maxScale - c.minScale) * unit(random);
        const QTransform transform(sx, 0, 0, sy, -20 + 60 * unit(random), -20 + 60 * unit(random));
        // The whole picture, a part of whole pixels, one half a pixel in
        // (as the stand-in places pictures) and one anywhere.
        const double shift = round % 4 == 2 ? 0.5 : round % 4 == 3 ? unit(random) : 0.0;
        const int px = int(random() % sw), py = int(random() % sh);
        const QRectF sourceRect = round % 4 == 0 ? QRectF(source.rect())
                                                 : QRectF(px + shift, py + shift, 1 + random() % (sw - px),
                                                          1 + random() % (sh - py));
        Painted ours(start), theirs(start);
        // The clip as the stand-in sets it: a rectangle path in world
        // coordinates under a world transform.
        QPainterPath box;
        box.addRect(
            QRectF(-5 + 60 * unit(random), -5 + 60 * unit(random), 5 + 90 * unit(random), 5 + 90 * unit(random)));
        for (QPainter* p : {&ours.painter, &theirs.painter}) {
            if (c.clipped) {
                p->setTransform(QTransform(1.5, 0, 0, 0.75, 3.25, 1.125));
                p->setClipPath(box);
            }
            p->setTransform(transform);
        }
        const bool handled = gdip::DrawScaledSmooth(ours.painter, sourceRect, source);
        theirs.painter.drawImage(sourceRect, source, sourceRect);
        ours.painter.end();
        theirs.painter.end();
        if (!handled) {
            EXPECT_EQ(ours.image, start) << "round " << round;
            continue;
        }
        ++drawn;
        // Qt's vector code rounds a rare pixel of a translucent picture
        // the other way.
        EXPECT_LE(LargestDifference(ours.image, theirs.image), c.source == Alpha::Opaque ? 0 : 1)
            << "round " << round << " scale " << sx << " x " << sy << " at " << transform.dx() << ", " << transform.dy()
            << " source " << sw << " x " << sh;
    }
    // Clip edges close to pixel centres leave some draws to Qt.
    if (c.handled) {
        EXPECT_GE(drawn, 30);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ScaledDraw,
    ::testing::Values(Case{"OpaqueEnlarged", Alpha::Opaque, Alpha::Opaque, 1.0, 4.0, 200, false, true},
                      Case{"OpaqueClipped", Alpha::Opaque, Alpha::Opaque, 0.5, 4.0, 200, true, true},
                      Case{"FadedEnlarged", Alpha::Constant, Alpha::Opaque, 1.0, 2.0, 200, false, true},
                      Case{"FadedClipped", Alpha::Constant, Alpha::Opaque, 1.0, 2.0, 200, true, true},
                      Case{"FadedReduced", Alpha::Constant, Alpha::Opaque, 0.2, 1.0, 200, true, true},
                      Case{"MixedAlpha", Alpha::Mixed, Alpha::Opaque, 0.3, 3.0, 200, true, false},
                      Case{"OntoTranslucent", Alpha::Constant, Alpha::Mixed, 1.0, 2.0, 200, false, false},
                      // Large enough for the band threads to share out its rows.
                      Case{"OpaqueLarge", Alpha::Opaque, Alpha::Opaque, 4.0, 12.0, 1000, false, true},
                      Case{"WiderThanAPiece", Alpha::Opaque, Alpha::Opaque, 20.0, 40.0, 1300, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Both builds of every loop give the same bytes, at every length and with
// pixels of every kind (opaque, transparent, translucent).
TEST(ScaledDrawLoops, BaselineAndAvx2GiveTheSameBytes)
{
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 here";
    std::mt19937 random(99);
    auto pixel = [&random] {
        const uint32_t kind = random() % 4;
        const uint32_t a = kind == 0 ? 255 : kind == 1 ? 0 : random() % 256;
        return (a << 24) | (random() & 0xFFFFFFu);
    };
    for (int count = 0; count < 40; ++count) {
        std::vector<uint32_t> in(count), opaque(count);
        for (int i = 0; i < count; ++i) {
            in[i] = pixel();
            opaque[i] = 0xFF000000u | pixel();
        }
        const uint32_t alpha = count % 2 ? 0xFF000000u : in.empty() ? 0 : in[0] & 0xFF000000u;
        EXPECT_EQ(gdip::AlphaDifferenceBaseline(in.data(), count, alpha),
                  gdip::AlphaDifferenceAvx2(in.data(), count, alpha));

        std::vector<gdip::WidePixel> top(count), bottom(count), plain(count), avx2(count);
        gdip::PremultiplyRowBaseline(in.data(), top.data(), count);
        gdip::PremultiplyRowAvx2(in.data(), avx2.data(), count);
        EXPECT_EQ(0, std::memcmp(top.data(), avx2.data(), sizeof(gdip::WidePixel) * count)) << count;
        std::shuffle(in.begin(), in.end(), random);
        gdip::PremultiplyRowBaseline(in.data(), bottom.data(), count);

        const uint32_t d = count % 3 == 0 ? 0 : random() % 65536;
        gdip::MixRowsBaseline(top.data(), bottom.data(), d, plain.data(), count);
        gdip::MixRowsAvx2(top.data(), bottom.data(), d, avx2.data(), count);
        EXPECT_EQ(0, std::memcmp(plain.data(), avx2.data(), sizeof(gdip::WidePixel) * count)) << count;

        if (count == 0) continue;
        std::vector<int> first(count), second(count);
        std::vector<gdip::WidePixel> distance(count);
        for (int i = 0; i < count; ++i) {
            first[i] = int(random() % count);
            second[i] = std::min(count - 1, first[i] + 1);
            distance[i] = gdip::WidePixel{} + (i % 5 == 0 ? 0u : uint32_t(random() % 65536));
        }
        std::vector<uint32_t> outPlain = opaque, outAvx2 = opaque;
        gdip::BlendColumnsBaseline(plain.data(), {first.data(), second.data(), distance.data()}, outPlain.data(),
                                   count);
        gdip::BlendColumnsAvx2(plain.data(), {first.data(), second.data(), distance.data()}, outAvx2.data(), count);
        EXPECT_EQ(outPlain, outAvx2) << count;
    }
}

} // namespace
