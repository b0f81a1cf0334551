// pulse.dlr: the HEKA Pulse reader behind the reader contract, with its
// properties dialog.
#include "PulseProperties.h"
#include "PulseReader.h"
#include "plotaux.h"
#include "qelAbi.h"
#include "qelReader.h"

using namespace velmora;

VELMORA_DEFINE_MODULE_ABI()

namespace {
TModuleSettings<pulse::TPulseSettings> Settings;
}

VELMORA_EXPORT bool ReadData(void* /*appHandle*/, const char* fileName, TBlockList* blocks) {
    const int first = blocks->Count();
    TBlock* last = nullptr;
    const bool taken = pulse::ReadPulse(fileName, Settings.Value, *blocks, last);
    // Every block the read made takes its value range from its own traces,
    // so no series draws off-scale with the range it was made with.
    for (int i = first; i < blocks->Count(); ++i)
        FindMinMax(blocks->Items(i));
    return taken;
}

VELMORA_EXPORT void ReaderProps(void* appHandle) {
    ShowReaderProps(
        appHandle, Settings, "HEKA Pulse 7 (?>) files reader properties",
        [](QWidget* owner) { return new pulse::THEKAProperties(Settings.Value, owner); });
}

VELMORA_EXPORT void FilterStr(unsigned char* buffer) {
    StoreShortString(pulse::FilterText(), buffer);
}

static_assert(std::is_same_v<decltype(&ReadData), TReadDataProc>);
static_assert(std::is_same_v<decltype(&ReaderProps), TReaderPropsProc>);
static_assert(std::is_same_v<decltype(&FilterStr), TFilterStrProc>);
