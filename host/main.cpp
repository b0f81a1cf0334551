// velmora: the desktop program. Shows its splash, opens the files named on
// the command line in its main window and runs until that window closes.
// With --screenshot PNG it renders the main window once the files are open,
// writes the picture and exits, which needs no display. With --figure OUT
// it reads one file through the reader plug-ins, writes a figure of one of
// its traces (or of a block's overlay) and exits without any window.
#include "FigureCommand.h"
#include "uCOM.h"
#include "uMain.h"
#include "uSplash.h"

#include "qelHooks.h"
#include "qelModule.h"
#include "qelQtHooks.h"

#include <QApplication>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::host;

namespace {

const char* const UsageText =
    "usage: velmora [FILE...] [--screenshot PNG]\n"
    "       velmora FILE --figure OUT.svg|OUT.pdf|OUT.png [--block N] [--trace N] [--overlay]\n";

struct TCommandLine {
    std::vector<std::string> Files;
    std::string Screenshot;
    bool Figure = false;
    TFigureRequest FigureRequest;
    bool FigureOption = false; // --block, --trace or --overlay given
    bool Usage = false;
};

// A count from 1, as the user numbers blocks and traces.
bool ParseNumber(const std::string& text, int& number) {
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && at == end && number >= 1;
}

TCommandLine ParseCommandLine(int argc, char** argv) {
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool valued = i + 1 < argc;
        if (arg == "--screenshot" && valued) {
            line.Screenshot = argv[++i];
        } else if (arg == "--figure" && valued) {
            line.Figure = true;
            line.FigureRequest.Out = argv[++i];
        } else if ((arg == "--block" || arg == "--trace") && valued) {
            line.FigureOption = true;
            int& number = arg == "--block" ? line.FigureRequest.Block : line.FigureRequest.Trace;
            line.Usage = line.Usage || !ParseNumber(argv[++i], number);
        } else if (arg == "--overlay") {
            line.FigureOption = true;
            line.FigureRequest.Overlay = true;
        } else if (arg == "--help" || arg == "-h" || arg == "--screenshot" || arg == "--figure" ||
                   arg == "--block" || arg == "--trace") {
            line.Usage = true;
        } else {
            line.Files.push_back(arg);
        }
    }
    // A figure is of one file and is no screenshot; its options need it.
    if (line.Figure && (line.Files.size() != 1 || !line.Screenshot.empty() || line.FigureRequest.Out.empty()))
        line.Usage = true;
    if (line.FigureOption && !line.Figure)
        line.Usage = true;
    if (line.Figure)
        line.FigureRequest.File = line.Files.empty() ? std::string() : line.Files.front();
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
        std::fprintf(stderr, "%s", UsageText);
        return 2;
    }
    if (line.Figure) {
        // No window is shown, so none needs a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        SetApplicationTitle("Velmora");
        return RunFigureCommand(line.FigureRequest);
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
