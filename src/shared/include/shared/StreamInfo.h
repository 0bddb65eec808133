// The stream description handed out by GetStreamInfo: one 512-byte record,
// or none.
#pragma once

#include <memory>

#include "shared/ComBase.h"
#include "shared/MediaStream.h"

class CStreamInfo : public scombase::CUnknown, public IStreamInfo {
public:
    explicit CStreamInfo(IUnknown* owner = nullptr);

    // IUnknown of the IStreamInfo face goes to the non-delegating methods.
    HRESULT QueryInterface(REFIID iid, void** ppv) override { return NonDelegatingQueryInterface(iid, ppv); }
    ULONG AddRef() override { return NonDelegatingAddRef(); }
    ULONG Release() override { return NonDelegatingRelease(); }
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** ppv) override;

    // Copies the 512 bytes of a StreamInfoRecord; E_POINTER (the held record
    // kept) for null.
    virtual HRESULT SetRecord(const void* record);

    int GetStreamType() override;
    int GetParam1() override;
    int GetFourCC() override;
    int GetParam2() override;
    HRESULT GetText1(BSTR* text) override;
    HRESULT GetText2(BSTR* text) override;
    double GetDuration() override;
    int GetParam3() override;
    AudioFormat* GetAudioFormat() override;
    VideoFormat* GetVideoFormat() override;
    std::int64_t GetLongParam1() override;
    std::int64_t GetLongParam2() override;

private:
    std::unique_ptr<StreamInfoRecord> m_record;
};
