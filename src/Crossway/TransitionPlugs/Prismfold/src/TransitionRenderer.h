// The plug-in's one rendering object: a Direct3D 9 device sized for the
// picture, the textures of the two pictures and of the static noise, the
// vertex and index buffers, and the camera that makes one scene unit one
// pixel in the plane z = 0.
#pragma once

#include <mutex>

#include "TransitionPlugin.h"
#include "com/ComPtr.h"
#include "d3d9/D3d9.h"

namespace prismfold {

// The host's log function handed to RegisterTransition; null until then.
void SetLogFunction(TransitionPrintfFunc log);
TransitionPrintfFunc LogFunction();

// A texture kept between calls, with the share of it that the picture
// covers (picture size / texture size).
struct SizedTexture {
    com::ComPtr<IDirect3DTexture9> texture;
    float uExtent = 1.0f;
    float vExtent = 1.0f;
};

class TransitionRenderer;

// The pictures of one call as the frame textures show them, given back
// (the textures no longer read the caller's memory) when this goes; empty
// when they could not be uploaded.
class UploadedFrames {
public:
    explicit UploadedFrames(TransitionRenderer* renderer) : m_renderer(renderer) {}
    UploadedFrames(const UploadedFrames&) = delete;
    UploadedFrames& operator=(const UploadedFrames&) = delete;
    ~UploadedFrames();
    explicit operator bool() const { return m_renderer != nullptr; }

private:
    TransitionRenderer* m_renderer;
};

class TransitionRenderer {
public:
    TransitionRenderer() = default;
    TransitionRenderer(const TransitionRenderer&) = delete;
    TransitionRenderer& operator=(const TransitionRenderer&) = delete;
    ~TransitionRenderer() { ReleaseAll(); }

    // Ready to draw a width x height picture, camera set; false on failure.
    bool PrepareRenderer(int width, int height);
    // The from and to pictures shown by the frame textures: lent to them
    // where they lie when the device can read them there and out does not
    // overlap them, else copied.
    [[nodiscard]] UploadedFrames UploadFrames(const TransitionFrameSet& frames);
    // Ends the lending of the caller's pictures; drawing that reads them is
    // done first.
    void ReturnFrames();
    // The noise texture, at least width x height; null on failure.
    IDirect3DTexture9* EnsureNoiseTexture(int width, int height);
    // The buffer of exactly `bytes`, re-created when the size differs; null
    // on failure.
    IDirect3DVertexBuffer9* GetVertexBuffer(UINT bytes);
    IDirect3DVertexBuffer9* GetSecondVertexBuffer(UINT bytes);
    IDirect3DIndexBuffer9* GetIndexBuffer(UINT bytes);
    bool ReadBackFrame(const TransitionFrame& out);

    IDirect3DDevice9* GetRenderDevice() const { return m_device.Get(); }
    IDirect3DTexture9* GetFrameTexture(bool from) const { return from ? m_from.texture.Get() : m_to.texture.Get(); }
    float GetUExtent(bool from) const { return from ? m_from.uExtent : m_to.uExtent; }
    float GetVExtent(bool from) const { return from ? m_from.vExtent : m_to.vExtent; }
    float GetNoiseUExtent() const { return m_noise.uExtent; }
    float GetNoiseVExtent() const { return m_noise.vExtent; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void ReleaseAll();

private:
    template <typename Buffer>
    struct SizedBuffer {
        com::ComPtr<Buffer> buffer;
        UINT bytes = 0;
    };

    bool CreateRenderDevice();
    void SetupCamera();
    void ReleaseDeviceObjects();
    bool EnsureFrameTexture(SizedTexture& slot, int width, int height);
    bool LendFrames(const TransitionFrameSet& frames);
    bool CopyFrames(const TransitionFrameSet& frames);
    IDirect3DVertexBuffer9* SizedVertexBuffer(SizedBuffer<IDirect3DVertexBuffer9>& slot, UINT bytes);

    com::ComPtr<IDirect3D9> m_d3d;
    com::ComPtr<IDirect3DDevice9> m_device;
    SizedTexture m_from;
    SizedTexture m_to;
    SizedTexture m_noise;
    int m_width = 0;
    int m_height = 0;
    D3DCAPS9 m_caps{};
    SizedBuffer<IDirect3DVertexBuffer9> m_vertices;
    SizedBuffer<IDirect3DIndexBuffer9> m_indices;
    SizedBuffer<IDirect3DVertexBuffer9> m_secondVertices;
};

// The process-wide renderer, made on first use and released when the plug-in
// is unloaded; null only when it cannot be allocated. Callers hold
// RendererLock() while they use it: the device is not made for use from two
// threads at once.
TransitionRenderer* GetRenderer();
std::mutex& RendererLock();

} // namespace prismfold
