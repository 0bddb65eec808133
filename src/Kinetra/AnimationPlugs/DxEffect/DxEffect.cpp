// Effect objects: the picture on a turning cube face (the "3D Rotate Cube"
// transition of the transition manager) and a fade of its alpha channel.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "AnimationPlugin.h"
#include "PluginTable.h"
#include "Crossway.h"
#include "PixelBuffer.h"

namespace {

using kinetra::PixelBuffer;

// One counted hold on the transition manager for the life of this library,
// taken at the first rotate call rather than at every frame.
class CrosswayHold {
public:
    // Renders one frame of a turning cube face, or fades a picture's alpha. The cube object
    // borrows the transition manager: it asks for a moment in the change from a transparent
    // picture to the caller's and copies the result into its own buffer. Acquire has to succeed
    // before the manager is used. The fade instead works on the caller's pixels and returns the
    // same pointer, so the two objects differ in who owns the output.
    bool Acquire()
    {
        // Runs once even with several threads, and the others wait for the result. A failed start
        // is remembered as well and not tried again.
        std::call_once(m_once, [this] { m_held = InitCrossway(nullptr) != 0; });
        return m_held;
    }
    ~CrosswayHold()
    {
        // Gives back only a hold that was really taken, so the manager's count stays balanced.
        if (m_held) DeInitCrossway();
    }

private:
    std::once_flag m_once;
    bool m_held = false;
};

CrosswayHold& Crossway()
{
    static CrosswayHold hold;
    return hold;
}

// params[0] is the starting angle in degrees and params[1] the change per frame.
class CPerspectiveObj final : public IEffectFunc {
public:
    HRESULT GetGUID(WCHAR* buffer, int size) override
    {
        return CopyPluginText(u"{C7EB637D-9B7B-40f5-81F3-3BA32BE560F9}", buffer, size);
    }
    HRESULT GetName(WCHAR* buffer, int size) override { return CopyPluginText(u"Rotate", buffer, size); }

    HRESULT Process(int frame, int width, int height, BYTE* pixels, int paramCount, const double* params, int* outWidth,
                    int* outHeight, BYTE** outPixels) override
    {
        if (frame < 0 || paramCount != 2 || !params || !pixels || width <= 0 || height <= 0 || !outWidth ||
            !outHeight || !outPixels)
            return E_INVALIDARG;
        if (params[0] < 0 || params[0] > 90) return E_INVALIDARG;
        if (static_cast<long long>(width) * height > kinetra::kMaxOutputPixels) return E_INVALIDARG;
        // Only the start has to lie in 0 to 90; the moving angle is held there. A start of 80 with
        // 5 per frame gives 95 at frame 3, used as 90.
        const double angle = std::clamp(params[0] + params[1] * frame, 0.0, 90.0);
        if (!Crossway().Acquire()) return E_FAIL;

        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        // clear is the transparent picture the cube turns away from. Drawing into result first
        // leaves m_buffer untouched if the effect fails.
        std::vector<uint32_t> clear(count, 0), result(count, 0);
        TransitionFrameSet set{};
        set.from = {reinterpret_cast<BYTE*>(clear.data()), width, height, width * 4, 0, 0};
        set.to = {pixels, width, height, width * 4, 0, 0};
        set.out = {reinterpret_cast<BYTE*>(result.data()), width, height, width * 4, 0, 0};
        TransitionParam param{GetTransitionID(CubeIndex()), 0, 1};
        // Only the second half of the transition is used: angle 0 is step 90 of 180, 30.9 is cut
        // to 30 and gives step 120, and 90 is the last step.
        if (!CalcTransitionEffect(&set, &param, static_cast<unsigned>(static_cast<int>(angle) + 90), 180))
            return E_FAIL;

        BYTE* out = m_buffer.Prepare(width, height);
        if (!out) return E_INVALIDARG;
        std::memcpy(out, result.data(), count * 4);
        *outWidth = width;
        *outHeight = height;
        *outPixels = out;
        return S_OK;
    }

private:
    // The first entry named "3D Rotate Cube"; one past the last when none is
    // (the manager answers that index with its plain cut).
    static int CubeIndex()
    {
        const int n = GetTransitionCount();
        int index = 0;
        // Leaves index at n when no name matches, which is the value past the last entry.
        for (; index < n; ++index) {
            WCHAR name[64] = {};
            GetTransitionNameByIndex(index, name, 64);
            if (std::u16string_view(name) == u"3D Rotate Cube") break;
        }
        return index;
    }

    PixelBuffer m_buffer;
};

// params[0] is the starting alpha and params[1] the change per frame, on a scale of 0 to 255.
class CTransparencyObj final : public IEffectFunc {
public:
    HRESULT GetGUID(WCHAR* buffer, int size) override
    {
        return CopyPluginText(u"{D012383D-6D99-4a43-B93C-158697F8D5BC}", buffer, size);
    }
    HRESULT GetName(WCHAR* buffer, int size) override { return CopyPluginText(u"Transparency", buffer, size); }

    // Scales the caller's own alpha channel in place.
    HRESULT Process(int frame, int width, int height, BYTE* pixels, int paramCount, const double* params, int* outWidth,
                    int* outHeight, BYTE** outPixels) override
    {
        if (frame < 0 || paramCount != 2 || !params || !pixels || width <= 0 || height <= 0 || !outWidth ||
            !outHeight || !outPixels)
            return E_INVALIDARG;
        const double raw = std::trunc(params[0] + params[1] * frame);
        // Past the range, the direction of the fade picks the end: from 255 by -10, frame 30 is
        // -45 and becomes 0; from 0 by 10 it is 300 and becomes 255.
        const unsigned alpha = (raw < 0 || raw > 255) ? (params[1] >= 0 ? 255u : 0u) : static_cast<unsigned>(raw);
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        for (size_t i = 0; i < count; ++i) {
            // In a 32-bit ARGB pixel stored low byte first, alpha is the fourth byte; the colour
            // bytes stay as they are.
            BYTE& a = pixels[i * 4 + 3];
            // An alpha of 200 scaled by 128 becomes 100. Passing the same pixels again scales them
            // a second time, so each frame needs the original picture.
            a = static_cast<BYTE>(a * alpha / 255);
        }
        *outWidth = width;
        *outHeight = height;
        *outPixels = pixels;
        return S_OK;
    }
};

const kinetra::PluginTable<IEffectFunc>& Objects()
{
    // Built at the first call and used by both exports below.
    static const auto table = kinetra::PluginTable<IEffectFunc>::Of<CPerspectiveObj, CTransparencyObj>();
    return table;
}

} // namespace

extern "C" DW_EXPORT HRESULT EFFGetEffectFuncCount(int* count)
{
    return Objects().Count(count);
}

extern "C" DW_EXPORT HRESULT EFFGetEffectFunc(int index, IEffectFunc** out)
{
    return Objects().Get(index, out);
}
