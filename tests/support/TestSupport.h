// Helpers every test binary shares: temporary folders, the message-box
// recorder, the recordings made by other programs, small file utilities.
#pragma once

#include "qelHooks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::test {

// A fresh folder, removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return FPath; }
    // Path of a file inside the folder.
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// While it lives, files are opened with the rights of an unprivileged
// user, so permission cases mean something also when the tests run as
// root: root takes the effective user and group "nobody" (65534), and
// `folder` is opened to others so that user reaches what lies in it.
// Active() is false only when root could not change users.
class Unprivileged {
public:
    explicit Unprivileged(const std::string& folder);
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;
    bool Active() const { return FActive; }

private:
    bool FActive = true;
    bool FSwitched = false;
};

// Records every message box while it lives and answers with Answer.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    std::vector<TMessageBoxRequest> Messages;
    int Answer = IDOK;
    std::vector<std::string> Texts() const;

private:
    TMessageBoxHook FPrevious;
};

// ../shared/testdata of the project, or "" when it is absent.
std::string TestDataDir();
// The folder the build writes programs and plug-ins into.
std::string BinDir();
// The folder the test plug-ins are built into.
std::string TestPluginDir();

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);
// The names in a folder, sorted: what a failed save may have left behind.
std::vector<std::string> FolderEntries(const std::string& folder);

} // namespace velmora::test

// Skips the test, saying so, when the recordings of other programs are absent.
#define VELMORA_REQUIRE_TESTDATA()                                                                 \
    do {                                                                                           \
        if (::velmora::test::TestDataDir().empty())                                                \
            GTEST_SKIP() << "../shared/testdata is absent: recordings of other programs not tested"; \
    } while (0)
