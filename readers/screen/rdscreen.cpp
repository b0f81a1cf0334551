// rdscreen.dlr: the AK Screen reader behind the reader contract, with its
// properties dialog.
#include "ScreenProperties.h"
#include "ScreenReader.h"
#include "qelAbi.h"
#include "qelReader.h"

using namespace velmora;

VELMORA_DEFINE_MODULE_ABI()

namespace {
// There is one settings object per module: ReadData reads with its current Value, and the dialog
// edits that same Value in place.
TModuleSettings<screen::TScreenSettings> Settings;
}

VELMORA_EXPORT bool ReadData(void* /*appHandle*/, const char* fileName, TBlockList* blocks) {
    // No value range is recomputed here, so the block keeps the fixed range of -2048 to 2047 that
    // ReadScreen gives it.
    return screen::ReadScreen(fileName, Settings.Value, *blocks);
}

VELMORA_EXPORT void ReaderProps(void* appHandle) {
    ShowReaderProps(appHandle, Settings, "AK Screen data reader properties", [](QWidget* owner) {
        return new screen::TScreenProperties(Settings.Value, owner);
    });
}

VELMORA_EXPORT void FilterStr(unsigned char* buffer) {
    StoreShortString(screen::FilterText(), buffer);
}

// The build fails if an export's signature differs from the contract's procedure type.
static_assert(std::is_same_v<decltype(&ReadData), TReadDataProc>);
static_assert(std::is_same_v<decltype(&ReaderProps), TReaderPropsProc>);
static_assert(std::is_same_v<decltype(&FilterStr), TFilterStrProc>);
