// Poses simple enough to work out here: a flat picture turned by a known
// angle, seen through the plug-in's camera (eye 0.9 w in front of the plane
// z = 0, one scene unit one pixel in that plane). For every pixel the test
// casts the ray through the pixel's centre onto the turned picture and
// checks which picture the renderer drew there and which texel it sampled.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "PluginHarness.h"

namespace prismfoldtest {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr double kHw = kWidth / 2.0, kHh = kHeight / 2.0, kEye = 0.9 * kWidth;
// Texel codes may be off by this much: 8-bit bilinear weights and the 1/256
// pixel snapping of the corners.
constexpr double kTexelTolerance = 0.75;

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(double k, Vec a)
{
    return {k * a.x, k * a.y, k * a.z};
}
double Det(Vec a, Vec b, Vec c)
{
    return a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x);
}

// A rectangle given by its top-left, top-right and bottom-left corners; the
// picture's u runs along top-left -> top-right, v along top-left -> bottom-left.
struct Rect {
    Vec topLeft, topRight, bottomLeft;
};

// Where the ray through screen point (px, py) (pixel centres on whole
// numbers, as the renderer's camera shifts them) meets the rectangle, as
// fractions (a, b) of its sides; false when it misses.
bool Hit(const Rect& r, double px, double py, double* a, double* b)
{
    const Vec eye{0, 0, -kEye};
    const Vec onPlane{px + 0.5 - kHw, kHh - py - 0.5, 0};
    const Vec d = onPlane - eye, A = r.topRight - r.topLeft, B = r.bottomLeft - r.topLeft, c = r.topLeft - eye;
    // eye + t d = topLeft + a A + b B
    const Vec minusA = -1.0 * A, minusB = -1.0 * B;
    const double det = Det(d, minusA, minusB);
    if (std::fabs(det) < 1e-12) return false;
    const double t = Det(c, minusA, minusB) / det;
    *a = Det(d, c, minusB) / det;
    *b = Det(d, minusA, c) / det;
    return t > 0 && *a >= 0 && *a <= 1 && *b >= 0 && *b <= 1;
}

enum class Cover { Inside, Outside, Edge };

// Inside or outside when the pixel centre and the points one pixel around it
// all agree.
Cover Classify(const Rect& r, int x, int y)
{
    int inside = 0;
    double a, b;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) inside += Hit(r, x + dx, y + dy, &a, &b);
    return inside == 9 ? Cover::Inside : inside == 0 ? Cover::Outside : Cover::Edge;
}

// The texel (column, row) a harness pixel shows, from its colour code.
std::array<double, 2> TexelOf(std::uint32_t c)
{
    if (Blue(c) == kFromBlue) return {Red(c) / 4.0, Green(c) / 5.0};
    return {(252 - Red(c)) / 4.0, (235 - Green(c)) / 5.0};
}

// Checks a frame where `turned` (blue code `turnedBlue`) lies over a flat
// picture with blue code `flatBlue`.
void CheckPose(const Picture& frame, const Rect& turned, int turnedBlue, int flatBlue, const std::string& what)
{
    int inside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t c = frame.At(x, y);
            switch (Classify(turned, x, y)) {
            case Cover::Outside: ASSERT_EQ(Blue(c), flatBlue) << what << " outside at " << x << "," << y; break;
            case Cover::Inside: {
                ASSERT_EQ(Blue(c), turnedBlue) << what << " inside at " << x << "," << y;
                double a, b;
                Hit(turned, x, y, &a, &b);
                // Texel centres sit at (i + 0.5) / size; clamp keeps the edges.
                const double column = std::clamp(a * kWidth - 0.5, 0.0, kWidth - 1.0);
                const double row = std::clamp(b * kHeight - 0.5, 0.0, kHeight - 1.0);
                const std::array<double, 2> texel = TexelOf(c);
                ASSERT_NEAR(texel[0], column, kTexelTolerance) << what << " column at " << x << "," << y;
                ASSERT_NEAR(texel[1], row, kTexelTolerance) << what << " row at " << x << "," << y;
                ++inside;
                break;
            }
            case Cover::Edge: break;
            }
        }
    EXPECT_GT(inside, kWidth * kHeight / 10) << what;
}

TEST(Poses, DoorTurnedAboutItsLeftEdge)
{
    // Position 3 of 12: a quarter of 120 degrees.
    const double alpha = 0.25 * 2.0943952;
    const Vec free{-kHw + 2 * kHw * std::cos(alpha), kHh, 2 * kHw * std::sin(alpha)};
    const Rect door{{-kHw, kHh, 0}, free, {-kHw, -kHh, 0}};
    CheckPose(Render(603, 0, 3, 12), door, kFromBlue, kToBlue, "door");
}

TEST(Poses, DoorTurnedAboutItsTopEdge)
{
    const double alpha = (5.0 / 12) * 2.0943952;
    const Vec bottomLeft{-kHw, kHh - 2 * kHh * std::cos(alpha), 2 * kHh * std::sin(alpha)};
    const Rect door{{-kHw, kHh, 0}, {kHw, kHh, 0}, bottomLeft};
    CheckPose(Render(603, 1, 5, 12), door, kFromBlue, kToBlue, "top-hinged door");
}

TEST(Poses, PlaneTippedAboutXThenY)
{
    // Position 4 of 12: 30 degrees, the plane shrunk by cos 30.
    const double g = (4.0 / 12) * 1.5707964, r = kHw * std::cos(g), s = kHh * std::cos(g);
    // Row-vector convention: rotate about X by g, then about Y by g.
    auto turn = [&](double x, double y) {
        const double y1 = y * std::cos(g), z1 = y * std::sin(g);
        return Vec{x * std::cos(g) + z1 * std::sin(g), y1, -x * std::sin(g) + z1 * std::cos(g)};
    };
    const Rect plane{turn(-r, s), turn(r, s), turn(-r, -s)};
    CheckPose(Render(610, 0, 4, 12), plane, kFromBlue, kToBlue, "plane");
}

TEST(Poses, PanelSwungInFromTheLeft)
{
    // "3D Rotate In", direction 0, half way: phi = 45 degrees.
    const double phi = 0.5 * 1.5707964, sn = std::sin(phi), c = std::cos(phi);
    const Rect panel{{-kHw * sn, kHh, 0}, {kHw * sn, kHh, 2 * kHw * c}, {-kHw * sn, -kHh, 0}};
    CheckPose(Render(620, 0, 6, 12), panel, kToBlue, kFromBlue, "panel");
}

// "3D Rotate Cube" past half time: the card has turned by theta about its
// vertical (directions 0, 2) or horizontal (1, 3) centre line and moved back
// by half its width (height) times sin theta; its back shows the to picture
// unmirrored over transparent black.
TEST(Poses, CardTurnedOverShowsTheToPictureUnmirrored)
{
    const double theta = (9.0 / 12) * 3.14159265;
    const double sn = std::sin(theta);
    for (int direction : {0, 2, 1, 3}) {
        SCOPED_TRACE(direction);
        // Row-vector convention: the turn, then the move back.
        auto turn = [&](double x, double y) {
            if (direction == 0 || direction == 2) {
                const double a = direction == 0 ? theta : -theta;
                return Vec{x * std::cos(a), y, -x * std::sin(a) + kHw * sn};
            }
            const double a = direction == 1 ? theta : -theta;
            return Vec{x, y * std::cos(a), y * std::sin(a) + kHh * sn};
        };
        // The to picture's top-left, top-right and bottom-left texels as the
        // back quad places them: u mirrored about the vertical line, v about
        // the horizontal one, so that they read upright after the turn.
        const bool vertical = direction == 0 || direction == 2;
        const Rect back = vertical ? Rect{turn(kHw, kHh), turn(-kHw, kHh), turn(kHw, -kHh)}
                                   : Rect{turn(-kHw, -kHh), turn(kHw, -kHh), turn(-kHw, kHh)};
        CheckPose(Render(601, direction, 9, 12), back, kToBlue, 0, "turned card");
    }
}

} // namespace
} // namespace prismfoldtest
