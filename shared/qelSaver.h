// The contract of the saver module, which the front ends load at each save.
#pragma once

#include "qelData.h"
#include "qelcore_export.h"

#include <functional>
#include <string>

namespace velmora {

// Writes the store's blocks as a native data file; true when the file was
// written. A failed save leaves an existing file as it was.
using TSaveDataProc = bool (*)(const char* fileName, TDataStore* store, bool compress);
// Why the last SaveData failed ("Cannot write X: No space left on device"),
// valid until the next call; a saver without it gives no reason.
using TSaveErrorProc = const char* (*)();

} // namespace velmora

namespace velmora {

// The saver module's file in the program folder, and its name as messages
// show it ("SAVER.SO").
QELCORE_EXPORT std::string SaverFileName();

// Saves the store as both front ends do: loads the saver module from the
// program folder, calls SaveData, unloads it again. Failures are reported
// in message boxes: "Couldn't find SAVER.SO file", "File SAVER.SO
// corrupted", "Couldn't save to " + the file name, with the saver's reason
// on the next line. True when written.
QELCORE_EXPORT bool SaveWithSaver(TDataStore& store, const std::string& fileName, bool compress);

// The same, saying how far it got; beforeWrite runs once the module is
// found, right before the writing (the program stores its view state then).
enum class TSaveOutcome { NoSaver, NoExport, NotWritten, Written };
QELCORE_EXPORT TSaveOutcome SaveThroughSaver(TDataStore& store, const std::string& fileName, bool compress,
                                             const std::function<void()>& beforeWrite);

} // namespace velmora
