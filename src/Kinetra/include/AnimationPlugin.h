// The contract between the animation plug-ins (files ending in "Movement.so",
// "MotionPath.so" and "Effect.so" in the program's AnimationPlugs folder) and
// their hosts.
//
// The function objects are plain abstract classes, not COM objects: no
// reference counting, owned by the plug-in for the life of the library. The
// binary contract is "built by the same compiler from this same header": the
// virtual functions keep this order (GetGUID, GetName, the operation, the
// destructor) and these meanings.
//
// Pixels are 32bppARGB (bytes blue, green, red, alpha), rows top-down,
// stride = width * 4. A negative frame is E_INVALIDARG everywhere.
#pragma once

#include <string_view>

#include "base/HResult.h"

struct IMovementFunc {
    virtual HRESULT GetGUID(WCHAR* buffer, int size) = 0;
    virtual HRESULT GetName(WCHAR* buffer, int size) = 0;
    // The picture of animation frame `frame`. With null `pixels` only the
    // output size is computed. The output stays valid until the next call.
    virtual HRESULT Process(int frame, int width, int height, BYTE* pixels, int paramCount, const double* params,
                            int* outWidth, int* outHeight, BYTE** outPixels) = 0;
    virtual ~IMovementFunc() = default;
};

struct IMotionPathFunc {
    virtual HRESULT GetGUID(WCHAR* buffer, int size) = 0;
    virtual HRESULT GetName(WCHAR* buffer, int size) = 0;
    // Where an object moving from (x0, y0) to (x1, y1) stands at `frame`.
    virtual HRESULT CalcPosition(int frame, int x0, int y0, int x1, int y1, int paramCount, const double* params,
                                 int* outX, int* outY) = 0;
    virtual ~IMotionPathFunc() = default;
};

struct IEffectFunc {
    virtual HRESULT GetGUID(WCHAR* buffer, int size) = 0;
    virtual HRESULT GetName(WCHAR* buffer, int size) = 0;
    virtual HRESULT Process(int frame, int width, int height, BYTE* pixels, int paramCount, const double* params,
                            int* outWidth, int* outHeight, BYTE** outPixels) = 0;
    virtual ~IEffectFunc() = default;
};

// The exports of each kind of plug-in.
using MMGetMovementFuncCountFunc = HRESULT (*)(int* count);
using MMGetMovementFuncFunc = HRESULT (*)(int index, IMovementFunc** out);
using MPGetMotionPathFuncCountFunc = HRESULT (*)(int* count);
using MPGetMotionPathFuncFunc = HRESULT (*)(int index, IMotionPathFunc** out);
using EFFGetEffectFuncCountFunc = HRESULT (*)(int* count);
using EFFGetEffectFuncFunc = HRESULT (*)(int index, IEffectFunc** out);

// GetGUID and GetName: the text and its terminating zero into a buffer of
// `size` characters; E_INVALIDARG when it does not fit.
inline HRESULT CopyPluginText(std::u16string_view text, WCHAR* buffer, int size)
{
    if (!buffer || size < static_cast<int>(text.size()) + 1) return E_INVALIDARG;
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i];
    buffer[text.size()] = 0;
    return S_OK;
}
