// The VARIANT subset the system passes: empty, integers, floating point,
// booleans, BSTR texts and interface pointers.
#pragma once

#include "base/Bstr.h"
#include "com/Unknwn.h"

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VarEnum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
};

struct VARIANT {
    VARTYPE vt;
    WORD reserved1, reserved2, reserved3;
    union {
        LONGLONG llVal;
        ULONGLONG ullVal;
        LONG lVal;
        ULONG ulVal;
        INT intVal;
        UINT uintVal;
        SHORT iVal;
        USHORT uiVal;
        signed char cVal;
        BYTE bVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Conversions between the numeric types, booleans and BSTR text.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

namespace com {

// Owns one VARIANT and clears it.
class Variant {
public:
    Variant() { VariantInit(&m_v); }
    explicit Variant(LONG v)
    {
        VariantInit(&m_v);
        m_v.vt = VT_I4;
        m_v.lVal = v;
    }
    explicit Variant(std::u16string_view text)
    {
        VariantInit(&m_v);
        m_v.vt = VT_BSTR;
        m_v.bstrVal = base::AllocBstr(text);
    }
    Variant(const Variant& o)
    {
        VariantInit(&m_v);
        VariantCopy(&m_v, &o.m_v);
    }
    Variant& operator=(const Variant& o)
    {
        if (this != &o) VariantCopy(&m_v, &o.m_v);
        return *this;
    }
    ~Variant() { VariantClear(&m_v); }
    VARIANT* Ptr() { return &m_v; }
    const VARIANT& Get() const { return m_v; }
    VARIANT* Out()
    {
        VariantClear(&m_v);
        return &m_v;
    }
    // The value as text (empty when it cannot be converted).
    std::u16string ToString() const;

private:
    VARIANT m_v;
};

} // namespace com
