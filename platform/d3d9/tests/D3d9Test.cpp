/*
 * Checks the Direct3D 9 device through its public calls: a small scene is drawn into a 16 by 12
 * back buffer, read back and compared with pixels worked out from a known texture. The Scene
 * fixture makes the device and texture, and its helpers fill the texture, draw triangles and
 * return the picture. Several tests change or release what a draw read before they ask for the
 * picture, because drawing may be put off until then. The later ones cover copying the back buffer
 * into the caller's rows and lending the caller's texels to a texture. One last test, which needs
 * no device, checks the D3DX matrices on single points.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

#include "com/ComPtr.h"
#include "d3d9/D3d9.h"
#include "d3d9/D3dx9.h"
#include "d3d9/CallerPixels.h"

namespace {

// The layout has to match D3DFVF_XYZ | D3DFVF_TEX1, three position floats followed by one pair of
// texture coordinates, since these structs are copied byte for byte into vertex buffers and
// sizeof(Vertex) is given as the stream's stride.
struct Vertex {
    float x, y, z, u, v;
};

// Back buffer and texture share this size, so a quad over the whole target puts one texel on each
// pixel, and both are indexed as y * kWidth + x.
constexpr int kWidth = 16;
constexpr int kHeight = 12;

// A device with identity transforms, so vertex positions are clip-space
// positions (w = 1), and a texture holding a known pattern.
class Scene : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp, and GoogleTest then skips the test's body, so the tests may
    // use the device and texture without checking them again.
    void SetUp() override
    {
        d3d = com::ComPtr<IDirect3D9>::Adopt(Direct3DCreate9(D3D_SDK_VERSION));
        ASSERT_TRUE(d3d);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        // Gives the device a depth buffer. The depth tests need it: on a device made without one,
        // a depth clear fails with D3DERR_INVALIDCALL, as the plain device further down shows.
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        // ReadBack locks the back buffer, which is refused on a device created without this flag.
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                    device.Out()),
                  D3D_OK);
        ASSERT_EQ(
            D3DXCreateTexture(device.Get(), kWidth, kHeight, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out()),
            D3D_OK);
        // Red tells the column and green the row, so no two texels are alike and a picture that is
        // shifted or mirrored fails the comparison. The largest values, 195, 187 and 165 at the
        // last texel, stay within a byte, so none is cut off.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pattern.push_back(D3DCOLOR_ARGB(255, x * 13, y * 17, (x * y) & 0xFF));
        Fill(pattern, kWidth);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // With lighting off and the first argument selected, a pixel's colour is the texel itself,
        // which lets tests compare pixels with the pattern directly.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        // Depth testing stays off unless a test turns it on, so elsewhere a later quad covers an
        // earlier one whatever their z.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }

    // Replaces the texture's texels. `pitch` counts texels from row to row of the source, while
    // the locked rectangle's Pitch counts bytes. A failed ASSERT leaves this helper but not the
    // test that called it. Locking also ends a lending, so a test that lends texels must do so
    // after filling.
    void Fill(const std::vector<DWORD>& texels, int pitch)
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
        // Goes row by row because the locked rows may lie further apart than kWidth * 4 bytes.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, texels.data() + y * pitch, kWidth * 4);
        texture->UnlockRect(0);
    }

    // Draws a quad given by its top-left and bottom-right corners in pixels
    // (clip space converted here) with texture coordinates u0..u1, v0..v1.
    void DrawQuad(float left, float top, float right, float bottom, float z = 0.5f, float u0 = 0, float v0 = 0,
                  float u1 = 1, float v1 = 1)
    {
        // Pixel positions 0 to 16 become -1 to 1, so 4 gives 4 / 16 * 2 - 1 = -0.5. The vertical
        // one below is turned over, because clip space points up: 0 gives 1 and 12 gives -1.
        auto cx = [](float px) { return px / kWidth * 2 - 1; };
        auto cy = [](float py) { return 1 - py / kHeight * 2; };
        // Two triangles sharing the diagonal from top-left to bottom-right. Both run clockwise on
        // screen, which the default culling keeps; swapping two corners of one would make that
        // half vanish.
        Vertex quad[6] = {{cx(left), cy(top), z, u0, v0},     {cx(right), cy(top), z, u1, v0},
                          {cx(right), cy(bottom), z, u1, v1}, {cx(right), cy(bottom), z, u1, v1},
                          {cx(left), cy(bottom), z, u0, v1},  {cx(left), cy(top), z, u0, v0}};
        DrawVertices(quad, 6);
    }

    // Draws a triangle list from a buffer of its own, in a scene of its own, so it must not be
    // called while a scene is open, as between BeginIndexedScene and EndScene. Corners beyond a
    // multiple of three are left out by the division. The buffer is released on return, which may
    // be before the drawing is done, so a draw must not need it afterwards.
    void DrawVertices(const Vertex* vertices, UINT count)
    {
        com::ComPtr<IDirect3DVertexBuffer9> vb;
        ASSERT_EQ(device->CreateVertexBuffer(count * sizeof(Vertex), 0, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT,
                                             vb.Out(), nullptr),
                  D3D_OK);
        void* data;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices, count * sizeof(Vertex));
        vb->Unlock();
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetTexture(0, texture.Get());
        device->SetStreamSource(0, vb.Get(), 0, sizeof(Vertex));
        device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, count / 3), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
    }

    // Returns the back buffer as tightly packed rows, top row first. Locking asks for the picture,
    // so drawing still pending is done here; tests also call it just to force that. It may be
    // called inside an open scene.
    std::vector<DWORD> ReadBack()
    {
        com::ComPtr<IDirect3DSurface9> surface;
        // EXPECT is used because GoogleTest's ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, surface.Out()), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        std::vector<DWORD> pixels(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(pixels.data() + y * kWidth, static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, kWidth * 4);
        surface->UnlockRect();
        return pixels;
    }

    // Clears the target and begins a scene drawing from vertex and index
    // buffers holding these, kept until the next call.
    void BeginIndexedScene(const Vertex* vertices, UINT vertexCount, const std::uint16_t* indices, UINT indexCount)
    {
        ASSERT_EQ(device->CreateVertexBuffer(vertexCount * sizeof(Vertex), 0, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT,
                                             vertexBuffer.Out(), nullptr),
                  D3D_OK);
        // Two bytes an index, matching D3DFMT_INDEX16 and the std::uint16_t array copied in below.
        ASSERT_EQ(
            device->CreateIndexBuffer(indexCount * 2, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, indexBuffer.Out(), nullptr),
            D3D_OK);
        void* data;
        ASSERT_EQ(vertexBuffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices, vertexCount * sizeof(Vertex));
        vertexBuffer->Unlock();
        ASSERT_EQ(indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, indices, indexCount * 2);
        indexBuffer->Unlock();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // The scene is left open for the caller, who issues the draws and must then call EndScene
        // before the next helper that begins a scene.
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        device->SetTexture(0, texture.Get());
        device->SetStreamSource(0, vertexBuffer.Get(), 0, sizeof(Vertex));
        device->SetIndices(indexBuffer.Get());
        device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    }

    // Sets both filters, so the result does not depend on whether a quad enlarges the texture or
    // shrinks it.
    void SetFilter(DWORD filter)
    {
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    }

    // Members are destroyed in reverse order of declaration, so the buffers and texture let go of
    // their references before the device does, and the device before the interface that created
    // it.
    com::ComPtr<IDirect3D9> d3d;
    com::ComPtr<IDirect3DDevice9> device;
    com::ComPtr<IDirect3DTexture9> texture;
    // Filled by BeginIndexedScene and held here so that a test can lock and rewrite them between
    // two draws of one scene.
    com::ComPtr<IDirect3DVertexBuffer9> vertexBuffer;
    com::ComPtr<IDirect3DIndexBuffer9> indexBuffer;
    // What SetUp puts in the texture, row by row without padding. It does not follow later calls
    // of Fill, so it remains the reference for the first contents.
    std::vector<DWORD> pattern;
};

// Twelve rows are not a power of two, so a texture rounded up to 16 rows would fail here, as would
// one with a chain of smaller levels.
TEST_F(Scene, TextureHasExactlyTheSizeAskedFor)
{
    D3DSURFACE_DESC desc;
    ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, UINT(kWidth));
    EXPECT_EQ(desc.Height, UINT(kHeight));
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
}

// With pixel centres on integer coordinates, a rectangle shifted by half a
// pixel up and left puts every pixel centre on a texel centre.
TEST_F(Scene, ShiftedFullScreenQuadReproducesTheTextureWithEitherFilter)
{
    // Pixel x lies x + 0.5 pixels from the quad's left edge, so it samples texel position x + 0.5,
    // the centre of texel x. There the linear filter gives all its weight to one texel, and both
    // filters must return the pattern exactly.
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        SetFilter(filter);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f);
        EXPECT_EQ(ReadBack(), pattern) << "filter " << filter;
    }
}

// Shows the sampling position with a linear filter first, then the coverage rule with a plain red
// texture, where a pixel is either red or left at the clear colour.
TEST_F(Scene, PixelCentresLieOnIntegerCoordinates)
{
    SetFilter(D3DTEXF_LINEAR);
    DrawQuad(0, 0, kWidth, kHeight);
    std::vector<DWORD> pixels = ReadBack();
    // Unshifted, pixel (x, y) samples the corner between four texels.
    for (int y = 1; y < kHeight; ++y)
        for (int x = 1; x < kWidth; ++x) {
            DWORD expected = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                auto c = [&](int tx, int ty) { return (pattern[ty * kWidth + tx] >> shift) & 0xFF; };
                // The sample point is equally far from the four texels, so each weighs 64 of 256,
                // and the 128 rounds to nearest. Reds of 0, 13, 0 and 13 add up to 26, and (26 *
                // 64 + 128) >> 8 is 7, which is 6.5 rounded up. Row 0 and column 0 are left out
                // because they would need texels past the edge.
                DWORD sum = c(x - 1, y - 1) + c(x, y - 1) + c(x - 1, y) + c(x, y);
                expected |= ((sum * 64 + 128) >> 8) << shift;
            }
            ASSERT_EQ(pixels[y * kWidth + x], expected) << x << "," << y;
        }

    // A span from 2.25 to 5.25 covers the pixels whose centres 3, 4, 5 it
    // contains; an edge through a centre takes it on the left, not the right.
    const DWORD red = D3DCOLOR_ARGB(255, 255, 0, 0);
    Fill(std::vector<DWORD>(kWidth * kHeight, red), kWidth);
    // `first` and `last` are the outermost columns drawn, both included.
    struct Case {
        float left, right;
        int first, last;
    } cases[] = {{2.25f, 5.25f, 3, 5}, {2.0f, 5.0f, 2, 4}};
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        DrawQuad(c.left, 0, c.right, kHeight);
        pixels = ReadBack();
        // Row 4 crosses the quad's diagonal. In the second case the diagonal meets a pixel centre
        // exactly, at 2 + 3 * 4 / 12 = 3, so a gap between the two triangles would show as an
        // undrawn pixel 3.
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(pixels[4 * kWidth + x], (x >= c.first && x <= c.last) ? red : 0u) << c.left << " x " << x;
    }
}

// An indexed quad's triangles share corners. Drawn twice with the world
// moved between, each draw puts it where its own transform says.
TEST_F(Scene, IndexedDrawsPlaceSharedCornersByTheirOwnTransform)
{
    SetFilter(D3DTEXF_POINT);
    const DWORD red = D3DCOLOR_ARGB(255, 255, 0, 0);
    Fill(std::vector<DWORD>(kWidth * kHeight, red), kWidth);
    auto cx = [](float px) { return px / kWidth * 2 - 1; };
    auto cy = [](float py) { return 1 - py / kHeight * 2; };
    const Vertex corners[4] = {
        {cx(1), cy(1), 0.5f, 0, 0}, {cx(5), cy(1), 0.5f, 1, 0}, {cx(5), cy(5), 0.5f, 1, 1}, {cx(1), cy(5), 0.5f, 0, 1}};
    // Corners 0 and 2 belong to both triangles, so corners worked out for one triangle can serve
    // the other, but must not serve the next draw once the transform has changed.
    const std::uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    BeginIndexedScene(corners, 4, indices, 6);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    D3DXMATRIX moved;
    // View and projection are identity, so the shift is in clip units: eight pixels are 8 / 16 * 2
    // = 1.
    D3DXMatrixTranslation(&moved, cx(9) - cx(1), 0, 0);
    device->SetTransform(D3DTS_WORLD, &moved);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    const std::vector<DWORD> pixels = ReadBack();
    // The right edges at 5 and 13 pass through pixel centres and leave those pixels out, hence
    // columns 1 to 4 and 9 to 12. The first quad must still be there after the second draw.
    for (int x = 0; x < kWidth; ++x)
        EXPECT_EQ(pixels[2 * kWidth + x], (x >= 1 && x <= 4) || (x >= 9 && x <= 12) ? red : 0u) << "x " << x;
}

// An indexed draw repeating the last one's buffers and transforms draws the
// same triangles with its own picture; buffers written in between give it
// the triangles they hold now.
TEST_F(Scene, IndexedDrawsAfterTheBuffersChangeShowWhatTheyHoldNow)
{
    SetFilter(D3DTEXF_POINT);
    const DWORD red = D3DCOLOR_ARGB(255, 255, 0, 0), green = D3DCOLOR_ARGB(255, 0, 255, 0);
    Fill(std::vector<DWORD>(kWidth * kHeight, red), kWidth);
    // A second texture of one colour tells the two draws apart: red pixels come from the first
    // draw and green ones from the second.
    com::ComPtr<IDirect3DTexture9> greenTexture;
    ASSERT_EQ(
        D3DXCreateTexture(device.Get(), kWidth, kHeight, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, greenTexture.Out()),
        D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(greenTexture->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
    for (int y = 0; y < kHeight; ++y)
        std::fill_n(reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch), kWidth, green);
    greenTexture->UnlockRect(0);
    auto cx = [](float px) { return px / kWidth * 2 - 1; };
    auto cy = [](float py) { return 1 - py / kHeight * 2; };
    // Two quads, columns 1 to 4 and 9 to 12; the indices draw the left one.
    const auto quadAt = [&](float left) {
        const float right = left + 4;
        return std::vector<Vertex>{{cx(left), cy(1), 0.5f, 0, 0},
                                   {cx(right), cy(1), 0.5f, 1, 0},
                                   {cx(right), cy(5), 0.5f, 1, 1},
                                   {cx(left), cy(5), 0.5f, 0, 1}};
    };
    // Vertices 0 to 3 are the left quad and 4 to 7 the right one, so either quad can be reached by
    // indices alone.
    std::vector<Vertex> vertices = quadAt(1);
    for (const Vertex& v : quadAt(9)) vertices.push_back(v);
    const std::uint16_t leftQuad[6] = {0, 1, 2, 2, 3, 0}, rightQuad[6] = {4, 5, 6, 6, 7, 4};
    // What happens to the buffers between the two draws of a case, while the scene stays open.
    enum class Between { kNothing, kVerticesMoved, kOtherIndices };
    struct Case {
        const char* name;
        Between between;
        DWORD left, right; // the quads' colours after the second draw, in green
    };
    // With nothing changed the green draw lies exactly over the red one and the right side keeps
    // the clear colour, 0. In the other two cases the second draw lands on the right, and the red
    // quad must remain on the left although its buffer has been rewritten since.
    const Case cases[] = {
        {"the same buffers", Between::kNothing, green, 0},
        {"the vertices moved right", Between::kVerticesMoved, red, green},
        {"indices of the right quad", Between::kOtherIndices, red, green},
    };
    for (const Case& c : cases) {
        BeginIndexedScene(vertices.data(), static_cast<UINT>(vertices.size()), leftQuad, 6);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2), D3D_OK);
        void* data;
        if (c.between == Between::kVerticesMoved) {
            ASSERT_EQ(vertexBuffer->Lock(0, 0, &data, 0), D3D_OK);
            // Puts the right quad's corners into vertices 0 to 3, so the unchanged indices now
            // lead to the right side. Triangles remembered from the first draw would paint the
            // left quad green instead.
            const std::vector<Vertex> moved = quadAt(9);
            std::memcpy(data, moved.data(), moved.size() * sizeof(Vertex));
            vertexBuffer->Unlock();
        }
        if (c.between == Between::kOtherIndices) {
            ASSERT_EQ(indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
            std::memcpy(data, rightQuad, sizeof rightQuad);
            indexBuffer->Unlock();
        }
        device->SetTexture(0, greenTexture.Get());
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2), D3D_OK);
        device->SetTexture(0, texture.Get());
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const std::vector<DWORD> pixels = ReadBack();
        // Row 2 lies within both quads' rows, column 2 within the left quad's columns 1 to 4 and
        // column 10 within the right one's 9 to 12.
        EXPECT_EQ(pixels[2 * kWidth + 2], c.left) << c.name;
        EXPECT_EQ(pixels[2 * kWidth + 10], c.right) << c.name;
    }
}

// A quad drawn through indices that reach its corners in various ways: from
// the buffer's start, past a base vertex, among unused vertices, spread
// wide, or with a corner past the buffer (the triangles before it drawn).
TEST_F(Scene, IndexedDrawsFindTheirCornersWhereverTheIndicesPoint)
{
    SetFilter(D3DTEXF_POINT);
    auto cx = [](float px) { return px / kWidth * 2 - 1; };
    auto cy = [](float py) { return 1 - py / kHeight * 2; };
    const Vertex quad[4] = {
        {cx(2), cy(1), 0.5f, 0, 0}, {cx(9), cy(1), 0.5f, 1, 0}, {cx(9), cy(8), 0.5f, 1, 1}, {cx(2), cy(8), 0.5f, 0, 1}};
    // One way of laying the same four corners out among the vertices, with the indices, base
    // vertex and triangle count that should find them again.
    struct Case {
        const char* name;
        int cornersAt[4]; // where quad[k] lies among the buffer's 16 vertices
        std::uint16_t indices[6];
        INT baseVertex;
        UINT triangles;
        HRESULT result;
    };
    // A base vertex is added to every index, so with 5 the indices 0 to 3 reach vertices 5 to 8.
    // In the last case index 16 is one past the 16 vertices: the call fails, yet its first
    // triangle is drawn.
    const Case cases[] = {
        {"from the start", {0, 1, 2, 3}, {0, 1, 2, 2, 3, 0}, 0, 2, D3D_OK},
        {"past unused vertices", {5, 6, 7, 8}, {5, 6, 7, 7, 8, 5}, 0, 2, D3D_OK},
        {"past a base vertex", {5, 6, 7, 8}, {0, 1, 2, 2, 3, 0}, 5, 2, D3D_OK},
        {"spread wide", {0, 1, 14, 15}, {0, 1, 14, 14, 15, 0}, 0, 2, D3D_OK},
        {"one triangle", {0, 1, 2, 3}, {0, 1, 2, 2, 3, 0}, 0, 1, D3D_OK},
        {"a corner past the buffer", {0, 1, 2, 3}, {0, 1, 2, 2, 3, 16}, 0, 2, D3DERR_INVALIDCALL},
    };
    std::vector<DWORD> whole, half;
    for (const Case& c : cases) {
        // Unused vertices lie far off, where a draw reading them shows.
        std::vector<Vertex> vertices(16, Vertex{cx(14), cy(10), 0.5f, 0.5f, 0.5f});
        for (int k = 0; k < 4; ++k) vertices[c.cornersAt[k]] = quad[k];
        BeginIndexedScene(vertices.data(), static_cast<UINT>(vertices.size()), c.indices, 6);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.baseVertex, 0, 16, 0, c.triangles), c.result)
            << c.name;
        ASSERT_EQ(device->EndScene(), D3D_OK);
        const std::vector<DWORD> pixels = ReadBack();
        // The first case to give a full quad, or a single triangle, sets the picture that later
        // cases of that kind must match. The failing draw belongs with the single triangle, since
        // its second one is left out.
        std::vector<DWORD>& expected = c.triangles == 2 && c.result == D3D_OK ? whole : half;
        if (expected.empty()) expected = pixels;
        EXPECT_EQ(pixels, expected) << c.name;
    }
    // Guards the comparison itself: if both kinds gave the same picture, the cases above could
    // agree without showing anything.
    EXPECT_NE(whole, half);
}

// Clears and draws are done when the scene's picture is wanted, yet each
// shows what it would have shown at once: a texture changed, or released,
// after a draw that reads it, and the back buffer read before the scene
// ends.
TEST_F(Scene, DrawsShowTheTexturesAsTheyWereWhenDrawn)
{
    // Makes a quad of the target's full height between two columns. Buffers are made ahead of the
    // scene so that several draws can follow one another inside it, which DrawVertices could not
    // do.
    auto buffer = [&](float left, float right) {
        auto cx = [](float px) { return px / kWidth * 2 - 1; };
        const Vertex quad[6] = {{cx(left), 1, 0.5f, 0, 0},   {cx(right), 1, 0.5f, 1, 0}, {cx(right), -1, 0.5f, 1, 1},
                                {cx(right), -1, 0.5f, 1, 1}, {cx(left), -1, 0.5f, 0, 1}, {cx(left), 1, 0.5f, 0, 0}};
        com::ComPtr<IDirect3DVertexBuffer9> vb;
        EXPECT_EQ(
            device->CreateVertexBuffer(sizeof quad, 0, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT, vb.Out(), nullptr),
            D3D_OK);
        void* data;
        EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, quad, sizeof quad);
        vb->Unlock();
        return vb;
    };
    const auto left = buffer(0, 4), middle = buffer(4, 8), right = buffer(8, 12);
    const std::vector<DWORD> second(kWidth * kHeight, 0xFF00FF00u);
    com::ComPtr<IDirect3DTexture9> third;
    ASSERT_EQ(D3DXCreateTexture(device.Get(), kWidth, kHeight, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, third.Out()),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(third->LockRect(0, &locked, nullptr, 0), D3D_OK);
    std::fill_n(static_cast<DWORD*>(locked.pBits), kWidth * kHeight, 0xFF0000FFu);
    third->UnlockRect(0);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    device->SetTexture(0, texture.Get());
    device->SetStreamSource(0, left.Get(), 0, sizeof(Vertex));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // Rewrites the texture after the first draw has read it. Columns 0 to 3 must still show the
    // pattern and columns 4 to 7 the new green.
    Fill(second, kWidth);
    device->SetStreamSource(0, middle.Get(), 0, sizeof(Vertex));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    // Drawn with the third texture, which then goes: the draw still has it.
    device->SetTexture(0, third.Get());
    device->SetStreamSource(0, right.Get(), 0, sizeof(Vertex));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
    device->SetTexture(0, nullptr);
    // Once the device has let go of the texture as well, the test holds no reference to it, so the
    // pending draw has to keep the texels alive by itself.
    third.Reset();

    // Read while the scene is still open, and compared again after EndScene, which must neither
    // lose nor repeat any drawing.
    const std::vector<DWORD> beforeEnd = ReadBack();
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(ReadBack(), beforeEnd);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The first quad squeezes 16 texel columns into 4 pixels, so pixel x shows column x *
            // 16 / 4: pixel 1 shows column 4. The last four columns are outside the quads and keep
            // the clear colour.
            const DWORD expected = x < 4    ? pattern[y * kWidth + x * kWidth / 4]
                                   : x < 8  ? 0xFF00FF00u
                                   : x < 12 ? 0xFF0000FFu
                                            : 0xFF203040u;
            ASSERT_EQ(beforeEnd[y * kWidth + x], expected) << "x " << x << ", y " << y;
        }
}

// Stretches one quad's coordinates past both sides of the texture and compares each pixel with a
// texel column worked out apart from the device.
TEST_F(Scene, ClampRepeatsTheEdgeTexelsAndWrapRepeatsThePicture)
{
    SetFilter(D3DTEXF_POINT);
    // u from -1 to 2 over the width: three copies' worth of coordinates.
    DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0.5f, -1, 0, 2, 1);
    std::vector<DWORD> clamped = ReadBack();
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0.5f, -1, 0, 2, 1);
    std::vector<DWORD> wrapped = ReadBack();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // For x = 0 this is floor(1.5 - 16) = -15. Clamping turns that into column 0. Wrapping
            // turns it into column 1: the remainder of a negative number is negative in C++, so
            // kWidth is added before the second remainder.
            int t = static_cast<int>(std::floor((x + 0.5) * 3 - kWidth)); // texel column before addressing
            int clampedT = std::clamp(t, 0, kWidth - 1);
            int wrappedT = ((t % kWidth) + kWidth) % kWidth;
            ASSERT_EQ(clamped[y * kWidth + x], pattern[y * kWidth + clampedT]) << x;
            ASSERT_EQ(wrapped[y * kWidth + x], pattern[y * kWidth + wrappedT]) << x;
        }
}

// The same three corners are drawn in both orders, so only the direction they run in can make the
// difference.
TEST_F(Scene, CounterClockwiseTrianglesAreCulledByDefault)
{
    const Vertex clockwise[3] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}};
    const Vertex counter[3] = {clockwise[0], clockwise[2], clockwise[1]};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawVertices(counter, 3);
    EXPECT_EQ(ReadBack()[0], 0u);
    DrawVertices(clockwise, 3);
    // The texel at the corner is black but opaque, 0xFF000000, so its alpha alone tells a drawn
    // pixel from the cleared 0.
    EXPECT_NE(ReadBack()[0], 0u);

    // Without this clear the pixel left by the clockwise triangle would pass the next check even
    // if nothing were drawn.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DrawVertices(counter, 3);
    EXPECT_NE(ReadBack()[0], 0u);
}

// Draws a near red quad and a far blue one in both orders, so the winner must come from the
// comparison and not from which was drawn last.
TEST_F(Scene, DepthTestKeepsTheSurfaceTheComparisonPrefers)
{
    const DWORD red = D3DCOLOR_ARGB(255, 255, 0, 0), blue = D3DCOLOR_ARGB(255, 0, 0, 255);
    struct Case {
        DWORD func;
        // The depth to clear to must let the first quad pass: 1 for less-or-equal, 0 for
        // greater-or-equal. With these swapped, neither quad would be drawn.
        float clearZ;
        DWORD expected;
    } cases[] = {
        {D3DCMP_LESSEQUAL, 1.0f, red},     // nearer (z 0.2) wins whatever the order
        {D3DCMP_GREATEREQUAL, 0.0f, blue}, // farther (z 0.8) wins
    };
    for (const Case& c : cases) {
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, c.func);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, c.clearZ, 0);
        for (bool redFirst : {true, false}) {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, c.clearZ, 0);
            for (int layer = 0; layer < 2; ++layer) {
                // True for the first layer when red goes first and for the second layer when it
                // does not, so each round draws one quad of each colour.
                bool m_red = (layer == 0) == redFirst;
                Fill(std::vector<DWORD>(kWidth * kHeight, m_red ? red : blue), kWidth);
                DrawQuad(0, 0, kWidth, kHeight, m_red ? 0.2f : 0.8f);
            }
            EXPECT_EQ(ReadBack()[5 * kWidth + 5], c.expected) << c.func << " red first " << redFirst;
        }
    }
    // Without the test the later layer covers the earlier one.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Fill(std::vector<DWORD>(kWidth * kHeight, blue), kWidth);
    DrawQuad(0, 0, kWidth, kHeight, 0.9f);
    EXPECT_EQ(ReadBack()[5 * kWidth + 5], blue);
}

// Depth clears wait for a draw that tests depth; the draws between them
// leave depth alone, and clears of other rectangles, or later ones of the
// same, take effect in order.
TEST_F(Scene, DepthClearsReachTheDrawsThatTestDepth)
{
    const DWORD red = D3DCOLOR_ARGB(255, 255, 0, 0), green = D3DCOLOR_ARGB(255, 0, 255, 0);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK);
    D3DVIEWPORT9 leftHalf{0, 0, kWidth / 2, kHeight, 0.0f, 1.0f}, whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
    // A clear without rectangles covers the viewport, so the next one resets the left half to 1
    // and leaves 0.5 on the right. The full viewport is restored afterwards so that the quads
    // reach the whole target.
    ASSERT_EQ(device->SetViewport(&leftHalf), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetViewport(&whole), D3D_OK);

    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Fill(std::vector<DWORD>(kWidth * kHeight, green), kWidth);
    // Drawn with the depth test off, so its z of 0.2 must not be stored. If it were, the red quad
    // at 0.7 would fail everywhere.
    DrawQuad(0, 0, kWidth, kHeight, 0.2f);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    Fill(std::vector<DWORD>(kWidth * kHeight, red), kWidth);
    DrawQuad(0, 0, kWidth, kHeight, 0.7f);
    const std::vector<DWORD> shown = ReadBack();
    // Red at 0.7 passes against 1 on the left and fails against 0.5 on the right, where the green
    // stays. A dropped or reordered clear would move that boundary or remove it.
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(shown[5 * kWidth + x], x < kWidth / 2 ? red : green) << "x " << x;
}

// A clear that the next draw covers whole is not needed; one it leaves a
// pixel of, however thin, is. Each scene is drawn as it comes and with its
// clear done alone before it: the pictures agree.
TEST_F(Scene, AClearShowsWhereverTheNextDrawLeavesAPixel)
{
    struct Case {
        const char* name;
        float left, top, right, bottom;
        bool blend;
    };
    const float w = kWidth, h = kHeight;
    // An edge through a pixel centre takes the pixel on the left and top but not on the right and
    // bottom. A right edge at 15 therefore leaves column 15 to the clear, and a left edge at 0.5
    // leaves column 0. The blended quad touches every pixel, yet the clear still shows through it.
    const Case cases[] = {
        {"covers past every centre", -0.5f, -0.5f, w - 0.5f, h - 0.5f, false},
        {"edges through the outer centres", 0, 0, w - 1, h - 1, false},
        {"right edge through the last centres", -0.5f, -0.5f, w - 1, h - 0.5f, false},
        {"bottom edge through the last centres", -0.5f, -0.5f, w - 0.5f, h - 1, false},
        {"a pixel short on the left", 0.5f, -0.5f, w - 0.5f, h - 0.5f, false},
        {"covers, blended", -0.5f, -0.5f, w - 0.5f, h - 0.5f, true},
    };
    // Alpha of 0x80 lets the background show through in the blended case. In the others blending
    // is off and the texel is written as it is.
    std::vector<DWORD> translucent = pattern;
    for (DWORD& texel : translucent) texel = (texel & 0x00FFFFFFu) | 0x80000000u;
    Fill(translucent, kWidth);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend ? TRUE : FALSE);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
        // Reading the picture forces the clear to be done by itself, so the quad is then drawn
        // over a target that really holds the colour.
        ReadBack();
        DrawQuad(c.left, c.top, c.right, c.bottom);
        const std::vector<DWORD> apart = ReadBack();
        // Puts another colour in the target first. If the clear that follows were wrongly dropped,
        // the uncovered pixels would show this colour instead of the expected one.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060u, 1.0f, 0), D3D_OK);
        ReadBack();
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
        DrawQuad(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(ReadBack(), apart);
    }
}

// Blends one colour over one background, so a single pixel is enough to check the arithmetic and
// rounding of the four channels.
TEST_F(Scene, AlphaBlendingMixesEveryChannelBySourceAlpha)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 100, 200), 1.0f, 0);
    Fill(std::vector<DWORD>(kWidth * kHeight, D3DCOLOR_ARGB(51, 255, 0, 50)), kWidth);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawQuad(0, 0, kWidth, kHeight);
    // Each channel: (s * 51 + d * 204 + 127) / 255, alpha included.
    auto mix = [](DWORD s, DWORD d) { return (s * 51 + d * 204 + 127) / 255; };
    EXPECT_EQ(ReadBack()[kWidth + 1], D3DCOLOR_ARGB(mix(51, 255), mix(255, 0), mix(0, 100), mix(50, 200)));
}

// Alpha taken from the texture factor is the alpha of a texture whose every
// texel holds it: blended over the same background, with either filter, on
// the span kernels' paths (texels read in place, gathered) and the
// pixel-by-pixel one (wrapped addressing).
TEST_F(Scene, TheTextureFactorsAlphaStandsInForEveryTexelsAlpha)
{
    constexpr DWORD kAlpha = 0x5C;
    std::vector<DWORD> ownAlpha, factorAlpha;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        // These alphas vary from texel to texel, so a draw that used them instead of the factor's
        // would differ from the draw whose texels hold kAlpha throughout.
        ownAlpha.push_back((pattern[i] & 0x00FFFFFFu) | static_cast<DWORD>(i * 37 % 256) << 24);
        factorAlpha.push_back((pattern[i] & 0x00FFFFFFu) | kAlpha << 24);
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The colour bytes 1, 2 and 3 must not turn up in the picture, as only the alpha argument is
    // switched to the factor.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(kAlpha, 1, 2, 3));
    struct Case {
        DWORD filter, addressing;
        float left, top, right, bottom; // in pixels
    };
    const Case cases[] = {
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, -0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f},
        {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, -0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f},
        {D3DTEXF_POINT, D3DTADDRESS_CLAMP, 1.3f, 0.7f, kWidth - 2.1f, kHeight - 1.6f},
        {D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, 1.3f, 0.7f, kWidth - 2.1f, kHeight - 1.6f},
        {D3DTEXF_LINEAR, D3DTADDRESS_WRAP, 1.3f, 0.7f, kWidth - 2.1f, kHeight - 1.6f},
    };
    for (const Case& c : cases) {
        SetFilter(c.filter);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.addressing);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, c.addressing);
        // Fills, clears and draws afresh for each call, so the two pictures compared differ only
        // in the texels' alpha and in where the stage takes its alpha from.
        auto draw = [&](const std::vector<DWORD>& texels, DWORD alphaArgument) {
            Fill(texels, kWidth);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, alphaArgument);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(200, 10, 100, 250), 1.0f, 0);
            // Coordinates run to 1.2 and 1.1, past the texture's edge, so the clamped or wrapped
            // part is blended and compared too.
            DrawQuad(c.left, c.top, c.right, c.bottom, 0.5f, 0, 0, 1.2f, 1.1f);
            return ReadBack();
        };
        const std::vector<DWORD> fromFactor = draw(ownAlpha, D3DTA_TFACTOR);
        EXPECT_EQ(fromFactor, draw(factorAlpha, D3DTA_TEXTURE)) << "filter " << c.filter << " at " << c.left;
    }
}

// The vertices carry no colour, so the modulating diffuse is white while unlit. With lighting on
// and no light set up it is black.
TEST_F(Scene, StageZeroModulatesWithWhiteUnlitOrBlackLit)
{
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetFilter(D3DTEXF_POINT);
    DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f);
    EXPECT_EQ(ReadBack(), pattern);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f);
    // Pixel 3 has a red of 39 in the pattern, so a missing modulation shows. The expected value
    // keeps the texel's alpha and loses its colour.
    EXPECT_EQ(ReadBack()[3], pattern[3] & 0xFF000000u);
}

// Calls the device must refuse, each with the error it must give, first on the fixture's device
// and then on one made with fewer features.
TEST_F(Scene, DrawsOutsideAScene_UnknownStatesAndUnlockableBackBuffersFail)
{
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(8), 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    // Positions without texture coordinates are refused; the fixture's draws use the format that
    // has both.
    EXPECT_EQ(device->SetFVF(D3DFVF_XYZ), D3DERR_INVALIDCALL);

    // This device asks for neither a lockable back buffer nor a depth buffer, so locking the one
    // and clearing the other below must fail.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 4;
    pp.BackBufferHeight = 4;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.Windowed = TRUE;
    com::ComPtr<IDirect3DDevice9> plain;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, plain.Out()), D3D_OK);
    com::ComPtr<IDirect3DSurface9> surface;
    ASSERT_EQ(plain->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, surface.Out()), D3D_OK);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(plain->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);

    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // One pixel wider than the largest texture the device reports, the smallest width that has to
    // be refused.
    pp.BackBufferWidth = caps.MaxTextureWidth + 1;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, plain.Out()),
              D3DERR_NOTAVAILABLE);
    // The pointer held a working device before the failed call, so this checks that the failure
    // leaves it empty and not still holding the old one.
    EXPECT_FALSE(plain);
    EXPECT_STREQ(D3dErrorName(D3DERR_NOTAVAILABLE), "D3DERR_NOTAVAILABLE");
}

// The copy made in the drawing pass holds what a lock would show, rows
// where the caller asks (top-down, bottom-up, with padding left alone),
// whether the scene's drawing is still to do or done already.
TEST_F(Scene, CopyOfTheBackBufferEqualsWhatALockShows)
{
    struct Case {
        const char* name;
        int pitchPixels; // negative: bottom-up rows
        bool drawnBefore;
    };
    const Case cases[] = {
        {"top-down, drawing pending", kWidth, false},
        {"bottom-up, drawing pending", -kWidth, false},
        {"padded rows, drawing pending", kWidth + 3, false},
        {"top-down, drawn already", kWidth, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060u, 1.0f, 0), D3D_OK);
        DrawQuad(2, 1, 13, 10);
        // Reading first finishes the drawing. In the other cases the picture is read only after
        // the copy, so the copy itself has to do the pending drawing.
        const std::vector<DWORD> locked = c.drawnBefore ? ReadBack() : std::vector<DWORD>{};
        const int stride = std::abs(c.pitchPixels);
        // Filled with a marker, so that a copy writing beyond a row's last pixel is seen in the
        // padding.
        std::vector<DWORD> out(static_cast<size_t>(stride) * kHeight, 0xDEADBEEFu);
        // For bottom-up rows the top row lies last in memory and the negative pitch walks back
        // from it. With 16 pixels a row it starts at 176, and row 11 lands at 176 - 11 * 16 = 0,
        // the start of the buffer.
        DWORD* rowZero = c.pitchPixels < 0 ? out.data() + static_cast<size_t>(stride) * (kHeight - 1) : out.data();
        ASSERT_EQ(d3d9::CopyBackBuffer(device.Get(), rowZero, static_cast<std::ptrdiff_t>(c.pitchPixels) * 4), D3D_OK);
        const std::vector<DWORD> shown = c.drawnBefore ? locked : ReadBack();
        for (int y = 0; y < kHeight; ++y) {
            const DWORD* row = rowZero + static_cast<std::ptrdiff_t>(y) * c.pitchPixels;
            for (int x = 0; x < kWidth; ++x) ASSERT_EQ(row[x], shown[y * kWidth + x]) << "x " << x << ", y " << y;
            for (int x = kWidth; x < stride; ++x) ASSERT_EQ(row[x], 0xDEADBEEFu) << "padding touched";
        }
        // Column 1 is left of the quad and keeps the clear colour; this and the next check make
        // sure that two equally empty pictures do not pass.
        EXPECT_EQ(shown[5 * kWidth + 1], 0xFF405060u);
        // The quad stretches the texture over 11 by 9 pixels, and pixel (7, 5) samples column 5 /
        // 11 * 16 = 7.27 and row 4 / 9 * 12 = 5.33, hence the texel with the pixel's own
        // coordinates.
        EXPECT_EQ(shown[5 * kWidth + 7], pattern[5 * kWidth + 7]);
    }
}

// The drawing of an ended scene waits for its picture to be wanted; what
// the scene drew from is kept as it was, whatever the caller does between.
TEST_F(Scene, AnEndedSceneShowsItsTexturesAsTheyWereWhenDrawn)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, kWidth, kHeight);
    // The scene has ended but its picture has not been asked for. Were the texels read only at the
    // copy below, the result would be green.
    Fill(std::vector<DWORD>(kWidth * kHeight, 0xFF00FF00u), kWidth);
    texture.Reset();
    std::vector<DWORD> out(kWidth * kHeight);
    ASSERT_EQ(d3d9::CopyBackBuffer(device.Get(), out.data(), kWidth * 4), D3D_OK);
    EXPECT_EQ(out, pattern);
}

// Tries null rows, a pitch one pixel short of a row, a pitch of zero and a null device, then a
// buffer that is locked.
TEST_F(Scene, CopyOfTheBackBufferRefusesBadRowsALockedBufferAndOtherDevices)
{
    std::vector<DWORD> out(kWidth * kHeight);
    EXPECT_EQ(d3d9::CopyBackBuffer(device.Get(), nullptr, kWidth * 4), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9::CopyBackBuffer(device.Get(), out.data(), kWidth * 4 - 4), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9::CopyBackBuffer(device.Get(), out.data(), 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9::CopyBackBuffer(nullptr, out.data(), kWidth * 4), D3DERR_INVALIDCALL);
    com::ComPtr<IDirect3DSurface9> surface;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, surface.Out()), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(d3d9::CopyBackBuffer(device.Get(), out.data(), kWidth * 4), D3DERR_INVALIDCALL);
    surface->UnlockRect();
    // The call refused while the buffer was locked must succeed once it is unlocked, which shows
    // that the lock was the cause.
    EXPECT_EQ(d3d9::CopyBackBuffer(device.Get(), out.data(), kWidth * 4), D3D_OK);
}

// A texture lent the caller's texels draws them where they lie; a lock
// takes a copy, so what is written then never reaches the lender; ending
// the lending shows the texture's own texels again, and what was drawn from
// the lent ones before stays drawn from them.
TEST_F(Scene, LentTexelsAreDrawnWhereTheyLieAndNeverWritten)
{
    // The lender's rows are 21 texels apart with 5 of white padding, so a reader that ignored the
    // pitch would show white or slanted rows.
    constexpr int kPitch = kWidth + 5;
    std::vector<DWORD> lender(static_cast<size_t>(kPitch) * kHeight, 0xFFFFFFFFu);
    std::vector<DWORD> lent(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            lender[y * kPitch + x] = lent[y * kWidth + x] = D3DCOLOR_ARGB(255, 200 - x * 7, y * 19, x + y);
    const std::vector<DWORD> lenderBefore = lender;

    ASSERT_EQ(d3d9::LendTexels(texture.Get(), lender.data(), kPitch * 4), D3D_OK);
    DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f);
    EXPECT_EQ(ReadBack(), lent);

    D3DLOCKED_RECT locked;
    // The lock must show the lent texels, not the texture's older ones, and writing through it
    // must reach neither the lender's rows nor the copy kept for comparison.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < kHeight; ++y) {
        DWORD* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
        ASSERT_TRUE(std::equal(row, row + kWidth, lent.begin() + y * kWidth)) << "row " << y;
        row[0] = 0xFF123456u;
    }
    texture->UnlockRect(0);
    EXPECT_EQ(lender, lenderBefore);
    DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f);
    // Index kWidth is the first pixel of row 1, where the value written under the lock must now be
    // drawn.
    EXPECT_EQ(ReadBack()[kWidth], 0xFF123456u);

    // Gives the texture its own pattern again before a second lending, so the last check can tell
    // whether those texels survived being lent over.
    Fill(pattern, kWidth);
    ASSERT_EQ(d3d9::LendTexels(texture.Get(), lender.data(), kPitch * 4), D3D_OK);
    DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f);
    ASSERT_EQ(d3d9::LendTexels(texture.Get(), nullptr, 0), D3D_OK);
    // The lending is over, so the caller may overwrite its memory. The draw made before that has
    // not been read yet and must still show the lent picture.
    std::fill(lender.begin(), lender.end(), 0xFF00FF00u);
    EXPECT_EQ(ReadBack(), lent);
    DrawQuad(-0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f);
    EXPECT_EQ(ReadBack(), pattern);
}

// A picture lying flat is read in place a block of texels at a time; a
// texture lent the last texels before memory that cannot be read is never
// read past its last row's end.
TEST_F(Scene, LentTexelsEndingWhereMemoryEndsAreNeverReadPast)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mapped = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    // The second page is made unreadable, so reading a single byte past the first one stops the
    // process.
    ASSERT_EQ(mprotect(static_cast<BYTE*>(mapped) + page, page, PROT_NONE), 0);
    // The texels end exactly at the boundary between the pages. They take 16 * 12 * 4 = 768 bytes,
    // which fit into one page.
    DWORD* texels = reinterpret_cast<DWORD*>(static_cast<BYTE*>(mapped) + page) - kWidth * kHeight;
    std::copy(pattern.begin(), pattern.end(), texels);
    SetFilter(D3DTEXF_POINT);
    ASSERT_EQ(d3d9::LendTexels(texture.Get(), texels, kWidth * 4), D3D_OK);
    // Texel x + 3 at pixel x: a last-row span of 13 pixels ending at the
    // texture's edge, with room in the target for a whole block after it.
    // The quad is cut from top-right to bottom-left, so that one triangle
    // holds the whole last row.
    auto cx = [](float px) { return px / kWidth * 2 - 1; };
    auto cy = [](float py) { return 1 - py / kHeight * 2; };
    // With the left edge at -3.5, pixel x samples texel position x + 3.5, the centre of texel x +
    // 3. Pixels 0 to 12 show texels 3 to 15, and 13 to 15 keep the clear colour.
    const float left = cx(-3.5f), right = cx(kWidth - 3.5f), top = cy(-0.5f), bottom = cy(kHeight - 0.5f);
    const Vertex quad[6] = {{left, top, 0.5f, 0, 0},  {right, top, 0.5f, 1, 0},    {left, bottom, 0.5f, 0, 1},
                            {right, top, 0.5f, 1, 0}, {right, bottom, 0.5f, 1, 1}, {left, bottom, 0.5f, 0, 1}};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    DrawVertices(quad, 6);
    // The picture has to be read, and the lending ended, before the memory is unmapped; otherwise
    // a pending draw or the texture would still refer to it.
    const std::vector<DWORD> shown = ReadBack();
    ASSERT_EQ(d3d9::LendTexels(texture.Get(), nullptr, 0), D3D_OK);
    munmap(mapped, 2 * page);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(shown[y * kWidth + x], x + 3 < kWidth ? pattern[y * kWidth + x + 3] : 0xFF000000u)
                << "x " << x << ", y " << y;
}

// Tries a pointer that is not aligned to a texel, a pitch that is no whole number of texels, one
// shorter than a row, a negative one, a null texture and a locked one. Bottom-up rows, which the
// back buffer copy accepts, are refused here.
TEST_F(Scene, LendingRefusesMisalignedOrShortRowsAndLockedTextures)
{
    std::vector<DWORD> lender(kWidth * kHeight + 1);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(lender.data());
    EXPECT_EQ(d3d9::LendTexels(texture.Get(), bytes + 1, kWidth * 4), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9::LendTexels(texture.Get(), lender.data(), kWidth * 4 + 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9::LendTexels(texture.Get(), lender.data(), kWidth * 4 - 4), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9::LendTexels(texture.Get(), lender.data(), -kWidth * 4), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d9::LendTexels(nullptr, lender.data(), kWidth * 4), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(d3d9::LendTexels(texture.Get(), lender.data(), kWidth * 4), D3DERR_INVALIDCALL);
    texture->UnlockRect(0);
    // The same texels are accepted once the lock is gone, and null with a pitch of 0 is the valid
    // way to end the lending.
    EXPECT_EQ(d3d9::LendTexels(texture.Get(), lender.data(), kWidth * 4), D3D_OK);
    EXPECT_EQ(d3d9::LendTexels(texture.Get(), nullptr, 0), D3D_OK);
}

// What a texture is lent is told for as long as the lending lasts: until
// other texels or null are lent, or a lock (discarding or not) ends it.
TEST_F(Scene, LentTexelsAreToldUntilTheLendingEnds)
{
    constexpr int kPitch = kWidth + 3;
    std::vector<DWORD> lender(static_cast<size_t>(kPitch) * kHeight);
    // Starts at a value no lending gives, so the zero expected below must have been written by the
    // call.
    std::ptrdiff_t pitch = -1;
    EXPECT_EQ(d3d9::LentTexels(texture.Get(), &pitch), nullptr);
    EXPECT_EQ(pitch, 0);
    EXPECT_EQ(d3d9::LentTexels(nullptr, &pitch), nullptr);
    for (DWORD flags : {DWORD{0}, DWORD{D3DLOCK_DISCARD}}) {
        // Lends again in each round, because the lock of the round before has ended the lending.
        ASSERT_EQ(d3d9::LendTexels(texture.Get(), lender.data(), kPitch * 4), D3D_OK);
        EXPECT_EQ(d3d9::LentTexels(texture.Get(), &pitch), lender.data());
        EXPECT_EQ(pitch, kPitch * 4);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, flags), D3D_OK);
        EXPECT_EQ(d3d9::LentTexels(texture.Get(), &pitch), nullptr) << "flags " << flags;
        texture->UnlockRect(0);
    }
    ASSERT_EQ(d3d9::LendTexels(texture.Get(), lender.data(), kWidth * 4), D3D_OK);
    ASSERT_EQ(d3d9::LendTexels(texture.Get(), nullptr, 0), D3D_OK);
    EXPECT_EQ(d3d9::LentTexels(texture.Get(), &pitch), nullptr);
}

// Checks the matrices by moving points with them, so a transposed matrix, a wrong sign or a
// swapped product shows as a wrong position.
TEST(D3dx, MatricesFollowTheLeftHandedRowVectorConvention)
{
    // Multiplies the row vector (x, y, z, 1) by the matrix, which puts a translation in row 3, and
    // divides by the resulting w as a projection requires. For the rotations and translations w is
    // 1 and the division changes nothing.
    auto apply = [](const D3DXMATRIX& m, float x, float y, float z) {
        float r[4];
        for (int c = 0; c < 4; ++c) r[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
        return std::vector<float>{r[0] / r[3], r[1] / r[3], r[2] / r[3]};
    };
    const float a = 0.5f, c = std::cos(a), s = std::sin(a);
    D3DXMATRIX m;
    auto near = [](std::vector<float> got, std::vector<float> want) {
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
    };
    // The D3DX functions return the pointer they were given, so one matrix can be refilled and
    // used within the same expression.
    near(apply(*D3DXMatrixRotationY(&m, a), 1, 0, 2), {c + 2 * s, 0, -s + 2 * c});
    near(apply(*D3DXMatrixRotationX(&m, a), 0, 1, 2), {0, c - 2 * s, s + 2 * c});
    near(apply(*D3DXMatrixRotationZ(&m, a), 1, 2, 0), {c - 2 * s, s + 2 * c, 0});

    // A product applies its left factor first.
    D3DXMATRIX t, r, tr;
    D3DXMatrixTranslation(&t, 1, 0, 0);
    D3DXMatrixRotationZ(&r, 1.5707964f);
    // The origin is moved to (1, 0, 0) first and a quarter turn then takes it to (0, 1, 0). With
    // the factors the other way round it would end at (1, 0, 0).
    near(apply(*D3DXMatrixMultiply(&tr, &t, &r), 0, 0, 0), {0, 1, 0});

    // Camera: eye at -10 on z looking at the origin; a 90 degree field of view
    // puts (10, 10, 0) in the top-right corner, depth near..far onto 0..1.
    D3DXMATRIX view, proj, viewProj;
    D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&proj, 1.5707964f, 1.0f, 1.0f, 100.0f);
    D3DXMatrixMultiply(&viewProj, &view, &proj);
    // The point is 10 in front of the eye, and half of 90 degrees has a tangent of 1, so x and y
    // become 10 / 10 = 1. Its depth is 100 / 99 * (1 - 1 / 10), about 0.909.
    near(apply(viewProj, 10, 10, 0), {1, 1, (100.0f / 99) * (1 - 1.0f / 10)});
    // One unit in front of the eye is the near plane, where the depth must be 0.
    near(apply(viewProj, 0, 0, -9), {0, 0, 0});
}

} // namespace
