/*
 * Initialises, clears, copies and converts VARIANT values. A conversion reads the source as a
 * double or as text through two helpers and builds its result in a local VARIANT, so the error
 * returns leave the target unchanged. A target must be initialised beforehand, because its old
 * content is given up according to its type tag.
 */
#include "com/Variant.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "base/WString.h"

void VariantInit(VARIANT* v)
{
    if (!v) return;
    v->vt = VT_EMPTY;
    v->reserved1 = v->reserved2 = v->reserved3 = 0;
    v->llVal = 0;
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v) return E_INVALIDARG;
    // The tag decides how the payload is given up: strings are freed, interface pointers released,
    // and other types merely zeroed.
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    else if ((v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) && v->punkVal)
        v->punkVal->Release();
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src) return E_INVALIDARG;
    if (dest == src) return S_OK;
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal) {
        // Copying by the stored length keeps null characters inside the string.
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
        // The new reference is taken before dest is cleared, so an object held by both variants is
        // not destroyed in between.
        src->punkVal->AddRef();
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

namespace {

bool AsNumber(const VARIANT& v, double* out)
{
    switch (v.vt) {
    case VT_EMPTY: *out = 0; return true;
    case VT_I1: *out = v.cVal; return true;
    case VT_UI1: *out = v.bVal; return true;
    case VT_I2: *out = v.iVal; return true;
    case VT_UI2: *out = v.uiVal; return true;
    case VT_I4: *out = v.lVal; return true;
    case VT_INT: *out = v.intVal; return true;
    case VT_UI4: *out = v.ulVal; return true;
    case VT_UINT: *out = v.uintVal; return true;
    case VT_I8: *out = static_cast<double>(v.llVal); return true;
    case VT_UI8: *out = static_cast<double>(v.ullVal); return true;
    case VT_R4: *out = v.fltVal; return true;
    case VT_R8: *out = v.dblVal; return true;
    // True counts as -1, the numeric value of VARIANT_TRUE.
    case VT_BOOL: *out = v.boolVal ? -1 : 0; return true;
    case VT_BSTR: {
        std::string t = base::Utf16ToUtf8(base::Trim(base::View(v.bstrVal)));
        if (t.empty()) return false;
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        // The number must use up the whole trimmed text: " 42 " gives 42, but "4x" stops at the x
        // and is refused.
        if (!end || *end) return false;
        *out = d;
        return true;
    }
    default: return false;
    }
}

std::u16string AsText(const VARIANT& v)
{
    switch (v.vt) {
    case VT_BSTR: return std::u16string(base::View(v.bstrVal));
    case VT_BOOL: return v.boolVal ? u"True" : u"False";
    case VT_R4:
    case VT_R8: {
        double d = v.vt == VT_R4 ? v.fltVal : v.dblVal;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", d);
        return base::Utf8ToUtf16(buf);
    }
    // Kept apart from the default case, since a value above the signed 64-bit maximum fits no long
    // long.
    case VT_UI8: {
        std::string t = std::to_string(v.ullVal);
        return std::u16string(t.begin(), t.end());
    }
    default: {
        double d = 0;
        AsNumber(v, &d);
        // VT_I8 bypasses the double, which would turn 9007199254740993 into 9007199254740992.
        return base::IntToWStr(v.vt == VT_I8 ? v.llVal : static_cast<long long>(d));
    }
    }
}

} // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT, VARTYPE vt)
{
    if (!dest || !src) return E_INVALIDARG;
    VARIANT result;
    VariantInit(&result);
    if (vt == src->vt) {
        HRESULT hr = VariantCopy(&result, src);
        if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
        // AsText would write these types as "0", so they are refused first.
        if (src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH || src->vt == VT_NULL) return DISP_E_TYPEMISMATCH;
        result.vt = VT_BSTR;
        result.bstrVal = base::AllocBstr(AsText(*src));
    } else {
        double d = 0;
        if (!AsNumber(*src, &d)) return DISP_E_TYPEMISMATCH;
        result.vt = vt;
        switch (vt) {
        // lround takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        case VT_I1: result.cVal = static_cast<signed char>(std::lround(d)); break;
        case VT_UI1: result.bVal = static_cast<BYTE>(std::lround(d)); break;
        case VT_I2: result.iVal = static_cast<SHORT>(std::lround(d)); break;
        case VT_UI2: result.uiVal = static_cast<USHORT>(std::lround(d)); break;
        case VT_I4: result.lVal = static_cast<LONG>(std::lround(d)); break;
        case VT_INT: result.intVal = static_cast<INT>(std::lround(d)); break;
        // llround has at least 64 bits, so 4000000000 fits even where long has 32.
        case VT_UI4: result.ulVal = static_cast<ULONG>(std::llround(d)); break;
        case VT_UINT: result.uintVal = static_cast<UINT>(std::llround(d)); break;
        case VT_I8: result.llVal = std::llround(d); break;
        case VT_UI8: result.ullVal = static_cast<ULONGLONG>(std::llround(d)); break;
        case VT_R4: result.fltVal = static_cast<FLOAT>(d); break;
        case VT_R8: result.dblVal = d; break;
        case VT_BOOL: result.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        default: return DISP_E_TYPEMISMATCH;
        }
    }
    VariantClear(dest);
    *dest = result;
    return S_OK;
}

namespace com {

std::u16string Variant::ToString() const
{
    VARIANT text;
    VariantInit(&text);
    // A failed conversion gives empty text, which the caller cannot tell from an empty string.
    if (FAILED(VariantChangeType(&text, &m_v, 0, VT_BSTR))) return {};
    std::u16string s(base::View(text.bstrVal));
    VariantClear(&text);
    return s;
}

} // namespace com
