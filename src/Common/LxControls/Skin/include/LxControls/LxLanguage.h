// Language files and the language manager: message texts by key, forms
// translated from a language file's entries for them, the language's default
// font, and the generator of a template language file or a file of all forms
// from the program's binary form descriptions (command-line switches
// MakeLangRes and MakeFormRes, written "/X", "-X" or "--X", with the file
// name after ":" or "=").
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "LxControls/LxClasses.h"
#include "LxControls/LxXMLDOM.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

namespace lx {

// After a form was translated: WParam the language's LangID, LParam the item.
inline constexpr UINT WM_LANGCHANGED = WM_USER + 100;
// Asked of scrolling controls before an object is translated: WParam the
// object, LParam the item; non-zero means the control translated it itself.
inline constexpr UINT WM_LANGTRANSLATE = WM_USER + 101;

class TLanguageItem : public TObject {
public:
    explicit TLanguageItem(const String& fileName);
    ~TLanguageItem() override;
    // Reads the file again: false (everything kept as it was) when it is not
    // a language file. A non-numeric LangID, CodePage or font Size raises an
    // error naming the key.
    bool Load();
    bool IsValid() { return Load() && !Name.empty(); }
    String Translate(const String& key, const String& defaultText);
    int TranslateForm(vcl::TCustomForm* form);
    void FreeDocument();

    String Id, Name, LocaleName;
    int32_t LangID = 0;
    int32_t CodePage = 0;
    std::unique_ptr<vcl::TFont> Font;
    String HelpFile, FileName, FullPath, Folder;
    XmlRef<TXMLDocument> Document;
    bool ByNameAttribute = false;

private:
    IXMLNode SelectCached(const String& path);
    void TranslateObject(vcl::TComponent* owner, vcl::TObject* object, const IXMLNode& element, bool descend);
    bool TranslatedByControl(vcl::TComponent* owner, vcl::TObject* object);
    void Broadcast(vcl::TCustomForm* form);
    String ChildName(const IXMLNode& element) const;
    String m_cachedPath;
    IXMLNode m_cachedNode;
    std::atomic<int> m_queryDepth{0};
    std::atomic<int> m_broadcastDepth{0};
};

class TLanguageList {
public:
    TLanguageItem* AddFile(const String& path); // null when the file is no language file
    int IndexOfId(const String& id) const;      // letter case ignored; -1 when none
    int Count() const { return static_cast<int>(m_items.size()); }
    TLanguageItem* Items(int index) const { return m_items.at(static_cast<size_t>(index)).get(); }
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TLanguageItem>> m_items;
};

class TLanguageMgr : public TSingleton {
public:
    // The files matching mask ("folder/*.dat"); a file that fails is reported
    // through the application's exception handler and skipped.
    int LoadLanguageFiles(const String& mask);
    // False, with the current language kept, for an unknown id or a file that
    // no longer loads.
    bool Select(const String& id);
    String Translate(const String& key, const String& defaultText);
    int TranslateForm(vcl::TCustomForm* form);

    TLanguageList Languages;
    int ItemIndex = -1;
    TLanguageItem* Current = nullptr;

private:
    friend class TSingleton;
    TLanguageMgr() = default;
};

TLanguageMgr* LanguageMgr();

// The language the program's built-in texts are written in: the generated
// template takes its message texts.
inline constexpr char16_t kBaseLanguageId[] = u"ENU";

// The program's binary form descriptions ("TPF0" data by resource name), as
// the generator of language and form files finds them.
void RegisterFormResource(const String& name, std::vector<BYTE> data);
// A form built by code: produce makes the form as its constructor builds it
// and gives its description (FormResourceOf); it runs only when a file is
// generated, so no form is made at an ordinary start.
void RegisterFormResource(const String& name, std::function<std::vector<BYTE>()> produce);
// The component tree as a binary form description.
std::vector<BYTE> FormResourceOf(vcl::TComponent* root);
// The description of a form made for it and freed again.
template <typename TFormClass, typename... Args>
std::vector<BYTE> FormResourceOfNew(Args&&... args)
{
    std::unique_ptr<TFormClass> form(vcl::New<TFormClass>(std::forward<Args>(args)...));
    return FormResourceOf(form.get());
}

// The generator switch on the command line: false when there is none; else
// languageMode (MakeLangRes) and the file name (default "MakeNewLang.dat" or
// "MakeForms.xml"). A parameter that is an existing absolute path is no switch.
bool FindResourceSwitch(bool& languageMode, String& fileName);
// Writes every registered description whose name begins with "T" into the
// document's "Forms", converted in the mode, after the base language's
// "Strings" in language mode; false when nothing could be saved.
bool MakeLanguageResource(const String& fileName, bool languageMode);

// The language files matching mask. With a generator switch on the command
// line the file is written, an information message box tells so, and the
// application is asked to end.
int LoadLanguages(const String& mask);
// LoadLanguages wrote a generated file: the program ends without its windows
// (the quit it asked for reaches only a running message loop).
bool ResourceFileWritten();
bool SelectLanguage(const String& id);
String Translate(const String& key);
String TranslateDef(const String& key, const String& defaultText);
int TranslateForm(vcl::TCustomForm* form);

// The language text with its placeholder (the first "%s", "%d", "%u" or "%i")
// replaced by value, or value appended when the text has none. Nothing else
// of the text is read, so a language text is never used as a format.
String FillPlaceholder(const String& text, const String& value);
// Each placeholder in turn replaced by the next value; placeholders past the
// values stay, values past the placeholders are dropped.
String FillPlaceholders(String text, const std::vector<String>& values);

// The desktop's message locale: LC_ALL, else LC_MESSAGES, else LANG ("de_DE.UTF-8").
std::string DesktopLocale();
// The id of the loaded language whose LangID is the locale's language
// ("de_AT" finds German whatever its country), or empty when none is.
String LanguageIdOfLocale(const std::string& locale);

} // namespace lx
