/*
 * Implements the shared test helpers: scoped temporary folders, a scoped drop of root rights, a
 * recorder that installs itself as the message-box hook, the build's folder paths, and whole-file
 * read and write helpers. Each scoped class undoes its change in its destructor, so its lifetime
 * bounds the effect.
 */
#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::test {

// When not running as root, nothing changes and FActive keeps its initial true.
Unprivileged::Unprivileged(const std::string& folder) {
    if (::geteuid() != 0)
        return;
    ::chmod(folder.c_str(), 0755);
    // The group is changed first, because once the effective user is no longer root the group can
    // no longer be switched.
    FSwitched = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    FActive = FSwitched;
    // If either switch failed, the group is put back so the process stays fully root.
    if (!FSwitched)
        ::setegid(0);
}

Unprivileged::~Unprivileged() {
    // The user goes back to root first; only root may then set the group back.
    if (FSwitched) {
        ::seteuid(0);
        ::setegid(0);
    }
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the buffer must be writable.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    FPath = pattern;
}

TempDir::~TempDir() {
    // Only error_code overloads are used, so a failed clean-up never throws out of the destructor.
    std::error_code ignored;
    // Read-only folders made by a test must not stop the clean-up.
    for (auto& entry : std::filesystem::recursive_directory_iterator(FPath, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(FPath, ignored);
}

MessageRecorder::MessageRecorder() {
    // The lambda captures this and reads Answer at each call, so a test may change the answer
    // between boxes; the destructor puts the earlier hook back.
    FPrevious = SetMessageBoxHook([this](const TMessageBoxRequest& request) {
        Messages.push_back(request);
        return Answer;
    });
}

MessageRecorder::~MessageRecorder() { SetMessageBoxHook(std::move(FPrevious)); }

std::vector<std::string> MessageRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const auto& m : Messages)
        texts.push_back(m.Text);
    return texts;
}

std::string TestDataDir() {
    const std::string dir = VELMORA_TESTDATA_DIR;
    // The empty string marks an absent folder, which VELMORA_REQUIRE_TESTDATA tests.
    return std::filesystem::is_directory(dir) ? std::filesystem::canonical(dir).string() : std::string();
}

std::string BinDir() { return VELMORA_BIN_DIR; }
std::string TestPluginDir() { return VELMORA_TEST_PLUGIN_DIR; }

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a file that could not be opened fails here as well.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, with no error.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so comparisons do not depend on the order the directory yields.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace velmora::test
