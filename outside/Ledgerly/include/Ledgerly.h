// Ledgerly: the project manager. One document object (`LedgerlyObj`) holds
// the parts of a project (each an IProjectData: the options, the media
// sources, the menu model), writes and reads the project file from them,
// saves it on a timer, drives undo and redo across the parts and keeps the
// project's error list. `ProjectOptionObj` is the options part.
//
// Project file (".vdw"): one XML document, written through XMLMake and read
// through XMLParse, in UTF-8:
//   <DiscwrightProject Version="1">
//     <Options>...</Options> <MediaSources>...</MediaSources> <MenuModel>...</MenuModel>
//   </DiscwrightProject>
// One element per registered part, named by its data type (PDT_OPTION
// "Options", PDT_WELLSPRING "MediaSources", PDT_MENUMGR "MenuModel"), in the
// order the parts were registered; each part writes and reads the inside of
// its own element. Loading:
//   - a file that is not well-formed XML, holds a document type declaration,
//     lacks the root element or names another format version fails at once
//     and changes nothing;
//   - a registered part whose element is missing from the file is left as it
//     is; elements of parts that are not registered are ignored;
//   - before any part reads, every part is written into memory; when a part's
//     Read fails, the load fails, each part that had read and now writes
//     differently reads its copy back (so a part's Read must replace what the
//     part holds), the error list is put back as it was and one record
//     {LEDGERLY_ERROR_LOAD, file path, element name of the part} is added. A
//     file that cannot be opened or parsed adds {LEDGERLY_ERROR_LOAD, file
//     path, reason}.
// Saving writes the whole document into a temporary file beside the target,
// flushes it to the disk and renames it over the target, so a failed save
// (a part's Write failing or the disk refusing) leaves the earlier file whole
// and reports failure.
//
// Auto-save: a thread of the document saves to the auto-save path every N
// seconds (SetAutoSave) while it is enabled (EnableAutoSave). It saves under
// the project's lock and skips a tick while a load or another save runs; a
// failed auto-save is logged and tried again at the next tick.
//
// Undo and redo: UndoOperation (step) asks every part to PopOperation the
// step, RedoOperation (step) to RepopOperation it; each part's changed flag
// is kept for GetChangePart until the next undo or redo (0 for every part
// before the first one, and for a part whose call failed).
//
// The error list: records {code, path, text} that the parts append from any
// thread; the document hands each registered part the list and the
// project's lock. Parts keep the raw pointers and may use them after the
// document is gone, so both live as long as the module (the list emptied
// when the document goes). IErrorHandler::GetErrorText hands a record's path.
//
// Options: defaults aspect 1 (16:9), quality 1 (Better), video standard 1
// (NTSC), play mode 0, disc type 1 (DVD-5), an empty volume label. Setters
// refuse values outside their ranges (and volume labels with control
// characters, which XML cannot carry) with E_INVALIDARG. Its element holds
// Aspect, Quality, VideoStandard, PlayMode and DiscType (decimal) and
// VolumeLabel (text); a value that is missing keeps the current one, a value
// that is no number in its range fails the Read and changes nothing. Its
// undo history keeps, for each pushed step, the options before and after the
// step: undo of a step brings back the options before it, redo those after
// it. What was set before the options joined a document (SetCriticalSection)
// or was read from a file is where the history starts.
#pragma once

#include "ProjectData.h"
#include "base/Bstr.h"

inline constexpr CLSID CLSID_LedgerlyObj = MakeGuid("{0D709D59-E557-44C9-ADB4-C1C8D5C192D6}");
inline constexpr IID IID_IProjectDoc = MakeGuid("{2FAE4591-C1C3-4346-A621-37B593889828}");
inline constexpr IID IID_ILedgerly = MakeGuid("{9968DFC7-C721-45A7-AC89-8E3285BE5B00}");
inline constexpr IID IID_IErrorHandler = MakeGuid("{02A45A54-E25A-40A4-A71D-7548DCA66CBC}");
inline constexpr CLSID CLSID_ProjectOptionObj = MakeGuid("{6750BD81-2B65-4731-8353-F4ECECE8B904}");
inline constexpr IID IID_IProjectOption = MakeGuid("{14A059BD-E9C0-4F30-A039-FBA2D135CDD1}");

// A project that could not be loaded: the path is the project file, the text
// names the part whose element failed to read, or the reason. Kept apart
// from the codes the parts report (ProjectData.h).
inline constexpr LONG LEDGERLY_ERROR_LOAD = 0x10000100;

// The project file of the document.
struct IProjectDoc : IUnknown {
    // on: nonzero (-1) starts the auto-save timer, 0 stops it.
    virtual HRESULT EnableAutoSave(LONG on) = 0;
    virtual HRESULT IsAutoSaveEnabled(LONG* on) = 0;
    // The auto-save target and its period; a new period starts counting now.
    // Empty path or a period below 1 second: E_INVALIDARG.
    virtual HRESULT SetAutoSave(BSTR path, LONG seconds) = 0;
    // The path is a new BSTR the caller frees (null when none was set).
    virtual HRESULT GetAutoSave(BSTR* path, LONG* seconds) = 0;
    virtual HRESULT LoadProject(BSTR path) = 0;
    virtual HRESULT SaveProject(BSTR path) = 0;

protected:
    ~IProjectDoc() = default;
};

// The parts of the document and their undo history.
struct ILedgerly : IUnknown {
    // Registers a part (one per data type), handing it the project's lock
    // and error list; the document keeps a reference.
    virtual HRESULT AddProjectData(IProjectData* part) = 0;
    // Unregisters a part; E_INVALIDARG when it is not registered.
    virtual HRESULT RemoveProjectData(IProjectData* part) = 0;
    virtual HRESULT UndoOperation(INT step) = 0;
    virtual HRESULT RedoOperation(INT step) = 0;
    // Whether the last undo or redo changed the part of that data type;
    // E_INVALIDARG for a type that no registered part has.
    virtual HRESULT GetChangePart(INT type, LONG* changed) = 0;

protected:
    ~ILedgerly() = default;
};

// The project's error list, read by code.
struct IErrorHandler : IUnknown {
    virtual HRESULT GetErrorCount(LONG code, LONG* count) = 0;
    // The path of the index-th record of that code, as a new BSTR.
    virtual HRESULT GetErrorText(LONG code, INT index, BSTR* text) = 0;
    virtual HRESULT ClearErrors(LONG code) = 0;

protected:
    ~IErrorHandler() = default;
};

// The disc options of the project.
struct IProjectOption : IUnknown {
    // Back to the defaults.
    virtual HRESULT ResetOptions() = 0;
    virtual HRESULT GetAspect(INT* aspect) = 0;          // 0 4:3, 1 16:9
    virtual HRESULT GetQuality(INT* quality) = 0;        // 0 Good, 1 Better, 2 Best
    virtual HRESULT GetVideoStandard(INT* standard) = 0; // 1 NTSC, 2 PAL
    virtual HRESULT GetPlayMode(INT* mode) = 0;          // 0, 1, 2
    virtual HRESULT GetVolumeLabel(BSTR* label) = 0;
    virtual HRESULT GetDiscType(INT* type) = 0; // 1 DVD-5, 2 DVD-9
    // Takes every value of another option object.
    virtual HRESULT CopyOptions(IProjectOption* from) = 0;
    virtual HRESULT SetAspect(INT aspect) = 0;
    virtual HRESULT SetQuality(INT quality) = 0;
    virtual HRESULT SetVideoStandard(INT standard) = 0;
    virtual HRESULT SetPlayMode(INT mode) = 0;
    virtual HRESULT SetVolumeLabel(BSTR label) = 0;
    virtual HRESULT SetDiscType(INT type) = 0;

protected:
    ~IProjectOption() = default;
};
