/*
 * Helpers behind the store tests: finding and copying the test plug-ins, taking a snapshot of a
 * store's reader list, and reading back the log the plug-ins write. StoreTest's constructor points
 * the plug-ins at a log file in the test's own folder through an environment variable and installs
 * an application handle. Its destructor clears the variables, the handle and the bring-to-front
 * hook so the next test starts without them. Each log query rereads the whole file, so it sees
 * every event logged so far.
 */
#include "StoreTestSupport.h"

#include "qelHooks.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace velmora::test {

namespace {
const char* const LogVariable = "VELMORA_TEST_READER_LOG";
} // namespace

// ReaderPath("tr_accept") gives TestPluginDir() + "/tr_accept.dlr".
std::string ReaderPath(const std::string& name) { return TestPluginDir() + "/" + name + ".dlr"; }

std::string ReaderPair(const std::string& extension) {
    // ReaderPair("acc") gives "Test reader acc (*.acc)|*.acc": a description, then the file
    // pattern after the bar.
    return "Test reader " + extension + " (*." + extension + ")|*." + extension;
}

std::string CopyReader(const std::string& name, const std::string& folder,
                       const std::string& fileName) {
    const std::string target = folder + "/" + fileName;
    // overwrite_existing keeps copy_file from throwing when a test copies onto the same target
    // twice.
    std::filesystem::copy_file(ReaderPath(name), target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
}

TReaderEntries Entries(const TDataStore& store) {
    // The snapshot keeps list order and pairs each path with its object, so comparing two
    // snapshots catches a change to either.
    TReaderEntries entries;
    for (int i = 0; i < store.Readers().Count(); ++i)
        entries.emplace_back(store.Readers().Strings(i), store.Readers().Objects(i));
    return entries;
}

// Dir is declared before FLogPath in the class, so it is already built when the log path is taken
// from it.
StoreTest::StoreTest() : FLogPath(Dir.File("readers.log")) {
    ::setenv(LogVariable, FLogPath.c_str(), 1);
    // The handle is AppWindow's address; AppHandleText formats that same address.
    SetApplicationHandle(&AppWindow);
}

StoreTest::~StoreTest() {
    ::unsetenv(LogVariable);
    ::unsetenv("VELMORA_TEST_READER_FILTER");
    SetApplicationHandle(nullptr);
    SetBringToFrontHook(nullptr);
}

std::vector<TReaderEvent> StoreTest::ReaderLog() const {
    std::vector<TReaderEvent> events;
    // Before any plug-in has logged, the file does not exist, the stream fails and the result is
    // empty.
    std::ifstream in(FLogPath);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        TReaderEvent event;
        // Fields are split on whitespace; a line with only two fields leaves Argument empty.
        fields >> event.Library >> event.Event >> event.Argument;
        events.push_back(event);
    }
    return events;
}

std::vector<std::string> StoreTest::LibrariesThat(const std::string& event) const {
    std::vector<std::string> libraries;
    for (const auto& e : ReaderLog())
        if (e.Event == event)
            libraries.push_back(e.Library);
    return libraries;
}

std::vector<std::string> StoreTest::ArgumentsOf(const std::string& event) const {
    std::vector<std::string> arguments;
    for (const auto& e : ReaderLog())
        if (e.Event == event)
            arguments.push_back(e.Argument);
    return arguments;
}

// Both the library and the event must match.
int StoreTest::EventCount(const std::string& library, const std::string& event) const {
    int count = 0;
    for (const auto& e : ReaderLog())
        if (e.Library == library && e.Event == event)
            ++count;
    return count;
}

std::string StoreTest::WriteDataFile(const std::string& name, const std::string& content) const {
    const std::string path = Dir.File(name);
    // Creating the parent folders lets a name include subfolders.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream writes the content byte for byte and closes at the end of the
    // statement, so the file is complete when the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

TStringList StoreTest::Readers(const std::vector<std::string>& names) {
    TStringList list;
    for (const auto& name : names)
        list.Add(ReaderPath(name));
    return list;
}

std::string StoreTest::AppHandleText() const {
    char text[32];
    // "%p" gives the pointer text that the plug-ins are expected to log for the handle.
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(&AppWindow));
    return text;
}

WorkingDirGuard::WorkingDirGuard(const std::string& folder)
    : FPrevious(std::filesystem::current_path().string()) {
    // Throwing makes the test fail at setup instead of running in the wrong directory.
    if (::chdir(folder.c_str()) != 0)
        throw std::runtime_error("cannot change to " + folder);
}

WorkingDirGuard::~WorkingDirGuard() {
    // A destructor cannot throw, so a failure to return is only reported.
    if (::chdir(FPrevious.c_str()) != 0)
        std::perror("restoring the working directory");
}

} // namespace velmora::test
