// averager.so: "Average Marked Traces". An add-on that puts the command
// under the program's Tools menu; it appends the mean of the marked traces
// of the block in front (all of them when none is marked) to the block list
// and shows it. It also shows, in few lines, how an add-on is built: export
// InitAddon, register commands through the routine it is given, and work on
// the viewer and the data store a command's routine receives.
#include "Average.h"

#include "qelAbi.h"
#include "qelAddon.h"
#include "qelData.h"
#include "qelHooks.h"
#include "qelMenus.h"
#include "qelReader.h"
#include "qelSysUtils.h"
#include "qelViewer.h"

#include <exception>
#include <string>

using namespace velmora;

VELMORA_DEFINE_MODULE_ABI()

namespace {

TRegisterMenuProc RegisterProc = nullptr;

TMenuItem* Register(const std::string& caption, TAddonClickProc click) {
    unsigned char text[ShortStringBytes];
    StoreShortString(caption.substr(0, 255), text);
    // Tools (7), its add-on group (10).
    const std::int32_t groups[] = {7, 10};
    return RegisterProc(text, click, groups, 1);
}

void AverageMarked(TMenuItem*, TCustomViewer* viewer, TDataStore* store) {
    if (!viewer || viewer->IsEmpty() || !store)
        return;
    try {
        const TBlock& block = *viewer->Block();
        std::unique_ptr<TBlock> average = AverageTraces(block, TracesToAverage(block));
        store->Blocks.Add(std::move(average));
        // The host shows the last block when its store reports a change.
        if (store->OnChange)
            store->OnChange(store);
    } catch (const std::exception& error) {
        MessageBox(nullptr, error.what(), ApplicationTitle(), MB_OK | MB_ICONERROR);
    }
}

} // namespace

VELMORA_EXPORT bool InitAddon(void* /*appHandle*/, TRegisterMenuProc registerProc) {
    try {
        RegisterProc = registerProc;
        return Register("&Average Marked Traces", &AverageMarked) != nullptr;
    } catch (...) {
        return false;
    }
}

static_assert(std::is_same_v<decltype(&InitAddon), TInitAddonProc>);
