// Saving from the main window: Save and Save As, native and NWB, targets
// that cannot be written, and the question before unsaved changes are
// dropped.
#include "MainWindowFixture.h"

#include "qelDialogs.h"
#include "qelHooks.h"
#include "qelMenus.h"
#include "qelSaver.h"
#include "qelSysUtils.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;

namespace {

// The samples of every trace of every block, for comparing a saved file
// with what was saved.
struct TBlockCopy {
    std::string Name, YUnits;
    std::vector<std::vector<long double>> Traces;
};

std::vector<TBlockCopy> CopyBlocks(const TDataStore& store) {
    std::vector<TBlockCopy> copies;
    for (int b = 0; b < store.Count(); ++b) {
        const TBlock& block = *store.Items(b);
        TBlockCopy copy{block.Name, block.YUnits, {}};
        for (int t = 0; t < block.Count(); ++t) {
            const TTrace& trace = *block.Items(t);
            std::vector<long double> samples;
            for (std::int32_t i = 0; i < trace.Count(); ++i)
                samples.push_back(trace.Get(i));
            copy.Traces.push_back(std::move(samples));
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(MainWindow, SaveOfANewNameAsksAndTheFileReadsBackTheSame) {
    const std::string recording = WriteSineRecording(Dir, "sine.abf");
    Start({recording});
    ASSERT_EQ(Form->DataStore.Count(), 2);
    const std::vector<TBlockCopy> before = CopyBlocks(Form->DataStore);
    const std::string target = Dir.File("saved.vmr");

    // sine.vmr does not exist: Save turns into Save As, which suggests it.
    Answers.push_back({Names{target}});
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Kind, TFileDialog::dkSave);
    EXPECT_EQ(ExtractFileName(Asked[0].FileName), "sine.vmr");
    EXPECT_EQ(Form->DataStore.FileName, target);
    EXPECT_EQ(Caption(), "Velmora - " + target);
    EXPECT_EQ(Form->DlgSave.InitialDir, Dir.Path());
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(Form->RecentManager.Names().front(), target);

    // The file exists now: Save writes it without asking.
    std::filesystem::remove(target);
    std::ofstream(target) << "old";
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Asked.size(), 1u);
    EXPECT_GT(std::filesystem::file_size(target), 3u);

    Answers.push_back({Names{target}});
    Key(Qt::Key_O, Qt::ControlModifier);
    const std::vector<TBlockCopy> after = CopyBlocks(Form->DataStore);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t b = 0; b < before.size(); ++b) {
        SCOPED_TRACE(before[b].Name);
        EXPECT_EQ(after[b].Name, before[b].Name);
        EXPECT_EQ(after[b].YUnits, before[b].YUnits);
        EXPECT_EQ(after[b].Traces, before[b].Traces);
    }
}

// With no block loaded there is nothing to save or close: the commands are
// disabled, and no way to them writes a file (once Save As with nothing
// loaded wrote eight bytes over an existing recording). Reopen stays while
// the list of current files holds any.
TEST_F(MainWindow, NothingLoadedDisablesSaveSaveAsAndClose) {
    const std::string recording = WriteRecording(Dir, "cell.abf", "Cell");
    const auto original = ReadFileBytes(recording);
    Start();
    const auto enabled = [this](const char* name) { return Form->MenuItem(name)->Enabled(); };
    for (const char* name : {"miSave", "miSaveAs", "miFileClose", "miFileReopen"})
        EXPECT_FALSE(enabled(name)) << name;
    Answers.push_back({Names{recording}});
    Key(Qt::Key_S, Qt::ControlModifier);
    Form->miSaveAsClick();
    Form->miSaveClick(true);
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(ReadFileBytes(recording), original);

    Answers.clear();
    Answers.push_back({Names{recording}});
    Key(Qt::Key_O, Qt::ControlModifier);
    for (const char* name : {"miSave", "miSaveAs", "miFileClose", "miFileReopen"})
        EXPECT_TRUE(enabled(name)) << name;
    Form->MenuItem("miFileClose")->Click();
    for (const char* name : {"miSave", "miSaveAs", "miFileClose"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_TRUE(enabled("miFileReopen"));
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Blocks(), Names{"Cell"});
    EXPECT_TRUE(enabled("miSaveAs"));
}

TEST_F(MainWindow, SaveAsWithAnotherExtensionSavesTheNativeOne) {
    Start({WriteRecording(Dir, "typed.abf", "Typed")});
    // The dialog suggests the name in its own folder once it has one.
    Form->DlgSave.InitialDir = Dir.Path();
    Answers.push_back({Names{Dir.File("typed-by-user.txt")}});
    Form->MenuItem("miSaveAs")->Click();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].FileName, Dir.File("typed.vmr"));
    EXPECT_TRUE(std::filesystem::exists(Dir.File("typed-by-user.vmr")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("typed-by-user.txt")));
    EXPECT_EQ(Form->DataStore.FileName, Dir.File("typed-by-user.vmr"));
    // A cancelled Save As writes nothing and keeps the name.
    Answers.push_back({std::nullopt});
    Form->MenuItem("miSaveAs")->Click();
    EXPECT_EQ(Form->DataStore.FileName, Dir.File("typed-by-user.vmr"));
    EXPECT_TRUE(MessageTexts().empty());
}

// Save As offers NWB beside the native type: the NWB filter or a ".nwb"
// name writes an NWB file through nwb.so, and Save then writes NWB again.
TEST_F(MainWindow, SaveAsNwbWritesAnNwbFile) {
    if (!std::filesystem::exists(BinDir() + "/" + NwbWriterFileName()))
        GTEST_SKIP() << "nwb.so is not built";
    Start({WriteRecording(Dir, "typed.abf", "Typed")});
    Form->DlgSave.InitialDir = Dir.Path();
    Answers.push_back({Names{Dir.File("chosen")}, [this] { Form->DlgSave.FilterIndex = 2; }});
    Form->MenuItem("miSaveAs")->Click();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_NE(Asked[0].Filter.find("NWB files (*.nwb)|*.nwb"), std::string::npos)
        << Asked[0].Filter;
    const auto isHdf5 = [](const std::string& path) {
        const auto bytes = ReadFileBytes(path);
        return bytes.size() > 8 && std::string(bytes.begin(), bytes.begin() + 4) == "\x89HDF";
    };
    EXPECT_TRUE(isHdf5(Dir.File("chosen.nwb")));
    EXPECT_EQ(Form->DataStore.FileName, Dir.File("chosen.nwb"));
    // A ".nwb" name under the native filter is an NWB file too.
    Answers.push_back({Names{Dir.File("named.nwb")}, [this] { Form->DlgSave.FilterIndex = 1; }});
    Form->MenuItem("miSaveAs")->Click();
    ASSERT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked[1].FileName, Dir.File("chosen.nwb"));
    EXPECT_TRUE(isHdf5(Dir.File("named.nwb")));
    // Save writes the NWB file again, without a question.
    std::filesystem::remove(Dir.File("named.nwb"));
    std::ofstream(Dir.File("named.nwb")) << "old";
    Form->MenuItem("miSave")->Click();
    EXPECT_TRUE(isHdf5(Dir.File("named.nwb")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("named.vmr")));
    EXPECT_TRUE(MessageTexts().empty());
}

struct TUnwritableCase {
    const char* Title;
    bool ReadOnly; // an existing folder without write permission, or no folder at all
};
void PrintTo(const TUnwritableCase& c, std::ostream* os) {
    *os << c.Title;
}

class UnwritableTarget : public MainWindow,
                         public ::testing::WithParamInterface<TUnwritableCase> {};

TEST_P(UnwritableTarget, SaveSaysSoAndKeepsTheBlocks) {
    const TUnwritableCase& c = GetParam();
    if (c.ReadOnly && ::geteuid() == 0)
        GTEST_SKIP() << "running as root: every folder is writable";
    Start({WriteRecording(Dir, "kept.abf", "Kept")});
    const std::string folder = Dir.File(c.ReadOnly ? "read-only" : "no-such-folder");
    if (c.ReadOnly) {
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    const std::string target = folder + "/out.vmr";
    Answers.push_back({Names{target}});
    Form->MenuItem("miSaveAs")->Click();
    ASSERT_EQ(Messages->Messages.size(), 1u);
    // The saver's reason follows on the next line.
    EXPECT_EQ(Messages->Messages[0].Text,
              "Couldn't save to " + target + "\nCannot write " + target + ": " +
                  (c.ReadOnly ? "Permission denied" : "No such file or directory"));
    EXPECT_EQ(Messages->Messages[0].Caption, "Velmora");
    EXPECT_TRUE(Messages->Messages[0].Flags & MB_ICONERROR);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(Blocks(), Names{"Kept"});
    EXPECT_EQ(Form->Boxer->Block(), Form->DataStore.Items(0));
    // The name is still listed among the recent files.
    EXPECT_EQ(Form->RecentManager.Names().front(), target);
}

INSTANTIATE_TEST_SUITE_P(Folders, UnwritableTarget,
                         ::testing::Values(TUnwritableCase{"ReadOnlyFolder", true},
                                           TUnwritableCase{"MissingFolder", false}),
                         [](const auto& info) { return std::string(info.param.Title); });

// ---------------------------------------------------------------------------
// Unsaved changes

struct TUnsavedCase {
    const char* Title;
    int Answer;     // to "Save changes to ...?"
    bool Proceeds;  // the command goes on
    bool SaveAsked; // a save dialog came
};
void PrintTo(const TUnsavedCase& c, std::ostream* os) {
    *os << c.Title;
}

class UnsavedChanges : public MainWindow, public ::testing::WithParamInterface<TUnsavedCase> {
protected:
    // A recording whose first block was renamed in the list.
    void StartRenamed() {
        Start({WriteRecording(Dir, "cell.abf", "Cell")});
        Form->Grid->OnSetEditText(1, 1, "Renamed");
        ASSERT_TRUE(Form->Modified());
        Messages->Answer = GetParam().Answer;
        if (GetParam().SaveAsked)
            Answers.push_back({Names{Dir.File("saved.vmr")}});
    }
    void ExpectAsked() {
        ASSERT_EQ(MessageTexts(), Names{"Save changes to cell.abf?"});
        EXPECT_EQ(Messages->Messages[0].Flags & 0xf, static_cast<unsigned>(MB_YESNOCANCEL));
        EXPECT_EQ(std::filesystem::exists(Dir.File("saved.vmr")), GetParam().SaveAsked);
    }
};

TEST_P(UnsavedChanges, OpeningAnotherFileAsks) {
    StartRenamed();
    const std::string other = WriteRecording(Dir, "other.abf", "Other");
    Answers.insert(Answers.begin(), TDialogAnswers::TAnswer{Names{other}});
    Key(Qt::Key_O, Qt::ControlModifier);
    ExpectAsked();
    EXPECT_EQ(Blocks(), GetParam().Proceeds ? Names{"Other"} : Names{"Renamed"});
}

TEST_P(UnsavedChanges, ClosingTheBlockListAsks) {
    StartRenamed();
    Form->MenuItem("miFileClose")->Click();
    ExpectAsked();
    EXPECT_EQ(Form->DataStore.Count(), GetParam().Proceeds ? 0 : 1);
}

TEST_P(UnsavedChanges, QuittingAsks) {
    StartRenamed();
    Form->close();
    ExpectAsked();
    EXPECT_EQ(Form->isVisible(), !GetParam().Proceeds);
    Messages->Answer = IDNO;
}

INSTANTIATE_TEST_SUITE_P(Answers, UnsavedChanges,
                         ::testing::Values(TUnsavedCase{"Save", IDYES, true, true},
                                           TUnsavedCase{"Discard", IDNO, true, false},
                                           TUnsavedCase{"Cancel", IDCANCEL, false, false}),
                         [](const auto& info) { return std::string(info.param.Title); });

TEST_F(MainWindow, MarksAndSaveMarksCountAsChangesAndASaveClearsThem) {
    Start({WriteRecording(Dir, "cell.abf", "Cell")});
    EXPECT_FALSE(Form->Modified());
    FocusOn(Form->Boxer);
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_TRUE(Form->Modified());
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_FALSE(Form->Modified()) << "a mark taken back is no change";
    ClickCell(0, 1);
    EXPECT_TRUE(Form->Modified());

    Answers.push_back({Names{Dir.File("cell.vmr")}});
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Form->Modified());
    EXPECT_EQ(Text(Form->SBMessage), "Saved cell.vmr");
    EXPECT_TRUE(MessageTexts().empty());
    // Nothing to ask now.
    Form->MenuItem("miFileClose")->Click();
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(Text(Form->SBMessage), "");
}

} // namespace
