/*
 * Carries one transition frame from the check of its arguments to the read-back of the image, and
 * gives the builders their thin layer over the device. RunFramePass makes a Scene for the one call
 * and hands it to the builder, which fills buffers, calls Begin, selects buffers, draws and calls
 * End. Failed device calls between Begin and End do not stop the drawing; they set one flag that
 * End reports. The free functions at the end make the matrices and vertices that builders pass in.
 */
#include "Scene.h"

#include <cstring>

#include "TransitionFrames.h"

namespace prismfold {

Scene::Scene(TransitionRenderer& renderer, const TransitionParam& param, unsigned m_pos, unsigned m_total)
    : w(static_cast<float>(renderer.Width())), h(static_cast<float>(renderer.Height())), hw(w / 2), hh(h / 2),
      U(renderer.GetUExtent(true)), V(renderer.GetVExtent(true)), pos(m_pos), total(m_total),
      direction(param.direction), m_renderer(renderer)
{
}

bool Scene::FillVertices(VertexSlot slot, std::span<const SceneVertex> vertices)
{
    const UINT bytes = static_cast<UINT>(vertices.size_bytes());
    // The renderer keeps a buffer only while the byte count stays the same, so filling a slot with
    // another size replaces its buffer. The pointer kept here owns nothing.
    IDirect3DVertexBuffer9* buffer = slot == VertexSlot::Primary ? m_renderer.GetVertexBuffer(bytes)
                                                                 : m_renderer.GetSecondVertexBuffer(bytes);
    void* data;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, 0))) return false;
    std::memcpy(data, vertices.data(), bytes);
    buffer->Unlock();
    m_vertexBuffers[static_cast<int>(slot)] = buffer;
    return true;
}

bool Scene::FillIndices(std::span<const std::uint16_t> indices)
{
    const UINT bytes = static_cast<UINT>(indices.size_bytes());
    IDirect3DIndexBuffer9* buffer = m_renderer.GetIndexBuffer(bytes);
    void* data;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, 0))) return false;
    std::memcpy(data, indices.data(), bytes);
    buffer->Unlock();
    m_indexBuffer = buffer;
    return true;
}

bool Scene::Begin(const SceneStates& states)
{
    IDirect3DDevice9* d = Device();
    // Depth starts at 0.0, the lowest value, because the test below passes greater or equal
    // depths: the first surface drawn passes, and a later one at equal depth covers it.
    d->Clear(0, nullptr, states.clearDepth ? D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER : D3DCLEAR_TARGET, states.background,
             0.0f, 0);
    if (FAILED(d->BeginScene())) return false;
    const DWORD filter = states.linearFilter ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    Check(d->SetRenderState(D3DRS_LIGHTING, FALSE));
    Check(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW));
    Check(d->SetRenderState(D3DRS_ZENABLE, states.depthTest ? D3DZB_TRUE : D3DZB_FALSE));
    Check(d->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATEREQUAL));
    Check(d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE));
    Check(d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE));
    // Source alpha weighs the new pixel and its complement the old one: alpha 51 gives 0.2 new and
    // 0.8 old. SetBlending then only has to flip the switch.
    Check(d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
    Check(d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
    Check(d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1));
    Check(d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE));
    Check(d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1));
    Check(d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE));
    Check(d->SetSamplerState(0, D3DSAMP_MAGFILTER, filter));
    Check(d->SetSamplerState(0, D3DSAMP_MINFILTER, filter));
    // Shaken grids can give coordinates outside 0 to 1; clamping repeats the edge texel instead of
    // wrapping to the opposite side.
    Check(d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP));
    Check(d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP));
    Check(d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1));
    SetWorld(Identity());
    return true;
}

void Scene::UseVertices(VertexSlot slot)
{
    IDirect3DVertexBuffer9* buffer = m_vertexBuffers[static_cast<int>(slot)];
    // A slot that was never filled counts as a failed call, so End returns false.
    Check(buffer ? Device()->SetStreamSource(0, buffer, 0, sizeof(SceneVertex)) : D3DERR_INVALIDCALL);
}

void Scene::UseIndices()
{
    Check(m_indexBuffer ? Device()->SetIndices(m_indexBuffer) : D3DERR_INVALIDCALL);
}

void Scene::SetWorld(const D3DXMATRIX& world)
{
    Check(Device()->SetTransform(D3DTS_WORLD, &world));
}

void Scene::SetBlending(bool on)
{
    Check(Device()->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? TRUE : FALSE));
}

void Scene::UseTexture(IDirect3DTexture9* texture)
{
    Check(Device()->SetTexture(0, texture));
    // Decided anew for each draw, so the to picture and the noise keep their own alpha after a
    // faded draw. Alpha 128 becomes the factor 0x80000000, whose zero colour bits go unused.
    const bool faded = m_fromAlpha && texture == From();
    Check(Device()->SetTextureStageState(0, D3DTSS_ALPHAARG1, faded ? D3DTA_TFACTOR : D3DTA_TEXTURE));
    if (faded) Check(Device()->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(*m_fromAlpha) << 24));
}

void Scene::Draw(IDirect3DTexture9* texture, UINT startVertex, UINT triangles)
{
    UseTexture(texture);
    Check(Device()->DrawPrimitive(D3DPT_TRIANGLELIST, startVertex, triangles));
}

void Scene::DrawIndexed(IDirect3DTexture9* texture, UINT minVertex, UINT vertexCount, UINT startIndex, UINT triangles)
{
    UseTexture(texture);
    Check(Device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, minVertex, vertexCount, startIndex, triangles));
}

bool Scene::End()
{
    Check(Device()->EndScene());
    return !m_failed;
}

void Scene::Check(HRESULT hr)
{
    if (FAILED(hr)) m_failed = true;
}

namespace {

bool SameSize(const TransitionFrame& a, const TransitionFrame& b)
{
    return a.width == b.width && a.height == b.height;
}

} // namespace

int RunFramePass(TransitionFrameSet* frames, const TransitionParam* param, unsigned pos, unsigned total,
                 SceneBuilder build)
{
    // A zero total would divide by zero in Progress, and pos beyond total would wrap total - pos.
    // Equal values are allowed.
    if (total == 0 || !frames || !param || pos > total) return 0;
    const TransitionFrame& out = frames->out;
    if (!IsUsableTransitionFrame(out) || !IsUsableTransitionFrame(frames->from) ||
        !IsUsableTransitionFrame(frames->to) || !SameSize(out, frames->from) || !SameSize(out, frames->to))
        return 0;
    std::lock_guard<std::mutex> hold(RendererLock());
    TransitionRenderer* renderer = GetRenderer();
    if (!renderer || !renderer->PrepareRenderer(out.width, out.height)) return 0;
    // Must live until the read-back is done, since the textures may be reading the caller's own
    // pixels. Its destructor hands them back while the lock is still held.
    const UploadedFrames uploaded = renderer->UploadFrames(*frames);
    if (!uploaded) return 0;
    Scene scene(*renderer, *param, pos, total);
    if (!build(scene)) return 0;
    renderer->GetRenderDevice()->Present();
    return renderer->ReadBackFrame(out) ? 1 : 0;
}

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
}

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    return *D3DXMatrixTranslation(&m, x, y, z);
}

D3DXMATRIX RotationX(float angle)
{
    D3DXMATRIX m;
    return *D3DXMatrixRotationX(&m, angle);
}

D3DXMATRIX RotationY(float angle)
{
    D3DXMATRIX m;
    return *D3DXMatrixRotationY(&m, angle);
}

D3DXMATRIX RotationZ(float angle)
{
    D3DXMATRIX m;
    return *D3DXMatrixRotationZ(&m, angle);
}

D3DXMATRIX Product(std::initializer_list<D3DXMATRIX> factors)
{
    D3DXMATRIX result = Identity();
    // Vectors multiply from the left, so the first factor acts first: a shift by (1, 0, 0), then
    // RotationZ(kHalfPi), takes the origin to (0, 1, 0).
    for (const D3DXMATRIX& f : factors) D3DXMatrixMultiply(&result, &result, &f);
    return result;
}

std::vector<SceneVertex> FrontQuad(const Scene& s)
{
    return {{-s.hw, s.hh, 0, 0, 0}, {s.hw, s.hh, 0, s.U, 0}, {s.hw, -s.hh, 0, s.U, s.V}, {-s.hw, -s.hh, 0, 0, s.V}};
}

std::vector<SceneVertex> AsSixVertices(std::span<const SceneVertex> q)
{
    // Needs at least four corners. Both triangles keep the quad's clockwise order, so culling
    // drops neither.
    return {q[0], q[1], q[2], q[2], q[3], q[0]};
}

void AppendIndices(std::vector<std::uint16_t>& to, std::span<const std::uint16_t> indices, std::uint16_t offset)
{
    // With offset 4, the indices 0, 1, 3 become 4, 5, 7. Sums above 65535 wrap, and `indices` must
    // not view `to`, whose storage can move as it grows.
    for (std::uint16_t i : indices) to.push_back(static_cast<std::uint16_t>(i + offset));
}

} // namespace prismfold
