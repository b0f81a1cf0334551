// What the store's tests share: the test reader plug-ins and their log, data
// files for them, and guards for the process-wide state that tests move.
#pragma once

#include "TestSupport.h"
#include "qelData.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// The test reader plug-ins (tests/plugins) by target name.
inline const std::string AcceptReader = "tr_accept";     // takes "ACCEPT" files
inline const std::string RefuseReader = "tr_refuse";     // takes nothing
inline const std::string ThrowReader = "tr_throw";       // appends "Partial", then throws
inline const std::string NoPropsReader = "tr_noprops";   // lacks ReaderProps
inline const std::string NoFilterReader = "tr_nofilter"; // lacks FilterStr, takes nothing
inline const std::string OtherBuildReader = "tr_otherbuild";

// The full path of a test plug-in.
std::string ReaderPath(const std::string& name);
// The filter pair a test plug-in describes itself with.
std::string ReaderPair(const std::string& extension);
// Copies a test plug-in into a folder under another name: the copy is a
// library of its own, which logs under its new name. Returns its path.
std::string CopyReader(const std::string& name, const std::string& folder,
                       const std::string& fileName);

// One line of the plug-ins' log.
struct TReaderEvent {
    std::string Library; // file name without folder
    std::string Event;   // load, unload, ReadData, ReaderProps, FilterStr
    std::string Argument;
};

// The entries of the store's reader list: path and module handle.
using TReaderEntries = std::vector<std::pair<std::string, void*>>;
TReaderEntries Entries(const TDataStore& store);

// The base of the tests that run plug-ins: each test gets a folder of its
// own, a fresh plug-in log and a stand-in application window.
class StoreTest : public ::testing::Test {
protected:
    StoreTest();
    ~StoreTest() override;

    std::vector<TReaderEvent> ReaderLog() const;
    // The libraries that logged an event, in order.
    std::vector<std::string> LibrariesThat(const std::string& event) const;
    // The arguments logged with an event, in order.
    std::vector<std::string> ArgumentsOf(const std::string& event) const;
    // How often a library logged an event.
    int EventCount(const std::string& library, const std::string& event) const;
    // Writes a data file into the test's folder; returns its path.
    std::string WriteDataFile(const std::string& name, const std::string& content) const;
    // A reader list of test plug-ins, by name.
    static TStringList Readers(const std::vector<std::string>& names);
    // The stand-in application window as the plug-ins log it.
    std::string AppHandleText() const;

    TempDir Dir;
    int AppWindow = 0; // its address is the application window handle

private:
    std::string FLogPath;
};

// Moves the program folder for the life of the guard.
class ProgramFolderGuard {
public:
    explicit ProgramFolderGuard(const std::string& folder) { SetProgramFolder(folder); }
    ~ProgramFolderGuard() { SetProgramFolder(""); }
    ProgramFolderGuard(const ProgramFolderGuard&) = delete;
    ProgramFolderGuard& operator=(const ProgramFolderGuard&) = delete;
};

// Changes the working directory for the life of the guard.
class WorkingDirGuard {
public:
    explicit WorkingDirGuard(const std::string& folder);
    ~WorkingDirGuard();
    WorkingDirGuard(const WorkingDirGuard&) = delete;
    WorkingDirGuard& operator=(const WorkingDirGuard&) = delete;

private:
    std::string FPrevious;
};

// A block that reports its own destruction.
class TProbeBlock : public TBlock {
public:
    TProbeBlock(const std::string& name, std::function<void(const std::string&)> onFree)
        : FOnFree(std::move(onFree)) {
        Name = name;
    }
    ~TProbeBlock() override { FOnFree(Name); }

private:
    std::function<void(const std::string&)> FOnFree;
};

} // namespace velmora::test
