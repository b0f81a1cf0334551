// velmora-cli convert: opens files as the program opens them and saves what
// was read as one native file, as the program saves.
#include "CliStore.h"
#include "Commands.h"

#include "qelSaver.h"

namespace velmora::cli {

int ConvertCommand(const std::vector<std::string>& files, const std::string& outFile, bool compress,
                   bool markedOnly) {
    TCliStore cli;
    for (const TOpenedFile& file : cli.Open(files))
        if (!file.Ok)
            return ExitFileError; // a conversion never drops a file silently
    TDataStore& store = cli.Store();
    if (!markedOnly)
        for (int i = 0; i < store.Count(); ++i)
            store.Items(i)->Save = true;
    store.FileName = outFile;
    return SaveWithSaver(store, outFile, compress) ? ExitOk : ExitFileError;
}

} // namespace velmora::cli
