#include "qelData.h"

#include "qelHooks.h"
#include "qelReadLimits.h"
#include "qelReader.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {
const char* const StoredSection = "TMainForm";
const char* const ReadersSection = "TMainForm.DataStore_Readers";
} // namespace

TDataStore::TDataStore(TComponent* owner) : TCustomStore(owner) {}

TDataStore::~TDataStore() {
    Destroying();
    Clear(); // blocks go before the libraries that made them
    UnloadReaders();
}

void TDataStore::Clear() {
    TCustomStore::Clear();
    FMadeBy.clear();
    FTruncated.clear();
    ReleaseRetired();
    if (FSaveMemory)
        UnloadReaders();
}

bool TDataStore::HasBlocksOf(TModuleHandle module) const {
    return std::any_of(FMadeBy.begin(), FMadeBy.end(), [&](const auto& made) {
        return made.second == module && IndexOf(made.first) >= 0;
    });
}

void TDataStore::ReleaseRetired() {
    // A library whose entry was removed goes once no block it made is left;
    // its code draws and frees them until then.
    for (auto it = FRetired.begin(); it != FRetired.end();) {
        if (HasBlocksOf(*it)) {
            ++it;
        } else {
            FreeModule(*it);
            it = FRetired.erase(it);
        }
    }
}

void TDataStore::SetSaveMemory(bool value) {
    if (value == FSaveMemory)
        return;
    FSaveMemory = value;
    if (value && Count() == 0)
        UnloadReaders();
}

void TDataStore::SetReaders(const TStringList& newReaders) {
    const TStringList readers = newReaders; // it may be Readers() itself, emptied below
    if (Count() == 0) {
        UnloadReaders();
        FReaders.Clear();
    }
    // An entry the new list does not name is gone at once: it is neither
    // offered a file nor written back. Its library may have made blocks
    // that are still loaded, so it is kept aside until they are gone.
    for (int i = FReaders.Count() - 1; i >= 0; --i) {
        if (readers.IndexOf(FReaders.Strings(i)) >= 0)
            continue;
        if (TModuleHandle module = FReaders.Objects(i))
            FRetired.push_back(module);
        FReaders.Delete(i);
    }
    ReleaseRetired();
    // Each path takes position i; one that the old list holds brings its
    // module along.
    int position = 0;
    for (int i = 0; i < readers.Count(); ++i) {
        const std::string& path = readers.Strings(i);
        const int existing = FReaders.IndexOf(path);
        if (existing >= 0 && existing < position)
            continue; // named twice: the first mention counts
        if (existing < 0)
            FReaders.Insert(position, path, nullptr);
        else
            FReaders.Move(existing, position);
        ++position;
    }
    if (!IsDestroying()) {
        BuildFilter();
        if (OnChangeReaders)
            OnChangeReaders(this);
    }
}

void TDataStore::RestoreReaders(const TStringList& readers) {
    UnloadReaders();
    ReleaseRetired();
    FReaders.Clear();
    std::string missing;
    int missingCount = 0;
    for (int i = 0; i < readers.Count(); ++i) {
        // A reader that is gone (a moved or older installation) would
        // refuse every file: it is left out, and said once here.
        const std::string& path = readers.Strings(i);
        if (FileExists(ResolveModulePath(path))) {
            FReaders.Add(path);
        } else {
            missing += (missing.empty() ? "" : ", ") + ResolveModulePath(path);
            ++missingCount;
        }
    }
    if (missingCount > 0)
        MessageBox(
            ApplicationHandle(),
            Format(missingCount == 1
                       ? "The reader %s named in the settings does not exist and is left out."
                       : "The readers %s named in the settings do not exist and are left out.",
                   missing),
            ApplicationTitle(), MB_OK | MB_ICONWARNING);
}

TModuleHandle TDataStore::ReaderLibrary(int index, bool& justLoaded) {
    justLoaded = false;
    if (TModuleHandle module = FReaders.Objects(index))
        return module;
    TModuleHandle module = LoadModule(FReaders.Strings(index));
    justLoaded = true;
    if (module && !GetProcAddress(module, "ReaderProps")) {
        FreeModule(module);
        module = nullptr;
    }
    FReaders.SetObjects(index, module);
    return module;
}

void TDataStore::UnloadReader(int index) {
    FreeModule(FReaders.Objects(index));
    FReaders.SetObjects(index, nullptr);
}

void TDataStore::UnloadReaders() {
    for (int i = 0; i < FReaders.Count(); ++i)
        UnloadReader(i);
}

std::string TDataStore::ReaderFilter(int index) {
    std::string result;
    bool justLoaded = false;
    if (TModuleHandle module = ReaderLibrary(index, justLoaded)) {
        if (auto filterStr = reinterpret_cast<TFilterStrProc>(GetProcAddress(module, "FilterStr"))) {
            unsigned char buffer[ShortStringBytes] = {};
            try {
                filterStr(buffer);
                result = ("|" + LoadShortString(buffer)).substr(0, 255);
            } catch (...) {
                // A reader that cannot describe itself adds no filter pair.
            }
        }
    }
    if (FSaveMemory && justLoaded)
        UnloadReader(index);
    return result;
}

namespace {

std::vector<std::string> SplitBars(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto bar = text.find('|', start);
        parts.push_back(text.substr(start, bar == std::string::npos ? bar : bar - start));
        if (bar == std::string::npos)
            return parts;
        start = bar + 1;
    }
}

} // namespace

void TDataStore::BuildFilter() {
    Filter.clear();
    FFilterReaders.clear();
    for (int i = 0; i < FReaders.Count(); ++i) {
        const std::string piece = ReaderFilter(i);
        if (piece.empty())
            continue;
        // Every pair of the piece picks this reader in the dialog.
        const std::size_t pairs = SplitBars(piece.substr(1)).size() / 2;
        FFilterReaders.insert(FFilterReaders.end(), pairs, i);
        Filter += piece;
    }
    if (!Filter.empty())
        Filter.erase(0, 1);
}

std::string TDataStore::DialogFilter() const {
    // "*" and not "*.*": this system's file names need no extension.
    const std::string allFiles = "All files (*)|*";
    if (Filter.empty())
        return allFiles;
    // First every reader's patterns at once, so a folder of any supported
    // recordings shows its files whatever reader made them.
    std::vector<std::string> patterns;
    const std::vector<std::string> parts = SplitBars(Filter);
    for (std::size_t i = 1; i < parts.size(); i += 2)
        for (const std::string& pattern : SplitBars([&] {
                 std::string list = parts[i];
                 ReplaceAll(";", "|", list);
                 return list;
             }()))
            if (!pattern.empty() &&
                std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
                patterns.push_back(pattern);
    std::string all;
    for (const std::string& pattern : patterns)
        all += (all.empty() ? "" : ";") + pattern;
    return "All supported files|" + all + "|" + Filter + "|" + allFiles;
}

int TDataStore::ReaderOfFilterIndex(int filterIndex) const {
    // 1 is "All supported files" (or "All files" without readers): no
    // reader goes first. Then one index per reader's pair; the last is
    // "All files".
    if (Filter.empty())
        return 0;
    const int pair = filterIndex - 2;
    if (pair < 0 || pair >= static_cast<int>(FFilterReaders.size()))
        return 0;
    return FFilterReaders[static_cast<std::size_t>(pair)] + 1;
}

namespace {

// Says why a file cannot be offered to the readers at all, or "" when it
// can: a regular file that opens for reading and holds at least a byte.
// The file is opened without blocking, so a FIFO never stalls the program.
// The reason names no file: the caller puts the file's name before it.
std::string WhyUnreadable(const std::string& fileName) {
    const auto cannotOpen = [](int error) {
        return "Cannot open the file: " + std::string(std::strerror(error));
    };
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "File not found!" : cannotOpen(errno);
    if (::stat(fileName.c_str(), &st) != 0)
        return errno == ENOENT ? "File not found!" : cannotOpen(errno);
    if (S_ISDIR(st.st_mode))
        return "Is a directory";
    if (!S_ISREG(st.st_mode))
        return "Not a regular file";
    const int handle = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return cannotOpen(errno);
    ::close(handle);
    if (st.st_size == 0)
        return "Empty file";
    return "";
}

} // namespace

TDataStore::TReaderAnswer TDataStore::TryReader(int index, const std::string& fileName) {
    const int before = Count();
    bool justLoaded = false;
    TReaderAnswer answer;
    try {
        if (TModuleHandle module = ReaderLibrary(index, justLoaded))
            if (auto readData = reinterpret_cast<TReadDataProc>(GetProcAddress(module, "ReadData")))
                answer.Taken = readData(ApplicationHandle(), fileName.c_str(), &Blocks);
    } catch (const std::bad_alloc&) {
        answer.Error = "Not enough memory to read the file";
    } catch (...) {
        // A reader that fails counts as one that refused; what it said is
        // kept for the user, should no other reader take the file.
        answer.Error = ExceptionMessage(std::current_exception());
    }
    if (TModuleHandle module = FReaders.Objects(index))
        for (int i = before; i < Count(); ++i)
            FMadeBy.emplace_back(Items(i), module);
    // A library that left blocks behind (a reader that failed after
    // appending) stays loaded while they exist.
    if (!answer.Taken && FSaveMemory && justLoaded && Count() == before)
        UnloadReader(index);
    return answer;
}

bool TDataStore::ReadDataFile(const std::string& fileName, bool rename, int preferredReader,
                              bool errorIcon) {
    // Every message names the file, in the one form readers use too.
    const auto report = [&](const std::string& text) {
        FileMessageBox(ApplicationHandle(), fileName, text, ApplicationTitle(),
                       errorIcon ? MB_OK | MB_ICONERROR : MB_OK);
    };
    std::erase(FTruncated, fileName);
    // A path no reader could read is never offered to them, nor reported
    // as read.
    if (const std::string why = WhyUnreadable(fileName); !why.empty()) {
        report(why);
        return false;
    }
    const int oldCount = Count();
    const std::int64_t messagesBefore = MessageBoxCount();
    const std::int64_t truncationsBefore = TruncationReportCount();
    bool taken = false;
    bool raisedAfterAppending = false;
    std::string error;
    const auto offer = [&](int index) {
        const int before = Count();
        TReaderAnswer answer = TryReader(index, fileName);
        taken = answer.Taken || Count() > oldCount;
        raisedAfterAppending = raisedAfterAppending || (!answer.Error.empty() && Count() > before);
        if (error.empty())
            error = std::move(answer.Error);
    };
    const int preferred = preferredReader - 1;
    if (preferred >= 0 && preferred < FReaders.Count())
        offer(preferred);
    for (int i = 0; i < FReaders.Count() && !taken; ++i)
        if (i != preferred)
            offer(i);
    BringApplicationToFront();
    const bool read = Count() > oldCount;
    for (int i = oldCount; i < Count(); ++i)
        Items(i)->SourceFile = fileName;
    if (rename) {
        // A file name is bytes: one that is no UTF-8 is read as Latin-1.
        const std::string base = TextFromFile(ChangeFileExt(ExtractFileName(fileName), ""));
        for (int i = oldCount; i < Count(); ++i)
            Items(i)->Name = base + "." + Items(i)->Name;
    }
    // A reader's own words come first; the general message only when
    // nobody has said why the file gave nothing.
    if (!error.empty())
        report(error);
    else if (!read && MessageBoxCount() == messagesBefore)
        report("Unknown data format or file corrupted!");
    // What a reader reported truncated, or raised on after appending blocks,
    // was not read whole: its blocks stay, and the record says so.
    if (read && (TruncationReportCount() != truncationsBefore || raisedAfterAppending))
        FTruncated.push_back(fileName);
    if (OnAfterRead)
        OnAfterRead(this, fileName, read ? Count() - oldCount : -1);
    return read;
}

bool TDataStore::Truncated(const std::string& fileName) const {
    return std::find(FTruncated.begin(), FTruncated.end(), fileName) != FTruncated.end();
}

bool TDataStore::TestReader(const std::string& path, bool showProperties) {
    FReaders.Insert(0, path, nullptr);
    struct TCleanup {
        TDataStore* Store;
        ~TCleanup() {
            Store->UnloadReader(0);
            Store->FReaders.Delete(0);
        }
    } cleanup{this};
    bool justLoaded = false;
    TModuleHandle module = ReaderLibrary(0, justLoaded);
    if (!module)
        return false;
    auto props = reinterpret_cast<TReaderPropsProc>(GetProcAddress(module, "ReaderProps"));
    if (!props)
        return false;
    if (showProperties)
        props(ApplicationHandle());
    return true;
}

void TDataStore::DiscoverReaders() {
    TStringList found;
    FindFiles(ProgramFolder(), "*.dlr", found);
    for (int i = 0; i < found.Count(); ++i)
        if (FReaders.IndexOf(found.Strings(i)) < 0)
            FReaders.Add(found.Strings(i));
}

void TDataStore::LoadReaderSettings(const TIniFile& ini) {
    TStringList paths;
    // A damaged count is bounded by the keys the section really holds.
    const std::vector<std::string> keys = ini.ReadSection(ReadersSection);
    const int count = std::clamp(ini.ReadInteger(ReadersSection, "Count", 0), 0, static_cast<int>(keys.size()));
    for (int i = 0; i < count; ++i) {
        const std::string key = Format("Item%d", i);
        if (std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return SameText(k, key); }))
            continue;
        const std::string path = ini.ReadString(ReadersSection, key, "");
        if (!path.empty() && paths.IndexOf(path) < 0)
            paths.Add(path);
    }
    RestoreReaders(paths);
    SetSaveMemory(ini.ReadBool(StoredSection, "DataStore_SaveMemory", false));
    if (FReaders.Count() == 0)
        DiscoverReaders();
}

void TDataStore::SaveReaderSettings(TIniFile& ini) const {
    ini.WriteBool(StoredSection, "DataStore_SaveMemory", FSaveMemory);
    if (FReaders.Count() == 0)
        return;
    ini.EraseSection(ReadersSection);
    ini.WriteInteger(ReadersSection, "Count", FReaders.Count());
    for (int i = 0; i < FReaders.Count(); ++i)
        ini.WriteString(ReadersSection, Format("Item%d", i), FReaders.Strings(i));
}

} // namespace velmora
