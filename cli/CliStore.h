// Opening files from the command line exactly as the program opens them:
// through a data store whose readers come from the settings file (or, when
// it lists none, from the "*.dlr" libraries beside the program).
#pragma once

#include "qelData.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora::cli {

// What one file contributed to the store.
struct TOpenedFile {
    std::string FileName;
    bool Ok = false;        // it gave at least one block
    bool Truncated = false; // it gave blocks, but not all it announces (reported)
    int FirstBlock = 0;     // its blocks are FirstBlock .. FirstBlock + BlockCount - 1
    int BlockCount = 0;
};

class TCliStore {
public:
    TCliStore();
    // Reads the files in order; several files get their blocks renamed
    // after their files. Failures are reported on stderr.
    std::vector<TOpenedFile> Open(const std::vector<std::string>& files);
    TDataStore& Store() { return *FStore; }

private:
    std::unique_ptr<TDataStore> FStore;
};

// Prints messages to stderr as "velmora-cli: text": a message about a file
// as "velmora-cli: NAME: message", others with their caption when it is not
// the program's title.
void InstallConsoleMessages();

} // namespace velmora::cli
