// The settings file on arbitrary bytes: every module's reading of it gives
// values or defaults, never a crash, and a value written reads back.
#include "FuzzSupport.h"
#include "PulseReader.h"
#include "ScreenReader.h"
#include "TidaReader.h"
#include "qelData.h"
#include "qelIni.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    fuzz::QuietMessages();
    static const std::string file = "/tmp/velmora-fuzz-settings-" + std::to_string(::getpid()) + ".INI";
    // The input is written plainly: a flushed safe write for every run would
    // cost the fuzzer most of its time. The settings' own write below is safe.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    TIniFile ini(file);
    TDataStore store;
    store.LoadReaderSettings(ini);
    pulse::TPulseSettings pulse;
    pulse.Load(ini);
    screen::TScreenSettings screen;
    screen.Load(ini);
    tida::TTidaSettings tida;
    tida.Load(ini);
    for (const char* section : {"TMainForm", "Windows Placement", "HEKA Pulse 7"})
        for (const std::string& key : ini.ReadSection(section)) {
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
        }
    ini.WriteString("Fuzz", "Key", " value with blanks ");
    if (ini.ReadString("Fuzz", "Key", "") != " value with blanks ")
        std::abort(); // a setting written is a setting kept
    return 0;
}
