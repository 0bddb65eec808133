#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "Rasteriser.h"
#include "com/Server.h"
#include "d3d9/D3d9.h"
#include "d3d9/D3dx9.h"
#include "d3d9/CallerPixels.h"
#include "d3d9/RowBands.h"

namespace d3d9 {
namespace {

// The largest texture and back buffer the device makes.
constexpr DWORD kMaxTextureSize = 8192;
constexpr UINT kVertexSize = 20;
constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_TEX1;

bool ValidSize(UINT width, UINT height)
{
    return width > 0 && height > 0 && width <= kMaxTextureSize && height <= kMaxTextureSize;
}

// What keeps draws that read a picture or draw into it for later: does
// them before anyone locks the picture.
class PendingDraws {
public:
    virtual bool Finish() = 0;

protected:
    ~PendingDraws() = default;
};

// Pixels of one A8R8G8B8 picture, locked whole.
class Pixels {
public:
    // The draws to finish before the pixels are locked; null when none.
    void SetPending(PendingDraws* pending) { m_pending = pending; }
    PendingDraws* Pending() const { return m_pending; }

    HRESULT Allocate(UINT width, UINT height)
    {
        try {
            m_texels.assign(static_cast<size_t>(width) * height, 0);
        } catch (const std::bad_alloc&) {
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        m_width = width;
        m_height = height;
        return D3D_OK;
    }
    HRESULT Lock(D3DLOCKED_RECT* locked, const D3DRECT* rect, DWORD flags)
    {
        if (!locked || rect || m_locked) return D3DERR_INVALIDCALL;
        if (m_pending) m_pending->Finish();
        if (m_lent) {
            if (!(flags & D3DLOCK_DISCARD)) TakeLentTexels();
            m_lent = nullptr;
        }
        m_locked = true;
        locked->pBits = m_texels.data();
        locked->Pitch = static_cast<INT>(m_width * 4);
        return D3D_OK;
    }
    HRESULT Unlock()
    {
        if (!m_locked) return D3DERR_INVALIDCALL;
        m_locked = false;
        return D3D_OK;
    }
    bool Locked() const { return m_locked; }
    // Shows the texels at `bits` (null: its own again); see LendTexels.
    HRESULT Lend(const void* bits, std::ptrdiff_t pitch)
    {
        if (m_locked) return D3DERR_INVALIDCALL;
        if (bits && (reinterpret_cast<std::uintptr_t>(bits) % 4 != 0 || pitch % 4 != 0 ||
                     pitch < static_cast<std::ptrdiff_t>(m_width) * 4 || pitch / 4 > INT_MAX))
            return D3DERR_INVALIDCALL;
        if (m_pending) m_pending->Finish();
        m_lent = static_cast<const std::uint32_t*>(bits);
        m_lentPitch = bits ? static_cast<int>(pitch / 4) : 0;
        return D3D_OK;
    }
    // The texels lent, null when none are.
    const std::uint32_t* Lent() const { return m_lent; }
    // The texels shown and their row step in texels.
    const std::uint32_t* Texels() const { return m_lent ? m_lent : m_texels.data(); }
    int Pitch() const { return m_lent ? m_lentPitch : static_cast<int>(m_width); }
    D3DSURFACE_DESC Desc(D3DRESOURCETYPE type, D3DPOOL pool) const
    {
        return {D3DFMT_A8R8G8B8, type, 0, pool, m_width, m_height};
    }
    std::uint32_t* Data() { return m_texels.data(); }
    int Width() const { return static_cast<int>(m_width); }
    int Height() const { return static_cast<int>(m_height); }

private:
    // Copies the lent texels into the picture's own, the rows shared among
    // the drawing threads.
    void TakeLentTexels()
    {
        const size_t rowBytes = static_cast<size_t>(m_width) * 4;
        ForEachRowBand(static_cast<int>(m_height), static_cast<int>(rowBytes), [&](int first, int last) {
            for (int y = first; y <= last; ++y)
                std::memcpy(m_texels.data() + static_cast<size_t>(y) * m_width,
                            m_lent + static_cast<size_t>(y) * m_lentPitch, rowBytes);
        });
    }

    std::vector<std::uint32_t> m_texels;
    UINT m_width = 0;
    UINT m_height = 0;
    bool m_locked = false;
    PendingDraws* m_pending = nullptr;
    const std::uint32_t* m_lent = nullptr; // the caller's texels shown instead of m_texels
    int m_lentPitch = 0;                   // in texels
};

// Where each vertex of the draw call running lies in the draw's mesh, so
// that it is transformed and projected once: a vertex of an indexed grid is
// a corner of six triangles. Entries are marked with the draw they belong
// to, so a draw starts without clearing what the last one left.
class TransformedCorners {
public:
    // Ready for vertices 0 .. slots - 1; false when memory ran out.
    bool StartDraw(UINT64 slots)
    {
        try {
            if (slots > m_indices.size()) {
                m_indices.resize(slots);
                m_draws.resize(slots, 0);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (++m_draw == 0) {
            std::fill(m_draws.begin(), m_draws.end(), 0);
            m_draw = 1;
        }
        return true;
    }

    // The vertex's index in `vertices`, where the first time in the draw
    // `transform()` is appended. May throw std::bad_alloc.
    template <typename Transform>
    std::uint32_t Get(UINT64 vertex, std::vector<ClipVertex>& vertices, const Transform& transform)
    {
        if (m_draws[vertex] != m_draw) {
            vertices.push_back(transform());
            m_indices[vertex] = static_cast<std::uint32_t>(vertices.size() - 1);
            m_draws[vertex] = m_draw;
        }
        return m_indices[vertex];
    }

private:
    std::vector<std::uint32_t> m_indices;
    std::vector<std::uint32_t> m_draws; // the draw each entry belongs to
    std::uint32_t m_draw = 0;
};

class Texture final : public com::Object<IDirect3DTexture9> {
public:
    explicit Texture(D3DPOOL pool) : m_pool(pool) {}
    HRESULT Init(UINT width, UINT height) { return m_pixels.Allocate(width, height); }

    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override
    {
        if (level != 0 || !desc) return D3DERR_INVALIDCALL;
        *desc = m_pixels.Desc(D3DRTYPE_TEXTURE, m_pool);
        return D3D_OK;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const D3DRECT* rect, DWORD flags) override
    {
        if (level != 0) return D3DERR_INVALIDCALL;
        return m_pixels.Lock(locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return level == 0 ? m_pixels.Unlock() : D3DERR_INVALIDCALL; }

    TextureView View() { return {m_pixels.Texels(), m_pixels.Width(), m_pixels.Height(), m_pixels.Pitch()}; }
    Pixels& Data() { return m_pixels; }

private:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IDirect3DTexture9 ? static_cast<IDirect3DTexture9*>(this) : nullptr;
    }
    D3DPOOL m_pool;
    Pixels m_pixels;
};

class Surface final : public com::Object<IDirect3DSurface9> {
public:
    explicit Surface(bool lockable) : m_lockable(lockable) {}
    HRESULT Init(UINT width, UINT height) { return m_pixels.Allocate(width, height); }

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        if (!desc) return D3DERR_INVALIDCALL;
        *desc = m_pixels.Desc(D3DRTYPE_SURFACE, D3DPOOL_DEFAULT);
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const D3DRECT* rect, DWORD flags) override
    {
        if (!m_lockable) return D3DERR_INVALIDCALL;
        return m_pixels.Lock(locked, rect, flags);
    }
    HRESULT UnlockRect() override { return m_pixels.Unlock(); }

    Pixels& Data() { return m_pixels; }

private:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IDirect3DSurface9 ? static_cast<IDirect3DSurface9*>(this) : nullptr;
    }
    bool m_lockable;
    Pixels m_pixels;
};

// Bytes of a vertex or index buffer, locked whole.
template <typename Interface>
class Buffer final : public com::Object<Interface> {
public:
    explicit Buffer(const IID& iid) : m_iid(iid) {}
    HRESULT Init(UINT length)
    {
        try {
            m_bytes.assign(length, 0);
        } catch (const std::bad_alloc&) {
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        return D3D_OK;
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override
    {
        if (!data || offset != 0 || (size != 0 && size != m_bytes.size()) || m_locked) return D3DERR_INVALIDCALL;
        m_locked = true;
        ++m_locks;
        *data = m_bytes.data();
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!m_locked) return D3DERR_INVALIDCALL;
        m_locked = false;
        return D3D_OK;
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    // Whether the bytes may be written now, and how often they were given
    // out to be written: bytes not locked since they were read are the same.
    bool Locked() const { return m_locked; }
    std::uint64_t Locks() const { return m_locks; }

private:
    void* FindInterface(REFIID iid) override { return iid == m_iid ? static_cast<Interface*>(this) : nullptr; }
    IID m_iid;
    std::vector<std::uint8_t> m_bytes;
    bool m_locked = false;
    std::uint64_t m_locks = 0;
};

using VertexBuffer = Buffer<IDirect3DVertexBuffer9>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9>;

template <typename T, typename Interface>
HRESULT Hand(com::ComPtr<T> object, HRESULT initResult, Interface** out)
{
    if (FAILED(initResult)) return initResult;
    *out = object.Detach();
    return D3D_OK;
}

D3DXMATRIX IdentityMatrix()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// What an indexed draw reads its triangles from: its buffers, as often
// locked as when it read them (held, so that no other buffer takes their
// place), how it reads them, and the transforms. A draw from the same
// source reads the same triangles.
struct IndexedSource {
    com::ComPtr<VertexBuffer> stream;
    std::uint64_t streamLocks;
    UINT streamOffset, streamStride;
    DWORD fvf;
    com::ComPtr<IndexBuffer> indices;
    std::uint64_t indexLocks;
    D3DPRIMITIVETYPE type;
    INT baseVertex;
    UINT startIndex, count;
    D3DXMATRIX world, view, projection;

    bool operator==(const IndexedSource& o) const
    {
        const auto same = [](const D3DMATRIX& a, const D3DMATRIX& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        return stream.Get() == o.stream.Get() && streamLocks == o.streamLocks && streamOffset == o.streamOffset &&
               streamStride == o.streamStride && fvf == o.fvf && indices.Get() == o.indices.Get() &&
               indexLocks == o.indexLocks && type == o.type && baseVertex == o.baseVertex &&
               startIndex == o.startIndex && count == o.count && same(world, o.world) && same(view, o.view) &&
               same(projection, o.projection);
    }
};

// Clears and draws are kept as the scene's commands and done together when
// the scene ends, or sooner when a picture they use or make is locked.
class Device final : public com::Object<IDirect3DDevice9>, private PendingDraws {
public:
    ~Device()
    {
        if (!m_backBuffer) return;
        Finish();
        m_backBuffer->Data().SetPending(nullptr);
    }

    HRESULT Init(const D3DPRESENT_PARAMETERS& pp)
    {
        if (!ValidSize(pp.BackBufferWidth, pp.BackBufferHeight)) return D3DERR_NOTAVAILABLE;
        if (pp.BackBufferFormat != D3DFMT_A8R8G8B8 || pp.BackBufferCount > 1 ||
            pp.MultiSampleType != D3DMULTISAMPLE_NONE || !pp.Windowed)
            return D3DERR_INVALIDCALL;
        if (pp.EnableAutoDepthStencil && pp.AutoDepthStencilFormat != D3DFMT_D24S8) return D3DERR_INVALIDCALL;
        m_backBuffer = com::MakeObject<Surface>((pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
        if (!m_backBuffer) return E_OUTOFMEMORY;
        HRESULT hr = m_backBuffer->Init(pp.BackBufferWidth, pp.BackBufferHeight);
        if (FAILED(hr)) return hr;
        m_backBuffer->Data().SetPending(this);
        if (pp.EnableAutoDepthStencil) {
            try {
                m_depth.assign(static_cast<size_t>(pp.BackBufferWidth) * pp.BackBufferHeight, 0xFFFFFFu);
            } catch (const std::bad_alloc&) {
                return D3DERR_OUTOFVIDEOMEMORY;
            }
            m_state.depthEnable = true;
        }
        m_viewport = {0, 0, pp.BackBufferWidth, pp.BackBufferHeight, 0.0f, 1.0f};
        return D3D_OK;
    }

    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) override
    {
        if (count != 0 || rects) return D3DERR_INVALIDCALL;
        if ((flags & D3DCLEAR_ZBUFFER) && m_depth.empty()) return D3DERR_INVALIDCALL;
        const std::uint32_t colour = color;
        if ((flags & D3DCLEAR_TARGET) && !m_commands.AddClear(m_viewport, &colour, nullptr, Target()))
            return E_OUTOFMEMORY;
        if (flags & D3DCLEAR_ZBUFFER) {
            // Nothing but a depth-tested draw reads the depth buffer, so its
            // clear waits for the first one; one that comes first over
            // another rectangle goes before it.
            if (m_depthClear && !SameRectangle(m_depthClear->rect, m_viewport) && !ClearDepthNow())
                return E_OUTOFMEMORY;
            m_depthClear = DepthClear{m_viewport,
                                      static_cast<std::uint32_t>(std::clamp(z, 0.0f, 1.0f) * 16777215.0f + 0.5f)};
        }
        return D3D_OK;
    }

    HRESULT BeginScene() override
    {
        if (m_inScene) return D3DERR_INVALIDCALL;
        // A scene whose picture nobody looked at is drawn before the next
        // one starts, so that a caller who never reads the back buffer
        // does not pile up scenes.
        if (m_sceneKept) Finish();
        m_inScene = true;
        m_lastIndexed.reset();
        RouseBandThreads();
        return D3D_OK;
    }
    // The scene's triangles are placed now, which is all that can run out
    // of memory; its pixels are drawn when they are wanted, so that a copy
    // of them can be made in the same pass.
    HRESULT EndScene() override
    {
        if (!m_inScene) return D3DERR_INVALIDCALL;
        m_inScene = false;
        m_lastIndexed.reset();
        if (m_commands.Place(Target())) {
            m_sceneKept = true;
            return D3D_OK;
        }
        ReleaseHeldTextures();
        return E_OUTOFMEMORY;
    }
    HRESULT Present() override { return m_inScene ? D3DERR_INVALIDCALL : D3D_OK; }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        switch (state) {
        case D3DRS_ZENABLE: m_state.depthEnable = value != D3DZB_FALSE; return D3D_OK;
        case D3DRS_ZWRITEENABLE: m_state.depthWrite = value != 0; return D3D_OK;
        case D3DRS_ALPHABLENDENABLE: m_state.blendEnable = value != 0; return D3D_OK;
        case D3DRS_LIGHTING: m_state.lighting = value != 0; return D3D_OK;
        case D3DRS_TEXTUREFACTOR: m_state.textureFactor = value; return D3D_OK;
        case D3DRS_ZFUNC:
            if (value < D3DCMP_NEVER || value > D3DCMP_ALWAYS) return D3DERR_INVALIDCALL;
            m_state.depthFunc = value;
            return D3D_OK;
        case D3DRS_CULLMODE:
            if (value < D3DCULL_NONE || value > D3DCULL_CCW) return D3DERR_INVALIDCALL;
            m_state.cullMode = value;
            return D3D_OK;
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
            if (!ValidBlend(value)) return D3DERR_INVALIDCALL;
            (state == D3DRS_SRCBLEND ? m_state.srcBlend : m_state.destBlend) = value;
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        if (stage != 0) return D3DERR_INVALIDCALL;
        switch (type) {
        case D3DTSS_COLOROP: return SetOp(m_state.colorOp, value);
        case D3DTSS_ALPHAOP: return SetOp(m_state.alphaOp, value);
        case D3DTSS_COLORARG1: return SetArg(m_state.colorArg1, value);
        case D3DTSS_COLORARG2: return SetArg(m_state.colorArg2, value);
        case D3DTSS_ALPHAARG1: return SetArg(m_state.alphaArg1, value);
        case D3DTSS_ALPHAARG2: return SetArg(m_state.alphaArg2, value);
        }
        return D3DERR_INVALIDCALL;
    }

    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override
    {
        if (sampler != 0) return D3DERR_INVALIDCALL;
        switch (type) {
        case D3DSAMP_MAGFILTER:
        case D3DSAMP_MINFILTER:
            if (value > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
            (type == D3DSAMP_MAGFILTER ? m_state.magFilter : m_state.minFilter) = value;
            return D3D_OK;
        case D3DSAMP_ADDRESSU:
        case D3DSAMP_ADDRESSV:
            if (value != D3DTADDRESS_WRAP && value != D3DTADDRESS_CLAMP) return D3DERR_INVALIDCALL;
            (type == D3DSAMP_ADDRESSU ? m_state.addressU : m_state.addressV) = value;
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }

    HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) override
    {
        if (stage != 0) return D3DERR_INVALIDCALL;
        Texture* own = texture ? dynamic_cast<Texture*>(texture) : nullptr;
        if (texture && !own) return D3DERR_INVALIDCALL;
        m_texture = com::ComPtr<Texture>(own);
        return D3D_OK;
    }

    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override
    {
        if (!matrix) return D3DERR_INVALIDCALL;
        switch (state) {
        case D3DTS_WORLD: static_cast<D3DMATRIX&>(m_world) = *matrix; return D3D_OK;
        case D3DTS_VIEW: static_cast<D3DMATRIX&>(m_view) = *matrix; return D3D_OK;
        case D3DTS_PROJECTION: static_cast<D3DMATRIX&>(m_projection) = *matrix; return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }

    HRESULT SetViewport(const D3DVIEWPORT9* vp) override
    {
        if (!vp) return D3DERR_INVALIDCALL;
        Pixels& target = m_backBuffer->Data();
        if (vp->Width == 0 || vp->Height == 0 ||
            static_cast<UINT64>(vp->X) + vp->Width > static_cast<UINT64>(target.Width()) ||
            static_cast<UINT64>(vp->Y) + vp->Height > static_cast<UINT64>(target.Height()) || vp->MinZ < 0 ||
            vp->MaxZ > 1 || vp->MinZ > vp->MaxZ)
            return D3DERR_INVALIDCALL;
        m_viewport = *vp;
        return D3D_OK;
    }

    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        if (stream != 0) return D3DERR_INVALIDCALL;
        VertexBuffer* own = buffer ? dynamic_cast<VertexBuffer*>(buffer) : nullptr;
        if (buffer && !own) return D3DERR_INVALIDCALL;
        m_stream = com::ComPtr<VertexBuffer>(own);
        m_streamOffset = offset;
        m_streamStride = stride;
        return D3D_OK;
    }

    HRESULT SetFVF(DWORD fvf) override
    {
        if (fvf != kVertexFormat) return D3DERR_INVALIDCALL;
        m_fvf = fvf;
        return D3D_OK;
    }

    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override
    {
        IndexBuffer* own = indices ? dynamic_cast<IndexBuffer*>(indices) : nullptr;
        if (indices && !own) return D3DERR_INVALIDCALL;
        m_indices = com::ComPtr<IndexBuffer>(own);
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) override
    {
        m_lastIndexed.reset();
        const CornerRange range{startVertex, static_cast<UINT64>(count) * 3, [](UINT corner) { return corner; }};
        return Draw(type, count, range, [&](UINT corner, UINT64* vertex) {
            *vertex = static_cast<UINT64>(startVertex) + corner;
            return true;
        });
    }

    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                 UINT count) override
    {
        std::optional<IndexedSource> source = SourceOf(type, baseVertex, startIndex, count);
        // The same triangles as the draw before: two pictures over one grid.
        if (source && m_lastIndexed == source && AddDrawOfLastTriangles()) return D3D_OK;
        const HRESULT result = DrawIndexed(type, baseVertex, startIndex, count);
        if (result == D3D_OK)
            m_lastIndexed = std::move(source);
        else
            m_lastIndexed.reset();
        return result;
    }

    // What an indexed draw reads its triangles from, where both buffers are
    // set and neither may be written now.
    std::optional<IndexedSource> SourceOf(D3DPRIMITIVETYPE type, INT baseVertex, UINT startIndex, UINT count) const
    {
        if (!m_stream || !m_indices || m_stream->Locked() || m_indices->Locked()) return std::nullopt;
        return IndexedSource{
            m_stream, m_stream->Locks(), m_streamOffset, m_streamStride, m_fvf,   m_indices, m_indices->Locks(),
            type,     baseVertex,        startIndex,     count,          m_world, m_view,    m_projection};
    }

    HRESULT DrawIndexed(D3DPRIMITIVETYPE type, INT baseVertex, UINT startIndex, UINT count)
    {
        if (!m_indices) return D3DERR_INVALIDCALL;
        const std::vector<std::uint8_t>& bytes = m_indices->Bytes();
        auto index = [&](UINT64 corner) {
            std::uint16_t i;
            std::memcpy(&i, bytes.data() + (static_cast<UINT64>(startIndex) + corner) * 2, 2);
            return i;
        };
        // Where all the corners lie, when their indices are all in the buffer.
        const UINT64 corners = static_cast<UINT64>(count) * 3;
        std::uint16_t low = 0xFFFF, high = 0;
        const bool inBuffer = (static_cast<UINT64>(startIndex) + corners) * 2 <= bytes.size();
        for (UINT64 corner = 0; inBuffer && corner < corners; ++corner) {
            const std::uint16_t i = index(corner);
            low = std::min(low, i);
            high = std::max(high, i);
        }
        const INT64 first = static_cast<INT64>(baseVertex) + low;
        const bool known = inBuffer && count > 0 && first >= 0;
        const CornerRange range{known ? static_cast<UINT64>(first) : 0, known ? UINT64{high} - low + 1 : 0,
                                [&](UINT corner) { return static_cast<UINT64>(index(corner) - low); }};
        return Draw(type, count, range, [&](UINT corner, UINT64* vertex) {
            if ((static_cast<UINT64>(startIndex) + corner) * 2 + 2 > bytes.size()) return false;
            const INT64 v = static_cast<INT64>(baseVertex) + index(corner);
            if (v < 0) return false;
            *vertex = static_cast<UINT64>(v);
            return true;
        });
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE*) override
    {
        if (!texture) return D3DERR_INVALIDCALL;
        *texture = nullptr;
        if (!ValidSize(width, height) || format != D3DFMT_A8R8G8B8 || usage != 0) return D3DERR_INVALIDCALL;
        auto object = com::MakeObject<Texture>(pool);
        if (!object) return E_OUTOFMEMORY;
        return Hand(object, object->Init(width, height), texture);
    }

    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL, IDirect3DVertexBuffer9** buffer,
                               HANDLE*) override
    {
        if (!buffer) return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        if (length == 0 || usage != 0 || (fvf != 0 && fvf != kVertexFormat)) return D3DERR_INVALIDCALL;
        auto object = com::MakeObject<VertexBuffer>(IID_IDirect3DVertexBuffer9);
        if (!object) return E_OUTOFMEMORY;
        return Hand(object, object->Init(length), buffer);
    }

    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL, IDirect3DIndexBuffer9** buffer,
                              HANDLE*) override
    {
        if (!buffer) return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        if (length == 0 || usage != 0 || format != D3DFMT_INDEX16) return D3DERR_INVALIDCALL;
        auto object = com::MakeObject<IndexBuffer>(IID_IDirect3DIndexBuffer9);
        if (!object) return E_OUTOFMEMORY;
        return Hand(object, object->Init(length), buffer);
    }

    HRESULT CopyBackBuffer(void* bits, std::ptrdiff_t pitch)
    {
        Pixels& pixels = m_backBuffer->Data();
        const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(pixels.Width()) * 4;
        if (!bits || pixels.Locked() || (pixels.Height() > 1 && std::abs(pitch) < rowBytes)) return D3DERR_INVALIDCALL;
        if (!m_commands.AddCopy(bits, pitch, Target())) return E_OUTOFMEMORY;
        return Finish() ? D3D_OK : E_OUTOFMEMORY;
    }

    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) override
    {
        if (!surface) return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
        *surface = m_backBuffer.CopyOut();
        return D3D_OK;
    }

private:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IDirect3DDevice9 ? static_cast<IDirect3DDevice9*>(this) : nullptr;
    }

    static bool ValidBlend(DWORD v)
    {
        return v == D3DBLEND_ZERO || v == D3DBLEND_ONE || v == D3DBLEND_SRCALPHA || v == D3DBLEND_INVSRCALPHA;
    }
    static HRESULT SetOp(DWORD& field, DWORD value)
    {
        if (value < D3DTOP_DISABLE || value > D3DTOP_MODULATE) return D3DERR_INVALIDCALL;
        field = value;
        return D3D_OK;
    }
    static HRESULT SetArg(DWORD& field, DWORD value)
    {
        if (value != D3DTA_DIFFUSE && value != D3DTA_CURRENT && value != D3DTA_TEXTURE && value != D3DTA_TFACTOR)
            return D3DERR_INVALIDCALL;
        field = value;
        return D3D_OK;
    }

    // The vertices first .. first + count - 1 that a draw's corners all lie
    // among (count 0: not known), corner k at vertex first + at(k).
    template <typename At>
    struct CornerRange {
        UINT64 first, count;
        At at;
    };
    // Spelled out for compilers without deduction for aggregates (clang).
    template <typename At>
    CornerRange(UINT64, UINT64, At) -> CornerRange<At>;

    // Runs a triangle list whose corner k is the vertex `vertexOf(k)` gives,
    // or first + range.at(k) where the range says where they all lie.
    template <typename At, typename VertexOf>
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT count, const CornerRange<At>& range, VertexOf vertexOf)
    {
        if (!m_inScene || type != D3DPT_TRIANGLELIST || !m_stream || m_fvf != kVertexFormat ||
            m_streamStride < kVertexSize)
            return D3DERR_INVALIDCALL;
        D3DXMATRIX worldView, transform;
        D3DXMatrixMultiply(&worldView, &m_world, &m_view);
        D3DXMatrixMultiply(&transform, &worldView, &m_projection);
        const std::vector<std::uint8_t>& bytes = m_stream->Bytes();
        TextureView texture = m_texture ? m_texture->View() : TextureView{};
        // Corners are read up to the first bad vertex; the triangles before
        // it are drawn, as they would be one by one.
        HRESULT result = D3D_OK;
        m_mesh.vertices.clear();
        m_mesh.triangles.clear();
        try {
            if (ReadRange(count, range, bytes, transform)) return AddDraw(texture, result);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (!m_corners.StartDraw(StreamVertices(bytes))) return E_OUTOFMEMORY;
        try {
            for (UINT t = 0; t < count; ++t) {
                std::array<std::uint32_t, 3> triangle;
                if (!ReadTriangle(t, vertexOf, bytes, transform, triangle)) {
                    result = D3DERR_INVALIDCALL;
                    break;
                }
                m_mesh.triangles.push_back(triangle);
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return AddDraw(texture, result);
    }

    // How many whole vertices the stream holds.
    UINT64 StreamVertices(const std::vector<std::uint8_t>& bytes) const
    {
        return bytes.size() >= m_streamOffset + kVertexSize
                   ? (bytes.size() - m_streamOffset - kVertexSize) / m_streamStride + 1
                   : 0;
    }

    // Hands the mesh read to the scene; `result` unless memory ran out.
    HRESULT AddDraw(const TextureView& texture, HRESULT result)
    {
        if (!ReadyToDraw() || !m_commands.AddDraw(m_mesh, m_state, m_viewport, texture, Target())) return E_OUTOFMEMORY;
        return result;
    }

    // What a draw needs done before it joins the scene: a depth clear
    // queued before it, and its texture held. False when memory ran out.
    bool ReadyToDraw() { return (!m_state.depthEnable || !m_depthClear || ClearDepthNow()) && HoldTexture(); }

    // Hands the scene a draw of the last draw's triangles, with the
    // states, viewport and texture now set; false, with nothing added,
    // where the scene cannot draw it so.
    bool AddDrawOfLastTriangles()
    {
        const TextureView texture = m_texture ? m_texture->View() : TextureView{};
        return m_inScene && ReadyToDraw() && m_commands.AddDrawOfLastTriangles(m_state, m_viewport, texture);
    }

    // Reads a draw whose corners all lie in a range of vertices no longer
    // than its corner count, every one of them in the stream: each vertex
    // of the range transformed once, in order, and each corner its place in
    // the range, with no lookup of which were seen. False, with nothing
    // read, for any other draw. May throw std::bad_alloc.
    template <typename At>
    bool ReadRange(UINT count, const CornerRange<At>& range, const std::vector<std::uint8_t>& bytes,
                   const D3DXMATRIX& transform)
    {
        const UINT64 corners = static_cast<UINT64>(count) * 3, vertices = StreamVertices(bytes);
        if (range.count == 0 || range.count > corners || range.first > vertices || range.count > vertices - range.first)
            return false;
        m_mesh.vertices.reserve(range.count);
        m_mesh.triangles.reserve(count);
        const std::uint8_t* vertex = bytes.data() + m_streamOffset + range.first * m_streamStride;
        for (UINT64 v = 0; v < range.count; ++v, vertex += m_streamStride)
            m_mesh.vertices.push_back(Transform(transform, vertex));
        for (UINT t = 0; t < count; ++t)
            m_mesh.triangles.push_back({static_cast<std::uint32_t>(range.at(t * 3)),
                                        static_cast<std::uint32_t>(range.at(t * 3 + 1)),
                                        static_cast<std::uint32_t>(range.at(t * 3 + 2))});
        return true;
    }

    RenderTarget Target()
    {
        Pixels& target = m_backBuffer->Data();
        return {target.Data(), m_depth.empty() ? nullptr : m_depth.data(), target.Width(), target.Height(),
                target.Width()};
    }

    // Queues the depth clear that was waiting for a draw reading depth.
    bool ClearDepthNow()
    {
        if (!m_commands.AddClear(m_depthClear->rect, nullptr, &m_depthClear->depth, Target())) return false;
        m_depthClear.reset();
        return true;
    }

    // Keeps the bound texture, unchanged, until the draws that read it are
    // done.
    bool HoldTexture()
    {
        if (!m_texture || m_texture->Data().Pending() == this) return true;
        try {
            m_heldTextures.push_back(m_texture);
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_texture->Data().SetPending(this);
        return true;
    }

    bool Finish() override
    {
        RenderTarget target = Target();
        const bool drawn = m_commands.Run(target);
        m_sceneKept = false;
        ReleaseHeldTextures();
        return drawn;
    }

    void ReleaseHeldTextures()
    {
        for (const com::ComPtr<Texture>& texture : m_heldTextures) texture->Data().SetPending(nullptr);
        m_heldTextures.clear();
    }

    template <typename VertexOf>
    bool ReadTriangle(UINT t, VertexOf& vertexOf, const std::vector<std::uint8_t>& bytes, const D3DXMATRIX& transform,
                      std::array<std::uint32_t, 3>& triangle)
    {
        for (UINT k = 0; k < 3; ++k) {
            UINT64 vertex;
            if (!vertexOf(t * 3 + k, &vertex)) return false;
            UINT64 at = m_streamOffset + vertex * m_streamStride;
            if (at + kVertexSize > bytes.size()) return false;
            triangle[k] = m_corners.Get(vertex, m_mesh.vertices,
                                        [&] { return Transform(transform, bytes.data() + at); });
        }
        return true;
    }

    // The vertex whose position and texture coordinates lie at `at`.
    static ClipVertex Transform(const D3DXMATRIX& m, const std::uint8_t* at)
    {
        float f[5];
        std::memcpy(f, at, sizeof f);
        double c[4];
        for (int col = 0; col < 4; ++col)
            c[col] = static_cast<double>(f[0]) * m.m[0][col] + static_cast<double>(f[1]) * m.m[1][col] +
                     static_cast<double>(f[2]) * m.m[2][col] + m.m[3][col];
        return {c[0], c[1], c[2], c[3], f[3], f[4]};
    }

    // A depth clear not yet queued: its rectangle and depth.
    struct DepthClear {
        D3DVIEWPORT9 rect;
        std::uint32_t depth;
    };

    com::ComPtr<Surface> m_backBuffer;
    std::vector<std::uint32_t> m_depth;
    Mesh m_mesh; // of the draw call running, kept for its capacity
    // What the scene's last draw, when indexed, read its triangles from.
    std::optional<IndexedSource> m_lastIndexed;
    SceneCommands m_commands;
    std::optional<DepthClear> m_depthClear;           // not yet queued
    std::vector<com::ComPtr<Texture>> m_heldTextures; // read by commands not yet done
    TransformedCorners m_corners;
    PipelineState m_state;
    D3DVIEWPORT9 m_viewport{};
    D3DXMATRIX m_world = IdentityMatrix();
    D3DXMATRIX m_view = IdentityMatrix();
    D3DXMATRIX m_projection = IdentityMatrix();
    com::ComPtr<VertexBuffer> m_stream;
    UINT m_streamOffset = 0;
    UINT m_streamStride = 0;
    DWORD m_fvf = 0;
    com::ComPtr<IndexBuffer> m_indices;
    com::ComPtr<Texture> m_texture;
    bool m_inScene = false;
    bool m_sceneKept = false; // an ended scene's pixels are still to be drawn
};

class Direct3D final : public com::Object<IDirect3D9> {
public:
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (!caps || adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        *caps = {D3DDEVTYPE_HAL, D3DADAPTER_DEFAULT, kMaxTextureSize, kMaxTextureSize};
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, DWORD flags, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override
    {
        if (!device) return D3DERR_INVALIDCALL;
        *device = nullptr;
        bool oneProcessing = ((flags & D3DCREATE_HARDWARE_VERTEXPROCESSING) != 0) !=
                             ((flags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0);
        if (!params || adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !oneProcessing)
            return D3DERR_INVALIDCALL;
        auto object = com::MakeObject<Device>();
        if (!object) return E_OUTOFMEMORY;
        return Hand(object, object->Init(*params), device);
    }

private:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IDirect3D9 ? static_cast<IDirect3D9*>(this) : nullptr;
    }
};

} // namespace

HRESULT LendTexels(IDirect3DTexture9* texture, const void* bits, std::ptrdiff_t pitch)
{
    Texture* own = texture ? dynamic_cast<Texture*>(texture) : nullptr;
    return own ? own->Data().Lend(bits, pitch) : D3DERR_INVALIDCALL;
}

const void* LentTexels(IDirect3DTexture9* texture, std::ptrdiff_t* pitch)
{
    Texture* own = texture ? dynamic_cast<Texture*>(texture) : nullptr;
    const std::uint32_t* lent = own ? own->Data().Lent() : nullptr;
    if (pitch) *pitch = lent ? static_cast<std::ptrdiff_t>(own->Data().Pitch()) * 4 : 0;
    return lent;
}

HRESULT CopyBackBuffer(IDirect3DDevice9* device, void* bits, std::ptrdiff_t pitch)
{
    Device* own = device ? dynamic_cast<Device*>(device) : nullptr;
    return own ? own->CopyBackBuffer(bits, pitch) : D3DERR_INVALIDCALL;
}

} // namespace d3d9

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return com::MakeObject<d3d9::Direct3D>().Detach();
}

const char* D3dErrorName(HRESULT hr)
{
    switch (hr) {
    case D3D_OK: return "D3D_OK";
    case D3DERR_NOTAVAILABLE: return "D3DERR_NOTAVAILABLE";
    case D3DERR_INVALIDCALL: return "D3DERR_INVALIDCALL";
    case D3DERR_OUTOFVIDEOMEMORY: return "D3DERR_OUTOFVIDEOMEMORY";
    }
    return HResultName(hr);
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (!device || !texture) return D3DERR_INVALIDCALL;
    return device->CreateTexture(width, height, levels, usage, format, pool, texture, nullptr);
}
