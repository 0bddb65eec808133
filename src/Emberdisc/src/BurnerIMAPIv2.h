// A recorder driven through the disc mastering interfaces (IMAPI2).
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>

#include "BurnerBase.h"
#include "imapi2/Imapi2.h"

namespace emberdisc {

class CBurnerIMAPIv2 : public CBurnerBase {
public:
    CBurnerIMAPIv2();
    ~CBurnerIMAPIv2() override;

    void SetRecorderIndex(LONG index) { m_recorderIndex = index; }
    LONG RecorderIndex() const { return m_recorderIndex; }
    bool Init() override;
    HRESULT WriteStream(IStream* stream) override;

    HRESULT GetSupportedMedia(LONG* mask) override;
    HRESULT GetMediaKind(LONG* kind) override;
    HRESULT IsBlank(VARIANT_BOOL* blank) override;
    HRESULT GetFreeSpace(ULONGLONG* bytes) override;
    HRESULT GetTotalSpace(ULONGLONG* bytes) override;
    HRESULT GetVendor(BSTR* vendor) override;
    HRESULT GetProduct(BSTR* product) override;
    HRESULT GetDrivePath(BSTR* path) override;
    HRESULT Eject() override;
    HRESULT Load() override;
    HRESULT Lock() override;
    HRESULT Unlock() override;
    HRESULT EnableMcn() override;
    HRESULT DisableMcn() override;
    HRESULT WriteFolder(BSTR dvdFolder) override;
    HRESULT WriteImage(BSTR isoFile) override;
    HRESULT CancelWrite() override;
    HRESULT Erase() override;

    // How long GetMediaKind waits for a disc that is becoming ready.
    static constexpr auto kReadyRetryInterval = std::chrono::milliseconds(2000);
    static constexpr int kReadyRetries = 15;

private:
    enum class SpaceQuery { Free, Total };
    HRESULT StarBurnSpace(SpaceQuery query, HRESULT imapiResult, ULONGLONG* bytes);
    void SetWriteSink(com::ComPtr<class CIMAPIDataWriter2Event> sink);

    LONG m_recorderIndex = -1;
    com::ComPtr<IDiscRecorder2> m_recorder;
    com::ComPtr<IDiscFormat2Data> m_dataWriter;
    base::Bstr m_clientName{u"Emberdisc"};
    // The sink of the write in progress. CancelWrite comes from another
    // thread, so the hand-over is guarded.
    std::mutex m_writeSinkMutex;
    com::ComPtr<class CIMAPIDataWriter2Event> m_writeSink;
};

} // namespace emberdisc
