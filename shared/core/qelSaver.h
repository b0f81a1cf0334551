// The contract of the writer modules, which the front ends load at each save:
// saver.so writes native files, nwb.so Neurodata Without Borders files.
#pragma once

#include "qelData.h"
#include "qelSysUtils.h"
#include "qelcore_export.h"

#include <functional>
#include <string>

namespace velmora {

// Writes the store's blocks to a file; true when the file was written. A
// failed save leaves an existing file as it was. Every writer module
// exports it as SaveData.
using TSaveDataProc = bool (*)(const char* fileName, TDataStore* store, bool compress);
// Why the last SaveData failed ("Cannot write X: No space left on device"),
// valid until the next call; a writer without it gives no reason.
using TSaveErrorProc = const char* (*)();

// Why a store of no block is not saved: a file that holds no block would
// only replace what the target held.
inline constexpr const char* NoBlockToSave = "There is no block to save.";

// The body of a writer module's SaveData: runs `save` (which returns false
// and fills its reason, or raises) with the reason kept in `lastError` for
// SaveError; nothing escapes into the program that asked. A store of no
// block writes nothing.
template <class TSave>
bool RunWriterSave(const char* fileName, TDataStore* store, std::string& lastError, TSave&& save) {
    lastError.clear();
    if (!fileName || !store)
        return false;
    if (store->Count() == 0) {
        lastError = NoBlockToSave;
        return false;
    }
    try {
        return save(std::string(fileName), *store, lastError);
    } catch (...) {
        lastError = ExceptionMessage(std::current_exception());
        return false;
    }
}

} // namespace velmora

namespace velmora {

// The native saver module's file in the program folder ("saver.so").
QELCORE_EXPORT std::string SaverFileName();
// The NWB writer module's file in the program folder ("nwb.so").
QELCORE_EXPORT std::string NwbWriterFileName();
// Whether a target is an NWB file: its name ends in ".nwb", in any case.
QELCORE_EXPORT bool IsNwbFileName(const std::string& fileName);
// The writer module a target asks for: the NWB writer for an NWB file,
// else the native saver.
QELCORE_EXPORT std::string WriterFileName(const std::string& fileName);

// Saves the store as both front ends do: loads the writer module the file
// name asks for from the program folder, calls SaveData, unloads it again.
// Failures are reported in message boxes: "Couldn't find SAVER.SO file",
// "File SAVER.SO corrupted" (NWB.SO for an NWB file), "Couldn't save to " +
// the file name, with the writer's reason on the next line. A store of no
// block is never written. True when written.
QELCORE_EXPORT bool SaveWithSaver(TDataStore& store, const std::string& fileName, bool compress);

// The same, saying how far it got; beforeWrite runs once the module is
// found, right before the writing (the program stores its view state then).
enum class TSaveOutcome { NoSaver, NoExport, NotWritten, Written };
QELCORE_EXPORT TSaveOutcome SaveThroughSaver(TDataStore& store, const std::string& fileName,
                                             bool compress,
                                             const std::function<void()>& beforeWrite);

} // namespace velmora
