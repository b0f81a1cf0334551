// rdnative.dlr: the native data file reader behind the reader contract.
#include "NativeReader.h"
#include "plotaux.h"
#include "qelAbi.h"
#include "qelReader.h"

using namespace velmora;

VELMORA_DEFINE_MODULE_ABI()

VELMORA_EXPORT bool ReadData(void* /*appHandle*/, const char* fileName, TBlockList* blocks) {
    return native::ReadNative(fileName, *blocks);
}

// The reader has no settings: its dialog is the about box.
VELMORA_EXPORT void ReaderProps(void* appHandle) {
    ShowAbout(appHandle, ModuleOfAddress(reinterpret_cast<const void*>(&ReaderProps)));
}

VELMORA_EXPORT void FilterStr(unsigned char* buffer) { StoreShortString(native::FilterText(), buffer); }

static_assert(std::is_same_v<decltype(&ReadData), TReadDataProc>);
static_assert(std::is_same_v<decltype(&ReaderProps), TReaderPropsProc>);
static_assert(std::is_same_v<decltype(&FilterStr), TFilterStrProc>);
