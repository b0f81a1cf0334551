// The settings file on arbitrary bytes: every module's reading of it gives
// values or defaults, never a crash, and a value written reads back.
#include "FuzzSupport.h"
#include "PulseReader.h"
#include "ScreenReader.h"
#include "TidaReader.h"
#include "qelData.h"
#include "qelIni.h"
#include "qelSafeWrite.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmora;
    fuzz::QuietMessages();
    static const std::string file = "/tmp/velmora-fuzz-settings-" + std::to_string(::getpid()) + ".INI";
    SafeWriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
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
