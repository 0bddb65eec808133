/*
 * Joins the thumbnail, background and music tabs into one object and hands each call on to them.
 * Init has to come first, because it finds the editor that loading and writing work on; without an
 * editor the background is not loaded, the music gets null, and Write reaches only the music tab.
 * Stepping in the thumbnail tab is reported back through the callback given at construction.
 */
#include "CustomizeTabs.h"

#include "CustomizeBackground.h"
#include "CustomizeMusic.h"
#include "CustomizeThumb.h"
#include "MenuDesigner/CustomizeMenu.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuDesigner/MenuMgr.h"

namespace menudesign::customize {

namespace {

constexpr int kPageKindMain = 1, kPageKindTitle = 2;
constexpr int kFocusPicture = 1, kFocusFrame = 2;

class TTabs final : public TCustomizeTabs {
public:
    TTabs(vcl::TComponent* owner, const TTabSheets& sheets, std::function<void()> onStepped)
        : m_thumb(owner, sheets.Thumbnail), m_background(owner, sheets.Background),
          m_music(owner, sheets.Music, sheets.MusicPlayerHost)
    {
        m_thumb.OnStepped = std::move(onStepped);
    }

    bool Init(TMenuMgr* manager) override
    {
        // The cast gives null for an editor of another type, which is then treated like a missing
        // manager.
        m_editor = manager ? dynamic_cast<TMenuEditor*>(manager->Editor()) : nullptr;
        const int pageKind = m_editor ? m_editor->PageKind() : 0;
        // Picks what the thumbnail tab edits: a title page uses the focused frame, a main page the
        // focused picture. For other pages 0 makes its Init return false.
        const int focus = pageKind == kPageKindTitle ? kFocusFrame : pageKind == kPageKindMain ? kFocusPicture : 0;
        return m_thumb.Init(m_editor, manager, focus);
    }
    void LoadThumbnail() override { m_thumb.Load(); }
    void ShowThumbnailView() override { m_thumb.ShowVideoView(); }
    bool LoadBackground() override
    {
        if (!m_editor) return false;
        m_background.Load(m_editor->GetPage());
        return true;
    }
    void Uncover() override { m_background.Uncover(); }
    void LoadMusic() override { m_music.Load(m_editor ? m_editor->GetPageAudio() : nullptr); }
    void StopAll() override
    {
        m_thumb.StopIfEnabled();
        m_background.StopIfEnabled();
        m_music.StopIfEnabled();
    }
    void PauseAll() override
    {
        m_thumb.PauseIfPlaying();
        m_background.PauseIfPlaying();
        m_music.PauseIfPlaying();
    }
    void Write() override
    {
        if (m_editor) {
            // One change report for the whole dialog, not one per write.
            struct TEventsOff {
                bool& on;
                bool was;
                // Puts the old value back when the scope ends, also when one of the writes throws.
                ~TEventsOff() { on = was; }
            } off{m_editor->ChangeEventsOn, m_editor->ChangeEventsOn};
            m_editor->ChangeEventsOn = false;
            m_thumb.Write();
            m_background.Write(m_editor->Model());
        }
        // The guard's scope has ended, so ChangeEventsOn already has its old value here. The
        // callback returns false without an editor.
        m_music.Write([this](const TMenuAudioData& data) { return m_editor && m_editor->ApplyAudioToAllPages(data); });
        if (m_editor) {
            // Set on each Write with an editor, whether or not a value differs from before.
            m_editor->PageChanged = true;
            m_editor->StructureChanged = true;
        }
    }
    project::TMediaPlayer* Player(int tab) const override
    {
        switch (tab) {
        case ctiBackground: return m_background.Player();
        case ctiMusic: return m_music.Player();
        case ctiThumbnail: return m_thumb.Player();
        default: return nullptr;
        }
    }

private:
    TMenuEditor* m_editor = nullptr;
    TThumbTab m_thumb;
    TBackgroundTab m_background;
    TMusicTab m_music;
};

} // namespace

std::unique_ptr<TCustomizeTabs> MakeCustomizeTabs(vcl::TComponent* owner, const TTabSheets& sheets,
                                                  std::function<void()> onStepped)
{
    return std::make_unique<TTabs>(owner, sheets, std::move(onStepped));
}

} // namespace menudesign::customize

namespace menudesign {

bool& CustomizeBackgroundApplyAll()
{
    // A reference to a static member, so a value assigned through it outlives the dialog.
    return customize::TBackgroundTab::RememberApplyAll;
}
bool& CustomizeMusicApplyAll()
{
    return customize::TMusicTab::RememberApplyAll;
}

} // namespace menudesign
