#include "SampleForms.h"

#include <stdexcept>

using namespace vcl;

namespace testsupport {

TSampleButton::TSampleButton(TComponent* owner) : TCustomControl(owner)
{
    SetTabStop(true);
    SetColor(clBtnFace);
}

void TSampleButton::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    DrawEdge(c->Handle(), &r, pressed_ ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clBtnText);
    SIZE size = c->TextExtent(Caption());
    int shift = pressed_ ? 1 : 0;
    c->TextOut((r.right - size.cx) / 2 + shift, (r.bottom - size.cy) / 2 + shift, Caption());
}

void TSampleButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        pressed_ = true;
        Invalidate();
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TSampleButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) {
        pressed_ = false;
        Invalidate();
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

TSampleCheck::TSampleCheck(TComponent* owner) : TGraphicControl(owner) { SetParentColor(true); }

void TSampleCheck::SetChecked(bool on)
{
    if (checked_ == on)
        return;
    checked_ = on;
    Invalidate();
}

void TSampleCheck::Click()
{
    SetChecked(!checked_);
    TGraphicControl::Click();
}

void TSampleCheck::Paint()
{
    TCanvas* c = Canvas();
    int top = (Height() - kBox) / 2;
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(checked_ ? kCheckedColor : clWindow);
    c->Rectangle(0, top, kBox, top + kBox);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clWindowText);
    SIZE size = c->TextExtent(Caption());
    c->TextOut(kBox + 6, (Height() - size.cy) / 2, Caption());
}

TSampleEdit::TSampleEdit(TComponent* owner) : TCustomControl(owner)
{
    SetTabStop(true);
    SetColor(clWindow);
}

void TSampleEdit::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    DrawEdge(c->Handle(), &r, EDGE_SUNKEN, BF_RECT);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clWindowText);
    SIZE size = c->TextExtent(u"Xg");
    String shown = Text() + (Focused() ? u"|" : u"");
    c->TextOut(5, (r.bottom - size.cy) / 2, shown);
}

void TSampleEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    SetFocus();
    TCustomControl::MouseDown(button, shift, x, y);
}

bool TSampleEdit::KeyPress(WCHAR& key)
{
    if (TCustomControl::KeyPress(key))
        return true;
    String text = Text();
    if (key == u'\b' && !text.empty())
        text.pop_back();
    else if (key >= u' ')
        text += key;
    else
        return false;
    SetText(text);
    Invalidate();
    return true;
}

TSamplePanel::TSamplePanel(TComponent* owner) : TCustomControl(owner) { SetColor(clWindow); }

void TSamplePanel::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    DrawEdge(c->Handle(), &r, EDGE_ETCHED, BF_RECT);
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clWindowText);
    SIZE size = c->TextExtent(Caption());
    c->TextOut((r.right - size.cx) / 2, (r.bottom - size.cy) / 2, Caption());
}

namespace {

template <typename T>
T* Place(TCustomForm* form, const String& name, const String& caption, RECT bounds)
{
    auto* c = new T(form);
    c->SetName(name);
    c->SetCaption(caption);
    c->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
    c->SetParent(form);
    return c;
}

// One of each sample control, named as the scripted user's tests find them.
TCustomForm* MakeControlsForm()
{
    auto* form = new TForm(Application(), 0);
    form->SetName(u"SampleControls");
    form->SetCaption(u"Sample controls");
    form->SetBounds(40, 40, 360, 230);
    form->SetColor(clBtnFace);
    Place<TSampleEdit>(form, u"NameEdit", u"", RECT{12, 12, 220, 24});
    Place<TSampleButton>(form, u"OkButton", u"OK", RECT{244, 10, 90, 28});
    Place<TSampleCheck>(form, u"AgreeCheck", u"Burn when ready", RECT{12, 48, 200, 20});
    Place<TSamplePanel>(form, u"DragTile", u"Drag me", RECT{12, 84, 100, 60});
    auto* drop = Place<TSamplePanel>(form, u"DropBox", u"Drop here", RECT{150, 84, 184, 100});
    drop->SetColor(RGB(255, 250, 220));
    return form;
}

struct Sample {
    const char* name;
    TCustomForm* (*make)();
};

constexpr Sample kSamples[] = {
    {"controls", &MakeControlsForm},
};

// Forms registered by modules above this layer, by name.
std::vector<std::pair<std::string, TCustomForm* (*)()>>& Registered()
{
    static std::vector<std::pair<std::string, TCustomForm* (*)()>> forms;
    return forms;
}

} // namespace

TCustomForm* MakeSampleForm(const std::string& name)
{
    for (const Sample& s : kSamples)
        if (name == s.name)
            return s.make();
    for (const auto& [registered, make] : Registered())
        if (name == registered)
            return make();
    throw std::invalid_argument("no sample form is named " + name);
}

std::vector<std::string> SampleFormNames()
{
    std::vector<std::string> names;
    for (const Sample& s : kSamples)
        names.emplace_back(s.name);
    for (const auto& entry : Registered())
        names.push_back(entry.first);
    return names;
}

bool RegisterSampleForm(const std::string& name, TCustomForm* (*make)())
{
    Registered().emplace_back(name, make);
    return true;
}

} // namespace testsupport
