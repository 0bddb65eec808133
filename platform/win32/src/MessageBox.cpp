// The message box on Qt's QMessageBox. It first puts its question to the
// installed prompt answerer (kind "MessageBox", the button set in "Buttons",
// the icon in "Icon"); only when nobody answers does it show.
#include <QMessageBox>
#include <QPushButton>

#include <array>
#include <vector>

#include "Internal.h"
#include "win32/Automation.h"

namespace win32 {
namespace {

struct ButtonSet {
    const char16_t* name; // as the prompt field "Buttons" says it
    std::vector<int> ids; // in the order shown
    int escape;           // what Esc and the close box answer (0: they do nothing)
};

// By MB_TYPEMASK value.
const std::array<ButtonSet, 7> kButtonSets = {{
    {u"OK", {IDOK}, IDOK},
    {u"OKCancel", {IDOK, IDCANCEL}, IDCANCEL},
    {u"AbortRetryIgnore", {IDABORT, IDRETRY, IDIGNORE}, 0},
    {u"YesNoCancel", {IDYES, IDNO, IDCANCEL}, IDCANCEL},
    {u"YesNo", {IDYES, IDNO}, 0},
    {u"RetryCancel", {IDRETRY, IDCANCEL}, IDCANCEL},
    {u"CancelTryContinue", {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL},
}};

QString ButtonText(int id)
{
    switch (id) {
    case IDOK: return QStringLiteral("OK");
    case IDCANCEL: return QStringLiteral("Cancel");
    case IDABORT: return QStringLiteral("&Abort");
    case IDRETRY: return QStringLiteral("&Retry");
    case IDIGNORE: return QStringLiteral("&Ignore");
    case IDYES: return QStringLiteral("&Yes");
    case IDNO: return QStringLiteral("&No");
    case IDTRYAGAIN: return QStringLiteral("&Try Again");
    case IDCONTINUE: return QStringLiteral("&Continue");
    default: return {};
    }
}

QMessageBox::ButtonRole Role(int id)
{
    switch (id) {
    case IDOK:
    case IDYES:
    case IDCONTINUE: return QMessageBox::AcceptRole;
    case IDNO: return QMessageBox::NoRole;
    case IDCANCEL: return QMessageBox::RejectRole;
    default: return QMessageBox::ActionRole;
    }
}

// The icon by name ("" for none) and as Qt shows it.
std::pair<std::u16string, QMessageBox::Icon> IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return {u"Error", QMessageBox::Critical};
    case MB_ICONQUESTION: return {u"Question", QMessageBox::Question};
    case MB_ICONWARNING: return {u"Warning", QMessageBox::Warning};
    case MB_ICONINFORMATION: return {u"Information", QMessageBox::Information};
    default: return {u"", QMessageBox::NoIcon};
    }
}

// The person's answer: the button clicked, or the escape answer when the box
// was closed another way.
int ShowBox(HWND owner, const Prompt& prompt, const ButtonSet& set, QMessageBox::Icon icon, size_t defaultButton)
{
    QMessageBox box(icon, QString::fromStdU16String(prompt.title), QString::fromStdU16String(prompt.text));
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (int id : set.ids) buttons.emplace_back(box.addButton(ButtonText(id), Role(id)), id);
    box.setDefaultButton(static_cast<QPushButton*>(buttons[defaultButton].first));
    for (const auto& [button, id] : buttons)
        if (id == set.escape) box.setEscapeButton(button);
    RunDialogOver(box, owner);
    for (const auto& [button, id] : buttons)
        if (box.clickedButton() == button) return id;
    return set.escape ? set.escape : IDCANCEL;
}

} // namespace

} // namespace win32

using namespace win32;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    UINT setIndex = type & MB_TYPEMASK;
    if (setIndex >= kButtonSets.size()) return 0;
    EnsureApplication();
    const ButtonSet& set = kButtonSets[setIndex];
    auto [iconName, icon] = IconOf(type);
    Prompt prompt;
    prompt.kind = u"MessageBox";
    // A box without a caption is titled "Error", as the system's is.
    prompt.title = caption ? std::u16string(caption) : std::u16string(u"Error");
    prompt.text = text ? std::u16string(text) : std::u16string();
    prompt.fields[u"Buttons"] = set.name;
    if (!iconName.empty()) prompt.fields[u"Icon"] = iconName;
    // A default past the last button falls back to the first.
    size_t defaultButton = (type & MB_DEFMASK) >> 8;
    if (defaultButton >= set.ids.size()) defaultButton = 0;
    prompt.fields[u"DefaultButton"] = std::u16string(1, static_cast<char16_t>(u'1' + defaultButton));
    PromptAnswer answer;
    if (AnswerPrompt(prompt, answer)) return answer.result;
    return ShowBox(owner, prompt, set, icon, defaultButton);
}
