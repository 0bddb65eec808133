// Pressmark: the DVD output. One object turns the open project (media
// sources, menu model, disc options) into a DVD-Video folder on a thread of
// its own: title and slideshow MPEG files, menu MPEG files with their
// highlight subpictures, then the disc structure with its navigation.
//
// Order of use: Initialize once; then per build Start, poll GetOutputProc
// until the step is DVDOS_ERROR or DVDOS_COMPLETE (or decide to stop), then
// Stop, which also ends a finished build and is needed before the next Start.
// Stop and the release of the object stop a running build cooperatively and
// wait for its thread; every temporary file of a build is removed at its end.
#pragma once

#include "com/Unknwn.h"
#include "base/Bstr.h"

inline constexpr CLSID CLSID_PressmarkObj = MakeGuid("{6E8470AD-3860-4C15-ABEB-194C69AC82E9}");
inline constexpr IID IID_IPressmark = MakeGuid("{5DA216E9-E85B-48DC-878B-586599D0458C}");
inline constexpr GUID LIBID_PressmarkLib = MakeGuid("{D42AF8AD-63A6-4739-A9F1-6EF9E04EDCF0}");
inline constexpr IID IID_IPressmarkTitleEncoders = MakeGuid("{83381EB2-6CC0-4F43-9580-C42DC39165A4}");
inline constexpr IID IID_IPressmarkLimits = MakeGuid("{83381EB2-6CC0-4F43-9580-C42DC39165A5}");

enum _tagPressmarkStep {
    DVDOS_NONE = 0,
    DVDOS_CREATEVIDEOFILE = 1,
    DVDOS_CREATESLIDESHOWFILE = 2,
    DVDOS_CREATEMENUFILE = 3,
    DVDOS_BUILDDVD = 4,
    DVDOS_ERROR = 5,
    DVDOS_STOP = 6,
    DVDOS_COMPLETE = 7,
};
using PressmarkStep = _tagPressmarkStep;

struct IPressmark : IUnknown {
    // The media source manager (IWellspring), the menu model (IMenuMgr) and
    // the disc options (IProjectOption). E_POINTER for a null argument.
    virtual HRESULT Initialize(IUnknown* pIWellspring, IUnknown* pIVistaboard, IUnknown* pIDVDOption) = 0;
    // strTempFolder ends with a path separator; strDVDFolder receives
    // VIDEO_TS. E_FAIL when not initialised or a build was not ended by Stop.
    virtual HRESULT Start(BSTR strTempFolder, BSTR strDVDFolder) = 0;
    virtual HRESULT Stop() = 0;
    // Step, step and total progress in 1/10000, the file in work (a new
    // BSTR the caller frees). Nothing is written when an argument is null.
    virtual HRESULT GetOutputProc(PressmarkStep* pStep, INT* pStepProc, INT* pTotalProc, BSTR* strFileName) = 0;
    // Temporary and disc space in MiB.
    virtual HRESULT GetOutputSpace(LONGLONG* pTempSpace, LONGLONG* pDVDSpace) = 0;
    // Bytes of the titles, the slideshows and the menus.
    virtual HRESULT GetOutputSpaceEx(LONGLONG* pVideoSpace, LONGLONG* pSlideShowSpace, LONGLONG* pMenuSpace) = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Resume() = 0;

protected:
    ~IPressmark() = default;
};

// The titles of a disc are encoded side by side, each with a frame engine and
// a converter of its own, as many at once as the processor's cores and the
// free memory allow; the menus and the disc structure follow as before.
// The steps a caller sees keep their order: while several titles run, the
// step and the file name are those of the first of them in disc order, and
// the progress counts every running title.
struct IPressmarkTitleEncoders : IUnknown {
    // At most `count` titles at once from the next Start on; 0 (the default)
    // leaves it to the cores and the memory, 1 encodes one after another.
    // E_INVALIDARG for a negative count.
    virtual HRESULT SetTitleEncoderLimit(INT count) = 0;

protected:
    ~IPressmarkTitleEncoders() = default;
};

// What a DVD-Video disc holds, checked before anything is encoded: a build's
// start checks the same and fails without encoding.
enum PressmarkLimit {
    DVDLIMIT_NONE = 0,
    DVDLIMIT_TITLES = 1,   // needed: titles; allowed: 99
    DVDLIMIT_CHAPTERS = 2, // needed: chapters of the title; allowed: 99
    DVDLIMIT_CAPACITY = 3, // needed: bytes at the chosen quality; allowed: the disc's bytes
};
inline constexpr int kDvdMaxTitles = 99;
inline constexpr int kDvdMaxChapters = 99;

struct IPressmarkLimits : IUnknown {
    // The first limit the initialised project passes (DVDLIMIT_NONE when it
    // fits), the title it concerns (from 0, -1 for the disc), what the
    // project needs and what the disc allows.
    virtual HRESULT CheckLimits(INT* limit, INT* title, LONGLONG* needed, LONGLONG* allowed) = 0;

protected:
    ~IPressmarkLimits() = default;
};
