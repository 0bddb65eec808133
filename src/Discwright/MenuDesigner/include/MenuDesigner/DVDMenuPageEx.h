// The menu page as the menu editor uses it: the background can be a raw
// 32-bit picture rendered by the menu model (the page takes its size), text
// labels are edited in place through a borderless skinned edit laid over the
// label, and empty labels show a placeholder text at a reduced alpha.
#pragma once

#include <functional>
#include <memory>

#include "LxControls/LxEdits.h"
#include "MenuDesigner/DVDMenuDesignEx.h"

namespace menudesign {

class TDVDMenuPageEx : public TDVDMenuPage {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TDVDMenuPageEx(vcl::TComponent* owner);
    ~TDVDMenuPageEx() override;

    // Loads a picture file as the background; the page takes its size.
    bool SetBackgroundFile(const vcl::String& fileName);
    // The model's rendered background: the page takes its size. False, with
    // the old background kept, for a picture that is not 32-bit top-down of
    // the size its header gives, or when it cannot be copied.
    bool SetBackgroundImage(const BITMAPINFOHEADER* header, const BYTE* bits);
    const TRawPicture* BackgroundImage() const { return m_rawBackground.get(); }

    const vcl::String& PlaceholderText() const { return m_placeholderText; }
    void SetPlaceholderText(const vcl::String& text) { m_placeholderText = text; }
    int PlaceholderAlpha() const { return m_placeholderAlpha; }
    void SetPlaceholderAlpha(int alpha); // 0-255; other values are ignored
    // The label shows the placeholder text.
    void SetPlaceholderIn(TDVDMenuLabelEx* label);

    void BeginLabelEdit(TDVDMenuLabelEx* label);
    // Ends the edit: the label takes the typed text (the placeholder when it is blank).
    void FinishLabelEdit();
    // Ends the edit and leaves the label as it was.
    void CancelLabelEdit();
    bool IsEditing() const;
    TDVDMenuLabelEx* EditedLabel() const { return m_editedLabel; }
    lx::TLxEdit* EditBox() const { return m_edit; }

    // The milliseconds clock of presses and clicks (GetTickCount unless a test sets another).
    std::function<DWORD()> Clock;
    TMenuChangeEvent OnChange; // mcContent when the background changed
    // The floating helpers (font bar, tool buttons) should close: a key in
    // the edit box, a frame nudged by keys.
    vcl::TNotifyEvent OnCloseHelpers;

    void WndProc(vcl::TMessage& message) override;

protected:
    void BackgroundChanged() override;
    void PaintBackground(lx::TGPGraphics* graphics) override;
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;
    void CMSelChanged(vcl::TMessage& m);
    void CMFocusChanged(vcl::TMessage& m);
    void CMMenuLabelClick(vcl::TMessage& m);

private:
    void ShowEditBox();
    void CloseEditBox();
    void EditChanged();
    void EditKeyDown(WORD& key, vcl::TShiftState shift);
    void EditClicked(bool doubleClick);
    // The room a text takes, and a line, in the edit box's font.
    SIZE TextExtent(const vcl::String& text) const;
    int LineHeight() const;
    bool CursorInClient();

    std::unique_ptr<TRawPicture> m_rawBackground;
    lx::TLxEdit* m_edit = nullptr; // a child control; the page owns it
    TDVDMenuLabelEx* m_editedLabel = nullptr;
    vcl::String m_placeholderText;
    int m_placeholderAlpha = 100;
};

} // namespace menudesign
