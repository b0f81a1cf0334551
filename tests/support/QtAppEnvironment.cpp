// One QApplication for this binary. It is made inside RUN_ALL_TESTS, after
// the shared main has pointed the settings file at a temporary folder, and
// goes before that folder is removed. The geometry the tests expect is the
// offscreen platform's, so that platform is used even when a display exists.
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        FApp = std::make_unique<QApplication>(FArgc, FArgv);
    }
    void TearDown() override { FApp.reset(); }

private:
    // QApplication keeps references to both for its whole life.
    int FArgc = 1;
    char FName[14] = "velmora_tests";
    char* FArgv[2] = {FName, nullptr};
    std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] const ::testing::Environment* const Registered =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

} // namespace
