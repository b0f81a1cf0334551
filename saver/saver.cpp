// saver.so: the writer the front ends load at each save.
#include "NativeWriter.h"
#include "qelAbi.h"
#include "qelSaver.h"

using namespace velmora;

VELMORA_DEFINE_MODULE_ABI()

VELMORA_EXPORT bool SaveData(const char* fileName, TDataStore* store, bool compress) {
    if (!fileName || !store)
        return false;
    try {
        return native::SaveNativeFile(fileName, native::BlocksToSave(*store), compress);
    } catch (...) {
        return false; // nothing escapes into the program that asked
    }
}

static_assert(std::is_same_v<decltype(&SaveData), TSaveDataProc>);
