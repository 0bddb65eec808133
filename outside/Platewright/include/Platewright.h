// Platewright: the DVD structure builder and the subpicture multiplexer.
//
// The builder (CLSID_DvdAuthor, IDvdAuthor) collects a DVD-Video disc as
// objects: the video manager (VMGM) with its first-play command and menu
// domain, title sets with a menu domain and a title domain, program chains
// (PGCs) with entries, pre and post commands, buttons and VOBs with chapter
// points. Build writes the VIDEO_TS folder through dvdauthor. Numbering:
// title sets count from 1 in AddTitleSet order, menus from 1 in AddPgc order
// within a domain, buttons in AddButton order within a PGC. Commands are
// dvdauthor's command language ("g1=0; jump menu 2;"). A title set holds one
// title, so title N is title set N; a video manager's "jump title N chapter
// K" goes through title set N's angle menu with K in g12, which the builder
// keeps for itself.
//
// The multiplexer (CLSID_SpuMuxer, ISpuMuxer) adds menu highlights to an
// MPEG file through spumux: each highlight is a rectangle in video pixels
// with a picture; the pictures are scaled into their rectangles and combined
// into full-frame pictures of at most four colours.
//
// Both run their program with an argument vector (never a shell), log its
// output through Scrivel, and end it when Stop is called from another thread.
#pragma once

#include "base/Bstr.h"
#include "com/Unknwn.h"

inline constexpr CLSID CLSID_DvdAuthor = MakeGuid("{93002FAF-1B67-4C4B-BF9B-42DF1B60DA13}");
inline constexpr CLSID CLSID_SpuMuxer = MakeGuid("{30D84A9F-A947-407C-BC50-6719149F4CBC}");

inline constexpr IID IID_IDvdAuthor = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E01}");
inline constexpr IID IID_IDvdVmgm = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E02}");
inline constexpr IID IID_IDvdMenuDomain = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E03}");
inline constexpr IID IID_IDvdPgcList = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E04}");
inline constexpr IID IID_IDvdTitleSet = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E05}");
inline constexpr IID IID_IDvdTitleDomain = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E06}");
inline constexpr IID IID_IDvdPgc = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E07}");
inline constexpr IID IID_IDvdVob = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E08}");
inline constexpr IID IID_IDvdVideoAttributes = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E09}");
inline constexpr IID IID_IDvdAudioAttributes = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E0A}");
inline constexpr IID IID_IDVDBuildEvent = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E0B}");
inline constexpr IID IID_ISpuMuxer = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E0C}");
inline constexpr IID IID_ISpuItem = MakeGuid("{0C4E4B1A-58A2-4E0B-8C0F-1F4D6C1A7E0D}");

// PGC entries (SetEntry).
inline constexpr INT DVD_ENTRY_TITLE = 1; // the VMGM's title menu
inline constexpr INT DVD_ENTRY_ROOT = 2;  // a title set's root menu
inline constexpr INT DVD_ENTRY_PTT = 6;   // a title set's chapter menu

// Video attributes.
inline constexpr INT DVD_VIDEO_NTSC = 1;
inline constexpr INT DVD_VIDEO_PAL = 2;
inline constexpr INT DVD_ASPECT_4_3 = 2;
inline constexpr INT DVD_ASPECT_16_9 = 3;
// Audio format (SetAudioFormat).
inline constexpr INT DVD_AUDIO_AC3 = 2;

// Subpicture colour table: 12 entries 0xAARRGGBB. The selected highlight is
// drawn in entry 7, the activated one in entry 11; an alpha of 0 is taken as
// opaque. The other entries are not used.
inline constexpr int SPU_COLOR_TABLE_SIZE = 12;
inline constexpr int SPU_COLOR_SELECTED = 7;
inline constexpr int SPU_COLOR_ACTIVATED = 11;

// Implemented by the builder's user; called on the thread of Build.
struct IDVDBuildEvent : IUnknown {
    // done of total steps of the build (total is at least 1).
    virtual HRESULT OnBuildProgress(INT reserved1, INT done, INT total, INT reserved2) = 0;
    virtual HRESULT OnBuildNotify(INT code, INT value) = 0;

protected:
    ~IDVDBuildEvent() = default;
};

struct IDvdVob : IUnknown {
    // Chapter start times "hh:mm:ss.mmm" separated by commas (blanks allowed).
    virtual HRESULT SetChapters(BSTR chapters) = 0;

protected:
    ~IDvdVob() = default;
};

struct IDvdPgc : IUnknown {
    virtual HRESULT SetEntry(INT entry) = 0;
    virtual HRESULT SetPreCommand(BSTR command) = 0;
    virtual HRESULT SetPostCommand(BSTR command) = 0;
    // flags 0; the button is the next highlight of the PGC's menu picture.
    virtual HRESULT AddButton(INT flags, BSTR command, IUnknown** button) = 0;
    // flags 0; the MPEG file must exist when Build runs.
    virtual HRESULT AddVob(BSTR file, INT flags, IDvdVob** vob) = 0;

protected:
    ~IDvdPgc() = default;
};

struct IDvdPgcList : IUnknown {
    virtual INT GetCount() = 0;

protected:
    ~IDvdPgcList() = default;
};

struct IDvdVideoAttributes : IUnknown {
    virtual HRESULT SetVideoFormat(INT format) = 0; // DVD_VIDEO_NTSC or DVD_VIDEO_PAL
    virtual HRESULT SetAspect(INT aspect) = 0;      // DVD_ASPECT_4_3 or DVD_ASPECT_16_9
    virtual HRESULT SetWidth(INT width) = 0;        // 720, 704, 352
    virtual HRESULT SetHeight(INT height) = 0;      // 480/576, or half
protected:
    ~IDvdVideoAttributes() = default;
};

struct IDvdAudioAttributes : IUnknown {
    virtual HRESULT SetAudioFormat(INT format) = 0;         // DVD_AUDIO_AC3
    virtual HRESULT SetChannels(INT channels) = 0;          // 1..6
    virtual HRESULT SetSampleRate(INT rate) = 0;            // 48000 or 96000
    virtual HRESULT SetLanguage(const WCHAR* language) = 0; // two letters
protected:
    ~IDvdAudioAttributes() = default;
};

struct IDvdMenuDomain : IUnknown {
    virtual HRESULT GetPgcList(IDvdPgcList** list) = 0;
    virtual HRESULT GetVideoAttributes(IDvdVideoAttributes** attributes) = 0;
    virtual HRESULT AddPgc(IDvdPgc** pgc) = 0;
    virtual HRESULT GetAudioAttributes(IDvdAudioAttributes** attributes) = 0;

protected:
    ~IDvdMenuDomain() = default;
};

struct IDvdVmgm : IUnknown {
    virtual HRESULT GetMenuDomain(IDvdMenuDomain** domain) = 0;
    virtual HRESULT GetFPCCommand(BSTR* command) = 0;
    virtual HRESULT SetFPCCommand(const WCHAR* command) = 0;

protected:
    ~IDvdVmgm() = default;
};

struct IDvdTitleDomain : IUnknown {
    virtual HRESULT GetVideoAttributes(IDvdVideoAttributes** attributes) = 0;
    // The title set's one title.
    virtual HRESULT GetTitlePgc(IDvdPgc** pgc) = 0;
    virtual HRESULT GetAudioAttributes(IDvdAudioAttributes** attributes) = 0;

protected:
    ~IDvdTitleDomain() = default;
};

struct IDvdTitleSet : IUnknown {
    virtual HRESULT GetMenuDomain(IDvdMenuDomain** domain) = 0;
    virtual HRESULT GetTitleDomain(IDvdTitleDomain** domain) = 0;

protected:
    ~IDvdTitleSet() = default;
};

struct IDvdAuthor : IUnknown {
    virtual HRESULT GetVMGM(IDvdVmgm** vmgm) = 0;
    // E_FAIL beyond 99 title sets.
    virtual HRESULT AddTitleSet(IDvdTitleSet** titleSet) = 0;
    virtual HRESULT SetBuildEvent(IDVDBuildEvent* events) = 0;
    // Writes folder/VIDEO_TS (replacing one that is there). E_INVALIDARG for
    // a disc dvdauthor would refuse (a missing VOB, a title set without
    // one, a bad attribute), E_ABORT after Stop, E_FAIL when dvdauthor fails.
    virtual HRESULT Build(BSTR folder) = 0;
    // Ends a running Build and refuses later ones.
    virtual HRESULT Stop() = 0;

protected:
    ~IDvdAuthor() = default;
};

struct ISpuItem : IUnknown {
    // The highlight's picture (PNG, any size; alpha marks its shape).
    virtual HRESULT SetFile(BSTR pngPath) = 0;
    // The highlights (numbered from 0 in AddHighlight order) the arrow keys
    // move to from this one; -1: that key stays here. Without this call
    // spumux chooses the neighbours itself. A number beyond the muxer's
    // highlights fails its Build.
    virtual HRESULT SetNeighbours(INT up, INT down, INT left, INT right) = 0;

protected:
    ~ISpuItem() = default;
};

struct ISpuMuxer : IUnknown {
    virtual HRESULT SetWidth(INT width) = 0;
    virtual HRESULT SetHeight(INT height) = 0;
    // 0: DVD menu highlights.
    virtual HRESULT SetMode(INT mode) = 0;
    // rect: left, top, right, bottom in video pixels.
    virtual HRESULT AddHighlight(INT flags, const LONG* rect, ISpuItem** item) = 0;
    // Writes target: the source with the highlights as a subpicture stream.
    // Without highlights the target is a copy of the source. A missing or
    // unreadable picture fails the build.
    virtual HRESULT Build(BSTR source, BSTR target, const DWORD* colorTable) = 0;
    virtual HRESULT Stop() = 0;

protected:
    ~ISpuMuxer() = default;
};

extern "C" {

// Creates CLSID_DvdAuthor (an IDvdAuthor) or CLSID_SpuMuxer (an ISpuMuxer).
DW_EXPORT HRESULT PwCreateObject(REFCLSID id, void** object);

} // extern "C"
