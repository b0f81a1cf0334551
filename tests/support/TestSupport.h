// Helpers every test binary shares: temporary folders, the message-box
// recorder, the recordings made by other programs, small file utilities.
#pragma once

#include "qelClasses.h"
#include "qelHooks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// A file that shrinks while it is read, as when another program cuts it
// between a reader's header read and its sample read: once a read starts
// at or beyond byte `from`, the bytes from `to` on are gone (and Size says
// so). Nothing is timed: the cut happens at that read, every run.
class ShrinkingStream : public TStream {
public:
    ShrinkingStream(std::vector<std::uint8_t> bytes, std::int64_t from, std::int64_t to)
        : FBytes(std::move(bytes)), FFrom(from), FTo(to) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        if (!Shrunk && FPosition >= FFrom) {
            FBytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(Size(), FTo)));
            Shrunk = true;
        }
        const std::int64_t n =
            std::clamp<std::int64_t>(Size() - FPosition, 0, std::max<std::int64_t>(count, 0));
        if (n > 0)
            std::memcpy(buffer, FBytes.data() + FPosition, static_cast<std::size_t>(n));
        FPosition += n;
        return n;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                  : origin == TSeekOrigin::soCurrent ? FPosition
                                                                     : Size();
        FPosition = std::max<std::int64_t>(0, base + offset);
        return FPosition;
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(FBytes.size()); }
    bool Shrunk = false;

private:
    std::vector<std::uint8_t> FBytes;
    std::int64_t FFrom, FTo;
    std::int64_t FPosition = 0;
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
