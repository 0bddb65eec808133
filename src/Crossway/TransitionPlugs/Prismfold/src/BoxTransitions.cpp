// Pictures on the faces of a box, or on a free plane, turned and flown
// through the scene.
#include <cmath>

#include "DoorLeaves.h"
#include "Scene.h"
#include "Transitions.h"

namespace prismfold {
namespace {

// The box B(r, s): width 2r, height 2s, depth 2r, front face in the plane
// z = 0; each face carries the whole picture and is wound clockwise as seen
// from outside. 24 vertices, four per face.
std::vector<SceneVertex> PictureBox(const Scene& sc, float r, float s)
{
    // The depth follows the half width r, not the height. Along each vertical edge the two
    // adjoining faces have the same u, so the picture runs on around the corner: front and left
    // both have u = 0 at x = -r, z = 0.
    const float U = sc.U, V = sc.V, d = 2 * r;
    return {
        // front
        {-r, s, 0, 0, 0},
        {r, s, 0, U, 0},
        {r, -s, 0, U, V},
        {-r, -s, 0, 0, V},
        // back
        {-r, s, d, U, 0},
        {r, s, d, 0, 0},
        {r, -s, d, 0, V},
        {-r, -s, d, U, V},
        // left
        {-r, s, 0, 0, 0},
        {-r, s, d, U, 0},
        {-r, -s, d, U, V},
        {-r, -s, 0, 0, V},
        // right
        {r, s, 0, U, 0},
        {r, s, d, 0, 0},
        {r, -s, d, 0, V},
        {r, -s, 0, U, V},
        // top
        {-r, s, 0, 0, 0},
        {-r, s, d, U, 0},
        {r, s, d, U, V},
        {r, s, 0, 0, V},
        // bottom
        {-r, -s, 0, 0, 0},
        {-r, -s, d, U, 0},
        {r, -s, d, U, V},
        {r, -s, 0, 0, V},
    };
}

// The box's 36 indices, each plus `offset`.
void AppendBoxIndices(std::vector<std::uint16_t>& indices, std::uint16_t offset)
{
    // Faces are in PictureBox's order: front, back, left, right, top, bottom. Seen from outside,
    // the corners of back, left and bottom are listed counterclockwise, so these take the reversed
    // triangles. Reordering the faces or their corners means changing this table too.
    static constexpr bool kFrontWound[6] = {true, false, false, true, true, false};
    for (std::uint16_t face = 0; face < 6; ++face)
        AppendIndices(indices, kFrontWound[face] ? std::span<const std::uint16_t>(kFrontTriangles) : kBackYTriangles,
                      static_cast<std::uint16_t>(offset + face * 4));
}

// T(r; a): a spin by a about all three axes around the box's centre (0, 0, r).
D3DXMATRIX Tumble(float r, float a)
{
    // The box reaches from z = 0 to 2r, so its centre is brought to the origin before the three
    // rotations and put back after them. Without the shifts it would swing about its front face.
    return Product({Translation(0, 0, -r), RotationX(a), RotationY(a), RotationZ(a), Translation(0, 0, r)});
}

constexpr SceneStates kBoxStates{false, kOpaqueBlack, false, true};

void Append(std::vector<SceneVertex>& to, const std::vector<SceneVertex>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Turns two adjoining faces of a box by a quarter: the from picture in the plane z = 0 and the to
// picture on the side that the direction picks. At beta = 0 the from face lies flat in the picture
// plane, at half pi the to face does.
bool BuildCube(Scene& s)
{
    const float beta = kHalfPi * Progress(s);
    const bool vertical = s.direction == 0 || s.direction == 2;
    const float s0 = vertical ? s.hw : s.hh;
    const float R = std::sqrt(s.hw * s.hw + s.hh * s.hh);
    const float hw = s.hw, hh = s.hh, U = s.U, V = s.V;
    std::vector<SceneVertex> vertices = FrontQuad(s);
    // The to face adjoins the from picture along an edge at z = 0: the top for direction 1, right
    // for 2, bottom for 3, left otherwise. Its texture is laid out to be upright after the turn.
    // For the left face, the corner (-hw, hh, 2 * hw) with u = 0 ends at (-hw, hh, 0), the top
    // left of the frame.
    switch (s.direction) {
    case 1:
        Append(vertices, {{-hw, hh, 2 * hh, 0, 0}, {hw, hh, 2 * hh, U, 0}, {hw, hh, 0, U, V}, {-hw, hh, 0, 0, V}});
        break;
    case 2:
        Append(vertices, {{hw, hh, 0, 0, 0}, {hw, hh, 2 * hw, U, 0}, {hw, -hh, 2 * hw, U, V}, {hw, -hh, 0, 0, V}});
        break;
    case 3:
        Append(vertices, {{-hw, -hh, 0, 0, 0}, {hw, -hh, 0, U, 0}, {hw, -hh, 2 * hh, U, V}, {-hw, -hh, 2 * hh, 0, V}});
        break;
    default:
        Append(vertices, {{-hw, hh, 2 * hw, 0, 0}, {-hw, hh, 0, U, 0}, {-hw, -hh, 0, U, V}, {-hw, -hh, 2 * hw, 0, V}});
        break;
    }
    std::vector<std::uint16_t> indices;
    AppendIndices(indices, kFrontTriangles);
    AppendIndices(indices, kFrontTriangles, 4);
    if (!s.FillVertices(VertexSlot::Primary, vertices) || !s.FillIndices(indices)) return false;

    // K is the depth of the turning axis. It equals s0, the middle of the box, at both ends, so
    // the to face lands exactly in z = 0, and it grows to the half diagonal R midway. With hw = 4,
    // hh = 3 and direction 0 it runs 4, 5, 4.
    const float K = s0 + (R - s0) * std::sin(2 * beta);
    D3DXMATRIX rotation;
    switch (s.direction) {
    case 1: rotation = RotationX(-beta); break;
    case 2: rotation = RotationY(beta); break;
    case 3: rotation = RotationX(beta); break;
    default: rotation = RotationY(-beta); break;
    }

    if (!s.Begin(kBoxStates)) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    s.SetWorld(Product({Translation(0, 0, -K), rotation, Translation(0, 0, K)}));
    // After the texture come first vertex, vertex count, first index and triangle count. The
    // second quad starts at vertex 4 and index 6, as two triangles use six indices.
    s.DrawIndexed(s.From(), 0, 4, 0, 2);
    s.DrawIndexed(s.To(), 4, 4, 6, 2);
    return s.End();
}

// A flat background picture under a tumbling box that shrinks with gamma.
bool DrawBoxOverBackground(Scene& s, float gamma, IDirect3DTexture9* background, IDirect3DTexture9* box)
{
    // At gamma = 0 the box's front face fills the frame, at half pi the box has shrunk to nothing.
    // A gamma of 60 degrees gives half size and, through 4 * gamma below, a tumble of 240 degrees;
    // the whole range makes one full turn.
    const float r = s.hw * std::cos(gamma), sz = s.hh * std::cos(gamma);
    std::vector<SceneVertex> vertices = FrontQuad(s);
    Append(vertices, PictureBox(s, r, sz));
    std::vector<std::uint16_t> indices;
    AppendIndices(indices, kFrontTriangles);
    AppendBoxIndices(indices, 4);
    if (!s.FillVertices(VertexSlot::Primary, vertices) || !s.FillIndices(indices)) return false;

    if (!s.Begin(kBoxStates)) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    // The background is drawn before SetWorld, so the tumble applies to the box alone. The box
    // follows it in the buffers, from vertex 4 and index 6.
    s.DrawIndexed(background, 0, 4, 0, 2);
    s.SetWorld(Tumble(r, 4 * gamma));
    s.DrawIndexed(box, 4, 24, 6, 12);
    return s.End();
}

// The from picture is the shrinking box, and the to picture is the background it uncovers.
bool BuildCubeFlyOut(Scene& s)
{
    return DrawBoxOverBackground(s, kHalfPi * Progress(s), s.To(), s.From());
}

// Runs from half pi at pos = 0 down to 0 at pos = total. It needs pos <= total, because the
// unsigned difference would otherwise wrap to a huge number.
float FallingHalfPi(const Scene& s)
{
    return kHalfPi * static_cast<float>(s.total - s.pos) / static_cast<float>(s.total);
}

// The fly-out played backwards with the pictures swapped: the falling angle makes the to box grow
// from nothing and stop tumbling exactly when it fills the frame.
bool BuildCubeFlyIn(Scene& s)
{
    return DrawBoxOverBackground(s, FallingHalfPi(s), s.From(), s.To());
}

// The to box grows and tumbles while the two leaves of the from picture open to 120 degrees. At
// pos = 0 the box has no size and the closed leaves cover the frame.
bool BuildCubeAndDoor(Scene& s)
{
    const float gamma = FallingHalfPi(s);
    const float r = s.hw * std::cos(gamma), sz = s.hh * std::cos(gamma);
    const float alpha = static_cast<float>(s.pos) * kTwoThirdsPi / static_cast<float>(s.total);
    std::vector<SceneVertex> vertices = PictureBox(s, r, sz);
    Append(vertices, DoorLeaves(s, alpha));
    std::vector<std::uint16_t> indices;
    AppendBoxIndices(indices, 0);
    // The leaves follow the box's 24 vertices as quads at 24 and 28, and their indices follow the
    // box's 36, which gives the offsets in the second draw.
    static constexpr std::uint16_t kLeaf[] = {0, 1, 2, 2, 3, 0};
    AppendIndices(indices, kLeaf, 24);
    AppendIndices(indices, kLeaf, 28);
    if (!s.FillVertices(VertexSlot::Primary, vertices) || !s.FillIndices(indices)) return false;

    if (!s.Begin(kBoxStates)) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    s.SetWorld(Tumble(r, 4 * gamma));
    s.DrawIndexed(s.To(), 0, 24, 0, 12);
    // DoorLeaves has already put the opening into the vertex positions, so the world matrix must
    // be reset, or the doors would tumble with the box.
    s.SetWorld(Identity());
    s.DrawIndexed(s.From(), 24, 8, 36, 4);
    return s.End();
}

// The picture of the first half while 2 pos <= total, then the other.
IDirect3DTexture9* HalfwayPicture(const Scene& s)
{
    return 2 * s.pos <= s.total ? s.From() : s.To();
}

// Shrinks the box to nothing at phi = half pi and lets it grow again, so HalfwayPicture changes
// the picture while there is nothing to see. At phi = 30 degrees the size is half. The tumble of 2
// * phi ends on a full turn, with the box facing front again.
bool BuildCubeFly(Scene& s)
{
    const float phi = kPi * Progress(s);
    const float r = s.hw - s.hw * std::sin(phi), sz = s.hh - s.hh * std::sin(phi);
    std::vector<std::uint16_t> indices;
    AppendBoxIndices(indices, 0);
    if (!s.FillVertices(VertexSlot::Primary, PictureBox(s, r, sz)) || !s.FillIndices(indices)) return false;

    if (!s.Begin(kBoxStates)) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    s.SetWorld(Tumble(r, 2 * phi));
    s.DrawIndexed(HalfwayPicture(s), 0, 24, 0, 12);
    return s.End();
}

// The plane (vertices 0-3) of half size r x sz and the flat background F
// (vertices 4-7), with their indices.
bool FillPlaneAndBackground(Scene& s, float r, float sz)
{
    std::vector<SceneVertex> vertices = {
        {-r, sz, 0, 0, 0}, {r, sz, 0, s.U, 0}, {r, -sz, 0, s.U, s.V}, {-r, -sz, 0, 0, s.V}};
    Append(vertices, FrontQuad(s));
    static constexpr std::uint16_t kIndices[] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    return s.FillVertices(VertexSlot::Primary, vertices) && s.FillIndices(kIndices);
}

bool DrawPlaneOverBackground(Scene& s, float gamma, IDirect3DTexture9* background, IDirect3DTexture9* plane)
{
    if (!FillPlaneAndBackground(s, s.hw * std::cos(gamma), s.hh * std::cos(gamma))) return false;
    if (!s.Begin(kBoxStates)) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    s.DrawIndexed(background, 4, 4, 6, 2);
    // The plane lies in z = 0 around the origin, so unlike the box it needs no shift before
    // turning. It tilts towards 90 degrees on both axes while the cosine shrinks it to nothing.
    s.SetWorld(Product({RotationX(gamma), RotationY(gamma)}));
    s.DrawIndexed(plane, 0, 4, 0, 2);
    return s.End();
}

bool BuildPlaneFlyOut(Scene& s)
{
    return DrawPlaneOverBackground(s, kHalfPi * Progress(s), s.To(), s.From());
}

bool BuildPlaneFlyIn(Scene& s)
{
    return DrawPlaneOverBackground(s, FallingHalfPi(s), s.From(), s.To());
}

bool BuildPlaneFly(Scene& s)
{
    const float phi = kPi * Progress(s);
    // The tilt rises to 90 degrees and then falls back, so the to picture ends upright. Letting it
    // run on to 180 degrees about both axes would leave the picture turned upside down in its own
    // plane.
    const float tilt = phi <= kHalfPi ? phi : kPi - phi;
    if (!FillPlaneAndBackground(s, s.hw - s.hw * std::sin(phi), s.hh - s.hh * std::sin(phi))) return false;
    if (!s.Begin(kBoxStates)) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    s.SetWorld(Product({RotationX(tilt), RotationY(tilt)}));
    s.DrawIndexed(HalfwayPicture(s), 0, 4, 0, 2);
    return s.End();
}

} // namespace

// The entry points differ only in the builder they hand to RunFramePass, and they share one
// signature so that the table in Export.cpp can hold them all.
int Cube3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildCube);
}

int CubeFlyOut3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildCubeFlyOut);
}

int CubeFlyIn3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildCubeFlyIn);
}

int CubeAndDoor3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildCubeAndDoor);
}

int CubeFly3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildCubeFly);
}

int PlaneFlyOut3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildPlaneFlyOut);
}

int PlaneFlyIn3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildPlaneFlyIn);
}

int PlaneFly3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildPlaneFly);
}

} // namespace prismfold
