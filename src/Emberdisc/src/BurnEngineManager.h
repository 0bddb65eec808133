// The server's root object: the engine manager, also the ISO image maker.
#pragma once

#include <vector>

#include "BurnEngines.h"

namespace emberdisc {

class CBurnEngineManager final : public com::Object<IBurnEngineManager, IISOMaker> {
public:
    CBurnEngineManager();
    ~CBurnEngineManager() override;

    HRESULT Initialize() override;
    HRESULT ExitInitialize() override;
    HRESULT GetEngineCount(LONG* count) override;
    HRESULT GetEngine(LONG index, IBurnEngine** engine) override;
    HRESULT GetEngineByType(LONG type, IBurnEngine** engine) override;
    HRESULT MakeIso(BSTR dvdFolder, BSTR isoFile, BSTR volumeLabel, IISOMakingEvents* sink) override;

    // The class table's creation function: aggregation is not offered.
    static HRESULT Create(IUnknown* outer, REFIID iid, void** ppv);

protected:
    void* FindInterface(REFIID iid) override;

private:
    std::vector<com::ComPtr<CBurnEngineBase>> m_engines;
};

} // namespace emberdisc
