// Cards that turn over (the from picture in front, the to picture behind),
// the book fold and the wave of turning cells.
#include <cmath>

#include "Scene.h"
#include "Transitions.h"

namespace prismfold {
namespace {

// Back of the card for a turn about the vertical axis: u mirrored, winding
// reversed, so it shows unmirrored after a half turn.
std::vector<SceneVertex> BackQuadY(const Scene& s)
{
    // The corners are in the same places and order as the front's. The left edge has u = U because
    // a half turn carries it to the right side of the frame.
    return {{-s.hw, s.hh, 0, s.U, 0}, {s.hw, s.hh, 0, 0, 0}, {s.hw, -s.hh, 0, 0, s.V}, {-s.hw, -s.hh, 0, s.U, s.V}};
}

// Back for a turn about the horizontal axis: v mirrored.
std::vector<SceneVertex> BackQuadX(const Scene& s)
{
    // The top edge has v = V, since a half turn about the horizontal axis carries it to the
    // bottom.
    return {{-s.hw, s.hh, 0, 0, s.V}, {s.hw, s.hh, 0, s.U, s.V}, {s.hw, -s.hh, 0, s.U, 0}, {-s.hw, -s.hh, 0, 0, 0}};
}

// Any value other than 0 and 2 counts as the horizontal axis.
bool VerticalAxis(int direction)
{
    return direction == 0 || direction == 2;
}

// The order of the parts fixes the vertex offsets that the index lists and draw calls use.
std::vector<SceneVertex> Concat(std::initializer_list<std::vector<SceneVertex>> parts)
{
    std::vector<SceneVertex> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Turns the card with a world matrix, leaving its vertices as they are. All three quads are
// filled, at vertices 0, 4 and 8, but only the back that matches the axis gets indices. It always
// begins at index 6, so just the base vertex differs in the draw.
bool BuildRotateCube(Scene& s)
{
    std::vector<SceneVertex> vertices = Concat({FrontQuad(s), BackQuadY(s), BackQuadX(s)});
    std::vector<std::uint16_t> indices;
    AppendIndices(indices, kFrontTriangles);
    if (VerticalAxis(s.direction))
        AppendIndices(indices, kBackYTriangles, 4);
    else
        AppendIndices(indices, kBackXTriangles, 8);
    if (!s.FillVertices(VertexSlot::Primary, vertices) || !s.FillIndices(indices)) return false;

    const float theta = static_cast<float>(s.pos) * kPi / static_cast<float>(s.total);
    D3DXMATRIX world = Identity();
    // The factor 1 - direction gives +1 for direction 0 and -1 for 2; 2 - direction does the same
    // for 1 and 3. The push by hw * sin(theta), or hh * sin(theta), equals how far the near edge
    // swings forward, so no part of the card comes in front of z = 0.
    if (VerticalAxis(s.direction))
        world = Product(
            {RotationY(static_cast<float>(1 - s.direction) * theta), Translation(0, 0, s.hw * std::sin(theta))});
    else if (s.direction == 1 || s.direction == 3)
        world = Product(
            {RotationX(static_cast<float>(2 - s.direction) * theta), Translation(0, 0, s.hh * std::sin(theta))});

    if (!s.Begin({false, kTransparentBlack, false, true})) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    s.SetWorld(world);
    // One side is drawn at a time, and the change falls at the quarter turn, when the card is
    // edge-on and has no visible width.
    if (theta <= kHalfPi)
        s.DrawIndexed(s.From(), 0, 4, 0, 2);
    else
        s.DrawIndexed(s.To(), VerticalAxis(s.direction) ? 4 : 8, 4, 6, 2);
    return s.End();
}

// Moves the four corners of a quad to new positions, keeping their texture
// coordinates.
void Place(std::vector<SceneVertex>& quad, const float (&corners)[4][3])
{
    // Relies on quad and corners having the same order: top left, top right, bottom right, bottom
    // left.
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].z = corners[i][2];
    }
}

// The same half turn, but with the corners computed here and no push into the depth, so one edge
// comes forward as the other recedes. At 60 degrees the card is half as wide, with its edges at
// about 0.87 * hw before and behind the picture plane.
bool BuildRotate(Scene& s)
{
    const float theta = static_cast<float>(s.pos) * kPi / static_cast<float>(s.total);
    const bool vertical = VerticalAxis(s.direction);
    // Directions 2 and 3 turn the other way. The change of picture below still tests the unsigned
    // theta, as phi may be negative.
    const float phi = (s.direction == 2 || s.direction == 3) ? -theta : theta;
    const float c = std::cos(phi), sn = std::sin(phi);
    std::vector<SceneVertex> front = FrontQuad(s);
    std::vector<SceneVertex> back = vertical ? BackQuadY(s) : BackQuadX(s);
    if (vertical) {
        const float corners[4][3] = {{-s.hw * c, s.hh, -s.hw * sn},
                                     {s.hw * c, s.hh, s.hw * sn},
                                     {s.hw * c, -s.hh, s.hw * sn},
                                     {-s.hw * c, -s.hh, -s.hw * sn}};
        // Both sides get identical positions; they differ only in texture coordinates and in the
        // winding of their triangles.
        Place(front, corners);
        Place(back, corners);
    } else {
        const float corners[4][3] = {{-s.hw, s.hh * c, s.hh * sn},
                                     {s.hw, s.hh * c, s.hh * sn},
                                     {s.hw, -s.hh * c, -s.hh * sn},
                                     {-s.hw, -s.hh * c, -s.hh * sn}};
        Place(front, corners);
        Place(back, corners);
    }
    std::vector<std::uint16_t> indices;
    AppendIndices(indices, kFrontTriangles);
    AppendIndices(indices, vertical ? std::span<const std::uint16_t>(kBackYTriangles) : kBackXTriangles, 4);
    if (!s.FillVertices(VertexSlot::Primary, Concat({front, back})) || !s.FillIndices(indices)) return false;

    if (!s.Begin({true, kOpaqueBlack, true, true})) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    if (theta <= kHalfPi)
        s.DrawIndexed(s.From(), 0, 4, 0, 2);
    else
        s.DrawIndexed(s.To(), 4, 4, 6, 2);
    return s.End();
}

// The book fold: each picture as two panels meeting at the centre line.
bool BuildRotate5(Scene& s)
{
    // The fold angle rises to 90 degrees at half time and falls back to 0. At a third of the time
    // it is 60 degrees, which puts the outer edges at half their distance from the centre line.
    // Midway both panels stand edge-on, and that is where the picture changes.
    const float phi = 2 * s.pos <= s.total ? kPi * static_cast<float>(s.pos) / static_cast<float>(s.total)
                                           : kPi * static_cast<float>(s.total - s.pos) / static_cast<float>(s.total);
    const float m = (s.direction == 2 || s.direction == 3) ? -phi : phi;
    const float c = std::cos(m), sn = std::sin(m);
    std::vector<SceneVertex> half;
    std::vector<std::uint16_t> triangles;
    // The middle pair of vertices stays at depth 0 on the fold line with the texture's midpoint,
    // while both outer edges get the same z. That makes the two panels swing to the same side. The
    // two layouts number the six points differently, so each needs its own triangle list.
    if (VerticalAxis(s.direction)) {
        half = {{s.hw * c, s.hh, s.hw * sn, s.U, 0}, {0, s.hh, 0, s.U / 2, 0},
                {-s.hw * c, s.hh, s.hw * sn, 0, 0},  {s.hw * c, -s.hh, s.hw * sn, s.U, s.V},
                {0, -s.hh, 0, s.U / 2, s.V},         {-s.hw * c, -s.hh, s.hw * sn, 0, s.V}};
        triangles = {0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2};
    } else {
        half = {{s.hw, s.hh * c, s.hh * sn, s.U, 0}, {s.hw, 0, 0, s.U, s.V / 2}, {s.hw, -s.hh * c, s.hh * sn, s.U, s.V},
                {-s.hw, s.hh * c, s.hh * sn, 0, 0},  {-s.hw, 0, 0, 0, s.V / 2},  {-s.hw, -s.hh * c, s.hh * sn, 0, s.V}};
        triangles = {0, 4, 3, 0, 1, 4, 1, 5, 4, 1, 2, 5};
    }
    std::vector<std::uint16_t> indices;
    AppendIndices(indices, triangles);
    // The second copy has the same positions, moved on by six vertices and twelve indices, so each
    // picture has a range of its own to draw.
    AppendIndices(indices, triangles, 6);
    if (!s.FillVertices(VertexSlot::Primary, Concat({half, half})) || !s.FillIndices(indices)) return false;

    if (!s.Begin({false, kOpaqueBlack, false, true})) return false;
    s.UseVertices(VertexSlot::Primary);
    s.UseIndices();
    if (2 * s.pos <= s.total)
        s.DrawIndexed(s.From(), 0, 6, 0, 4);
    else
        s.DrawIndexed(s.To(), 6, 6, 12, 4);
    return s.End();
}

// Cells per side. The vertex offsets in BuildCellRotate2 (60 a column, 12 a cell) are written out
// for five and must change with it.
constexpr int kCells = 5;

// The twelve vertices of one cell: its front (from picture) and its back
// (to picture, mirrored within the cell and wound the other way).
void AppendCell(std::vector<SceneVertex>& out, const Scene& s, int column, int row, bool vertical)
{
    // Column 0 is at the left and row 0 at the top, so y falls as the row grows. With w = 10, hw =
    // 5 and U = 1, column 1 covers x from -3 to -1 and u from 0.2 to 0.4.
    const float cw = s.w / kCells, ch = s.h / kCells, cu = s.U / kCells, cv = s.V / kCells;
    const float x0 = static_cast<float>(column) * cw - s.hw, x1 = static_cast<float>(column + 1) * cw - s.hw;
    const float y0 = s.hh - static_cast<float>(row) * ch, y1 = s.hh - static_cast<float>(row + 1) * ch;
    const float u0 = static_cast<float>(column) * cu, u1 = static_cast<float>(column + 1) * cu;
    const float v0 = static_cast<float>(row) * cv, v1 = static_cast<float>(row + 1) * cv;
    const SceneVertex tl{x0, y0, 0, u0, v0}, tr{x1, y0, 0, u1, v0}, bl{x0, y1, 0, u0, v1}, br{x1, y1, 0, u1, v1};
    out.insert(out.end(), {tl, tr, bl, bl, tr, br});
    // The back: the corner positions with the texture seen from behind.
    auto mirrored = [&](SceneVertex v) {
        // Mirrors within the cell's own range, so each cell still shows its own part of the
        // picture: between 0.2 and 0.4, u = 0.2 becomes 0.4.
        if (vertical)
            v.u = u0 + u1 - v.u;
        else
            v.v = v0 + v1 - v.v;
        return v;
    };
    out.insert(out.end(), {mirrored(tl), mirrored(bl), mirrored(tr), mirrored(bl), mirrored(br), mirrored(tr)});
}

// Each cell turns about its own centre line and starts later the farther it lies from the top
// left, so a diagonal wave crosses the frame. The vertices stay fixed, and each cell gets its own
// world matrix and draws.
bool BuildCellRotate2(Scene& s)
{
    const bool vertical = VerticalAxis(s.direction);
    std::vector<SceneVertex> vertices;
    for (int c = 0; c < kCells; ++c)
        for (int r = 0; r < kCells; ++r) AppendCell(vertices, s, c, r, vertical);
    if (!s.FillVertices(VertexSlot::Primary, vertices)) return false;

    if (!s.Begin({true, kOpaqueBlack, false, false})) return false;
    s.UseVertices(VertexSlot::Primary);
    // A cell turns for about two thirds of the time; the rest leaves room for the delays, which
    // reach 8 in the far corner. With total = 50 the turn lasts 34 steps and the last cell is done
    // at 42. Finishing every cell needs total / 3 to be at least 8.
    const unsigned turn = s.total - s.total / 3;
    for (int c = 0; c < kCells; ++c)
        for (int r = 0; r < kCells; ++r) {
            const unsigned k = static_cast<unsigned>(c + r);
            const UINT first = static_cast<UINT>(60 * c + 12 * r);
            if (s.pos <= k) {
                // An earlier cell may have left its rotation in the world matrix, so a waiting
                // cell has to reset it.
                s.SetWorld(Identity());
                s.Draw(s.From(), first, 2);
                continue;
            }
            const bool turning = s.pos <= k + turn;
            // The test above guarantees pos > k, so the unsigned difference cannot wrap. With
            // total = 50, a cell with k = 5 is at 17 / 34 of pi, a quarter turn, when pos is 22.
            const float angle = turning ? static_cast<float>(s.pos - k) * kPi / static_cast<float>(turn) : kPi;
            const SceneVertex& tl = vertices[first];
            // AppendCell puts the top left corner first and the bottom right sixth; their midpoint
            // gives the cell's axis.
            const SceneVertex& br = vertices[first + 5];
            if (vertical) {
                const float cx = (tl.x + br.x) / 2;
                s.SetWorld(Product({Translation(-cx, 0, 0), RotationY(angle), Translation(cx, 0, 0)}));
            } else {
                const float cy = (tl.y + br.y) / 2;
                s.SetWorld(Product({Translation(0, -cy, 0), RotationX(angle), Translation(0, cy, 0)}));
            }
            // A cell still turning draws both faces under one matrix; a finished one draws only
            // the to face, held at pi.
            if (turning) s.Draw(s.From(), first, 2);
            s.Draw(s.To(), first + 6, 2);
        }
    return s.End();
}

} // namespace

// The builder passed on here computes the turned corners itself, while RotateCube3D's builder sets
// a world matrix.
int Rotate3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildRotate);
}

int RotateCube3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildRotateCube);
}

int Rotate5_3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildRotate5);
}

int CellRotate2_3D(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total)
{
    return RunFramePass(frames, param, pos, total, BuildCellRotate2);
}

} // namespace prismfold
