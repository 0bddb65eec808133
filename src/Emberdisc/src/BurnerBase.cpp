/*
 * Stores the settings and event sinks that a burner back end reads when it writes or erases, and
 * passes folder-to-image work to MakeIsoImage. The setters change fields alone, so no drive is
 * touched here and a new value counts from the next operation that reads it. Out pointers are
 * checked before use: a null one gives E_INVALIDARG and nothing is written.
 */
#include "BurnerBase.h"

#include "IsoMaking.h"
#include "base/WString.h"

namespace emberdisc {

// Allocates a new string for the caller on success; a failed allocation leaves *out null and is
// reported as E_OUTOFMEMORY.
HRESULT OutBstr(std::u16string_view text, BSTR* out)
{
    if (!out) return E_INVALIDARG;
    *out = base::AllocBstr(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBurnerBase::GetBurnerFlags(LONG* flags)
{
    if (!flags) return E_INVALIDARG;
    *flags = m_burnerFlags;
    return S_OK;
}

HRESULT CBurnerBase::SetOption(LONG option)
{
    return option >= 1 && option <= 4 ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBurnerBase::GetCloseMedia(VARIANT_BOOL* value)
{
    if (!value) return E_INVALIDARG;
    *value = m_closeMedia;
    return S_OK;
}

HRESULT CBurnerBase::SetCloseMedia(VARIANT_BOOL value)
{
    m_closeMedia = value;
    return S_OK;
}

HRESULT CBurnerBase::GetAuxFlag(VARIANT_BOOL* value)
{
    if (!value) return E_INVALIDARG;
    *value = m_auxFlag;
    return S_OK;
}

HRESULT CBurnerBase::SetAuxFlag(VARIANT_BOOL value)
{
    m_auxFlag = value;
    return S_OK;
}

HRESULT CBurnerBase::GetVolumeLabel(BSTR* label)
{
    if (!label) return E_INVALIDARG;
    return OutBstr(m_volumeLabel.View(), label);
}

// An empty but non-null label is accepted; null is refused and the old label stays.
HRESULT CBurnerBase::SetVolumeLabel(BSTR label)
{
    if (!label) return E_INVALIDARG;
    m_volumeLabel = base::Bstr(base::View(label));
    return S_OK;
}

HRESULT CBurnerBase::GetFullErase(VARIANT_BOOL* value)
{
    if (!value) return E_INVALIDARG;
    *value = m_fullErase;
    return S_OK;
}

HRESULT CBurnerBase::SetFullErase(VARIANT_BOOL value)
{
    m_fullErase = value;
    return S_OK;
}

HRESULT CBurnerBase::SetBurnEvents(IBurnEvents* sink, LONG value)
{
    if (!sink) return E_INVALIDARG;
    // Replaces the earlier sink, so one burn sink is in use at a time.
    m_burnSink = com::ComPtr<IBurnEvents>(sink);
    m_burnValue = value;
    return S_OK;
}

HRESULT CBurnerBase::SetEraseEvents(IEraseEvents* sink, LONG value)
{
    if (!sink) return E_INVALIDARG;
    m_eraseSink = com::ComPtr<IEraseEvents>(sink);
    m_eraseValue = value;
    return S_OK;
}

HRESULT CBurnerBase::SetISOMakingEvents(IISOMakingEvents* sink, LONG value)
{
    if (!sink) return E_INVALIDARG;
    m_isoSink = com::ComPtr<IISOMakingEvents>(sink);
    m_isoValue = value;
    return S_OK;
}

HRESULT CBurnerBase::MakeIsoFromFolder(BSTR dvdFolder, BSTR isoFile)
{
    return MakeIsoImage(IsoCaller::Burner, dvdFolder, isoFile, m_volumeLabel.Get(), nullptr);
}

} // namespace emberdisc
