// What the burn front end's tests share: the program's loader for the whole
// run, a tiny DVD-Video folder made with ffmpeg and dvdauthor, and a burner
// whose medium a test chooses (the pseudo-drives only ever hold a DVD+RW),
// and a DVD output server that goes through scripted steps.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <vector>
#include <stdexcept>
#include <thread>
#include <string>

#include "Emberdisc.h"
#include "Pressmark.h"
#include "base/Bstr.h"
#include "base/WString.h"
#include "com/Server.h"

namespace burntest {

// One title of one second with two chapters; made once per process, empty
// when the tools failed.
const std::string& TinyDvdFolder();

// A burner that reports the medium it is given and counts its writes.
class BurnerDouble final : public com::Object<IBurner> {
public:
    LONG mediaType = MEDIA_TYPE_DVDPLUSRW;
    LONG supported = 0x7FFFFFFF;
    bool blank = true;
    ULONGLONG capacity = 4700000000ull;
    bool throwOnWrite = false;
    HRESULT writeResult = S_OK;
    HRESULT eraseResult = S_OK;
    int writes = 0;
    std::atomic<bool> erasing{false};
    com::ComPtr<IEraseEvents> eraseSink;
    bool wroteWhileErasing = false;

    HRESULT GetSupportedMedia(LONG* mask) override { return *mask = supported, S_OK; }
    HRESULT GetMediaKind(LONG* kind) override { return *kind = mediaType, S_OK; }
    HRESULT IsBlank(VARIANT_BOOL* value) override { return *value = blank ? VARIANT_TRUE : VARIANT_FALSE, S_OK; }
    HRESULT GetTotalSpace(ULONGLONG* bytes) override { return *bytes = capacity, S_OK; }
    HRESULT SetVolumeLabel(BSTR) override { return S_OK; }
    HRESULT WriteFolder(BSTR) override
    {
        ++writes;
        if (throwOnWrite) throw std::runtime_error("drive gone");
        if (erasing) wroteWhileErasing = true;
        return writeResult;
    }
    HRESULT Erase() override
    {
        erasing = true;
        if (eraseSink) eraseSink->OnEraseState(nullptr, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (SUCCEEDED(eraseResult)) blank = true;
        erasing = false;
        // A failed erase does not report its end, as a drive that gave up does not.
        if (eraseSink && SUCCEEDED(eraseResult)) eraseSink->OnEraseState(nullptr, 2);
        return eraseResult;
    }
    HRESULT Eject() override { return S_OK; }

    HRESULT GetBurnerFlags(LONG*) override { return E_NOTIMPL; }
    HRESULT SetOption(LONG) override { return E_NOTIMPL; }
    HRESULT GetCloseMedia(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetCloseMedia(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT GetAuxFlag(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetAuxFlag(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT GetVolumeLabel(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetFullErase(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT SetFullErase(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT SetBurnEvents(IBurnEvents*, LONG) override { return S_OK; }
    HRESULT SetEraseEvents(IEraseEvents* sink, LONG) override
    {
        eraseSink = com::ComPtr<IEraseEvents>(sink);
        return S_OK;
    }
    HRESULT SetISOMakingEvents(IISOMakingEvents*, LONG) override { return E_NOTIMPL; }
    HRESULT GetFreeSpace(ULONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetVendor(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetProduct(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetDrivePath(BSTR*) override { return E_NOTIMPL; }
    HRESULT Load() override { return E_NOTIMPL; }
    HRESULT Lock() override { return E_NOTIMPL; }
    HRESULT Unlock() override { return E_NOTIMPL; }
    HRESULT EnableMcn() override { return E_NOTIMPL; }
    HRESULT DisableMcn() override { return E_NOTIMPL; }
    HRESULT WriteImage(BSTR) override { return E_NOTIMPL; }
    HRESULT CancelWrite() override { return E_NOTIMPL; }
    HRESULT MakeIsoFromFolder(BSTR, BSTR) override { return E_NOTIMPL; }

protected:
    void* FindInterface(REFIID iid) override { return iid == IID_IBurner ? static_cast<IBurner*>(this) : nullptr; }
};

// A DVD output server that walks through the given steps, one per look, and
// whose "build" copies a finished DVD-Video folder into place.
class PressmarkDouble final : public com::Object<IPressmark> {
public:
    struct Look {
        PressmarkStep step;
        INT total;
        const char16_t* file;
    };
    std::vector<Look> looks;
    std::string madeFrom; // the folder the build copies, when set
    bool started = false;
    HRESULT startResult = S_OK;
    int stops = 0, pauses = 0, resumes = 0;

    HRESULT Initialize(IUnknown*, IUnknown*, IUnknown*) override { return S_OK; }
    HRESULT Start(BSTR, BSTR dvdFolder) override
    {
        if (started || FAILED(startResult)) return E_FAIL;
        started = true;
        if (!madeFrom.empty())
            std::filesystem::copy(madeFrom, base::Utf16ToUtf8(std::u16string_view(dvdFolder)),
                                  std::filesystem::copy_options::recursive);
        return S_OK;
    }
    HRESULT Stop() override
    {
        ++stops;
        looks.assign(1, Look{DVDOS_STOP, 0, u""});
        started = false;
        return S_OK;
    }
    HRESULT GetOutputProc(PressmarkStep* step, INT* stepProc, INT* totalProc, BSTR* file) override
    {
        const Look look = looks.empty() ? Look{DVDOS_NONE, 0, u""} : looks.front();
        if (looks.size() > 1) looks.erase(looks.begin());
        *step = look.step;
        *stepProc = 0;
        *totalProc = look.total;
        *file = base::AllocBstr(look.file);
        return S_OK;
    }
    HRESULT GetOutputSpace(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
    HRESULT GetOutputSpaceEx(LONGLONG* a, LONGLONG* b, LONGLONG* c) override { return *a = *b = *c = 0, S_OK; }
    HRESULT Pause() override { return ++pauses, S_OK; }
    HRESULT Resume() override { return ++resumes, S_OK; }

protected:
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IPressmark ? static_cast<IPressmark*>(this) : nullptr;
    }
};

} // namespace burntest
