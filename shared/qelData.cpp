/*
 * Keeps a list of reader library paths, each paired with a module handle loaded on demand, and
 * reads data files into the store's blocks through them. ReaderLibrary loads a module and keeps it
 * only if it exports ReaderProps. TryReader passes the block list to its ReadData, and
 * ReadDataFile tries the preferred reader first and then the rest in order. With SaveMemory set, a
 * module loaded for a single call is freed again unless it left blocks behind, and Clear frees all
 * modules. The reader paths and SaveMemory are kept in an ini file.
 */
#include "qelData.h"

#include "qelHooks.h"
#include "qelReader.h"
#include "qelTools.h"

#include <algorithm>

namespace velmora {

namespace {
const char* const StoredSection = "TMainForm";
const char* const ReadersSection = "TMainForm.DataStore_Readers";
} // namespace

TDataStore::TDataStore(TComponent* owner) : TCustomStore(owner) {}

TDataStore::~TDataStore() {
    // Marking destruction first stops the inherited Clear from firing OnChange and SetReaders from
    // rebuilding the filter.
    Destroying();
    Clear(); // blocks go before the libraries that made them
    UnloadReaders();
}

// With SaveMemory, an empty store keeps no reader modules loaded, so they are freed after the
// blocks they made.
void TDataStore::Clear() {
    TCustomStore::Clear();
    if (FSaveMemory)
        UnloadReaders();
}

// Turning SaveMemory on frees the modules at once only when no blocks exist; otherwise they stay
// until Clear.
void TDataStore::SetSaveMemory(bool value) {
    if (value == FSaveMemory)
        return;
    FSaveMemory = value;
    if (value && Count() == 0)
        UnloadReaders();
}

void TDataStore::SetReaders(const TStringList& newReaders) {
    const TStringList readers = newReaders; // it may be Readers() itself, emptied below
    // The list is rebuilt from scratch only when no blocks exist; otherwise old entries keep their
    // modules. Example with blocks loaded: old [A,B,C] and new [C,A] give [C,A,B].
    if (Count() == 0) {
        UnloadReaders();
        FReaders.Clear();
    }
    // Each path takes position i; one that the old list holds brings its
    // module along. Old entries the new list does not name stay behind the
    // new ones (their libraries may own loaded blocks).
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
    // BuildFilter loads each reader in turn, so it is skipped during destruction along with the
    // notification.
    if (!IsDestroying()) {
        BuildFilter();
        if (OnChangeReaders)
            OnChangeReaders(this);
    }
}

void TDataStore::RestoreReaders(const TStringList& readers) {
    UnloadReaders();
    FReaders.Clear();
    for (int i = 0; i < readers.Count(); ++i)
        FReaders.Add(readers.Strings(i));
}

// A cached handle is returned as is. A failed load, or a module without ReaderProps, caches null,
// so the next call tries to load it again. justLoaded is set even when loading fails.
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
            // A pair over 255 characters is cut, so the filter can hold a cut pair.
            unsigned char buffer[ShortStringBytes] = {};
            try {
                filterStr(buffer);
                result = ("|" + LoadShortString(buffer)).substr(0, 255);
            } catch (...) {
                // A reader that cannot describe itself adds no filter pair.
            }
        }
    }
    // A module loaded only to ask for its filter is freed again under SaveMemory.
    if (FSaveMemory && justLoaded)
        UnloadReader(index);
    return result;
}

void TDataStore::BuildFilter() {
    Filter.clear();
    for (int i = 0; i < FReaders.Count(); ++i)
        Filter += ReaderFilter(i);
    // Each pair starts with a separator; the first is dropped, so "|A|*.a" and "|B|*.b" give
    // "A|*.a|B|*.b".
    if (!Filter.empty())
        Filter.erase(0, 1);
}

std::string TDataStore::DialogFilter() const {
    // The catch-all pair always comes last, joined with a separator only when reader pairs exist.
    return Filter + (Filter.empty() ? "" : "|") + "All files (*.*)|*.*";
}

bool TDataStore::TryReader(int index, const std::string& fileName) {
    const int before = Count();
    bool justLoaded = false;
    bool result = false;
    try {
        if (TModuleHandle module = ReaderLibrary(index, justLoaded))
            if (auto readData = reinterpret_cast<TReadDataProc>(GetProcAddress(module, "ReadData")))
                result = readData(ApplicationHandle(), fileName.c_str(), &Blocks);
    } catch (...) {
        result = false; // a reader that fails counts as one that refused
    }
    // A library that left blocks behind (a reader that failed after
    // appending) stays loaded while they exist.
    if (!result && FSaveMemory && justLoaded && Count() == before)
        UnloadReader(index);
    return result;
}

bool TDataStore::ReadDataFile(const std::string& fileName, bool rename, int preferredReader) {
    if (!FileExists(fileName)) {
        MessageBox(ApplicationHandle(), "File not found!", ApplicationTitle(), MB_OK | MB_ICONERROR);
        return true;
    }
    const int oldCount = Count();
    bool handled = false;
    // preferredReader counts from 1, with 0 meaning none: 2 tries index 1 first, then 0, 2 and the
    // rest, stopping at the first reader that accepts the file.
    const int preferred = preferredReader - 1;
    if (preferred >= 0 && preferred < FReaders.Count())
        handled = TryReader(preferred, fileName);
    for (int i = 0; i < FReaders.Count() && !handled; ++i)
        if (i != preferred)
            handled = TryReader(i, fileName);
    BringApplicationToFront();
    if (rename) {
        // Only blocks appended by this read are renamed: reading "data.abf" turns block "B1" into
        // "data.B1".
        const std::string base = ChangeFileExt(ExtractFileName(fileName), "");
        for (int i = oldCount; i < Count(); ++i)
            Items(i)->Name = base + "." + Items(i)->Name;
    }
    if (OnAfterRead)
        OnAfterRead(this, fileName, handled ? Count() - oldCount : -1);
    return handled;
}

bool TDataStore::TestReader(const std::string& path, bool showProperties) {
    // The library under test briefly takes position 0, shifting the others. The cleanup object
    // removes it and frees its module on every return path.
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
    // Only .dlr files in the program folder that the list does not already name are appended.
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
        // A missing item key is skipped, and empty or repeated paths are dropped.
        if (std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return SameText(k, key); }))
            continue;
        const std::string path = ini.ReadString(ReadersSection, key, "");
        if (!path.empty() && paths.IndexOf(path) < 0)
            paths.Add(path);
    }
    RestoreReaders(paths);
    SetSaveMemory(ini.ReadBool(StoredSection, "DataStore_SaveMemory", false));
    // With no reader paths stored, the list is filled from the program folder.
    if (FReaders.Count() == 0)
        DiscoverReaders();
}

void TDataStore::SaveReaderSettings(TIniFile& ini) const {
    ini.WriteBool(StoredSection, "DataStore_SaveMemory", FSaveMemory);
    // With no readers, the stored section is left untouched, so the paths saved earlier are read
    // back at the next load.
    if (FReaders.Count() == 0)
        return;
    ini.EraseSection(ReadersSection);
    ini.WriteInteger(ReadersSection, "Count", FReaders.Count());
    for (int i = 0; i < FReaders.Count(); ++i)
        ini.WriteString(ReadersSection, Format("Item%d", i), FReaders.Strings(i));
}

} // namespace velmora
