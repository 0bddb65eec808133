// Pictures swung about one edge: doors that open on the to picture, and
// panels that bring the to picture in over the from picture.
#include <cmath>

#include "DoorLeaves.h"
#include "Scene.h"
#include "Transitions.h"

namespace prismfold {

// Builds transitions in which a picture turns about an edge or its centre line, as a door of the
// from picture or as a panel carrying the to picture. The door builders draw the to picture flat
// and then the from picture over it. The panel builders only work out four corners and leave the
// drawing to DrawOverFlatPicture. Each builder fills its buffers first, then calls Begin, draws
// and returns what End reports. The direction picks the edge: 0 left, 1 top, 2 right, 3 bottom for
// the single-edge movements.
std::vector<SceneVertex> DoorLeaves(const Scene& s, float alpha)
{
    const float c = std::cos(alpha), sn = std::sin(alpha);
    const float hw = s.hw, hh = s.hh, U = s.U, V = s.V;
    // Each free edge moves on a circle of radius hw about its hinge and carries u = U / 2, so the
    // closed leaves meet at x = 0 and form the whole picture. At 120 degrees the left leaf's free
    // edge is at x = -1.5 * hw, outside the frame, with z about 0.87 * hw.
    if (s.direction == 0 || s.direction == 2)
        return {{-hw, hh, 0, 0, 0},  {hw * c - hw, hh, hw * sn, U / 2, 0}, {hw * c - hw, -hh, hw * sn, U / 2, V},
                {-hw, -hh, 0, 0, V}, {hw - hw * c, hh, hw * sn, U / 2, 0}, {hw, hh, 0, U, 0},
                {hw, -hh, 0, U, V},  {hw - hw * c, -hh, hw * sn, U / 2, V}};
    // The same movement with radius hh about the top and bottom edges, splitting the picture at v
    // = V / 2.
    return {{-hw, hh, 0, 0, 0},
            {hw, hh, 0, U, 0},
            {hw, hh - hh * c, hh * sn, U, V / 2},
            {-hw, hh - hh * c, hh * sn, 0, V / 2},
            {-hw, hh * c - hh, hh * sn, 0, V / 2},
            {hw, hh * c - hh, hh * sn, U, V / 2},
            {hw, -hh, 0, U, V},
            {-hw, -hh, 0, 0, V}};
}

namespace {

bool BuildOpenDoor(Scene& s)
{
    const float alpha = Progress(s) * kTwoThirdsPi;
    std::vector<std::uint16_t> indices;
    AppendIndices(indices, kFrontTriangles);
    if (!s.FillVertices(VertexSlot::Primary, FrontQuad(s)) || !s.FillIndices(indices)) return false;

    // Each product moves the hinge edge to the origin, turns and moves it back. The signs are
    // chosen so that the free edge swings towards positive z in all four cases. A direction
    // outside 0 to 3 keeps the identity, and the door stays shut.
    D3DXMATRIX door = Identity();
    switch (s.direction) {
    case 0: door = Product({Translation(s.hw, 0, 0), RotationY(-alpha), Translation(-s.hw, 0, 0)}); break;
    case 1: door = Product({Translation(0, -s.hh, 0), RotationX(-alpha), Translation(0, s.hh, 0)}); break;
    case 2: door = Product({Translation(-s.hw, 0, 0), RotationY(alpha), Translation(s.hw, 0, 0)}); break;
    case 3: door = Product({Translation(0, s.hh, 0), RotationX(alpha), Translation(0, -s.hh, 0)}); break;
    }

    if (!s.Begin({false, kOpaqueBlack, false, true})) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    // One quad serves both pictures. The to picture is drawn before SetWorld, so only the from
    // picture swings.
    s.DrawIndexed(s.To(), 0, 4, 0, 2);
    s.SetWorld(door);
    s.DrawIndexed(s.From(), 0, 4, 0, 2);
    return s.End();
}

bool BuildOpenTwoDoor(Scene& s)
{
    const float alpha = static_cast<float>(s.pos) * kTwoThirdsPi / static_cast<float>(s.total);
    std::vector<SceneVertex> vertices = FrontQuad(s);
    std::vector<SceneVertex> leaves = DoorLeaves(s, alpha);
    vertices.insert(vertices.end(), leaves.begin(), leaves.end());
    std::vector<std::uint16_t> indices;
    // Quad 0 is the flat to picture, and quads 1 and 2 are the leaves, at vertices 4 and 8. The
    // leaves share a texture and already hold their opened positions, so a single draw of four
    // triangles from index 6 covers both.
    for (std::uint16_t quad = 0; quad < 3; ++quad) AppendIndices(indices, kFrontTriangles, quad * 4);
    if (!s.FillVertices(VertexSlot::Primary, vertices) || !s.FillIndices(indices)) return false;

    if (!s.Begin({false, kOpaqueBlack, false, true})) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    s.DrawIndexed(s.To(), 0, 4, 0, 2);
    s.DrawIndexed(s.From(), 4, 8, 6, 4);
    return s.End();
}

// The flat from picture (six vertices) followed by the to panel's corners
// (top-left, top-right, bottom-right, bottom-left) as six vertices; a panel
// of zeros draws nothing.
bool DrawOverFlatPicture(Scene& s, const std::vector<SceneVertex>& panel)
{
    // AsSixVertices turns a quad into two separate triangles, which are drawn without indices. The
    // panel must therefore have four corners, and its first vertex is number 6.
    std::vector<SceneVertex> vertices = AsSixVertices(FrontQuad(s));
    std::vector<SceneVertex> six = AsSixVertices(panel);
    vertices.insert(vertices.end(), six.begin(), six.end());
    if (!s.FillVertices(VertexSlot::Secondary, vertices)) return false;

    if (!s.Begin({true, kOpaqueBlack, false, false})) return false;
    s.UseVertices(VertexSlot::Secondary);
    s.Draw(s.From(), 0, 2);
    s.Draw(s.To(), 6, 2);
    return s.End();
}

// Turns the to panel about its own centre line from edge-on to flat. Its true width stays 2 * hw,
// since the sine gives the extent across the frame and the cosine the depth. At phi = 30 degrees
// in direction 0 the edges stand at x = -0.5 * hw and 0.5 * hw, the right one about 1.73 * hw
// deep.
bool BuildRotateIn(Scene& s)
{
    const float phi = kHalfPi * Progress(s);
    const float sn = std::sin(phi), c = std::cos(phi);
    const float hw = s.hw, hh = s.hh, U = s.U, V = s.V;
    // Four zero corners, so that a direction outside 0 to 3 still passes a complete quad on.
    std::vector<SceneVertex> panel(4, SceneVertex{0, 0, 0, 0, 0});
    switch (s.direction) {
    case 0:
        panel = {{-hw * sn, hh, 0, 0, 0},
                 {hw * sn, hh, 2 * hw * c, U, 0},
                 {hw * sn, -hh, 2 * hw * c, U, V},
                 {-hw * sn, -hh, 0, 0, V}};
        break;
    case 1:
        panel = {{-hw, hh * sn, 0, 0, 0},
                 {hw, hh * sn, 0, U, 0},
                 {hw, -hh * sn, 2 * hh * c, U, V},
                 {-hw, -hh * sn, 2 * hh * c, 0, V}};
        break;
    case 2:
        panel = {{-hw * sn, hh, 2 * hw * c, 0, 0},
                 {hw * sn, hh, 0, U, 0},
                 {hw * sn, -hh, 0, U, V},
                 {-hw * sn, -hh, 2 * hw * c, 0, V}};
        break;
    case 3:
        panel = {{-hw, hh * sn, 2 * hh * c, 0, 0},
                 {hw, hh * sn, 2 * hh * c, U, 0},
                 {hw, -hh * sn, 0, U, V},
                 {-hw, -hh * sn, 0, 0, V}};
        break;
    }
    return DrawOverFlatPicture(s, panel);
}

bool BuildFlyIn(Scene& s)
{
    constexpr float kTenDegrees = 0.17453294f;
    float d = 0, psi = kTenDegrees;
    // In the first half the panel approaches at a fixed 10 degrees while d falls from 1 to 0. In
    // the second it stays at its hinge and opens by another 80 degrees (1.3962635 radians) to 90.
    // At pos = 75 of 100 psi is 50 * 80 / 100 + 10 = 50 degrees. The branch also keeps the
    // unsigned 2 * pos - total from wrapping.
    if (2 * s.pos <= s.total)
        d = 1 - 2 * Progress(s);
    else
        psi = static_cast<float>(2 * s.pos - s.total) * 1.3962635f / static_cast<float>(s.total) + kTenDegrees;
    const float hw = s.hw, hh = s.hh, U = s.U, V = s.V;
    // The starting distance is taken from the half width for every direction, including those
    // hinged at the top or bottom.
    const float hinge = 8 * hw * d;
    const float sn = std::sin(psi), c = std::cos(psi);
    std::vector<SceneVertex> panel(4, SceneVertex{0, 0, 0, 0, 0});
    switch (s.direction) {
    case 0: {
        // The left edge is the hinge. At 10 degrees the free edge is at x = -0.65 * hw, far behind
        // it; at 90 degrees it reaches x = hw at the hinge's depth, and the panel covers the
        // frame. The other cases mirror this for their own edge.
        const float x = 2 * hw * sn - hw, z = hinge + 2 * hw * c;
        panel = {{-hw, hh, hinge, 0, 0}, {x, hh, z, U, 0}, {x, -hh, z, U, V}, {-hw, -hh, hinge, 0, V}};
        break;
    }
    case 1: {
        const float y = hh - 2 * hh * sn, z = hinge + 2 * hh * c;
        panel = {{-hw, hh, hinge, 0, 0}, {hw, hh, hinge, U, 0}, {hw, y, z, U, V}, {-hw, y, z, 0, V}};
        break;
    }
    case 2: {
        const float x = hw - 2 * hw * sn, z = hinge + 2 * hw * c;
        panel = {{x, hh, z, 0, 0}, {hw, hh, hinge, U, 0}, {hw, -hh, hinge, U, V}, {x, -hh, z, 0, V}};
        break;
    }
    case 3: {
        const float y = 2 * hh * sn - hh, z = hinge + 2 * hh * c;
        panel = {{-hw, y, z, 0, 0}, {hw, y, z, U, 0}, {hw, -hh, hinge, U, V}, {-hw, -hh, hinge, 0, V}};
        break;
    }
    }
    return DrawOverFlatPicture(s, panel);
}

} // namespace

int OpenDoor3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildOpenDoor);
}

int OpenTwoDoor3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildOpenTwoDoor);
}

int RotateIn3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildRotateIn);
}

int FlyIn3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildFlyIn);
}

} // namespace prismfold
