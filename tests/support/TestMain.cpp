// The main of every test binary: each process gets a settings file of its
// own, so tests never touch the user's settings nor each other's.
#include "TestSupport.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    auto settingsDir = std::make_unique<velmora::test::TempDir>();
    ::setenv("VELMORA_INI", settingsDir->File("velmora.INI").c_str(), 1);
    const int result = RUN_ALL_TESTS();
    settingsDir.reset();
    return result;
}
