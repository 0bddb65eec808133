// Common dialogs as components: open and save file, colour, font, and the
// folder browser, over the window layer's common dialogs.
#pragma once

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

namespace vcl {

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofAllowMultiSelect,
    ofPathMustExist,
    ofFileMustExist
};
using TOpenOptions = unsigned; // bits of TOpenOption

class TOpenDialog : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TOpenDialog(TComponent* owner);
    ~TOpenDialog() override;

    // "Description|*.ext;*.ext2|Description|*.*"
    String Filter;
    int FilterIndex = 1;
    String FileName;
    String InitialDir;
    String Title;
    String DefaultExt;
    TOpenOptions Options = (1u << ofHideReadOnly);
    // Every chosen file, with its folder.
    TStrings* Files() const { return m_files.get(); }
    // True when the person chose; FileName, Files and FilterIndex then hold the choice.
    virtual bool Execute();

protected:
    bool Run(bool save);

private:
    std::unique_ptr<TStrings> m_files;
};

class TSaveDialog : public TOpenDialog {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
    bool Execute() override;
};

class TColorDialog : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TColorDialog(TComponent* owner);
    ~TColorDialog() override;
    TColor Color = clBlack;
    // "ColorA=RRGGBB" ... "ColorP=RRGGBB", as the class library stores them.
    TStrings* CustomColors() const { return m_custom.get(); }
    bool Execute();

private:
    std::unique_ptr<TStrings> m_custom;
};

class TFontDialog : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TFontDialog(TComponent* owner);
    ~TFontDialog() override;
    TFont* Font() const { return m_font.get(); }
    bool Execute();

private:
    std::unique_ptr<TFont> m_font;
};

// Lets the person pick a folder; true and the folder in `directory` when chosen.
bool SelectDirectory(const String& caption, String& directory);

} // namespace vcl
