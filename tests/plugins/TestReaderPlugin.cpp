// A small reader plug-in for the store's tests. One source makes several
// libraries; compile definitions choose what each one does:
//   TEST_READER_ACCEPTS    takes a file whose first line is "ACCEPT" and
//                          appends one block (with one trace) for every
//                          further non-empty line, named by that line; a
//                          first line "COMPLAIN" is taken with a message
//                          box of its own and no block, "RAISE" raises
//                          "damaged header", "NOMEMORY" runs out of memory
//   TEST_READER_THROWS     appends a block "Partial" to whatever it is
//                          offered and then throws; its ReaderProps throws
//   neither of the two     refuses every file
//   TEST_READER_NO_PROPS   exports no ReaderProps (so it is no reader)
//   TEST_READER_NO_FILTER  exports no FilterStr
//   TEST_READER_EXT        the extension of its filter pair
//                          "Test reader EXT (*.EXT)|*.EXT"; the environment
//                          variable VELMORA_TEST_READER_FILTER replaces it
// Every load, unload and call is appended, as "<library file> <event>
// [argument]", to the file named by VELMORA_TEST_READER_LOG, so a test sees
// which library did what in which order, also for copies of one library.
#include "qelAbi.h"
#include "qelHooks.h"
#include "qelReader.h"
#include "qelSysUtils.h"
#include "qelTypes.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#ifndef TEST_READER_EXT
#define TEST_READER_EXT tst
#endif
#define TEST_READER_TEXT2(x) #x
#define TEST_READER_TEXT(x) TEST_READER_TEXT2(x)

namespace {

using namespace velmora;

// The file this library was loaded from, without its folder.
std::string OwnFileName() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&OwnFileName), &info) == 0 || !info.dli_fname)
        return "?";
    return ExtractFileName(info.dli_fname);
}

void Log(const std::string& event, const std::string& argument = {}) {
    const char* path = std::getenv("VELMORA_TEST_READER_LOG");
    if (!path || !*path)
        return;
    std::ofstream log(path, std::ios::app);
    log << OwnFileName() << ' ' << event;
    if (!argument.empty())
        log << ' ' << argument;
    log << '\n';
}

std::string HandleText(const void* handle) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", handle);
    return text;
}

struct TLoadLog {
    TLoadLog() { Log("load"); }
    ~TLoadLog() { Log("unload"); }
} loadLog;

// A block class of the library's own, as real readers may have: its
// destructor is code of this library, so freeing such a block after the
// library was unloaded would crash.
class TPluginBlock : public TBlock {
public:
    explicit TPluginBlock(const std::string& name) {
        Name = name;
        Add(std::make_unique<TTrace>(4));
    }
    ~TPluginBlock() override = default;
};

} // namespace

VELMORA_DEFINE_MODULE_ABI()

VELMORA_EXPORT bool ReadData(void* appHandle, [[maybe_unused]] const char* fileName,
                             [[maybe_unused]] velmora::TBlockList* blocks) {
    Log("ReadData", HandleText(appHandle));
#if defined(TEST_READER_THROWS)
    blocks->Add(std::make_unique<TPluginBlock>("Partial"));
    throw std::runtime_error("damaged file");
#elif defined(TEST_READER_ACCEPTS)
    std::ifstream in(fileName, std::ios::binary);
    std::string line;
    if (!std::getline(in, line))
        return false;
    if (line == "COMPLAIN") {
        FileMessageBox(appHandle, fileName, "Too many channels (17)!", "Test reader",
                       MB_OK | MB_ICONERROR);
        return true;
    }
    if (line == "RAISE")
        throw std::runtime_error("damaged header");
    if (line == "NOMEMORY")
        throw std::bad_alloc();
    if (line != "ACCEPT")
        return false;
    while (std::getline(in, line))
        if (!line.empty())
            blocks->Add(std::make_unique<TPluginBlock>(line));
    return true;
#else
    return false;
#endif
}
static_assert(std::is_same_v<decltype(&ReadData), velmora::TReadDataProc>);

#ifndef TEST_READER_NO_PROPS
VELMORA_EXPORT void ReaderProps(void* appHandle) {
    Log("ReaderProps", HandleText(appHandle));
#ifdef TEST_READER_THROWS
    throw std::runtime_error("no properties");
#endif
}
static_assert(std::is_same_v<decltype(&ReaderProps), velmora::TReaderPropsProc>);
#endif

#ifndef TEST_READER_NO_FILTER
VELMORA_EXPORT void FilterStr(unsigned char* buffer) {
    Log("FilterStr");
    const char* replacement = std::getenv("VELMORA_TEST_READER_FILTER");
    const std::string ext = TEST_READER_TEXT(TEST_READER_EXT);
    velmora::StoreShortString(replacement ? std::string(replacement)
                                          : "Test reader " + ext + " (*." + ext + ")|*." + ext,
                              buffer);
}
static_assert(std::is_same_v<decltype(&FilterStr), velmora::TFilterStrProc>);
#endif
