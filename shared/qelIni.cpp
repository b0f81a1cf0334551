#include "qelIni.h"

#include "qelSysUtils.h"

// Texts are UTF-8 and kept as bytes: no wide-character conversion.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION // header-only use: the templates are instantiated here
#include <SimpleIni.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

using TChange = std::function<void(CSimpleIniA&)>;

// The writes held back by open batches, by file name, with the number of
// batches open on each file. The user-interface thread writes settings, but
// a lock keeps a stray writer from another thread harmless.
struct TBatches {
    std::mutex Lock;
    std::map<std::string, std::pair<int, std::vector<TChange>>> Files;
};

TBatches& Batches() {
    static TBatches batches;
    return batches;
}

void LoadFile(CSimpleIniA& ini, const std::string& fileName) {
    ini.SetUnicode(false);
    ini.SetMultiKey(false);
    ini.SetSpaces(false);
    // A value with leading or trailing blanks (a blank mark symbol) is
    // written in double quotes, which are taken off again when read;
    // otherwise the next rewrite would trim it.
    ini.SetQuotes(true);
    ini.LoadFile(fileName.c_str()); // a missing file reads as empty
}

// The file as it is now, with the writes an open batch holds back: a module
// reads what it wrote even before the batch ends.
void LoadInto(CSimpleIniA& ini, const std::string& fileName) {
    LoadFile(ini, fileName);
    std::lock_guard<std::mutex> lock(Batches().Lock);
    const auto batch = Batches().Files.find(fileName);
    if (batch != Batches().Files.end())
        for (const TChange& change : batch->second.second)
            change(ini);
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

// The file that a write replaces: a symbolic link is followed, so the file
// it names is updated and the link stays.
std::string WriteTarget(const std::string& fileName) {
    char resolved[PATH_MAX];
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(fileName.c_str(), resolved))
        return resolved;
    return fileName;
}

void ReplaceFile(const std::string& fileName, const std::string& text) {
    const std::string target = WriteTarget(fileName);
    MakeFolders(ExtractFilePath(target));
    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw EWriteError(Format("Cannot write the settings file \"%s\". %s", fileName, std::strerror(errno)));
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = ok ? errno : savedErrno;
        ::unlink(temp.c_str());
        throw EWriteError(Format("Cannot write the settings file \"%s\". %s", fileName, std::strerror(error)));
    }
}

void Apply(const std::string& fileName, const std::vector<TChange>& changes) {
    CSimpleIniA ini;
    LoadFile(ini, fileName);
    for (const TChange& change : changes)
        change(ini);
    std::string text;
    ini.Save(text);
    ReplaceFile(fileName, text);
}

void Change(const std::string& fileName, TChange change) {
    {
        std::lock_guard<std::mutex> lock(Batches().Lock);
        const auto batch = Batches().Files.find(fileName);
        if (batch != Batches().Files.end()) {
            batch->second.second.push_back(std::move(change));
            return;
        }
    }
    Apply(fileName, {change});
}

} // namespace

TIniFile::TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    CSimpleIniA ini;
    LoadInto(ini, FFileName);
    const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value ? std::string(value) : defaultValue;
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
    CSimpleIniA ini;
    LoadInto(ini, FFileName);
    return ini.GetSection(section.c_str()) != nullptr;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    CSimpleIniA ini;
    LoadInto(ini, FFileName);
    return ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    CSimpleIniA ini;
    LoadInto(ini, FFileName);
    CSimpleIniA::TNamesDepend keys;
    ini.GetAllKeys(section.c_str(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> names;
    for (const auto& key : keys)
        names.emplace_back(key.pItem);
    return names;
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
    std::lock_guard<std::mutex> lock(Batches().Lock);
    ++Batches().Files[FFileName].first;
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
        std::lock_guard<std::mutex> lock(Batches().Lock);
        auto& [open, pending] = Batches().Files[FFileName];
        if (--open > 0)
            return; // an outer batch on the same file writes
        changes = std::move(pending);
        Batches().Files.erase(FFileName);
    }
    if (!changes.empty())
        Apply(FFileName, changes);
}

} // namespace velmora
