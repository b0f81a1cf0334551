// The data store: the loaded blocks together with the ordered list of
// reader plug-ins through which files are read. Both front ends own one.
#pragma once

#include "qelIni.h"
#include "qelModule.h"
#include "qelTypes.h"
#include "qelcore_export.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

using TOnAfterRead = std::function<void(TObject* sender, const std::string& fileName, int blocksReaded)>;

// Readers holds one entry per reader library: the text is its path (a
// relative one is taken from the program folder), the object the loaded
// module or nullptr. A library stays loaded while blocks it created may be
// in the store: libraries are unloaded only when the store is empty or
// right after an attempt of that library that appended nothing. An entry
// taken out of the list while blocks are loaded leaves the list at once;
// its library is freed when the last block it made is gone.
class QELCORE_EXPORT TDataStore : public TCustomStore {
public:
    explicit TDataStore(TComponent* owner = nullptr);
    ~TDataStore() override;

    // Frees the blocks, then unloads the readers when SaveMemory is set.
    void Clear() override;

    bool SaveMemory() const { return FSaveMemory; }
    void SetSaveMemory(bool value);
    const TStringList& Readers() const { return FReaders; }
    // Takes the paths of a new list in its order, keeping loaded modules
    // with their entries and dropping the entries it does not name; then
    // BuildFilter and OnChangeReaders.
    void SetReaders(const TStringList& readers);
    // Replaces the paths without the list rules and without loading (the
    // settings restore this way); all readers must be unloaded. A path whose
    // library does not exist is left out, and one message names all such.
    // With none left, the front ends take the program folder's readers
    // (DiscoverReaders).
    void RestoreReaders(const TStringList& readers);

    TModuleHandle ReaderLibrary(int index, bool& justLoaded);
    void UnloadReader(int index);
    void UnloadReaders();
    std::string ReaderFilter(int index);
    void BuildFilter();
    // The open dialog's filter: "All supported files" with every reader's
    // patterns, each reader's own pairs, then "All files".
    std::string DialogFilter() const;
    // The preferred reader (1-based, 0 for none) that the open dialog's
    // filter index (1-based, into DialogFilter) chooses: the reader whose
    // pair it is, none for all supported files or all files.
    int ReaderOfFilterIndex(int filterIndex) const;

    // Offers a file to the readers, the preferred one (1-based, the open
    // dialog's filter index) first, until one takes it. True when the file
    // gave at least one block. A reader that takes a file and appends no
    // block has failed: "handled" means read. Every failure is shown here,
    // once, as "NAME: reason" (FileMessageBox): a path that is missing
    // ("File not found!"), a folder, not a regular file, unreadable or empty
    // is never offered to the readers; a reader's own message (shown by the
    // reader, or the text of what it raised) stands for itself; otherwise
    // "Unknown data format or file corrupted!", with the error icon unless
    // errorIcon is false.
    bool ReadDataFile(const std::string& fileName, bool rename, int preferredReader,
                      bool errorIcon = true);
    // Whether the file, when it was last read, gave blocks but not all it
    // announces: its reader reported it truncated, or raised after appending
    // blocks. Its blocks stay; a front end that answers with an exit status
    // says so. Forgotten by Clear.
    bool Truncated(const std::string& fileName) const;
    // Loads a library as a reader would be loaded and checks that it is one;
    // shows its properties when asked. Leaves the list as it was.
    bool TestReader(const std::string& path, bool showProperties);
    // Appends every "*.dlr" of the program folder, in name order.
    void DiscoverReaders();

    // The reader list and SaveMemory as the settings file keeps them.
    void LoadReaderSettings(const TIniFile& ini);
    void SaveReaderSettings(TIniFile& ini) const;

    std::string Filter;
    TNotifyEvent OnChangeReaders;
    TOnAfterRead OnAfterRead;

private:
    struct TReaderAnswer {
        bool Taken = false;
        std::string Error; // what the reader raised
    };
    TReaderAnswer TryReader(int index, const std::string& fileName);
    bool HasBlocksOf(TModuleHandle module) const;
    void ReleaseRetired();

    bool FSaveMemory = false;
    TStringList FReaders;
    // The reader (index into FReaders) of each pair of Filter.
    std::vector<int> FFilterReaders;
    // Which library made which block, while the block may be loaded.
    std::vector<std::pair<const TBlock*, TModuleHandle>> FMadeBy;
    // Libraries of entries removed from the list while their blocks live.
    std::vector<TModuleHandle> FRetired;
    // The files read since the last Clear that were not read whole.
    std::vector<std::string> FTruncated;
};

} // namespace velmora
