// The project document: its parts, its file, its auto-save, its undo and
// redo across the parts and its error list.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "AutoSaveTimer.h"
#include "Ledgerly.h"
#include "com/ComPtr.h"
#include "com/Server.h"

class LedgerlyObj final : public com::Object<IProjectDoc, ILedgerly, IErrorHandler> {
public:
    LedgerlyObj();
    ~LedgerlyObj() override;

    HRESULT EnableAutoSave(LONG on) override;
    HRESULT IsAutoSaveEnabled(LONG* on) override;
    HRESULT SetAutoSave(BSTR path, LONG seconds) override;
    HRESULT GetAutoSave(BSTR* path, LONG* seconds) override;
    HRESULT LoadProject(BSTR path) override;
    HRESULT SaveProject(BSTR path) override;

    HRESULT AddProjectData(IProjectData* part) override;
    HRESULT RemoveProjectData(IProjectData* part) override;
    HRESULT UndoOperation(INT step) override;
    HRESULT RedoOperation(INT step) override;
    HRESULT GetChangePart(INT type, LONG* changed) override;

    HRESULT GetErrorCount(LONG code, LONG* count) override;
    HRESULT GetErrorText(LONG code, INT index, BSTR* text) override;
    HRESULT ClearErrors(LONG code) override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    struct Part {
        com::ComPtr<IProjectData> data;
        _tagProjectDataType type;
        LONG changed = 0; // by the last undo or redo
    };
    using StepCall = HRESULT (IProjectData::*)(INT, LONG*);
    struct Shared;

    explicit LedgerlyObj(Shared& shared);
    static Shared& NewShared();

    // Both need m_fileMutex held.
    HRESULT Write(const std::u16string& path);
    HRESULT Read(const std::u16string& path);
    void AutoSave(const std::u16string& path);
    HRESULT Step(StepCall call, INT step);
    void RestorePart(const Part& part, const std::u16string& copy);
    void ReportLoadFailure(const std::u16string& path, const std::u16string& text);

    std::mutex m_fileMutex; // one save or load at a time
    // The project's lock and error list, handed to the parts as raw pointers.
    // Parts keep them (the media source manager even module-wide, for every
    // source object) and may be used after the document is gone, so both
    // live as long as the module does.
    ProjectLock& m_lock;
    ProjectErrorList& m_errors;
    std::vector<Part> m_parts; // registration order; guarded by m_lock
    AutoSaveTimer m_autoSave;  // last: its thread ends before the rest goes
};
