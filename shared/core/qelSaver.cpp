/*
 * Picks the writer module a target needs by its extension, loads it from the program folder for
 * one save, calls its SaveData export and reports each failure in an error message box.
 * SaveWithSaver is SaveThroughSaver without a pre-write hook, reduced to written or not. The
 * module stays loaded until the save and its error text are done, then is freed however the
 * function returns.
 */
#include "qelSaver.h"

#include "qelHooks.h"
#include "qelModule.h"
#include "qelSysUtils.h"

namespace velmora {

std::string SaverFileName() {
    return "saver.so";
}

std::string NwbWriterFileName() {
    return "nwb.so";
}

bool IsNwbFileName(const std::string& fileName) {
    return SameText(ExtractFileExt(fileName), ".nwb");
}

std::string WriterFileName(const std::string& fileName) {
    return IsNwbFileName(fileName) ? NwbWriterFileName() : SaverFileName();
}

bool SaveWithSaver(TDataStore& store, const std::string& fileName, bool compress) {
    return SaveThroughSaver(store, fileName, compress, {}) == TSaveOutcome::Written;
}

TSaveOutcome SaveThroughSaver(TDataStore& store, const std::string& fileName, bool compress,
                              const std::function<void()>& beforeWrite) {
    const std::string module = WriterFileName(fileName);
    const std::string shown = UpperCase(module);
    auto report = [](const std::string& text) {
        MessageBox(ApplicationHandle(), text, ApplicationTitle(), MB_OK | MB_ICONERROR);
    };
    // An empty store is refused before any module is loaded, so nothing is written over the
    // target.
    if (store.Count() == 0) {
        report("Couldn't save to " + fileName + "\n" + NoBlockToSave);
        return TSaveOutcome::NotWritten;
    }
    TModuleHandle saver = LoadModule(ProgramFolder() + module);
    if (!saver) {
        report("Couldn't find " + shown + " file");
        return TSaveOutcome::NoSaver;
    }
    // The guard is declared right after the load, so every later return frees the module.
    struct TUnload {
        TModuleHandle Module;
        ~TUnload() { FreeModule(Module); }
    } unload{saver};
    auto saveData = reinterpret_cast<TSaveDataProc>(GetProcAddress(saver, "SaveData"));
    if (!saveData) {
        report("File " + shown + " corrupted");
        return TSaveOutcome::NoExport;
    }
    // This runs only once SaveData was found, so beforeWrite never runs for a save that cannot
    // start.
    if (beforeWrite)
        beforeWrite();
    if (!saveData(fileName.c_str(), &store, compress)) {
        auto saveError = reinterpret_cast<TSaveErrorProc>(GetProcAddress(saver, "SaveError"));
        // SaveError is optional. Its text lives in the module, so it is copied into the message
        // here, before the guard frees the module on return. An empty reason adds no second line.
        const char* why = saveError ? saveError() : nullptr;
        report("Couldn't save to " + fileName +
               (why && *why ? std::string("\n") + why : std::string()));
        return TSaveOutcome::NotWritten;
    }
    return TSaveOutcome::Written;
}

} // namespace velmora
