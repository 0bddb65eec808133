// The burner base: settings, sinks and the folder-to-image operation; every
// drive operation answers E_NOTIMPL until a back end supplies it.
#pragma once

#include <atomic>

#include "Emberdisc.h"
#include "com/ComPtr.h"
#include "com/Server.h"

struct IStream;

namespace emberdisc {

// Common ground of the drive back ends. A back end derives from this, overrides the operations its
// library can do, and reads the protected fields at the moment it writes or erases.
class CBurnerBase : public com::Object<IBurner> {
public:
    HRESULT GetSupportedMedia(LONG* mask) override { return E_NOTIMPL; }
    HRESULT GetBurnerFlags(LONG* flags) override;
    HRESULT SetOption(LONG option) override;
    HRESULT GetCloseMedia(VARIANT_BOOL* value) override;
    HRESULT SetCloseMedia(VARIANT_BOOL value) override;
    HRESULT GetAuxFlag(VARIANT_BOOL* value) override;
    HRESULT SetAuxFlag(VARIANT_BOOL value) override;
    HRESULT GetVolumeLabel(BSTR* label) override;
    HRESULT SetVolumeLabel(BSTR label) override;
    HRESULT GetFullErase(VARIANT_BOOL* value) override;
    HRESULT SetFullErase(VARIANT_BOOL value) override;
    HRESULT GetMediaKind(LONG* kind) override { return E_NOTIMPL; }
    HRESULT SetBurnEvents(IBurnEvents* sink, LONG value) override;
    HRESULT SetEraseEvents(IEraseEvents* sink, LONG value) override;
    HRESULT SetISOMakingEvents(IISOMakingEvents* sink, LONG value) override;
    HRESULT IsBlank(VARIANT_BOOL* blank) override { return E_NOTIMPL; }
    HRESULT GetFreeSpace(ULONGLONG* bytes) override { return E_NOTIMPL; }
    HRESULT GetTotalSpace(ULONGLONG* bytes) override { return E_NOTIMPL; }
    HRESULT GetVendor(BSTR* vendor) override { return E_NOTIMPL; }
    HRESULT GetProduct(BSTR* product) override { return E_NOTIMPL; }
    HRESULT GetDrivePath(BSTR* path) override { return E_NOTIMPL; }
    HRESULT Eject() override { return E_NOTIMPL; }
    HRESULT Load() override { return E_NOTIMPL; }
    HRESULT Lock() override { return E_NOTIMPL; }
    HRESULT Unlock() override { return E_NOTIMPL; }
    HRESULT EnableMcn() override { return E_NOTIMPL; }
    HRESULT DisableMcn() override { return E_NOTIMPL; }
    HRESULT WriteFolder(BSTR dvdFolder) override { return E_NOTIMPL; }
    HRESULT WriteImage(BSTR isoFile) override { return E_NOTIMPL; }
    HRESULT CancelWrite() override { return E_NOTIMPL; }
    HRESULT Erase() override { return E_NOTIMPL; }
    HRESULT MakeIsoFromFolder(BSTR dvdFolder, BSTR isoFile) override;

    // Opens the drive for the back end.
    virtual bool Init() { return false; }
    // Writes a prepared image stream (IMAPI2 only).
    virtual HRESULT WriteStream(IStream* stream) { return E_NOTIMPL; }

protected:
    CBurnerBase() = default;
    // The cast matters because the result travels as void*: the caller reads it back as an
    // interface pointer, so it must already be the address of the IBurner part.
    void* FindInterface(REFIID iid) override { return iid == IID_IBurner ? static_cast<IBurner*>(this) : nullptr; }
    IBurner* Self() { return static_cast<IBurner*>(this); }

    // Does nothing until SetBurnEvents has supplied a sink. The call is direct, so a handler that
    // takes long holds up the caller.
    void NotifyBurn(IUnknown* sender, LONG percent)
    {
        if (m_burnSink) m_burnSink->OnBurnProgress(sender, percent);
    }
    void NotifyErase(IUnknown* sender, LONG state)
    {
        if (m_eraseSink) m_eraseSink->OnEraseState(sender, state);
    }

    // Stays 0 unless a back end sets it; CBurnerIMAPIv2 sets 1 in its constructor.
    LONG m_burnerFlags = 0;
    // Any nonzero value means true. The default 1 isn't VARIANT_TRUE (-1), so test this against
    // zero and don't compare it with that constant.
    VARIANT_BOOL m_closeMedia = 1;
    VARIANT_BOOL m_fullErase = 0;
    VARIANT_BOOL m_auxFlag = 0;
    // Used as the volume name of images made from a folder. While it's empty,
    // CBurnerIMAPIv2::WriteFolder leaves the image's own name in place.
    base::Bstr m_volumeLabel;
    com::ComPtr<IBurnEvents> m_burnSink;
    com::ComPtr<IEraseEvents> m_eraseSink;
    com::ComPtr<IISOMakingEvents> m_isoSink;
    LONG m_burnValue = 0;
    LONG m_eraseValue = 0;
    LONG m_isoValue = 0;
    // Atomic because the cancel comes from another thread than the write that sets and clears it.
    std::atomic<LONG> m_writing{0}; // 1 while a data write runs (read by CancelWrite)
};

// Out-string helpers shared by the back ends.
HRESULT OutBstr(std::u16string_view text, BSTR* out);

} // namespace emberdisc
