// The sample form "restree": a resource tree as the project's source page
// fills it, titles with their source rows, thumbnails and durations, in the
// default skin's row looks. The
// thumbnails are pictures drawn here into the temporary folder. The resource
// tree's tests drive it, and scripts/screenshot shows it.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "LxControls/LxButtons.h"
#include "LxControls/ResTree.h"
#include "SampleForms.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;

namespace {

// The two colours are the ends of the sky gradient, and the lower one, darkened, also gives the
// ground. Width and height are the picture's size in pixels, so they set its shape: wide, 4:3 or
// upright.
struct Source {
    const char16_t* caption;
    const char16_t* time;
    QColor top, bottom;
    int width, height;
};

// A landscape-like picture: a sky gradient over a darker ground and a sun.
String MakeThumbnail(const QString& name, const Source& s)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("dw-restree-sample"));
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    // A new QImage has undefined pixels. The gradient fill below covers the whole area, so nothing
    // of that remains.
    QImage image(s.width, s.height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, s.height);
    sky.setColorAt(0, s.top);
    sky.setColorAt(1, s.bottom);
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 150));
    p.drawEllipse(QPointF(s.width * 0.72, s.height * 0.3), s.height * 0.12, s.height * 0.12);
    p.setBrush(s.bottom.darker(170));
    // The extra pixel makes up for the integer divisions. At height 160 the ground starts at 106
    // and 160 / 3 is 53, which would end at 159 and leave one row of sky at the bottom; 54 reaches
    // the edge. At height 90 it runs one row over and is clipped.
    p.drawRect(0, s.height * 2 / 3, s.width, s.height / 3 + 1);
    // Painting has to be finished before the image is saved.
    p.end();
    // An existing file of the same name is overwritten, so changed colours or sizes show up the
    // next time the form is made.
    image.save(path);
    return String(reinterpret_cast<const char16_t*>(path.utf16()), static_cast<size_t>(path.size()));
}

// The picture counter is shared by reference with AddTitle and grows by one for each thumbnail.
// The form's files are therefore title0, source1 to source3, title4, source5, source6, title7 and
// source8, with no number used twice.
void AddSources(TGroup* title, std::initializer_list<Source> sources, int& picture)
{
    for (const Source& s : sources) {
        TResItem* row = title->Items()->Add();
        row->SetHeight(72);
        row->SetButtonSize(35, 20);
        row->SetSkinName(u"MediaSrcItem");
        row->SetButtonSkinName(u"MediaSrcBtnEdit");
        row->SetCaption(s.caption);
        row->SetTimeText(s.time);
        row->SetImageFile(MakeThumbnail(QStringLiteral("source%1").arg(picture++), s));
    }
}

// Returns the new title so that the caller can fill it through AddSources. The title takes its
// picture number before its sources do.
TGroup* AddTitle(TResTree* tree, const String& caption, const String& time, bool expanded, int& picture)
{
    TGroup* title = tree->ITems()->Add();
    title->SetHeight(50);
    title->SetButtonSize(61, 20);
    title->SetSkinName(u"TitleSet");
    title->SetButtonSkinName(u"TitleBtnImport");
    title->SetExpandNormalSkinName(u"ExpandNormalSkinName");
    title->SetExpandSelectedSkinName(u"ExpandSelectedSkinName");
    title->SetExpandHotSkinName(u"ExpandbtnHotSkinName");
    title->SetExpandbtnHotSkinName(u"ExpandbtnHotSkinName");
    title->SetUnExpandNormalSkinName(u"UnExpandNormalSkinName");
    title->SetUnExpandSelectedSkinName(u"UnExpandSelectedSkinName");
    title->SetUnExpandHotSkinName(u"UnExpandbtnHotSkinName");
    title->SetUnExpandbtnHotSkinName(u"UnExpandbtnHotSkinName");
    title->SetCaption(caption);
    title->SetTimeText(time);
    title->SetExpanded(expanded);
    // Caption and time stay empty because MakeThumbnail reads just the colours and the size. All
    // titles share this look.
    const Source look{u"", u"", QColor(70, 110, 170), QColor(40, 60, 90), 160, 120};
    title->SetImageFile(MakeThumbnail(QStringLiteral("title%1").arg(picture++), look));
    return title;
}

TCustomForm* MakeResTreeForm()
{
    SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    SkinEngine()->LoadSkinFile(u"Controls.xml");
    RegisterControlClasses();
    auto* form = new TForm(Application(), 0);
    form->SetName(u"ResTreeSample");
    form->SetCaption(u"Resource tree");
    form->SetBounds(40, 20, 380, 520);
    form->SetColor(0x00F6F4F3);
    form->Font()->SetName(u"DejaVu Sans");
    form->Font()->SetSize(9);

    auto* tree = new TResTree(form);
    tree->SetName(u"Tree");
    tree->SetBounds(10, 10, 350, 470);
    tree->SetParent(form);
    // The source page's colours.
    tree->SetBackgroudColor(15657960);
    tree->SetHotColor(9693691);
    // The tree is filled between BeginUpdate and EndUpdate; the two calls must stay paired.
    tree->BeginUpdate();
    int picture = 0;
    // The title's time is written by hand and not added up from its sources: 1:25 + 2:02 + 0:45
    // gives the 4:12 here. Changing a source's time means changing this one too.
    TGroup* first = AddTitle(tree, u"Title 1: Summer holiday", u"00:04:12", true, picture);
    AddSources(first,
               {{u"Beach at noon.mp4", u"00:01:25", QColor(90, 170, 230), QColor(230, 210, 150), 160, 90},
                {u"Sailing boats in the harbour of the old town.mov", u"00:02:02", QColor(40, 120, 200),
                 QColor(30, 70, 120), 160, 120},
                {u"Sunset.jpg", u"00:00:45", QColor(250, 150, 70), QColor(120, 40, 60), 120, 160}},
               picture);
    TGroup* second = AddTitle(tree, u"Title 2: Mountains", u"00:03:30", true, picture);
    AddSources(second,
               {{u"Glacier walk.mp4", u"00:02:40", QColor(180, 210, 240), QColor(90, 100, 110), 160, 90},
                {u"Lake.mp4", u"00:00:50", QColor(100, 160, 200), QColor(40, 90, 80), 160, 120}},
               picture);
    // This title starts closed, yet its source is added like the others.
    TGroup* third = AddTitle(tree, u"Title 3: Birthday", u"00:01:10", false, picture);
    AddSources(third, {{u"Cake.mp4", u"00:01:10", QColor(240, 200, 220), QColor(140, 80, 100), 160, 120}}, picture);
    tree->EndUpdate();
    // Index 1 is the second source, the one with the long caption about sailing boats. Its title
    // is expanded, so the selected row isn't hidden in a closed group.
    first->Items()->GetItem(1)->SetSelected(true);
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("restree", &MakeResTreeForm);

} // namespace
