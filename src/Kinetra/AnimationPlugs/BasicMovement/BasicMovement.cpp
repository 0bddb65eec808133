// Movement objects: zoom a picture by a per-frame step, or turn it about its
// centre, a corner or a point of a larger canvas. Drawn with GDI+, which this
// library starts when it is loaded.
#include <cmath>
#include <memory>
#include <vector>

#include "AnimationPlugin.h"
#include "gdiplus/GdiPlusFlat.h"
#include "PixelBuffer.h"
#include "PluginTable.h"

namespace {

using kinetra::PixelBuffer;

// GDI+ for this library's drawing, started at load and never shut down.
struct GdiPlusStart {
    // Produces a scaled or turned copy of a 32-bit ARGB picture for a given frame. Process works
    // out the output size first and, when no pixels are passed, returns just that. Otherwise
    // Wrapped lends the caller's picture to GDI+, a Canvas takes the drawing, and Deliver copies
    // the result into the object's own PixelBuffer, which the caller's output pointer then refers
    // to. GDI+ has to be running before a Canvas or Wrapped is made, which is why this constructor
    // runs for a global object at load. The exported functions hand out the objects from one
    // shared table.
    GdiPlusStart()
    {
        GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
        ULONG_PTR token = 0;
        GdiplusStartup(&token, &input, nullptr);
    }
} g_gdiplus;

// A 32bppARGB picture of its own, transparent, with a drawing surface.
class Canvas {
public:
    // The bitmap draws straight into m_pixels, so the vector must not be resized while the bitmap
    // exists. The chain stops at the first failing call, and the caller has to ask Valid() before
    // drawing.
    Canvas(int width, int height) : m_pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0)
    {
        m_ok = GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                         reinterpret_cast<BYTE*>(m_pixels.data()), &m_bitmap) == Ok &&
               GdipGetImageGraphicsContext(Image(), &m_graphics) == Ok &&
               GdipSetInterpolationMode(m_graphics, InterpolationModeHighQualityBilinear) == Ok;
    }
    // A copy would delete the same GDI+ handles twice and draw into the other object's memory.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    ~Canvas()
    {
        // The surface goes before the bitmap it draws on.
        if (m_graphics) GdipDeleteGraphics(m_graphics);
        if (m_bitmap) GdipDisposeImage(Image());
    }
    bool Valid() const { return m_ok; }
    GpGraphics* G() const { return m_graphics; }
    GpImage* Image() const { return reinterpret_cast<GpImage*>(m_bitmap); }
    // Ends drawing so that the pixels are final.
    void Finish()
    {
        if (m_graphics) GdipDeleteGraphics(m_graphics);
        // Cleared so that the destructor does not delete it again; G() returns null from here on.
        m_graphics = nullptr;
    }
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }

private:
    // Released only after the destructor's body has disposed of the bitmap that uses this memory.
    std::vector<uint32_t> m_pixels;
    GpBitmap* m_bitmap = nullptr;
    GpGraphics* m_graphics = nullptr;
    bool m_ok = false;
};

// A caller's picture wrapped in place.
class Wrapped {
public:
    // Nothing is copied: pixels must hold width x height x 4 bytes without row padding and stay
    // valid as long as this object.
    Wrapped(int width, int height, BYTE* pixels)
    {
        m_ok = GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB, pixels, &m_bitmap) == Ok;
    }
    Wrapped(const Wrapped&) = delete;
    Wrapped& operator=(const Wrapped&) = delete;
    ~Wrapped()
    {
        if (m_bitmap) GdipDisposeImage(Image());
    }
    bool Valid() const { return m_ok; }
    GpImage* Image() const { return reinterpret_cast<GpImage*>(m_bitmap); }

private:
    GpBitmap* m_bitmap = nullptr;
    bool m_ok = false;
};

HRESULT Deliver(PixelBuffer& buffer, const Canvas& canvas, int width, int height, int* outWidth, int* outHeight,
                BYTE** outPixels)
{
    BYTE* out = buffer.Prepare(width, height);
    // The output arguments are written only after this check, so a failure leaves them as they
    // were.
    if (!out) return E_INVALIDARG;
    std::memcpy(out, canvas.Pixels().data(), static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    *outWidth = width;
    *outHeight = height;
    *outPixels = out;
    return S_OK;
}

// Parameters come in pairs for width and height: base size in 0 and 1, step per frame in 2 and 3,
// maximum in 4 and 5.
class CZoomInOutObj final : public IMovementFunc {
public:
    HRESULT GetGUID(WCHAR* buffer, int size) override
    {
        return CopyPluginText(u"{1E6165C4-F357-4d33-AC4F-ABF3D9442190}", buffer, size);
    }
    HRESULT GetName(WCHAR* buffer, int size) override { return CopyPluginText(u"Zoom In and Out", buffer, size); }

    HRESULT Process(int frame, int width, int height, BYTE* pixels, int paramCount, const double* params, int* outWidth,
                    int* outHeight, BYTE** outPixels) override
    {
        if (frame < 0 || paramCount != 6 || !params || !outWidth || !outHeight) return E_INVALIDARG;
        if (params[2] < 0 || params[3] < 0) return E_INVALIDARG;
        const int w = Side(frame, params[0], params[2], params[4]);
        const int h = Side(frame, params[1], params[3], params[5]);
        // Also catches the -1 with which Side reports a value out of range. The product is taken
        // in 64 bits because two large sides overflow int.
        if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kinetra::kMaxOutputPixels) return E_INVALIDARG;
        // A size query ends here, before the input size is checked, because the result does not
        // depend on it.
        if (!pixels) {
            *outWidth = w;
            *outHeight = h;
            return S_OK;
        }
        if (width <= 0 || height <= 0 || !outPixels) return E_INVALIDARG;
        Canvas canvas(w, h);
        Wrapped input(width, height, pixels);
        if (!canvas.Valid() || !input.Valid()) return E_FAIL;
        // Stretches the whole input over the whole canvas, so the proportions change when w and h
        // grow differently.
        if (GdipDrawImageRectRect(canvas.G(), input.Image(), 0, 0, float(w), float(h), 0, 0, float(width),
                                  float(height), UnitPixel, nullptr, nullptr, nullptr) != Ok)
            return E_FAIL;
        canvas.Finish();
        return Deliver(m_buffer, canvas, w, h, outWidth, outHeight, outPixels);
    }

private:
    // Whole part of (frame x step x whole base + 0.5), at most the maximum; 0 becomes 1.
    static int Side(int frame, double base, double step, double maximum)
    {
        // Frame 10 with step 0.05 and base 320.9 gives trunc(160.5) = 160. Frame 0 gives 0, which
        // ends up as a side of 1.
        double v = std::trunc(frame * step * std::trunc(base) + 0.5);
        if (maximum < v) v = std::trunc(maximum);
        // Must precede the cast, as converting a double outside int's range is undefined.
        if (v > 1e9 || v < -1e9) return -1;
        int side = static_cast<int>(v);
        return side == 0 ? 1 : side;
    }

    PixelBuffer m_buffer;
};

struct Box {
    int width, height;
};

// The box around a w x h rectangle turned by `angle` degrees, corners cut
// to whole numbers.
Box BoundingBox(int w, int h, double angle)
{
    // Turns by a and by 360 - a need boxes of the same size, so 270 is treated as 90.
    if (angle > 180) angle = 360 - angle;
    if (angle < -180) angle += 360;
    const float radians = static_cast<float>(angle * 6.2832 / 360);
    const float c = std::cos(radians), s = std::sin(radians);
    // The corners turned about (0, 0). A 100 x 100 square at 45 degrees has x at 0, 70, -70, 0 and
    // y at 0, 70, 70, 141, so its box is 140 x 141.
    const int xs[4] = {0, int(w * c), int(-h * s), int(w * c - h * s)};
    const int ys[4] = {0, int(w * s), int(h * c), int(w * s + h * c)};
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    return {maxX - minX, maxY - minY};
}

// The angle is params[0] plus params[1] per frame, in degrees, and params[2] picks the mode. Mode
// 6 also needs the picture's position in 3 and 4 and the size of the larger canvas in 5 and 6.
class CRotateObj final : public IMovementFunc {
public:
    HRESULT GetGUID(WCHAR* buffer, int size) override
    {
        return CopyPluginText(u"{CF77778A-4062-465a-BA05-51F8F25324DA}", buffer, size);
    }
    HRESULT GetName(WCHAR* buffer, int size) override { return CopyPluginText(u"Rotate", buffer, size); }

    HRESULT Process(int frame, int width, int height, BYTE* pixels, int paramCount, const double* params, int* outWidth,
                    int* outHeight, BYTE** outPixels) override
    {
        if (frame < 0 || (paramCount != 3 && paramCount != 7) || !params || !outWidth || !outHeight)
            return E_INVALIDARG;
        // Needed even for a size query, because the output size is derived from the input size.
        if (width <= 0 || height <= 0) return E_INVALIDARG;
        const double angle = params[0] + frame * params[1];
        const int mode = static_cast<int>(params[2]);
        // px and py say where the unturned picture is drawn; each mode picks them so that its
        // pivot falls on the middle of the output.
        int W = 0, H = 0, px = 0, py = 0;
        int cw = 0, ch = 0; // the canvas of mode 6
        switch (mode) {
        case 1: {
            Box b = BoundingBox(width, height, angle);
            W = b.width;
            H = b.height;
            px = (W - width) / 2;
            py = (H - height) / 2;
            break;
        }
        case 2:
        case 3:
        case 4:
        case 5: {
            // No point is further from a corner than the diagonal, so a square of two diagonals
            // fits at every angle and keeps its size from frame to frame. A 30 x 40 picture gives
            // 100 x 100.
            const float diagonal = std::sqrt(float(width) * float(width) + float(height) * float(height));
            W = H = static_cast<int>(2 * diagonal + 0.5f);
            // The pivot is the top left corner in mode 2, top right in 3, bottom left in 4 and
            // bottom right in 5. For 30 x 40, mode 5 draws at (20, 10), so that corner lands on
            // (50, 50).
            px = (mode == 2 || mode == 4) ? W / 2 : W / 2 - width;
            py = (mode == 2 || mode == 3) ? H / 2 : H / 2 - height;
            break;
        }
        case 6: {
            // With three parameters, params[3] to params[6] would be read past the end.
            if (paramCount != 7) return E_INVALIDARG;
            cw = static_cast<int>(params[5]);
            ch = static_cast<int>(params[6]);
            if (cw <= 0 || ch <= 0 || cw > 1600 || ch > 1600) return E_INVALIDARG;
            Box b = BoundingBox(cw, ch, angle);
            W = b.width;
            H = b.height;
            px = (W - cw) / 2;
            py = (H - ch) / 2;
            break;
        }
        default: return E_INVALIDARG;
        }
        // Cutting corners to whole numbers can leave nothing: a 1 x 1 picture at 45 degrees has a
        // box 0 wide.
        W = std::max(W, 1);
        H = std::max(H, 1);
        if (static_cast<long long>(W) * H > kinetra::kMaxOutputPixels) return E_INVALIDARG;
        if (!pixels) {
            *outWidth = W;
            *outHeight = H;
            return S_OK;
        }
        if (!outPixels) return E_INVALIDARG;
        Wrapped input(width, height, pixels);
        if (!input.Valid()) return E_FAIL;
        // Lives until the end of the method because drawn may point to its bitmap.
        std::unique_ptr<Canvas> stage; // mode 6: the picture on its canvas first
        GpImage* drawn = input.Image();
        int dw = width, dh = height;
        if (mode == 6) {
            stage = std::make_unique<Canvas>(cw, ch);
            // Whatever lies outside the cw x ch canvas is cut off here, before the turn.
            if (!stage->Valid() ||
                GdipDrawImageRectI(stage->G(), input.Image(), int(params[3]), int(params[4]), width, height) != Ok)
                return E_FAIL;
            drawn = stage->Image();
            dw = cw;
            dh = ch;
        }
        Canvas canvas(W, H);
        if (!canvas.Valid()) return E_FAIL;
        // The same whole-number halves as in px and py; with an odd W, a fractional centre would
        // miss the pivot by half a pixel.
        const float cx = float(W / 2), cy = float(H / 2);
        // With prepend order the last transform added acts first: points move by (-cx, -cy), turn
        // about the origin, then move back.
        if (GdipTranslateWorldTransform(canvas.G(), cx, cy, MatrixOrderPrepend) != Ok ||
            GdipRotateWorldTransform(canvas.G(), float(angle), MatrixOrderPrepend) != Ok ||
            GdipTranslateWorldTransform(canvas.G(), -cx, -cy, MatrixOrderPrepend) != Ok ||
            GdipDrawImageRectI(canvas.G(), drawn, px, py, dw, dh) != Ok)
            return E_FAIL;
        canvas.Finish();
        return Deliver(m_buffer, canvas, W, H, outWidth, outHeight, outPixels);
    }

private:
    PixelBuffer m_buffer;
};

const kinetra::PluginTable<IMovementFunc>& Objects()
{
    // Built at the first call; both exports read this one table.
    static const auto table = kinetra::PluginTable<IMovementFunc>::Of<CZoomInOutObj, CRotateObj>();
    return table;
}

} // namespace

extern "C" DW_EXPORT HRESULT MMGetMovementFuncCount(int* count)
{
    return Objects().Count(count);
}

extern "C" DW_EXPORT HRESULT MMGetMovementFunc(int index, IMovementFunc** out)
{
    return Objects().Get(index, out);
}
