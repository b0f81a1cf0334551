#include "qelIni.h"

#include "qelHooks.h"
#include "qelSafeWrite.h"
#include "qelSysUtils.h"

// Texts are UTF-8 and kept as bytes: no wide-character conversion.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION // header-only use: the templates are instantiated here
#include <SimpleIni.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

using TChange = std::function<void(CSimpleIniA&)>;

// What identifies one version of the settings file without reading it: a
// write by this program replaces the file (a new inode), and an edit in
// place changes its size or its times. An edit in place that keeps the
// size within one tick of the file system's clock goes unseen until the
// next change; a path that names nothing is a version of its own.
struct TFileVersion {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{}, Changed{};

    bool operator==(const TFileVersion& other) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return Exists == other.Exists && Device == other.Device && Inode == other.Inode &&
               Size == other.Size && same(Modified, other.Modified) && same(Changed, other.Changed);
    }
};

TFileVersion VersionOf(const std::string& fileName) {
    struct stat st {};
    TFileVersion version;
    if (::stat(fileName.c_str(), &st) != 0)
        return version;
    version.Exists = true;
    version.Device = st.st_dev;
    version.Inode = st.st_ino;
    version.Size = st.st_size;
    version.Modified = st.st_mtim;
    version.Changed = st.st_ctim;
    return version;
}

// One parse of a settings file, with the writes its open batches hold back
// applied, kept for reads while the file stays the same version.
struct TParsed {
    TFileVersion Version;
    std::unique_ptr<CSimpleIniA> Ini;
};

// The writes held back by open batches, by file name, with the number of
// batches open on each file, and the parse that reads use. The user-
// interface thread writes settings, but a lock keeps a stray writer from
// another thread harmless. It may be taken again on its thread: a message
// about the file shown during a parse runs the event loop, which may read
// settings.
struct TSettingsState {
    std::recursive_mutex Lock;
    std::map<std::string, std::pair<int, std::vector<TChange>>> Batches;
    std::map<std::string, TParsed> Parsed;
};

TSettingsState& Settings() {
    static TSettingsState state;
    return state;
}

std::atomic<std::int64_t> Parses{0};

bool Writable = true;

// What reading the file found. A file that exists but cannot be read, or a
// path that is not a regular file, gives the defaults and is never written:
// replacing it would lose what it holds, or a device or FIFO.
enum class TFileState { Missing, Read, Unusable };

void TellOnce(const std::string& fileName, const std::string& text) {
    static std::mutex lock;
    static std::set<std::string> told;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!told.insert(fileName).second)
            return;
    }
    MessageBox(ApplicationHandle(), text, ApplicationTitle(), MB_OK | MB_ICONWARNING);
}

// Reads the file without blocking: a FIFO or device named as the settings
// file is never waited on.
TFileState ReadSettingsText(const std::string& fileName, std::string& text) {
    const int handle = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0 && (errno == ENOENT || errno == ENOTDIR))
        return TFileState::Missing;
    struct stat st {};
    if (handle >= 0 && (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(handle);
        TellOnce(fileName, Format("The settings file %s is not a regular file. It is ignored and the "
                                  "defaults are used.",
                                  fileName));
        return TFileState::Unusable;
    }
    int error = handle < 0 ? errno : 0;
    if (handle >= 0) {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(handle, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error = errno;
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(handle);
    }
    if (error == 0)
        return TFileState::Read;
    TellOnce(fileName, Format("The settings file %s cannot be read: %s. The defaults are used and the "
                              "file is left as it is.",
                              fileName, std::strerror(error)));
    return TFileState::Unusable;
}

TFileState LoadFile(CSimpleIniA& ini, const std::string& fileName) {
    ini.SetUnicode(false);
    ini.SetMultiKey(false);
    ini.SetSpaces(false);
    // A value with leading or trailing blanks (a blank mark symbol) is
    // written in double quotes, which are taken off again when read;
    // otherwise the next rewrite would trim it.
    ini.SetQuotes(true);
    std::string text;
    const TFileState state = ReadSettingsText(fileName, text);
    if (state == TFileState::Read) {
        ini.LoadData(text.data(), text.size());
        ++Parses;
    }
    return state;
}

// The file as it is now, with the writes an open batch holds back (a module
// reads what it wrote even before the batch ends): the last parse while the
// file is the same version, else a new one. Call with the lock held.
const CSimpleIniA& Current(const std::string& fileName) {
    // The version is taken before the file is read: a change in between is
    // then seen as a new version by the next read.
    const TFileVersion version = VersionOf(fileName);
    TSettingsState& state = Settings();
    if (const auto parsed = state.Parsed.find(fileName);
        parsed != state.Parsed.end() && parsed->second.Version == version)
        return *parsed->second.Ini;
    auto ini = std::make_unique<CSimpleIniA>();
    LoadFile(*ini, fileName);
    if (const auto batch = state.Batches.find(fileName); batch != state.Batches.end())
        for (const TChange& change : batch->second.second)
            change(*ini);
    TParsed& parsed = state.Parsed[fileName];
    parsed = {version, std::move(ini)};
    return *parsed.Ini;
}

template <class TRead> auto ReadParsed(const std::string& fileName, TRead read) {
    std::lock_guard<std::recursive_mutex> lock(Settings().Lock);
    return read(Current(fileName));
}

// After a write (or a batch that ended without one), reads parse the file
// again.
void Forget(const std::string& fileName) {
    std::lock_guard<std::recursive_mutex> lock(Settings().Lock);
    Settings().Parsed.erase(fileName);
}

void MakeFolders(const std::string& folder) {
    if (folder.empty() || DirectoryExists(folder))
        return;
    std::string parent = folder;
    while (!parent.empty() && parent.back() == '/')
        parent.pop_back();
    MakeFolders(ExtractFilePath(parent));
    ::mkdir(parent.c_str(), 0777);
}

void Apply(const std::string& fileName, const std::vector<TChange>& changes) {
    Forget(fileName);
    if (!Writable)
        return;
    // A write starts from the file as it is now, never from the kept parse.
    CSimpleIniA ini;
    if (LoadFile(ini, fileName) == TFileState::Unusable)
        return; // the user has been told; the file stays as it is
    for (const TChange& change : changes)
        change(ini);
    std::string text;
    ini.Save(text);
    MakeFolders(ExtractFilePath(fileName));
    SafeWriteFile(fileName, text);
}

void Change(const std::string& fileName, TChange change) {
    {
        std::lock_guard<std::recursive_mutex> lock(Settings().Lock);
        TSettingsState& state = Settings();
        if (const auto batch = state.Batches.find(fileName); batch != state.Batches.end()) {
            // Reads see the held-back write at once.
            if (const auto parsed = state.Parsed.find(fileName); parsed != state.Parsed.end())
                change(*parsed->second.Ini);
            batch->second.second.push_back(std::move(change));
            return;
        }
    }
    Apply(fileName, {change});
}

} // namespace

void SetSettingsWritable(bool writable) { Writable = writable; }

std::int64_t SettingsParseCount() {
    return Parses;
}

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    return ReadParsed(FFileName, [&](const CSimpleIniA& ini) {
        const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
        return value ? std::string(value) : defaultValue;
    });
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   std::int32_t defaultValue) const {
    std::int32_t value = defaultValue;
    return TryStrToInt(Trim(ReadString(section, key, "")), value) ? value : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
    const std::string text = Trim(ReadString(section, key, ""));
    if (SameText(text, "True"))
        return true;
    if (SameText(text, "False"))
        return false;
    std::int32_t number = 0;
    return TryStrToInt(text, number) ? number != 0 : defaultValue;
}

bool TIniFile::SectionExists(const std::string& section) const {
    return ReadParsed(FFileName, [&](const CSimpleIniA& ini) {
        return ini.GetSection(section.c_str()) != nullptr;
    });
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return ReadParsed(FFileName, [&](const CSimpleIniA& ini) {
        return ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
    });
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    return ReadParsed(FFileName, [&](const CSimpleIniA& ini) {
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys(section.c_str(), keys);
        keys.sort(CSimpleIniA::Entry::LoadOrder());
        std::vector<std::string> names;
        for (const auto& key : keys)
            names.emplace_back(key.pItem);
        return names;
    });
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    Change(FFileName, [=](CSimpleIniA& ini) { ini.SetValue(section.c_str(), key.c_str(), value.c_str()); });
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "True" : "False");
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    Change(FFileName, [=](CSimpleIniA& ini) { ini.Delete(section.c_str(), key.c_str(), true); });
}

void TIniFile::EraseSection(const std::string& section) {
    Change(FFileName, [=](CSimpleIniA& ini) { ini.Delete(section.c_str(), nullptr); });
}

TIniBatch::TIniBatch(std::string fileName) : FFileName(std::move(fileName)) {
    std::lock_guard<std::recursive_mutex> lock(Settings().Lock);
    ++Settings().Batches[FFileName].first;
}

TIniBatch::~TIniBatch() {
    try {
        Commit();
    } catch (...) {
        // Unwinding past the batch: what could not be written is lost, as a
        // single failed write would be.
    }
}

void TIniBatch::Commit() {
    if (FDone)
        return;
    FDone = true;
    std::vector<TChange> changes;
    {
        std::lock_guard<std::recursive_mutex> lock(Settings().Lock);
        auto& [open, pending] = Settings().Batches[FFileName];
        if (--open > 0)
            return; // an outer batch on the same file writes
        changes = std::move(pending);
        Settings().Batches.erase(FFileName);
    }
    if (changes.empty())
        Forget(FFileName);
    else
        Apply(FFileName, changes);
}

} // namespace velmora
