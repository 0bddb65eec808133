// Two companions of the menu editor: the background audio of the shown menu
// page bound to a value record that the customize-menu dialog edits (applied
// with roll-back), and the chapter lists of the titles a title page shows,
// which the chapter editor reads and writes back.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MenuDesigner/DVDMenuDesignEx.h"
#include "Vistaboard.h"
#include "com/ComPtr.h"
#include "shared/MediaSource.h"

namespace menudesign {

using TMenuDataChangeEvent = std::function<void(void* sender, int kind)>;

// What the page audio needs of the menu editor: the page it shows now.
class IMenuPageHolder {
public:
    virtual IMenuPage* CurrentMenuPage() const = 0;

protected:
    ~IMenuPageHolder() = default;
};

struct TMenuAudioData {
    int Enabled = 0; // 1: background music on
    std::u16string File;
    LONGLONG Start = 0;
    LONGLONG End = 0;
    int Repeat = 0;
    LONGLONG FadeIn = 0;
    LONGLONG FadeOut = 0;
    int Volume = 0;

    void Assign(const TMenuAudioData& other) { *this = other; }
    bool operator==(const TMenuAudioData&) const = default;
};

class TMenuAudio {
public:
    TMenuAudio() = default;
    TMenuAudio(const TMenuAudio&) = delete;
    TMenuAudio& operator=(const TMenuAudio&) = delete;

    void Bind(IMenuAudio* element);
    void Reload();
    void SetEditor(IMenuPageHolder* editor) { m_editor = editor; }
    // The values the editor's current page holds now; false when the page
    // has no audio attachment.
    bool ReadCurrent(TMenuAudioData& data) const;
    // Writes the values into the element. When a write fails, everything
    // written before it (the enabled flag included) is put back and false is
    // returned; only a complete write takes the values and reports kind 7.
    bool Apply(const TMenuAudioData* data);
    void Changed();

    TMenuAudioData& Data() { return m_data; }
    IMenuAudio* AudioElement() const { return m_element.Get(); }
    TMenuDataChangeEvent OnChange;

private:
    IMenuPageHolder* m_editor = nullptr;
    TMenuAudioData m_data;
    com::ComPtr<IMenuAudio> m_element;
};

// Reads file, range, fades and volume of an audio element into data; false
// at the first failing call.
bool ReadAudio(IMenuAudio* audio, TMenuAudioData& data);

struct TMediaSrcXData {
    LONGLONG Start = 0; // as the media source gives it
    std::u16string Label;
    std::u16string Thumbnail;

    void Assign(const TMediaSrcXData* other)
    {
        if (other) *this = *other;
    }
    bool operator==(const TMediaSrcXData&) const = default;
};

using TMediaSrcXDataList = std::vector<std::unique_ptr<TMediaSrcXData>>;

class TMediaSrcX {
public:
    TMediaSrcX() = default;
    TMediaSrcX(const TMediaSrcX&) = delete;
    TMediaSrcX& operator=(const TMediaSrcX&) = delete;

    void Load(IMediaSrc* source);
    // Both decoders of the source; the source's own hold on them is given up
    // in every case. True when either came back.
    bool GetDecoders(IMediaStream** video, IMediaStream** audio);
    // Writes the list as the source's chapters, each named by the translated
    // chapter text with its number (the caller's entries are renamed too). A
    // list of 0 or 1 entries leaves the source without chapters. Every write
    // is checked and each label goes to the chapter of its entry's start;
    // false when any write failed. The change is reported whenever the
    // source's chapters were touched.
    bool SaveChapters(TMediaSrcXDataList* list);
    void Changed();
    static bool SameChapterLists(const TMediaSrcXDataList& a, const TMediaSrcXDataList& b);

    IMediaSrc* Source() const { return m_source.Get(); }
    TMediaSrcXDataList& Chapters() { return m_chapters; }
    TMenuDataChangeEvent OnChange;

private:
    com::ComPtr<IMediaSrc> m_source;
    TMediaSrcXDataList m_chapters;
};

using TMediaSrcXList = std::vector<std::unique_ptr<TMediaSrcX>>;

} // namespace menudesign
