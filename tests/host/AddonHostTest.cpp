// The add-on host with small add-ons built for it: loading a folder, placing
// registered items by group index, clicks, the Windows-menu numbering,
// closing add-on windows, and the end of the program.
#include "TestSupport.h"

#include "qelModule.h"
#include "qelReader.h"
#include "qelTools.h"
#include "uCOM.h"
#include "uMain.h"
#include "uSplash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

// Goes up one level from the plugin folder and into its sibling "testaddons", so for a plugin
// folder of /b/plugins this gives /b/testaddons.
std::string TestAddonDir() {
    return (fs::path(TestPluginDir()).parent_path() / "testaddons").string();
}

std::vector<std::string> Captions(const TMenuItem* menu) {
    std::vector<std::string> captions;
    for (int i = 0; i < menu->Count(); ++i)
        captions.push_back(menu->Items(i)->Caption());
    return captions;
}

std::vector<std::string> WindowEntries(TMainForm& form) {
    const TMenuItem* windows = form.MenuItem("miWindows");
    std::vector<std::string> entries;
    // Only the entries after the miCtrlTab item are collected, because the per-window entries are
    // listed below that fixed item.
    for (int i = windows->IndexOf(form.MenuItem("miCtrlTab")) + 1; i < windows->Count(); ++i)
        entries.push_back(windows->Items(i)->Caption());
    return entries;
}

// Passes the group array {9, 90} with a count of 1 and returns the new menu item; the tests delete
// that item to remove its entry from the Windows menu.
TMenuItem* RegisterWindow(const std::string& caption) {
    unsigned char text[256];
    StoreShortString(caption, text);
    const std::int32_t groups[] = {9, 90};
    return RegisterAddonMenu(text, nullptr, groups, 1);
}

// An add-on window as the framer makes one: parentless, listed in the
// Windows menu, its entry freed when it closes.
class AddonWindow : public QWidget {
public:
    explicit AddonWindow(const std::string& caption) {
        Entry = RegisterWindow(caption);
        // The pointer is cast to QWidget* before it is stored, so the Tag holds the QWidget base
        // address and the entry can lead back to its window.
        Entry->Tag = reinterpret_cast<std::intptr_t>(static_cast<QWidget*>(this));
        show();
    }
    TMenuItem* Entry;
    bool Refuse = false;

protected:
    // A refusing window ignores the event, so it stays open and keeps its entry; otherwise the
    // entry is deleted and nulled so a second close does not delete it again.
    void closeEvent(QCloseEvent* event) override {
        if (Refuse) {
            event->ignore();
            return;
        }
        delete Entry;
        Entry = nullptr;
        QWidget::closeEvent(event);
    }
};

class AddonHost : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(TestAddonDir() + "/ta_groups.so"))
            GTEST_SKIP() << "the test add-ons are not built";
        // The loaded-add-on count is reset for each test, so counts from an earlier test do not
        // carry over into this one.
        LoadedAddonCount() = 0;
        Form = std::make_unique<TMainForm>();
        Form->show();
    }
    void TearDown() override {
        // The add-ons are unloaded while the form still exists, because the items they registered
        // sit in the form's menus.
        UnloadAddons();
        Form.reset();
    }
    // A folder holding copies of the test add-ons under the given names.
    std::string Folder(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, source] : files) {
            // An empty source name writes a few bytes that are not a library, so the loader meets
            // a file that cannot load, as with "c.so" below.
            if (source.empty())
                WriteFileBytes(Dir.File(name), {'n', 'o', 't', ' ', 'E', 'L', 'F'});
            else
                fs::copy_file(TestAddonDir() + "/" + source, Dir.File(name));
        }
        return Dir.Path();
    }
    std::string Log(const std::string& file) {
        // The add-on is loaded again by its path so its exported TestAddonLog can be read; a
        // missing export gives "", and FreeModule balances this load.
        TModuleHandle module = LoadModule(Dir.File(file));
        const auto log =
            reinterpret_cast<const char* (*)()>(GetProcAddress(module, "TestAddonLog"));
        std::string text = log ? log() : "";
        FreeModule(module);
        return text;
    }
    TempDir Dir;
    std::unique_ptr<TMainForm> Form;
};

} // namespace

TEST_F(AddonHost, EveryLibraryIsTriedAndOnlyAddOnsStayLoaded) {
    MessageRecorder messages;
    auto* splash = new TSplash();
    // Five files: a real add-on, one without an init, a file that is not a library, one whose
    // start throws, and a text file. Only a.so should stay loaded.
    LoadAddons(*Form, Folder({{"a.so", "ta_groups.so"},
                              {"b.so", "ta_noinit.so"},
                              {"c.so", ""},
                              {"d.so", "ta_throws.so"},
                              {"readme.txt", ""}}));
    EXPECT_EQ(LoadedAddons(), 1);
    EXPECT_EQ(splash->Status()->text().toStdString(), "1 extentions loaded");
    splash->close();
    EXPECT_TRUE(IsModuleLoaded(Dir.File("a.so")));
    EXPECT_FALSE(IsModuleLoaded(Dir.File("b.so")));
    EXPECT_FALSE(IsModuleLoaded(Dir.File("d.so")));
    // The add-on that failed to start is shown, and what it registered is gone.
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_NE(messages.Messages[0].Text.find("The test add-on cannot start"), std::string::npos);
    EXPECT_EQ(Form->MenuItem("miTools")->Find("&Doomed"), nullptr);
    // The end: items first, then the libraries.
    UnloadAddons();
    EXPECT_FALSE(IsModuleLoaded(Dir.File("a.so")));
    EXPECT_EQ(Captions(Form->MenuItem("miTools")), std::vector<std::string>{"&Settings"});
}

TEST_F(AddonHost, ItemsJoinTheEndOfTheirGroupAndSeparatorsAreShared) {
    LoadAddons(*Form, Folder({{"a.so", "ta_groups.so"}, {"b.so", "ta_groups.so"}}));
    EXPECT_EQ(LoadedAddons(), 2);
    // The second add-on's items follow the first's; both share one separator.
    EXPECT_EQ(Captions(Form->MenuItem("miTools")),
              (std::vector<std::string>{"&Settings", "-", "&Test Command", "&Silent",
                                        "&Test Command", "&Silent"}));
    const std::vector<std::string> top = Captions(Form->MM->Items());
    EXPECT_EQ(top, (std::vector<std::string>{"&First", "&First", "&File", "&Edit", "E&xtra",
                                             "E&xtra", "&View", "&Tools", "&Windows", "&Help"}));
    EXPECT_EQ(Captions(Form->MenuItem("miEdit")), (std::vector<std::string>{"&Thing", "&Thing"}));
    const std::string log = Log("a.so");
    EXPECT_NE(log.find("separator shared"), std::string::npos) << log;
    // A path that starts with 0 and goes deeper has nowhere to go.
    EXPECT_NE(log.find("registered &Nowhere nothing"), std::string::npos) << log;
}

TEST_F(AddonHost, AClickCallsTheRoutineWithTheViewerInFrontAndTheStore) {
    LoadAddons(*Form, Folder({{"a.so", "ta_groups.so"}}));
    Form->activateWindow();
    QApplication::setActiveWindow(Form.get());
    TMenuItem* command = Form->MenuItem("miTools")->Find("&Test Command");
    ASSERT_NE(command, nullptr);
    command->Click();
    Form->MenuItem("miTools")->Find("&Silent")->Click(); // no routine: nothing called
    QTest::keyClick(Form.get(), Qt::Key_F7);             // the shortcut the add-on set
    const std::string log = Log("a.so");
    const std::string click = "click &Test Command with a viewer and 0 blocks\n";
    // The menu click and the F7 shortcut should each log the line, so find and rfind must give
    // different positions, which proves it appears at least twice.
    EXPECT_EQ(log.find(click) != std::string::npos && log.find(click) != log.rfind(click), true)
        << log;
    EXPECT_EQ(log.find("click &Silent"), std::string::npos) << log;
}

TEST_F(AddonHost, WindowEntriesAreNumberedWithoutGaps) {
    LoadAddons(*Form, Folder({}));
    EXPECT_EQ(LoadedAddons(), 0);
    std::vector<TMenuItem*> entries;
    for (int i = 0; i < 37; ++i)
        entries.push_back(RegisterWindow("W" + std::to_string(i)));
    std::vector<std::string> shown = WindowEntries(*Form);
    ASSERT_EQ(shown.size(), 37u);
    // Indexes 0 to 8 get &1 to &9 and indexes 9 to 34 get &A to &Z (9 + 26 = 35 lettered or
    // numbered entries); from index 35 on there is no prefix.
    const std::pair<int, std::string> expected[] = {{0, "&1 W0"},   {8, "&9 W8"}, {9, "&A W9"},
                                                    {34, "&Z W34"}, {35, "W35"},  {36, "W36"}};
    for (const auto& [index, caption] : expected)
        EXPECT_EQ(shown[static_cast<std::size_t>(index)], caption);
    // Deleting the first entry renumbers the rest, so W35 moves to index 34 and takes &Z.
    delete entries[0];
    shown = WindowEntries(*Form);
    EXPECT_EQ(shown[0], "&1 W1");
    EXPECT_EQ(shown[34], "&Z W35"); // moved up into the lettered range
    EXPECT_EQ(shown[35], "W36");
    // A caption that starts with "&" loses its first three characters.
    for (std::size_t i = 1; i < entries.size(); ++i)
        delete entries[i];
    // "&Zoo" loses "&Zo" and keeps "o", which is then numbered as the only entry.
    RegisterWindow("&Zoo");
    EXPECT_EQ(WindowEntries(*Form), std::vector<std::string>{"&1 o"});
}

TEST_F(AddonHost, CloseAllClosesTheAddOnWindowsAndStopsAtOneThatStays) {
    LoadAddons(*Form, Folder({}));
    auto* first = new AddonWindow("Framer one");
    auto* second = new AddonWindow("Framer two");
    // Qt deletes the first window when it closes, while the second is deleted by hand at the end
    // of the test.
    first->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_EQ(WindowEntries(*Form), (std::vector<std::string>{"&1 Framer one", "&2 Framer two"}));
    second->Refuse = true;
    // The last window is asked first; one that stays open ends the command.
    EXPECT_FALSE(Form->CloseAdditionalWindows(false));
    EXPECT_EQ(WindowEntries(*Form), (std::vector<std::string>{"&1 Framer one", "&2 Framer two"}));
    second->Refuse = false;
    // Ctrl+F4 runs the same close-all command again, and with no refusal left, both windows close
    // and both entries are gone.
    QTest::keyClick(Form.get(), Qt::Key_F4, Qt::ControlModifier); // "Cl&ose All"
    EXPECT_TRUE(WindowEntries(*Form).empty());
    EXPECT_FALSE(second->isVisible());
    delete second;
}
