#include "TransitionRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "TransitionFrames.h"
#include "base/WString.h"
#include "d3d9/D3dx9.h"
#include "d3d9/CallerPixels.h"
#include "d3d9/RowBands.h"

namespace prismfold {
namespace {

std::atomic<TransitionPrintfFunc> g_log{nullptr};

// Owned here, so unloading the plug-in releases the device and everything
// made on it.
std::unique_ptr<TransitionRenderer> g_renderer;
std::mutex g_rendererLock;

constexpr DWORD kSceneVertexFormat = D3DFVF_XYZ | D3DFVF_TEX1;

} // namespace

void SetLogFunction(TransitionPrintfFunc log)
{
    g_log = log;
}
TransitionPrintfFunc LogFunction()
{
    return g_log;
}

std::mutex& RendererLock()
{
    return g_rendererLock;
}

TransitionRenderer* GetRenderer()
{
    if (!g_renderer) g_renderer.reset(new (std::nothrow) TransitionRenderer);
    return g_renderer.get();
}

void TransitionRenderer::ReleaseDeviceObjects()
{
    m_from = {};
    m_to = {};
    m_noise = {};
    m_vertices = {};
    m_indices = {};
    m_secondVertices = {};
    m_device.Reset();
}

void TransitionRenderer::ReleaseAll()
{
    ReleaseDeviceObjects();
    m_d3d.Reset();
    m_width = m_height = 0;
}

bool TransitionRenderer::PrepareRenderer(int width, int height)
{
    if (!m_device) {
        // A device that could not be made before starts again from nothing.
        ReleaseAll();
        m_width = width;
        m_height = height;
        m_d3d = com::ComPtr<IDirect3D9>::Adopt(Direct3DCreate9(D3D_SDK_VERSION));
        if (!m_d3d) return false;
        if (FAILED(m_d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &m_caps))) return false;
        if (!CreateRenderDevice()) return false;
    } else if (width != m_width || height != m_height) {
        ReleaseDeviceObjects();
        m_width = width;
        m_height = height;
        if (!CreateRenderDevice()) return false;
    }
    SetupCamera();
    return true;
}

bool TransitionRenderer::CreateRenderDevice()
{
    TransitionPrintfFunc log = LogFunction();
    if (m_caps.MaxTextureWidth < static_cast<DWORD>(m_width) ||
        m_caps.MaxTextureHeight < static_cast<DWORD>(m_height)) {
        if (log)
            log(u"Adapter can support max size(%d*%d)", static_cast<int>(m_caps.MaxTextureWidth),
                static_cast<int>(m_caps.MaxTextureHeight));
        return false;
    }
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = static_cast<UINT>(m_width);
    pp.BackBufferHeight = static_cast<UINT>(m_height);
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_VIDEO;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    HRESULT hr = m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                     m_device.Out());
    if (FAILED(hr))
        hr = m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                 m_device.Out());
    if (FAILED(hr)) {
        if (log) log(u"Failed to create Device(%ls)", base::Utf8ToUtf16(D3dErrorName(hr)).c_str());
        return false;
    }
    return true;
}

// Eye at 0.9 w in front of the plane z = 0, field of view fitted so that a
// w x h rectangle centred on the origin fills the image. The projection is
// moved by half a pixel up and left: this device puts pixel centres on whole
// coordinates, and the shift puts each of them on a texel centre of a picture
// lying flat in the plane, so a flat picture comes out unchanged.
void TransitionRenderer::SetupCamera()
{
    const float w = static_cast<float>(m_width);
    const float h = static_cast<float>(m_height);
    D3DXMATRIX world, view, projection, shift, shifted;
    D3DXMatrixIdentity(&world);
    m_device->SetTransform(D3DTS_WORLD, &world);
    D3DXVECTOR3 eye(0, 0, -0.9f * w), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    m_device->SetTransform(D3DTS_VIEW, &view);
    D3DXMatrixPerspectiveFovLH(&projection, 2 * std::atan(0.5f * h / (0.9f * w)), w / h, 1.0f,
                               static_cast<float>(10 * m_width));
    D3DXMatrixTranslation(&shift, -1.0f / w, 1.0f / h, 0);
    D3DXMatrixMultiply(&shifted, &projection, &shift);
    m_device->SetTransform(D3DTS_PROJECTION, &shifted);
    D3DVIEWPORT9 viewport{0, 0, static_cast<DWORD>(m_width), static_cast<DWORD>(m_height), 0.0f, 1.0f};
    m_device->SetViewport(&viewport);
}

bool TransitionRenderer::EnsureFrameTexture(SizedTexture& slot, int width, int height)
{
    D3DSURFACE_DESC desc;
    if (slot.texture && SUCCEEDED(slot.texture->GetLevelDesc(0, &desc)) && desc.Width >= static_cast<UINT>(width) &&
        desc.Height >= static_cast<UINT>(height))
        return true;
    slot = {};
    if (FAILED(D3DXCreateTexture(m_device.Get(), width, height, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                 slot.texture.Out())) ||
        FAILED(slot.texture->GetLevelDesc(0, &desc))) {
        slot = {};
        return false;
    }
    slot.uExtent = static_cast<float>(width) / static_cast<float>(desc.Width);
    slot.vExtent = static_cast<float>(height) / static_cast<float>(desc.Height);
    return true;
}

namespace {

// A picture's rows of width x 4 bytes (never the padding past them) and the
// locked pixels they are copied to.
struct RowCopy {
    const TransitionFrame* frame;
    BYTE* bits;
    size_t pitch;
};

// Does the copies, the rows shared among the device's drawing threads.
void CopyRows(std::span<const RowCopy> copies, int rows)
{
    size_t rowBytes = 0;
    for (const RowCopy& copy : copies) rowBytes += TransitionFrameRowBytes(*copy.frame);
    d3d9::ForEachRowBand(rows, static_cast<int>(rowBytes), [&](int first, int last) {
        for (const RowCopy& copy : copies) {
            const size_t bytes = TransitionFrameRowBytes(*copy.frame);
            for (int row = first; row <= last; ++row) {
                std::memcpy(copy.bits + static_cast<size_t>(row) * copy.pitch, TransitionFrameRow(*copy.frame, row),
                            bytes);
            }
        }
    });
}

// The bytes a frame's rows span, first to last.
struct ByteRange {
    std::uintptr_t first, end;
};

ByteRange FrameBytes(const TransitionFrame& frame)
{
    const std::uintptr_t rowZero = reinterpret_cast<std::uintptr_t>(frame.pixels);
    const std::uintptr_t lastRow = reinterpret_cast<std::uintptr_t>(TransitionFrameRow(frame, frame.height - 1));
    return {std::min(rowZero, lastRow), std::max(rowZero, lastRow) + TransitionFrameRowBytes(frame)};
}

bool Overlap(const TransitionFrame& a, const TransitionFrame& b)
{
    const ByteRange ra = FrameBytes(a), rb = FrameBytes(b);
    return ra.first < rb.end && rb.first < ra.end;
}

// Whether the texture is exactly the picture's size, as lent texels must be.
bool ShowsWholeTexture(const SizedTexture& slot)
{
    return slot.uExtent == 1.0f && slot.vExtent == 1.0f;
}

} // namespace

UploadedFrames::~UploadedFrames()
{
    if (m_renderer) m_renderer->ReturnFrames();
}

UploadedFrames TransitionRenderer::UploadFrames(const TransitionFrameSet& frames)
{
    if (!EnsureFrameTexture(m_from, m_width, m_height) || !EnsureFrameTexture(m_to, m_width, m_height))
        return UploadedFrames(nullptr);
    return UploadedFrames(LendFrames(frames) || CopyFrames(frames) ? this : nullptr);
}

// The output is written while the scene is still drawn from the pictures,
// so pictures that share memory with it are copied.
bool TransitionRenderer::LendFrames(const TransitionFrameSet& frames)
{
    if (!ShowsWholeTexture(m_from) || !ShowsWholeTexture(m_to) || Overlap(frames.out, frames.from) ||
        Overlap(frames.out, frames.to))
        return false;
    if (SUCCEEDED(d3d9::LendTexels(m_from.texture.Get(), frames.from.pixels, frames.from.stride)) &&
        SUCCEEDED(d3d9::LendTexels(m_to.texture.Get(), frames.to.pixels, frames.to.stride)))
        return true;
    ReturnFrames();
    return false;
}

void TransitionRenderer::ReturnFrames()
{
    for (SizedTexture* slot : {&m_from, &m_to})
        if (slot->texture) d3d9::LendTexels(slot->texture.Get(), nullptr, 0);
}

bool TransitionRenderer::CopyFrames(const TransitionFrameSet& frames)
{
    IDirect3DTexture9* textures[2] = {m_from.texture.Get(), m_to.texture.Get()};
    const TransitionFrame* pictures[2] = {&frames.from, &frames.to};
    RowCopy copies[2];
    int locked = 0;
    bool fits = true;
    for (; locked < 2 && fits; ++locked) {
        D3DLOCKED_RECT rect;
        if (FAILED(textures[locked]->LockRect(0, &rect, nullptr, D3DLOCK_DISCARD))) break;
        fits = rect.Pitch >= 0 && static_cast<size_t>(rect.Pitch) >= TransitionFrameRowBytes(*pictures[locked]);
        copies[locked] = {pictures[locked], static_cast<BYTE*>(rect.pBits), static_cast<size_t>(rect.Pitch)};
    }
    const bool ready = locked == 2 && fits;
    if (ready) CopyRows(copies, frames.out.height);
    for (int i = 0; i < locked; ++i) textures[i]->UnlockRect(0);
    return ready;
}

IDirect3DTexture9* TransitionRenderer::EnsureNoiseTexture(int width, int height)
{
    return EnsureFrameTexture(m_noise, width, height) ? m_noise.texture.Get() : nullptr;
}

IDirect3DVertexBuffer9* TransitionRenderer::SizedVertexBuffer(SizedBuffer<IDirect3DVertexBuffer9>& slot, UINT bytes)
{
    if (slot.buffer && slot.bytes == bytes) return slot.buffer.Get();
    slot = {};
    if (FAILED(m_device->CreateVertexBuffer(bytes, 0, kSceneVertexFormat, D3DPOOL_DEFAULT, slot.buffer.Out(), nullptr)))
        return nullptr;
    slot.bytes = bytes;
    return slot.buffer.Get();
}

IDirect3DVertexBuffer9* TransitionRenderer::GetVertexBuffer(UINT bytes)
{
    return SizedVertexBuffer(m_vertices, bytes);
}

IDirect3DVertexBuffer9* TransitionRenderer::GetSecondVertexBuffer(UINT bytes)
{
    return SizedVertexBuffer(m_secondVertices, bytes);
}

IDirect3DIndexBuffer9* TransitionRenderer::GetIndexBuffer(UINT bytes)
{
    if (m_indices.buffer && m_indices.bytes == bytes) return m_indices.buffer.Get();
    m_indices = {};
    if (FAILED(m_device->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, m_indices.buffer.Out(), nullptr)))
        return nullptr;
    m_indices.bytes = bytes;
    return m_indices.buffer.Get();
}

// The device copies the picture out in the pass that draws it, each band
// of rows while it is still in the cache.
bool TransitionRenderer::ReadBackFrame(const TransitionFrame& out)
{
    return SUCCEEDED(d3d9::CopyBackBuffer(m_device.Get(), out.pixels, out.stride));
}

} // namespace prismfold
