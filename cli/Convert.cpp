// velmora-cli convert: opens files as the program opens them and saves what
// was read as one file, as the program saves: a native file, or an NWB file
// when the output's name ends in ".nwb" (the save loads the writer module
// the name asks for, so every option means the same for both).
#include "CliStore.h"
#include "Commands.h"

#include "qelSaver.h"

namespace velmora::cli {

int ConvertCommand(const std::vector<std::string>& files, const std::string& outFile, bool compress,
                   bool markedOnly) {
    TCliStore cli;
    bool whole = true;
    for (const TOpenedFile& file : cli.Open(files)) {
        if (!file.Ok)
            return ExitFileError; // a conversion never drops a file silently
        whole = whole && !file.Truncated;
    }
    TDataStore& store = cli.Store();
    if (!markedOnly)
        for (int i = 0; i < store.Count(); ++i)
            store.Items(i)->Save = true;
    store.FileName = outFile;
    // A truncated file is saved with what it held, and the status says it
    // was not all there.
    return SaveWithSaver(store, outFile, compress) && whole ? ExitOk : ExitFileError;
}

} // namespace velmora::cli
