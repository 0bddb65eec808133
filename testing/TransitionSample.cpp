// The sample form "transition": the transition manager's preview player
// playing a transition between two pictures inside a panel of the form. The
// manager is loaded from the program folder at run time, as a host does.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <stdexcept>

#include "SampleForms.h"
#include "Crossway.h"
#include "TransitionPreview.h"
#include "com/Module.h"

using namespace vcl;

namespace testsupport {
namespace {

// Times passed to the player count 10,000,000 units to the second, so one unit is 100 ns.
constexpr LONGLONG kSecond = 10000000;
constexpr int kFps = 25;
constexpr int kSmoothCircle = 33; // the "Alpha" plug-in's soft-edged circle

// A picture with a gradient, a few shapes and a word, so that a person can
// tell the two apart in the middle of a transition.
QImage MakePicture(QColor top, QColor bottom, QColor shape, const QString& word)
{
    // A new QImage holds uninitialised pixels; the gradient fill below covers the whole rectangle,
    // so none of them shows.
    QImage image(640, 360, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(shape);
    p.drawEllipse(QPoint(480, 110), 60, 60);
    p.drawRect(60, 250, 520, 40);
    QFont font;
    font.setPixelSize(72);
    font.setBold(true);
    p.setFont(font);
    // The pen was switched off to draw the shapes without outlines. Text is drawn with the pen, so
    // it needs one again.
    p.setPen(Qt::white);
    p.drawText(QRect(40, 60, 400, 140), Qt::AlignLeft | Qt::AlignVCenter, word);
    return image;
}

class TTransitionSampleForm : public TForm {
public:
    explicit TTransitionSampleForm(TComponent* owner) : TForm(owner, 0) {}
    // The destructor body runs before the members and the base class are destroyed, so End() can
    // still call into the loaded module.
    ~TTransitionSampleForm() override { End(); }

    // Starts the player inside `host` and plays the transition from its middle.
    void Play(TWinControl& host)
    {
        if (!m_pictures.isValid()) throw std::runtime_error("no scratch folder for the sample pictures");
        const QString from = m_pictures.filePath(QStringLiteral("from.png"));
        const QString to = m_pictures.filePath(QStringLiteral("to.png"));
        MakePicture(QColor(30, 60, 140), QColor(120, 170, 230), QColor(250, 210, 60), QStringLiteral("From"))
            .save(from);
        MakePicture(QColor(30, 110, 50), QColor(160, 210, 120), QColor(200, 60, 60), QStringLiteral("To")).save(to);
        if (!m_crossway.Load(DW_CROSSWAY_PATH))
            throw std::runtime_error("cannot load the transition manager: " + com::Module::LastError());
        // The exports are all looked up before the first one is called: a missing name throws
        // while there is nothing yet to shut down.
        Resolve(m_init, "InitCrossway");
        Resolve(m_deInit, "DeInitCrossway");
        Resolve(m_initPreview, "InitPreviewTransition");
        Resolve(m_deInitPreview, "DeInitPreviewTransition");
        Resolve(m_ready, "ReadyToPlayTransition");
        Resolve(m_seek, "SeekTransitionTo");
        Resolve(m_play, "PlayTransition");
        if (!m_init(nullptr)) throw std::runtime_error("the transition manager does not start");
        // Set as soon as the manager runs, so that a throw further down still leads to its
        // shut-down when the form is destroyed.
        m_started = true;
        if (!m_initPreview()) throw std::runtime_error("the preview player does not start");
        // The player takes UTF-16 paths as bare pointers; these two strings own the characters
        // until Play returns.
        const std::u16string fromPath = from.toStdU16String(), toPath = to.toStdU16String();
        if (!m_ready(host.Handle(), fromPath.c_str(), toPath.c_str(), kFps))
            throw std::runtime_error("the preview player cannot show the sample pictures");
        const TransitionParam circle{kSmoothCircle, 0, 1};
        // The position is set before playing begins: the seek gets 10,000,000 units and the play
        // call 3 * 10,000,000 = 30,000,000.
        m_seek(kSecond);
        m_play(&circle, 3 * kSecond);
    }

private:
    template <typename F>
    void Resolve(F*& function, const char* name)
    {
        // F comes from the member's declared type, so the call signature is the header's. Nothing
        // checks at run time that the loaded library agrees with it.
        function = reinterpret_cast<F*>(m_crossway.Symbol(name));
        if (!function) throw std::runtime_error(std::string("the transition manager has no export ") + name);
    }

    void End()
    {
        // Shuts down in the reverse order of the start, the preview player before the manager. The
        // flag makes a second call, or one after a failed start, do nothing.
        if (!m_started) return;
        m_deInitPreview();
        m_deInit();
        m_started = false;
    }

    QTemporaryDir m_pictures;
    com::Module m_crossway;
    bool m_started = false;
    // decltype reads the header's declarations without calling the functions, so these pointers
    // need no link-time reference to the manager.
    decltype(InitCrossway)* m_init = nullptr;
    decltype(DeInitCrossway)* m_deInit = nullptr;
    decltype(InitPreviewTransition)* m_initPreview = nullptr;
    decltype(DeInitPreviewTransition)* m_deInitPreview = nullptr;
    decltype(ReadyToPlayTransition)* m_ready = nullptr;
    decltype(SeekTransitionTo)* m_seek = nullptr;
    decltype(PlayTransition)* m_play = nullptr;
};

} // namespace

TCustomForm* MakeTransitionForm()
{
    auto* form = new TTransitionSampleForm(Application());
    form->SetName(u"SampleTransition");
    form->SetCaption(u"Transition preview");
    form->SetBounds(40, 40, 500, 318);
    form->SetColor(clBtnFace);
    auto* panel = new TSamplePanel(form);
    panel->SetName(u"PreviewPanel");
    // 480 x 270 has the 16:9 shape of the 640 x 360 pictures, at three quarters of their size.
    panel->SetBounds(10, 10, 480, 270);
    panel->SetParent(form);
    // Play asks the panel for its window handle, so the panel is placed on the form first.
    form->Play(*panel);
    return form;
}

} // namespace testsupport
