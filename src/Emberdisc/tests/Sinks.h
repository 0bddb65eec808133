// Event sinks that record what the server tells them.
#pragma once

#include <functional>
#include <vector>

#include "Emberdisc.h"
#include "com/Server.h"

namespace fixture {

// Record the reports of a burn, an erase or an image being made in the order they arrive, so that
// a test can compare whole vectors afterwards. The burn and erase sinks also run an optional hook
// inside the callback, after the value is stored, which lets a test act while the operation is
// still going on. Each sink answers S_OK and offers its own events interface through
// FindInterface.
class BurnSink final : public com::Object<IBurnEvents> {
public:
    std::vector<LONG> percents;
    std::function<void()> onFirst; // runs at the first report
    HRESULT OnBurnProgress(IUnknown*, LONG percent) override
    {
        percents.push_back(percent);
        // A size of 1 means the first report since the vector was last empty, so clearing percents
        // lets the hook run again.
        if (percents.size() == 1 && onFirst) onFirst();
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IBurnEvents ? static_cast<IBurnEvents*>(this) : nullptr;
    }
};

class EraseSink final : public com::Object<IEraseEvents> {
public:
    std::vector<LONG> states;
    std::function<void(LONG)> onState; // runs at every report
    HRESULT OnEraseState(IUnknown*, LONG state) override
    {
        states.push_back(state);
        if (onState) onState(state);
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IEraseEvents ? static_cast<IEraseEvents*>(this) : nullptr;
    }
};

class IsoSink final : public com::Object<IISOMakingEvents> {
public:
    std::vector<LONG> percents;
    HRESULT OnISOProgress(IUnknown*, LONG percent) override
    {
        percents.push_back(percent);
        return S_OK;
    }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IISOMakingEvents ? static_cast<IISOMakingEvents*>(this) : nullptr;
    }
};

} // namespace fixture
