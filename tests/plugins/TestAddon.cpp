// Small add-ons for the add-on host's tests, all from one source; compile
// definitions choose what each one does:
//   TEST_ADDON_GROUPS   registers items in several groups and keeps what
//                       each registration returned
//   TEST_ADDON_THROWS   registers one item, then throws from InitAddon
//   neither             exports no InitAddon (a library that is no add-on)
// TestAddonLog() returns what happened, one line per event, so a test can
// see the calls the host made.
#include "qelAbi.h"
#include "qelAddon.h"
#include "qelData.h"
#include "qelMenus.h"
#include "qelReader.h"

#include <cstdint>
#include <stdexcept>
#include <string>

using namespace velmora;

VELMORA_DEFINE_MODULE_ABI()

namespace {

std::string& Log() {
    static std::string log;
    return log;
}

[[maybe_unused]] TMenuItem* Register(TRegisterMenuProc registerProc, const std::string& caption,
                                     TAddonClickProc click,
                                     std::initializer_list<std::int32_t> groups) {
    unsigned char text[ShortStringBytes];
    StoreShortString(caption, text);
    TMenuItem* item =
        registerProc(text, click, groups.begin(), static_cast<std::int32_t>(groups.size()) - 1);
    Log() += "registered " + caption + (item ? " as " + item->Caption() : std::string(" nothing")) +
             "\n";
    return item;
}

[[maybe_unused]] void Clicked(TMenuItem* sender, TCustomViewer* viewer, TDataStore* store) {
    Log() += "click " + sender->Caption() + (viewer ? " with a viewer" : " without a viewer") +
             " and " + std::to_string(store ? store->Count() : -1) + " blocks\n";
}

} // namespace

VELMORA_EXPORT const char* TestAddonLog() {
    return Log().c_str();
}

#if defined(TEST_ADDON_GROUPS)
VELMORA_EXPORT bool InitAddon(void*, TRegisterMenuProc registerProc) {
    TMenuItem* first = Register(registerProc, "-", nullptr, {7, 10});
    TMenuItem* again = Register(registerProc, "-", nullptr, {7, 10});
    Log() +=
        std::string(first && first == again ? "separator shared" : "separator not shared") + "\n";
    if (TMenuItem* command = Register(registerProc, "&Test Command", &Clicked, {7, 10}))
        command->SetShortCut(QKeyCombination(Qt::Key_F7));
    Register(registerProc, "&Silent", nullptr, {7, 10});
    Register(registerProc, "E&xtra", &Clicked, {4});
    Register(registerProc, "&Thing", &Clicked, {3, 1});
    // Before anything has group 0 at the top, a path through 0 leads nowhere.
    Register(registerProc, "&Nowhere", &Clicked, {0, 5});
    Register(registerProc, "&First", nullptr, {0});
    return true;
}
#elif defined(TEST_ADDON_THROWS)
VELMORA_EXPORT bool InitAddon(void*, TRegisterMenuProc registerProc) {
    Register(registerProc, "&Doomed", &Clicked, {7, 10});
    throw std::runtime_error("The test add-on cannot start");
}
#endif

static_assert(std::is_same_v<decltype(&TestAddonLog), const char* (*)()>);
