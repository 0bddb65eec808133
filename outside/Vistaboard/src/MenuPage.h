// A menu page: its elements in free elements, frame groups and button groups,
// its phases, transition and highlight colours, and its background audio.
#pragma once

#include <memory>
#include <vector>

#include "MenuElement.h"

namespace vistaboard {

// The defaults for volume and enabled match what MenuXml.cpp reads when those attributes are
// missing, so a page without audio settings has full volume and is not enabled.
struct AudioData {
    std::string file;
    LONGLONG start = 0, end = 0;
    INT repeat = 0;
    LONGLONG fadeIn = 0, fadeOut = 0;
    // Percent: the project reader fails on a value below 0 or above 100.
    INT volume = 100;
    INT enabled = 0;
};

// One shape serves frame and button groups. A frame group leaves action at 0 and the XML writer
// does not store it. The XML reader accepts only actions 1 to 7 for a button group, so the default
// 0 must be replaced there before the page is written.
struct GroupState {
    INT action = 0; // button groups only
    std::vector<ElementData> elements;
};

// Everything of a page as values: made by the manager from a template,
// captured for undo and written to the project.
struct PageState {
    INT type = MENU_PAGE_MAIN;
    // Counts from 0: the XML reader refuses a negative index and calls index 0 "page 1" in its
    // notes.
    INT index = 0;
    // On a chapter page the first value is the number of its title, from 0, and the XML reader
    // uses it to choose the chapter list the page goes into. Left at -1, it makes reading a
    // chapter page fail.
    INT range[4] = {-1, -1, -1, -1};
    // In milliseconds, one value for each phase. Reading a project clamps them to 0 up to
    // kLongestPhase.
    LONGLONG durations[3] = {0, 0, 0};
    std::u16string transition;
    // The top byte is alpha, so both colours start as opaque white.
    ARGB selected = 0xFFFFFFFF, activated = 0xFFFFFFFF;
    std::vector<ElementData> free;
    // The project file stores no group numbers. The order of the nodes is the order here, and a
    // group dropped on reading moves the later ones up.
    std::vector<GroupState> frames, buttons;
    AudioData audio;
};

// Holds its own copy of the audio values behind two interfaces. Data returns a reference into the
// object, so a caller that needs the values longer than the object must copy them.
class MenuAudio final : public com::Object<IMenuAttachElement, IMenuAudio> {
public:
    explicit MenuAudio(AudioData data) : m_data(std::move(data)) {}
    const AudioData& Data() const { return m_data; }

    HRESULT GetAttachType(INT* type) override;
    HRESULT GetEnabled(INT* enabled) override;
    HRESULT SetEnabled(INT enabled) override;
    HRESULT GetFile(BSTR* path) override;
    HRESULT GetRange(LONGLONG* start, LONGLONG* end, INT* repeat) override;
    HRESULT GetFades(LONGLONG* fadeIn, LONGLONG* fadeOut) override;
    HRESULT GetVolume(INT* percent) override;
    HRESULT SetFile(BSTR path) override;
    HRESULT SetRange(LONGLONG start, LONGLONG end, INT repeat) override;
    HRESULT SetFades(LONGLONG fadeIn, LONGLONG fadeOut) override;
    HRESULT SetVolume(INT percent) override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    AudioData m_data;
};

// The live counterpart of PageState: it is built from one and Capture gives one back. The page,
// its layout and its attach list are three interfaces of the same object.
class MenuPage final : public com::Object<IMenuPage, IMenuLayout, IMenuAttachList> {
public:
    MenuPage(const PageState& state, com::ComPtr<IWellspring> sources);

    PageState Capture() const;
    INT Type() const { return m_type; }
    INT Index() const { return m_index; }
    // The index is not checked and must be 0 to 3.
    INT Range(int i) const { return m_range[i]; }
    // Every element in level order (ties in their order on the page).
    std::vector<com::ComPtr<MenuElement>> ElementsByLevel() const;
    // Button groups and their actions; the manager shows only the buttons
    // that lead somewhere.
    std::vector<std::pair<INT, com::ComPtr<MenuElement>>> ButtonGroups() const;
    void SetButtonShown(size_t group, bool shown);

    // IMenuPage
    HRESULT GetPageType(INT* type) override;
    HRESULT GetStateDuration(MenuStateType state, LONGLONG* milliseconds) override;
    HRESULT GetTransition(BSTR* id, INT* count, INT* params) override;
    HRESULT GetHighlightColors(ARGB* selected, ARGB* activated) override;
    HRESULT GetLayout(IMenuLayout** layout) override;
    HRESULT GetElementObject(IUnknown* element, IUnknown** object) override;
    HRESULT FindAttachElement(INT kind, IUnknown** element) override;
    HRESULT GetAttachList(IMenuAttachList** list) override;
    HRESULT GetPageRange(INT* first, INT* second, INT* third, INT* fourth) override;
    HRESULT GetPageNumber(INT* index) override;
    HRESULT GetFrameHighlightCount(INT* count) override;
    HRESULT GetFrameHighlight(INT index, IUnknown** element) override;
    HRESULT GetButtonHighlightCount(INT* count) override;
    HRESULT GetButtonHighlight(INT index, IUnknown** element, INT* action) override;
    HRESULT BeginPlayback() override;
    HRESULT EndPlayback() override;

    // IMenuLayout
    HRESULT GetFrameGroupCount(INT* count) override;
    HRESULT GetFrameGroupSize(INT group, INT* size) override;
    HRESULT GetFrameGroupElement(INT group, INT index, IUnknown** element) override;
    HRESULT GetButtonGroupCount(INT* count) override;
    HRESULT GetButtonGroup(INT group, INT* action, INT* size) override;
    HRESULT GetButtonGroupElement(INT group, INT index, IUnknown** element) override;
    HRESULT GetFreeElementCount(INT* count) override;
    HRESULT GetFreeElement(INT index, IUnknown** element) override;
    HRESULT AddTextElement(IUnknown** element) override;
    HRESULT RemoveElement(IUnknown* element) override;

    // IMenuAttachList
    HRESULT GetCount(INT* count) override;
    HRESULT GetItem(INT index, IUnknown** element) override;

protected:
    void* FindInterface(REFIID iid) override;

private:
    // GroupState with element objects in place of their values.
    struct Group {
        INT action = 0;
        std::vector<com::ComPtr<MenuElement>> elements;
    };

    com::ComPtr<MenuElement> Make(const ElementData& data, bool grouped) const;
    void Renumber();
    // The pointers own nothing: they go stale as soon as the vector holding the groups grows,
    // shrinks or is replaced.
    std::vector<const Group*> ShownButtons() const;
    bool Owns(IUnknown* element) const;

    std::shared_ptr<RenderContext> m_context;
    INT m_type, m_index;
    INT m_range[4];
    LONGLONG m_durations[3];
    std::u16string m_transition;
    std::vector<com::ComPtr<MenuElement>> m_free;
    std::vector<Group> m_frames, m_buttons;
    com::ComPtr<MenuAudio> m_audio;
    INT m_playbacks = 0;
};

} // namespace vistaboard
