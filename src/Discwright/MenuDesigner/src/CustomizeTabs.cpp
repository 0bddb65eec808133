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
        : thumb_(owner, sheets.Thumbnail), background_(owner, sheets.Background),
          music_(owner, sheets.Music, sheets.MusicPlayerHost)
    {
        thumb_.OnStepped = std::move(onStepped);
    }

    bool Init(TMenuMgr* manager) override
    {
        editor_ = manager ? dynamic_cast<TMenuEditor*>(manager->Editor()) : nullptr;
        const int pageKind = editor_ ? editor_->PageKind() : 0;
        const int focus = pageKind == kPageKindTitle ? kFocusFrame : pageKind == kPageKindMain ? kFocusPicture : 0;
        return thumb_.Init(editor_, manager, focus);
    }
    void LoadThumbnail() override { thumb_.Load(); }
    void ShowThumbnailView() override { thumb_.ShowVideoView(); }
    bool LoadBackground() override
    {
        if (!editor_) return false;
        background_.Load(editor_->GetPage());
        return true;
    }
    void Uncover() override { background_.Uncover(); }
    void LoadMusic() override { music_.Load(editor_ ? editor_->GetPageAudio() : nullptr); }
    void StopAll() override
    {
        thumb_.StopIfEnabled();
        background_.StopIfEnabled();
        music_.StopIfEnabled();
    }
    void PauseAll() override
    {
        thumb_.PauseIfPlaying();
        background_.PauseIfPlaying();
        music_.PauseIfPlaying();
    }
    void Write() override
    {
        if (editor_) {
            // One change report for the whole dialog, not one per write.
            struct TEventsOff {
                bool& on;
                bool was;
                ~TEventsOff() { on = was; }
            } off{editor_->ChangeEventsOn, editor_->ChangeEventsOn};
            editor_->ChangeEventsOn = false;
            thumb_.Write();
            background_.Write(editor_->Model());
        }
        music_.Write([this](const TMenuAudioData& data) { return editor_ && editor_->ApplyAudioToAllPages(data); });
        if (editor_) {
            editor_->PageChanged = true;
            editor_->StructureChanged = true;
        }
    }
    project::TMediaPlayer* Player(int tab) const override
    {
        switch (tab) {
        case ctiBackground: return background_.Player();
        case ctiMusic: return music_.Player();
        case ctiThumbnail: return thumb_.Player();
        default: return nullptr;
        }
    }

private:
    TMenuEditor* editor_ = nullptr;
    TThumbTab thumb_;
    TBackgroundTab background_;
    TMusicTab music_;
};

} // namespace

std::unique_ptr<TCustomizeTabs> MakeCustomizeTabs(vcl::TComponent* owner, const TTabSheets& sheets,
                                                  std::function<void()> onStepped)
{
    return std::make_unique<TTabs>(owner, sheets, std::move(onStepped));
}

} // namespace menudesign::customize

namespace menudesign {

bool& CustomizeBackgroundApplyAll() { return customize::TBackgroundTab::RememberApplyAll; }
bool& CustomizeMusicApplyAll() { return customize::TMusicTab::RememberApplyAll; }

} // namespace menudesign
