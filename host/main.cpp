// velmora: the desktop program. Shows its splash, opens the files named on
// the command line in its main window and runs until that window closes.
// With --screenshot PNG it renders the main window once the files are open,
// writes the picture and exits, which needs no display.
#include "uCOM.h"
#include "uMain.h"
#include "uSplash.h"

#include "qelHooks.h"
#include "qelModule.h"
#include "qelQtHooks.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::host;

namespace {

struct TCommandLine {
    std::vector<std::string> Files;
    std::string Screenshot;
    bool Usage = false;
};

TCommandLine ParseCommandLine(int argc, char** argv) {
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc)
            line.Screenshot = argv[++i];
        else if (arg == "--help" || arg == "-h" || arg == "--screenshot")
            line.Usage = true;
        else
            line.Files.push_back(arg);
    }
    return line;
}

int TakeScreenshot(TMainForm& form, const std::string& path) {
    // The files are read once the window shows; the picture waits for that.
    while (!form.Started())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QApplication::processEvents();
    if (!form.grab().save(QString::fromStdString(path))) {
        std::fprintf(stderr, "velmora: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const TCommandLine line = ParseCommandLine(argc, argv);
    if (line.Usage) {
        std::fprintf(stderr, "usage: velmora [FILE...] [--screenshot PNG]\n");
        return 2;
    }
    QApplication app(argc, argv);
    if (line.Screenshot.empty())
        (new TSplash())->show();
    SetApplicationTitle("Velmora");
    TMainForm form(line.Files);
    InstallQtHooks(&form);
    InstallShortCutDispatch();
    // Nobody is there to close a message box when rendering headless: the
    // texts go to stderr.
    if (!line.Screenshot.empty())
        SetMessageBoxHook([](const TMessageBoxRequest& request) {
            std::fprintf(stderr, "%s: %s\n", request.Caption.c_str(), request.Text.c_str());
            return IDOK;
        });
    LoadAddons(form);
    form.show();
    int result = 0;
    if (!line.Screenshot.empty()) {
        result = TakeScreenshot(form, line.Screenshot);
        form.close();
    } else {
        result = app.exec();
    }
    // The add-ons' items and windows are gone before their code is.
    UnloadAddons();
    return result;
}
