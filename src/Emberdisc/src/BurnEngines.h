// The burn engines: one per back end, each owning the burners of its drives.
#pragma once

#include <string>
#include <vector>

#include "BurnerBase.h"

namespace emberdisc {

class CBurnEngineBase : public com::Object<IBurnEngine> {
public:
    HRESULT GetName(BSTR* name) override;
    HRESULT GetAttributes(LONG* attributes) override;
    HRESULT GetBurnerCount(LONG* count) override;
    HRESULT GetBurner(LONG index, IBurner** burner) override;
    HRESULT Reserved(LONG, LONG) override { return E_NOTIMPL; }

    // Looks for the back end and its drives; true when the engine is usable.
    virtual bool Probe() { return false; }

protected:
    explicit CBurnEngineBase(const char16_t* name) : m_name(name) {}
    void* FindInterface(REFIID iid) override
    {
        return iid == IID_IBurnEngine ? static_cast<IBurnEngine*>(this) : nullptr;
    }

    base::Bstr m_name;
    LONG m_attributes = 0;
    std::vector<com::ComPtr<CBurnerBase>> m_burners;
};

class CBurnEngineIMAPIv2 final : public CBurnEngineBase {
public:
    CBurnEngineIMAPIv2();
    bool Probe() override;
    // A fresh burner on the kept burner's recorder for every call.
    HRESULT GetBurner(LONG index, IBurner** burner) override;
};

class CBurnEngineStarBurn final : public CBurnEngineBase {
public:
    CBurnEngineStarBurn() : CBurnEngineBase(u"StarBurn") {}
    bool Probe() override;
};

class CBurnEngineNero final : public CBurnEngineBase {
public:
    // `libraryPath`: where the Nero library would be installed.
    explicit CBurnEngineNero(std::string libraryPath);
    ~CBurnEngineNero() override;
    bool Probe() override;

private:
    std::string m_libraryPath;
    bool m_connected = false;
};

// The Nero library's place: "NeroAPI.so" in the program folder.
std::string DefaultNeroLibraryPath();

} // namespace emberdisc
