// events.so: "Find synaptic events". An add-on that puts "Find &Events"
// (F3) under the program's Tools menu; the command opens an Events window
// on the block of the viewer in front.
#include "qelAbi.h"
#include "qelAddon.h"
#include "qelForms.h"
#include "uAddonMenu.h"
#include "uEventsWnd.h"

using namespace velmora;
using namespace velmora::events;

VELMORA_DEFINE_MODULE_ABI()

namespace {

TAddonMenu Menu;

void OpenEvents(TMenuItem*, TCustomViewer* viewer, TDataStore* store) {
    if (!viewer || viewer->IsEmpty())
        return;
    EnsureHostForm();
    auto* window = new TEventsWnd(store);
    window->TT->AssignSettings(*viewer);
    window->SetBlock(viewer->Block(), viewer->CountMarked() > 0);
    window->MarkInBoxes(viewer);
    window->WindowItem = Menu.RegisterWindow(window);
    window->show();
}

} // namespace

VELMORA_EXPORT bool InitAddon(void* /*appHandle*/, TRegisterMenuProc registerProc) {
    try {
        Menu.Proc = registerProc;
        TMenuItem* command = Menu.Register("Find &Events", &OpenEvents, {7, 10});
        if (command)
            command->SetShortCut(QKeyCombination(Qt::Key_F3));
        return command != nullptr;
    } catch (...) {
        return false;
    }
}

static_assert(std::is_same_v<decltype(&InitAddon), TInitAddonProc>);
