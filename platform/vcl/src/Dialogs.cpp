// TOpenDialog, TSaveDialog, TColorDialog, TFontDialog and SelectDirectory over
// the window layer's common dialogs; the dialogs belong to the active form.
#include "vcl/Dialogs.h"

#include <cstdio>

#include "vcl/Forms.h"
#include "vcl/TypInfo.h"
#include "win32/CommDlg.h"

namespace vcl {

namespace {

HWND OwnerWindow()
{
    // Null when the calling thread has no active window; the dialog then opens without an owner.
    return GetActiveWindow();
}

// "Text|*.txt|All|*.*" as the system's list of 0-ended strings.
String FilterList(const String& filter)
{
    String list = filter;
    std::replace(list.begin(), list.end(), u'|', u'\0');
    // Two zeros are needed: the first ends the last string and the second ends the list.
    // "Text|*.txt" becomes Text, 0, *.txt, 0, 0.
    list.push_back(0);
    list.push_back(0);
    return list;
}

String ColorText(COLORREF c)
{
    // Six digits and the ending zero fit in the 8 bytes because the mask keeps only 24 bits. A
    // COLORREF has red in its low byte, so RGB(255, 0, 0) gives "0000FF".
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(c & 0xFFFFFF));
    return String(hex, hex + 6);
}

} // namespace

// ---- TOpenDialog, TSaveDialog ----
TClass& TOpenDialog::Class()
{
    static TClass cls = [] {
        TClass c(u"TOpenDialog", &TComponent::Class(), [](TComponent* owner) { return new TOpenDialog(owner); });
        Publisher<TOpenDialog>(c)
            .Field(u"Filter", TypeKind::String, &TOpenDialog::Filter)
            .Field(u"FilterIndex", TypeKind::Integer, &TOpenDialog::FilterIndex)
            .Field(u"FileName", TypeKind::String, &TOpenDialog::FileName)
            .Field(u"InitialDir", TypeKind::String, &TOpenDialog::InitialDir)
            .Field(u"Title", TypeKind::String, &TOpenDialog::Title)
            .Field(u"DefaultExt", TypeKind::String, &TOpenDialog::DefaultExt);
        return c;
    }();
    return cls;
}

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner), m_files(std::make_unique<TStringList>()) {}
TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute()
{
    return Run(false);
}

bool TOpenDialog::Run(bool save)
{
    // The order is the rule here: bit i of Options turns on flags[i], so bit 1 gives
    // OFN_OVERWRITEPROMPT. Moving an entry changes what a stored Options value means.
    static const DWORD flags[] = {OFN_READONLY,         OFN_OVERWRITEPROMPT, OFN_HIDEREADONLY, OFN_NOCHANGEDIR,
                                  OFN_ALLOWMULTISELECT, OFN_PATHMUSTEXIST,   OFN_FILEMUSTEXIST};
    // Room for many chosen files, as the class library gives.
    std::vector<WCHAR> buffer(0xFFFF, 0);
    // The preset name is cut to 0xFFFE characters at most, so the zero-filled buffer always keeps
    // an ending zero.
    std::copy_n(FileName.begin(), std::min<size_t>(FileName.size(), buffer.size() - 1), buffer.begin());
    String filter = FilterList(Filter);
    OPENFILENAMEW ofn;
    ofn.hwndOwner = OwnerWindow();
    // Empty settings go in as null, which leaves the choice to the dialog. The pointers refer to
    // `filter` and the members, so these must stay unchanged until the call returns.
    ofn.lpstrFilter = Filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = InitialDir.empty() ? nullptr : InitialDir.c_str();
    ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    ofn.lpstrDefExt = DefaultExt.empty() ? nullptr : DefaultExt.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING;
    for (size_t i = 0; i < std::size(flags); ++i)
        if (Options & (1u << i)) ofn.Flags |= flags[i];
    // Cancelling returns here, before FilterIndex, FileName or the file list is touched, so the
    // earlier choice survives.
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn))) return false;
    FilterIndex = static_cast<int>(ofn.nFilterIndex);
    m_files->Clear();
    String first(buffer.data());
    // Steps over the first string's ending zero. One chosen file leaves path, 0, 0, so a zero
    // follows at once; several leave folder, 0, a.txt, 0, b.txt, 0, 0.
    const WCHAR* next = buffer.data() + first.size() + 1;
    if (!*next) {
        m_files->Add(first);
    } else {
        // A folder, then the names in it.
        String folder = first;
        if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
        // Each step skips a name and its zero, and the empty string after the last name stops the
        // loop. Folder "C:/docs" with a.txt and b.txt adds "C:/docs/a.txt" and "C:/docs/b.txt".
        for (; *next; next += String(next).size() + 1) m_files->Add(folder + String(next));
    }
    FileName = m_files->Get(0);
    return true;
}

TClass& TSaveDialog::Class()
{
    static TClass cls(u"TSaveDialog", &TOpenDialog::Class(), [](TComponent* owner) { return new TSaveDialog(owner); });
    return cls;
}

bool TSaveDialog::Execute()
{
    return Run(true);
}

// ---- TColorDialog ----
TClass& TColorDialog::Class()
{
    static TClass cls = [] {
        TClass c(u"TColorDialog", &TComponent::Class(), [](TComponent* owner) { return new TColorDialog(owner); });
        Publisher<TColorDialog>(c).Field(u"Color", TypeKind::Color, &TColorDialog::Color);
        return c;
    }();
    return cls;
}

TColorDialog::TColorDialog(TComponent* owner) : TComponent(owner), m_custom(std::make_unique<TStringList>()) {}
TColorDialog::~TColorDialog() = default;

bool TColorDialog::Execute()
{
    COLORREF custom[16];
    // Slots with no stored entry are shown white.
    std::fill(std::begin(custom), std::end(custom), RGB(255, 255, 255));
    for (int i = 0; i < 16; ++i) {
        // The sixteen slots are stored under the names ColorA to ColorP as hexadecimal text, the
        // form ColorText writes below; "ColorA=0000FF" fills slot 0 with red.
        String value = m_custom->Values(String(u"Color") + static_cast<char16_t>(u'A' + i));
        if (!value.empty())
            custom[i] = static_cast<COLORREF>(std::stoul(std::string(value.begin(), value.end()), nullptr, 16));
    }
    CHOOSECOLORW cc;
    cc.hwndOwner = OwnerWindow();
    cc.rgbResult = ColorToRGB(Color);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
    bool ok = ChooseColorW(&cc);
    // The custom slots are written back even when the user cancels; only Color depends on the
    // answer.
    m_custom->Clear();
    for (int i = 0; i < 16; ++i)
        m_custom->Add(String(u"Color") + static_cast<char16_t>(u'A' + i) + u"=" + ColorText(custom[i]));
    if (ok) Color = static_cast<TColor>(cc.rgbResult);
    return ok;
}

// ---- TFontDialog ----
TClass& TFontDialog::Class()
{
    static TClass cls(u"TFontDialog", &TComponent::Class(), [](TComponent* owner) { return new TFontDialog(owner); });
    return cls;
}

TFontDialog::TFontDialog(TComponent* owner) : TComponent(owner), m_font(std::make_unique<TFont>()) {}
TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute()
{
    LOGFONTW lf;
    // CF_INITTOLOGFONTSTRUCT makes the dialog open on the font described in `lf`, so the current
    // font's description is read into it first.
    GetObjectW(m_font->Handle(), sizeof lf, &lf);
    CHOOSEFONTW cf;
    cf.hwndOwner = OwnerWindow();
    cf.lpLogFont = &lf;
    cf.rgbColors = ColorToRGB(m_font->Color());
    cf.Flags = CF_INITTOLOGFONTSTRUCT | CF_SCREENFONTS | CF_EFFECTS;
    if (!ChooseFontW(&cf)) return false;
    // A temporary font, made only to hand the chosen description to m_font; it is still owned here
    // and must be deleted.
    HFONT chosen = CreateFontIndirectW(&lf);
    m_font->SetHandle(chosen); // takes the description, not the handle
    DeleteObject(chosen);
    return true;
}

bool SelectDirectory(const String& caption, String& directory)
{
    WCHAR name[MAX_PATH] = {};
    BROWSEINFOW bi;
    bi.hwndOwner = OwnerWindow();
    bi.pszDisplayName = name;
    bi.lpszTitle = caption.c_str();
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    // Null means the user cancelled; `directory` keeps its value then, and also when the chosen
    // item has no file system path.
    if (!pidl) return false;
    WCHAR path[MAX_PATH] = {};
    bool ok = SHGetPathFromIDListW(pidl, path);
    // The item list belongs to the caller, so it is freed whether or not the path could be read.
    ILFree(pidl);
    if (ok) directory = path;
    return ok;
}

} // namespace vcl
