// Shows one of the sample forms and saves what the screen shows as a PNG
// file, for a person to look at (scripts/screenshot runs it under Xvfb).
// Usage: dw_sampleform NAME OUT.png, or dw_sampleform --list.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstring>
#include <exception>

#include "SampleForms.h"
#include "base/Time.h"
#include "ScriptedUser.h"
#include "win32/Surface.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const std::string& name : testsupport::SampleFormNames()) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NAME OUT.png | --list\n", argv[0]);
        return 2;
    }
    try {
        testsupport::ScriptedUser user;
        vcl::TCustomForm* form = testsupport::MakeSampleForm(argv[1]);
        form->Show();
        user.WaitIdle();
        // The X server maps and exposes the window on its own time.
        for (int i = 0; i < 15; ++i) {
            vcl::Application()->ProcessMessages();
            Sleep(20);
        }
        QImage shot;
        if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
            shot = win32::GrabWindow(form->Handle());
        else if (QScreen* screen = QGuiApplication::primaryScreen())
            shot = screen->grabWindow(0).toImage();
        if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "could not write %s\n", argv[2]);
            return 1;
        }
        std::printf("wrote %s (%dx%d)\n", argv[2], shot.width(), shot.height());
        // A form may run worker threads (a player): they end with it, before
        // the libraries' globals they use go at exit.
        delete form;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
