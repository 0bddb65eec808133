// The DVD structure builder: an object model of the disc that Build turns
// into a dvdauthor project.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Platewright.h"
#include "com/Server.h"

namespace platewright {

// One MPEG file of a program chain together with its chapter list. The file name is fixed at
// construction, while the chapters stay empty until SetChapters is called.
class CDvdVob final : public com::Object<IDvdVob> {
public:
    explicit CDvdVob(std::u16string file) : m_file(std::move(file)) {}
    HRESULT SetChapters(BSTR chapters) override;
    const std::u16string& File() const { return m_file; }
    const std::u16string& Chapters() const { return m_chapters; }

private:
    void* FindInterface(REFIID iid) override;
    std::u16string m_file;
    std::u16string m_chapters;
};

// A program chain: an entry, the commands before and after it, its buttons and its VOBs. Buttons
// and VOBs are held in vectors, and button numbers on the disc count from 1 in the order of the
// AddButton calls, so the second call describes button 2.
class CDvdPgc final : public com::Object<IDvdPgc> {
public:
    HRESULT SetEntry(INT entry) override;
    HRESULT SetPreCommand(BSTR command) override;
    HRESULT SetPostCommand(BSTR command) override;
    HRESULT AddButton(INT flags, BSTR command, IUnknown** button) override;
    HRESULT AddVob(BSTR file, INT flags, IDvdVob** vob) override;

    INT Entry() const { return m_entry; }
    const std::u16string& Pre() const { return m_pre; }
    const std::u16string& Post() const { return m_post; }
    const std::vector<std::u16string>& Buttons() const { return m_buttons; }
    // The reference points into this object, so it must not be kept beyond the object's life or
    // across an AddVob that may grow the vector.
    const std::vector<com::ComPtr<CDvdVob>>& Vobs() const { return m_vobs; }

private:
    void* FindInterface(REFIID iid) override;
    INT m_entry = 0;
    std::u16string m_pre, m_post;
    std::vector<std::u16string> m_buttons;
    // Counted references: a VOB also held by a client stays alive after the chain has gone.
    std::vector<com::ComPtr<CDvdVob>> m_vobs;
};

// Plain values that the disc builder reads directly through the public fields. A zero is the
// initial state, before the matching setter has stored anything.
class CDvdVideoAttributes final : public com::Object<IDvdVideoAttributes> {
public:
    HRESULT SetVideoFormat(INT format) override;
    HRESULT SetAspect(INT aspect) override;
    HRESULT SetWidth(INT width) override;
    HRESULT SetHeight(INT height) override;
    INT format = 0, aspect = 0, width = 0, height = 0;

private:
    void* FindInterface(REFIID iid) override;
};

// The audio counterpart of the video attributes. The language starts as an empty narrow string,
// though the setter takes UTF-16 text.
class CDvdAudioAttributes final : public com::Object<IDvdAudioAttributes> {
public:
    HRESULT SetAudioFormat(INT format) override;
    HRESULT SetChannels(INT channels) override;
    HRESULT SetSampleRate(INT rate) override;
    HRESULT SetLanguage(const WCHAR* language) override;
    INT format = 0, channels = 0, rate = 0;
    std::string language;

private:
    void* FindInterface(REFIID iid) override;
};

// The menus of either the video manager or a title set. One object implements both the domain and
// the chain list interface, so the count always reflects the chains held here.
class CDvdMenuDomain final : public com::Object<IDvdMenuDomain, IDvdPgcList> {
public:
    CDvdMenuDomain();
    HRESULT GetPgcList(IDvdPgcList** list) override;
    HRESULT GetVideoAttributes(IDvdVideoAttributes** attributes) override;
    HRESULT AddPgc(IDvdPgc** pgc) override;
    HRESULT GetAudioAttributes(IDvdAudioAttributes** attributes) override;
    INT GetCount() override { return static_cast<INT>(m_pgcs.size()); }

    const std::vector<com::ComPtr<CDvdPgc>>& Pgcs() const { return m_pgcs; }
    // Dereferences without a check, so m_video must be set for as long as the domain can be read;
    // the same holds for Audio.
    const CDvdVideoAttributes& Video() const { return *m_video.Get(); }
    const CDvdAudioAttributes& Audio() const { return *m_audio.Get(); }

private:
    void* FindInterface(REFIID iid) override;
    com::ComPtr<CDvdVideoAttributes> m_video;
    com::ComPtr<CDvdAudioAttributes> m_audio;
    std::vector<com::ComPtr<CDvdPgc>> m_pgcs;
};

// Unlike a menu domain, which can hold several chains, this holds a single one, reached through
// GetTitlePgc.
class CDvdTitleDomain final : public com::Object<IDvdTitleDomain> {
public:
    CDvdTitleDomain();
    HRESULT GetVideoAttributes(IDvdVideoAttributes** attributes) override;
    HRESULT GetTitlePgc(IDvdPgc** pgc) override;
    HRESULT GetAudioAttributes(IDvdAudioAttributes** attributes) override;

    const CDvdPgc& Pgc() const { return *m_pgc.Get(); }
    const CDvdVideoAttributes& Video() const { return *m_video.Get(); }
    const CDvdAudioAttributes& Audio() const { return *m_audio.Get(); }

private:
    void* FindInterface(REFIID iid) override;
    com::ComPtr<CDvdVideoAttributes> m_video;
    com::ComPtr<CDvdAudioAttributes> m_audio;
    com::ComPtr<CDvdPgc> m_pgc;
};

// Pairs the menus of a title set with its title. Both accessors dereference their pointer
// unchecked, so neither may be null.
class CDvdTitleSet final : public com::Object<IDvdTitleSet> {
public:
    CDvdTitleSet();
    HRESULT GetMenuDomain(IDvdMenuDomain** domain) override;
    HRESULT GetTitleDomain(IDvdTitleDomain** domain) override;
    const CDvdMenuDomain& Menus() const { return *m_menus.Get(); }
    const CDvdTitleDomain& Titles() const { return *m_titles.Get(); }

private:
    void* FindInterface(REFIID iid) override;
    com::ComPtr<CDvdMenuDomain> m_menus;
    com::ComPtr<CDvdTitleDomain> m_titles;
};

class CDvdVmgm final : public com::Object<IDvdVmgm> {
public:
    CDvdVmgm();
    HRESULT GetMenuDomain(IDvdMenuDomain** domain) override;
    HRESULT GetFPCCommand(BSTR* command) override;
    HRESULT SetFPCCommand(const WCHAR* command) override;
    const CDvdMenuDomain& Menus() const { return *m_menus.Get(); }
    const std::u16string& Fpc() const { return m_fpc; }

private:
    void* FindInterface(REFIID iid) override;
    com::ComPtr<CDvdMenuDomain> m_menus;
    // Command text run when the disc starts; "jump vmgm menu 1;" makes playback begin in the first
    // menu.
    std::u16string m_fpc;
};

// Root of the model. Clients fill the tree through the interfaces, and Build then reads it through
// the const accessors of the nested classes. Title sets are numbered from 1 in the order they were
// added, so commands such as "jump title 2" depend on the order of the AddTitleSet calls.
class CDvdAuthor final : public com::Object<IDvdAuthor> {
public:
    CDvdAuthor();
    HRESULT GetVMGM(IDvdVmgm** vmgm) override;
    HRESULT AddTitleSet(IDvdTitleSet** titleSet) override;
    HRESULT SetBuildEvent(IDVDBuildEvent* events) override;
    HRESULT Build(BSTR folder) override;
    HRESULT Stop() override;

    // The dvdauthor project of the disc; false with a reason when dvdauthor
    // could not build it.
    bool MakeProject(std::string* xml, std::string* reason) const;

private:
    void* FindInterface(REFIID iid) override;
    void Progress(INT done, INT total);
    // Static: it works from the target path alone and cannot touch the model.
    static void RemovePartialDisc(const std::string& target);
    com::ComPtr<CDvdVmgm> m_vmgm;
    std::vector<com::ComPtr<CDvdTitleSet>> m_titleSets;
    com::ComPtr<IDVDBuildEvent> m_events;
    // Atomic, so that one thread can call Stop while another is inside Build.
    std::atomic<bool> m_stop{false};
};

} // namespace platewright
