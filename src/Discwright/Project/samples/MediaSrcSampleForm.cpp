/*
 * Builds a form with a tree of three titles, filled from pictures painted on the spot. The sample
 * project makes the media source manager, publishes it through the global WellspringMgr and takes
 * it back when it is destroyed, so it has to exist before titles are added. A picture is saved to
 * a folder of this process, passed through a title import and comes out as an entry owned by a
 * tree row. The titles share the manager's counters for their numbers. Texts are filled in by one
 * last pass over the titles and rows, before the tree is laid out.
 */
#include "MediaSrcSampleForm.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include "LxControls/ResTree.h"
#include "Project/LatchkitLib.h"
#include "Project/TitleImport.h"
#include "Project/TitleRows.h"
#include "SampleForms.h"
#include "base/Path.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace project;

namespace projectsample {

namespace {
// One folder per process: test programs running side by side each write
// their own pictures and thumbnails.
QString SampleFolder()
{
    // The process number is part of the name, so the same process gets the same folder on each
    // call.
    return QDir::temp().filePath(QStringLiteral("dw-mediasrc-sample-%1").arg(QCoreApplication::applicationPid()));
}
} // namespace

// Sets things up in a fixed order: program folder, library, manager, then the manager's temporary
// path.
TSampleProject::TSampleProject(TComponent* owner) : TComponent(owner)
{
    SetName(u"Project");
#ifdef DW_SAMPLE_PROGRAM_FOLDER
    // The sample form tool runs from the test folder; the servers are those
    // of the build's program folder.
    base::SetProgramFolder(DW_SAMPLE_PROGRAM_FOLDER);
#endif
    LatchkitLib.Load();
    Manager = std::make_unique<TWellspring>();
    // The global is a plain pointer; Manager keeps the ownership, and the destructor clears the
    // global.
    WellspringMgr = Manager.get();
    // The manager makes the thumbnail folder itself, one level deep.
    const QString thumbnails = SampleFolder() + QStringLiteral("/Thumbnail");
    // Only the parent folder is made here. It has to exist before the manager adds the last level,
    // "Thumbnail", to it.
    QDir().mkpath(SampleFolder());
    Manager->SetTempPath(
        String(reinterpret_cast<const char16_t*>(thumbnails.utf16()), static_cast<size_t>(thumbnails.size())));
}

TSampleProject::~TSampleProject()
{
    // A project made later may have put its own manager in the global, so it is cleared only if it
    // still points to this one. The body runs before the member Manager is destroyed, so the
    // global does not outlive the manager it points to.
    if (WellspringMgr == Manager.get()) WellspringMgr = nullptr;
}

namespace {

// QString stores UTF-16 already, so the units are copied without conversion. The size counts
// units, not characters, which keeps surrogate pairs whole.
String Wide(const QString& text)
{
    return String(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// A landscape: a sky over darker ground with a sun; JPEG or PNG by the name.
String MakePicture(const QString& name, QColor sky, QColor ground)
{
    const QString folder = SampleFolder();
    QDir().mkpath(folder);
    const QString path = folder + u'/' + name;
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter p(&image);
    // The gradient spans all 240 rows, but the ground covers the lowest 80, so the sky shows only
    // the first two thirds of the way to the lighter colour.
    QLinearGradient gradient(0, 0, 0, 240);
    gradient.setColorAt(0, sky);
    gradient.setColorAt(1, sky.lighter(150));
    p.fillRect(image.rect(), gradient);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 150));
    p.drawEllipse(QPointF(230, 70), 28, 28);
    p.setBrush(ground);
    p.drawRect(0, 160, 320, 80);
    // The painter has to let go of the image before it is saved.
    p.end();
    image.save(path);
    return Wide(path);
}

// One import of pictures into a title: one slideshow row.
void Import(TTitleSetItem* title, TWellspring& manager, const std::vector<String>& pictures)
{
    TTitleImport import(title->Entry, [&manager] { return ++manager.SlideshowCounter; });
    for (const String& picture : pictures) {
        auto entry = import.AddFile(picture);
        // No entry means there is nothing to make a row for, and the loop goes on with the next
        // picture.
        if (!entry) continue;
        // The row owns the entry from here on; PendingSources holds a plain pointer to it until
        // AddInTitleSet runs.
        auto* row = new TMediaScrItem(title, std::move(entry));
        title->Entry.PendingSources.push_back(&row->Entry());
    }
    title->Entry.AddInTitleSet();
}

TTitleSetItem* AddTitle(lx::TResTree* tree, TWellspring& manager, const String& name)
{
    auto* title = new TTitleSetItem(tree, &manager);
    // InitInterface comes first, because the next line passes the title's MediaSrc on to the
    // manager.
    title->Entry.InitInterface();
    manager.AddTitleInMediaMgr(title->Entry.MediaSrc.Get());
    // Counted up before use, so the titles get consecutive numbers in the order they are added.
    title->Entry.TitleNumber = ++manager.TitleCounter;
    title->Entry.SetAlias(name);
    title->SetExpanded(true);
    return title;
}

TCustomForm* MakeMediaSrcForm()
{
    auto* form = new TForm(Application(), 0);
    form->SetName(u"MediaSrcSample");
    form->SetCaption(u"Title list");
    form->SetBounds(40, 10, 420, 570);
    form->SetColor(0x00E8E8E8);
    form->Font()->SetName(u"DejaVu Sans");
    form->Font()->SetSize(9);
    // Owned by the form, so the manager lives as long as the form does.
    auto* project = new TSampleProject(form);
    TWellspring& manager = *project->Manager;

    auto* tree = new lx::TResTree(form);
    tree->SetName(u"MediaSrcList");
    tree->SetBounds(10, 10, 390, 520);
    tree->SetParent(form);
    tree->SetBackgroudColor(15657960);
    tree->SetHotColor(9693691);
    // The tree is filled between BeginUpdate and EndUpdate and laid out once at the end, not after
    // each row.
    tree->BeginUpdate();
    const String beach = MakePicture(QStringLiteral("beach.jpg"), QColor(80, 160, 230), QColor(225, 205, 150));
    const String harbour = MakePicture(QStringLiteral("harbour.png"), QColor(40, 110, 190), QColor(30, 60, 110));
    const String sunset = MakePicture(QStringLiteral("sunset.jpg"), QColor(240, 140, 70), QColor(110, 40, 60));
    const String glacier = MakePicture(QStringLiteral("glacier.png"), QColor(170, 205, 240), QColor(95, 100, 110));
    const String lake = MakePicture(QStringLiteral("lake.jpg"), QColor(90, 150, 200), QColor(40, 90, 80));

    TTitleSetItem* summer = AddTitle(tree, manager, u"Summer holiday");
    Import(summer, manager, {beach, harbour});
    Import(summer, manager, {sunset});
    TTitleSetItem* mountains = AddTitle(tree, manager, u"Mountains");
    // The same picture may be listed twice; it is passed to the import once for each mention.
    Import(mountains, manager, {glacier, lake, glacier});
    TTitleSetItem* evening = AddTitle(tree, manager, u"Evening");
    Import(evening, manager, {sunset, lake});
    // Shown only now, when the titles have their aliases and all their rows.
    for (TTitleSetItem* title : {summer, mountains, evening}) {
        title->ShowEntry();
        for (int i = 0; i < title->GetItemCount(); ++i) title->Row(i)->ShowEntry();
    }
    tree->EndUpdate();
    tree->Relayout();
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("mediasrc", &MakeMediaSrcForm);

} // namespace

} // namespace projectsample
