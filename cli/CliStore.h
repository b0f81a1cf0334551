// Opening files from the command line exactly as the program opens them:
// through a data store whose readers come from the settings file (or, when
// it lists none, from the "*.dlr" libraries beside the program).
#pragma once

#include "qelData.h"
#include "qelProgress.h"

#include <functional>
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

// Opens the files one at a time (a long list never holds more than one
// recording in memory) and hands every block to work, with its file as a
// CSV field and its number from 1, under a progress over the file's
// traces captioned "doing NAME". A file that gives no block is said
// ("velmora-cli: NAME was not done") and passed over; it, and a file read
// only in part (measured as far as it goes), make the status ExitFileError.
int ForEachBlock(const std::vector<std::string>& files, const std::string& doing, const std::string& done,
                 const std::function<void(const std::string& fileField, int block, const TBlock&,
                                          TQELProgress&)>& work);

} // namespace velmora::cli
