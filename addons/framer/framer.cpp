// framer.so: "Calculate functions on frames of trace". An add-on that puts
// "&Functions" (F8) under the program's Tools menu; the command opens a
// framer window on the block of the viewer in front.
#include "plotaux.h"
#include "qelAbi.h"
#include "qelAddon.h"
#include "qelForms.h"
#include "qelMyViewer.h"
#include "uAddonMenu.h"
#include "uFramer.h"

using namespace velmora;
using namespace velmora::framer;

VELMORA_DEFINE_MODULE_ABI()

namespace {

TAddonMenu Menu;

void OpenFramer(TMenuItem*, TCustomViewer* viewer, TDataStore*) {
    if (!viewer || viewer->IsEmpty())
        return;
    EnsureHostForm();
    auto* window = new TRangerWnd();
    TBlocker* tt = window->TT;
    tt->AssignSettings(*viewer);
    tt->SetShowOnlySelected(viewer->CountMarked() > 0);
    tt->SetBlock(viewer->Block());
    window->Frames->Block = viewer->Block();
    window->FramePanel->SetBorderWidth(tt->CellGap);
    tt->LoadViewState(viewer->Block());
    window->WindowItem = Menu.RegisterWindow(window);
    if (tt->ListCount() > 0)
        tt->SetMarked(tt->ListedTrace(0), true);
    window->show();
}

} // namespace

VELMORA_EXPORT bool InitAddon(void* /*appHandle*/, TRegisterMenuProc registerProc) {
    try {
        Menu.Proc = registerProc;
        // The viewers of this module draw traces with the auxiliary library.
        DrawProc() = reinterpret_cast<TDrawProc>(AddrDrawProc(0));
        Menu.Register("-", nullptr, {7, 10});
        TMenuItem* command = Menu.Register("&Functions", &OpenFramer, {7, 10});
        if (command)
            command->SetShortCut(QKeyCombination(Qt::Key_F8));
        return command != nullptr;
    } catch (...) {
        return false;
    }
}

static_assert(std::is_same_v<decltype(&InitAddon), TInitAddonProc>);
