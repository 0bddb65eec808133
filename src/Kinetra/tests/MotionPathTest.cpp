/*
 * Calls the five motion path objects of BasicMotionPath directly and compares the positions with
 * values worked out beforehand. A table covers single frames, end points and refused parameters
 * for all five; a second test follows the freefall object frame by frame through its bounce.
 */
#include "PluginAccess.h"

namespace {

// One call and its outcome. The position is compared for S_OK rows; in refused rows x and y are
// fillers.
struct PathCase {
    int object; // export index
    int frame, x0, y0, x1, y1;
    std::vector<double> params;
    HRESULT result;
    int x, y;
};

TEST(MotionPath, TableOfPositions)
{
    // Linear, 3 frames at 10 pixels give 30; from (0, 0) to (30, 40) is 50 pixels, so 60 stops at
    // the end. Arc, 3 frames at 10 degrees on radius 50 give x = 100 + 50 * sin 30 = 125 and y =
    // 100 - 50 * cos 30 = 57. Sine, x = 2 * 10 = 20 and y = 100 + 20 * sin(0.05 * 20) = 117; in
    // the opposite direction the swing is mirrored to 83.
    const PathCase cases[] = {
        // Linear constant velocity.
        {4, 3, 0, 0, 100, 0, {10}, S_OK, 30, 0},
        {4, 20, 0, 0, 100, 0, {10}, S_OK, 100, 0},
        {4, 3, 0, 100, 0, 0, {10}, S_OK, 0, 70},
        {4, 6, 0, 0, 30, 40, {10}, S_OK, 30, 40},
        {4, 1, 0, 0, 30, 40, {-1}, E_INVALIDARG, 0, 0},
        {4, -1, 0, 0, 30, 40, {1}, E_INVALIDARG, 0, 0},
        {4, 1, 0, 0, 30, 40, {1, 2}, E_INVALIDARG, 0, 0},
        // Linear accelerate.
        {3, 3, 0, 100, 0, 0, {0, 2}, S_OK, 0, 82},
        {3, 1, 0, 0, 100, 0, {-1, 2}, E_INVALIDARG, 0, 0},
        // Arc: both points at radius 50.
        {2, 0, 100, 50, 150, 100, {100, 100, 10}, S_OK, 100, 50},
        {2, 3, 100, 50, 150, 100, {100, 100, 10}, S_OK, 125, 57},
        {2, 20, 100, 50, 150, 100, {100, 100, 10}, S_OK, 150, 100},
        {2, 1, 100, 40, 150, 100, {100, 100, 10}, E_INVALIDARG, 0, 0},
        {2, 1, 100, 100, 100, 100, {100, 100, 10}, E_INVALIDARG, 0, 0},
        // Sine.
        {1, 2, 0, 100, 200, 100, {20, 0.05, 10}, S_OK, 20, 117},
        {1, 30, 0, 100, 200, 100, {20, 0.05, 10}, S_OK, 200, 89},
        {1, 2, 200, 100, 0, 100, {20, 0.05, 10}, S_OK, 180, 83},
        // Freefall: a start and end at one point writes nothing.
        {0, 4, 5, 5, 5, 5, {0, 10, 0}, S_OK, -7, -7},
        {0, 4, 0, 0, 10, 10, {0, 10, 0}, E_INVALIDARG, 0, 0},
        {0, 4, 0, 0, 0, 100, {0, 10, 1.5}, E_INVALIDARG, 0, 0},
        {0, 2, 0, 0, 100, 0, {0, 10, 0}, S_OK, 30, 0},
        {0, 2, 100, 0, 0, 0, {0, 10, 0}, S_OK, 70, 0},
    };
    com::Module module;
    for (const auto& c : cases) {
        IMotionPathFunc* f = PluginObject<IMotionPathFunc>(module, "BasicMotionPath", "MPGetMotionPathFunc", c.object);
        ASSERT_NE(f, nullptr);
        // Neither value is an expected position of a moving case, so the freefall row with equal
        // start and end can prove that the outputs were not written.
        int x = -7, y = -7;
        HRESULT hr = f->CalcPosition(c.frame, c.x0, c.y0, c.x1, c.y1, static_cast<int>(c.params.size()),
                                     c.params.data(), &x, &y);
        EXPECT_EQ(hr, c.result) << "object " << c.object << " frame " << c.frame;
        if (c.result == S_OK) {
            EXPECT_EQ(x, c.x) << "object " << c.object << " frame " << c.frame;
            EXPECT_EQ(y, c.y) << "object " << c.object << " frame " << c.frame;
        }
    }
}

TEST(MotionPath, FreefallBouncesFrameByFrame)
{
    com::Module module;
    IMotionPathFunc* f = PluginObject<IMotionPathFunc>(module, "BasicMotionPath", "MPGetMotionPathFunc", 0);
    ASSERT_NE(f, nullptr);
    const double noLoss[] = {0, 10, 0};
    // The steps grow by 10 a frame, 10 + 20 + 30 + 40 = 100, and after the ground shrink again:
    // 30, 20, 10, 0. The rebound therefore peaks at 40, not at the start, before falling again.
    const int travelled[] = {0, 10, 30, 60, 100, 70, 50, 40, 40, 50};
    for (int frame = 0; frame < 10; ++frame) {
        int x = 0, y = 0;
        ASSERT_EQ(f->CalcPosition(frame, 0, 0, 0, 100, 3, noLoss, &x, &y), S_OK);
        EXPECT_EQ(y, travelled[frame]) << frame;
        EXPECT_EQ(x, 0);
    }
    // With a loss of 1 the object stays on the ground: frame 4 is the landing, and the later
    // frames must not move it.
    const double fullLoss[] = {0, 10, 1};
    for (int frame : {4, 5, 9, 30}) {
        int x = 0, y = 0;
        ASSERT_EQ(f->CalcPosition(frame, 0, 0, 0, 100, 3, fullLoss, &x, &y), S_OK);
        EXPECT_EQ(y, 100) << frame;
    }
}

} // namespace
