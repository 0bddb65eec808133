// The animation plug-in manager: one object that loads the plug-ins of the
// program's AnimationPlugs folder and offers their function objects by kind.
#pragma once

#include "AnimationPlugin.h"
#include "base/Bstr.h"
#include "com/Unknwn.h"

inline constexpr CLSID CLSID_KinetraObj = MakeGuid("{7129BCCB-A8E7-4850-9B64-4343194F2B4A}");
inline constexpr IID IID_IKinetra = MakeGuid("{2BD58AE4-BD18-419B-A233-2C33BA619243}");

// The function objects come out as raw pointers that the caller reads as
// IMotionPathFunc, IMovementFunc or IEffectFunc; they are not counted.
struct IKinetra : IUnknown {
    virtual HRESULT GetMotionPathFuncCount(int* count) = 0;
    virtual HRESULT GetMotionPathFunc(int index, LONG** func) = 0;
    // The first object whose identifier text equals `identifier` exactly.
    virtual HRESULT GetMotionPathFuncByGUID(BSTR identifier, LONG** func) = 0;
    virtual HRESULT GetMovementCount(int* count) = 0;
    virtual HRESULT GetMovementFunc(int index, LONG** func) = 0;
    virtual HRESULT GetMovementFuncByGUID(BSTR identifier, LONG** func) = 0;
    virtual HRESULT GetEffectCount(int* count) = 0;
    virtual HRESULT GetEffectFunc(int index, LONG** func) = 0;
    virtual HRESULT GetEffectFuncByGUID(BSTR identifier, LONG** func) = 0;

protected:
    ~IKinetra() = default;
};
