// nwb.so: the Neurodata Without Borders writer the front ends load at each
// save of a ".nwb" file, beside saver.so for native files.
#include "NativeWriter.h"
#include "NwbWriter.h"
#include "qelAbi.h"
#include "qelSaver.h"

using namespace velmora;

VELMORA_DEFINE_MODULE_ABI()

namespace {
// Why the last save failed, for the program to show.
std::string LastError;
} // namespace

VELMORA_EXPORT bool SaveData(const char* fileName, TDataStore* store, bool compress) {
    // The same blocks as a native save: those marked for saving, or all.
    return RunWriterSave(fileName, store, LastError,
                         [&](const std::string& file, TDataStore& blocks, std::string& why) {
                             return nwb::SaveNwbFile(file, native::BlocksToSave(blocks), compress,
                                                     &why);
                         });
}

VELMORA_EXPORT const char* SaveError() {
    return LastError.c_str();
}

static_assert(std::is_same_v<decltype(&SaveData), TSaveDataProc>);
static_assert(std::is_same_v<decltype(&SaveError), TSaveErrorProc>);
