// fitter.so: "Fit a model to a trace". An add-on that puts "Fit &Curve"
// (F7) under the program's Tools menu; the command opens a fitter window on
// the block of the viewer in front.
#include "qelAbi.h"
#include "qelAddon.h"
#include "qelForms.h"
#include "uAddonMenu.h"
#include "uFitter.h"

using namespace velmora;
using namespace velmora::fitter;

VELMORA_DEFINE_MODULE_ABI()

namespace {

TAddonMenu Menu;

void OpenFitter(TMenuItem*, TCustomViewer* viewer, TDataStore*) {
    if (!viewer || viewer->IsEmpty())
        return;
    EnsureHostForm();
    auto* window = new TFitterWnd();
    window->TT->AssignSettings(*viewer);
    window->SetBlock(viewer->Block(), viewer->CountMarked() > 0);
    window->WindowItem = Menu.RegisterWindow(window);
    window->show();
}

} // namespace

VELMORA_EXPORT bool InitAddon(void* /*appHandle*/, TRegisterMenuProc registerProc) {
    try {
        Menu.Proc = registerProc;
        TMenuItem* command = Menu.Register("Fit &Curve", &OpenFitter, {7, 10});
        if (command)
            command->SetShortCut(QKeyCombination(Qt::Key_F7));
        return command != nullptr;
    } catch (...) {
        return false;
    }
}

static_assert(std::is_same_v<decltype(&InitAddon), TInitAddonProc>);
