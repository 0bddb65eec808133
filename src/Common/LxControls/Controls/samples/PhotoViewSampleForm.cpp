// The sample form "photoview": the thumbnail photo view as the resource
// palette fills it, with real picture files written to a scratch folder when
// the form is made, a text file (shown by its type icon) and a file that has
// gone missing (shown by the error picture). scripts/screenshot shows it.
#include <QDir>
#include <QFile>

#include "LxControls/LxButtons.h"
#include "LxControls/LxPhotoView.h"
#include "LxControls/SkinEngine.h"
#include "SampleForms.h"
#include "SamplePictures.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;
using namespace lx;

namespace {

const TColor kBackground = 0x00F6F4F3; // the frame colour of the default skin

String Wide(const QString& s)
{
    return String(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

// Writes the pictures (JPEG and PNG) once per scratch folder and answers their paths.
QStringList WritePictures()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/discwright-sample-photos");
    QDir().mkpath(folder);
    static const char* const kNames[] = {"Harbour", "Meadow",  "Dunes",   "Autumn",
                                         "Glacier", "Evening", "Orchard", "Valley"};
    QStringList paths;
    int i = 0;
    for (const char* name : kNames) {
        const QString path = folder + u'/' + QLatin1String(name) + (i % 3 == 2 ? ".png" : ".jpg");
        if (!QFile::exists(path)) lxsample::Landscape(360, 240, (i * 47) % 360, 0.2 + 0.08 * i).save(path);
        paths << path;
        ++i;
    }
    const QString notes = folder + QStringLiteral("/Notes.txt");
    if (QFile file(notes); !file.exists() && file.open(QIODevice::WriteOnly))
        file.write("Pictures for the disc menu.\n");
    paths << notes << folder + QStringLiteral("/Lost.jpg");
    return paths;
}

TCustomForm* MakePhotoViewForm()
{
    SkinEngine()->SetSkinPath(base::Utf8ToUtf16(DW_SKIN_FOLDER));
    SkinEngine()->LoadSkinFile(u"Controls.xml");
    RegisterControlClasses();
    auto* form = new TForm(Application(), 0);
    form->SetName(u"PhotoViewSample");
    form->SetCaption(u"Resource palette");
    form->SetBounds(20, 2, 600, 440);
    form->SetColor(kBackground);
    form->Font()->SetName(u"DejaVu Sans");
    form->Font()->SetSize(9);

    auto* view = new TLxPhotoView(form);
    view->SetName(u"Photos");
    view->SetBounds(12, 12, 576, 388);
    view->SetColor(clWhite);
    view->SetThumbnailSize(ts120x90);
    view->SetThumbSpacingX(12);
    view->SetThumbSpacingY(28);
    view->SetMultiSelect(true);
    view->SetParent(form);
    for (const QString& path : WritePictures()) view->GetItems()->Add(Wide(path));
    view->GetItems()->Item(1)->SetSelected(true);
    return form;
}

const bool kRegistered = testsupport::RegisterSampleForm("photoview", &MakePhotoViewForm);

} // namespace
