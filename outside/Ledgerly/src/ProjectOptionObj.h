// The options part of a project: the disc options and their undo history.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Ledgerly.h"
#include "com/Server.h"

struct OptionValues {
    INT aspect = 1;
    INT quality = 1;
    INT videoStandard = 1;
    INT playMode = 0;
    INT discType = 1;
    std::u16string volumeLabel;

    bool operator==(const OptionValues&) const = default;
};

class ProjectOptionObj final : public com::Object<IProjectOption, IProjectData> {
public:
    HRESULT ResetOptions() override;
    HRESULT GetAspect(INT* aspect) override;
    HRESULT GetQuality(INT* quality) override;
    HRESULT GetVideoStandard(INT* standard) override;
    HRESULT GetPlayMode(INT* mode) override;
    HRESULT GetVolumeLabel(BSTR* label) override;
    HRESULT GetDiscType(INT* type) override;
    HRESULT CopyOptions(IProjectOption* from) override;
    HRESULT SetAspect(INT aspect) override;
    HRESULT SetQuality(INT quality) override;
    HRESULT SetVideoStandard(INT standard) override;
    HRESULT SetPlayMode(INT mode) override;
    HRESULT SetVolumeLabel(BSTR label) override;
    HRESULT SetDiscType(INT type) override;

    HRESULT SetCriticalSection(ProjectLock* lock) override;
    HRESULT GetProjectDataType(_tagProjectDataType* type) override;
    HRESULT PushOperation(INT nOPID, INT nMinOPIDInStack) override;
    HRESULT PopOperation(INT nOPID, LONG* pChanged) override;
    HRESULT RepopOperation(INT nOPID, LONG* pChanged) override;
    HRESULT Read(XMLParse* parser, IUnknown* node) override;
    HRESULT Write(XMLMake* maker, IUnknown* node) override;
    HRESULT SetErrorHandle(ProjectErrorList* errors) override;
    HRESULT ResetOperation() override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    // One pushed step: the options before it and after it.
    struct Step {
        INT id;
        OptionValues before;
        OptionValues after;
    };

    HRESULT Get(INT OptionValues::*field, INT* out);
    HRESULT Set(INT OptionValues::*field, INT value, INT low, INT high);
    // Replaces the options by `values`; they are also the base of the next step.
    void Settle(const OptionValues& values);
    std::unique_lock<ProjectLock> HoldProject();

    std::mutex m_mutex; // guards everything below
    OptionValues m_values;
    OptionValues m_settled;    // the options as the history last saw them
    std::vector<Step> m_steps; // in push order
    INT m_current = -1;        // the step the options are at
    ProjectLock* m_projectLock = nullptr;
};
