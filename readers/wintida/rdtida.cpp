// rdtida.dlr: the WinTida 2.64 reader behind the reader contract, with its
// properties dialog.
#include "TidaProperties.h"
#include "TidaReader.h"
#include "qelAbi.h"
#include "qelReader.h"

using namespace velmora;

VELMORA_DEFINE_MODULE_ABI()

namespace {
TModuleSettings<tida::TTidaSettings> Settings;
}

VELMORA_EXPORT bool ReadData(void* /*appHandle*/, const char* fileName, TBlockList* blocks) {
    return tida::ReadTida(fileName, Settings.Value, *blocks);
}

VELMORA_EXPORT void ReaderProps(void* appHandle) {
    ShowReaderProps(appHandle, Settings, "WinTida 264 data reader properties",
                    [](QWidget* owner) { return new tida::TWinTida264(Settings.Value, owner); });
}

// The filter offers the mask in force.
VELMORA_EXPORT void FilterStr(unsigned char* buffer) {
    StoreShortString(tida::FilterText(Settings.Value), buffer);
}

static_assert(std::is_same_v<decltype(&ReadData), TReadDataProc>);
static_assert(std::is_same_v<decltype(&ReaderProps), TReaderPropsProc>);
static_assert(std::is_same_v<decltype(&FilterStr), TFilterStrProc>);
