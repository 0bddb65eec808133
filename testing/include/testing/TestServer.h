// The interface of the test server module.
#pragma once

#include "com/Unknwn.h"

inline constexpr CLSID CLSID_TestCounter = MakeGuid("{8A3C1E52-6B0D-4F1A-9E27-3C5D7A1B9F40}");
inline constexpr IID IID_ITestCounter = MakeGuid("{8A3C1E53-6B0D-4F1A-9E27-3C5D7A1B9F40}");

struct ITestCounter : IUnknown {
    virtual HRESULT Add(LONG value, LONG* total) = 0;

protected:
    // Protected and non-virtual, so code holding an ITestCounter pointer cannot delete it and has
    // to give it up through Release.
    ~ITestCounter() = default;
};
