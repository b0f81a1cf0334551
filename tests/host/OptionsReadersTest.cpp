// The options dialog's Readers page: moving and removing readers, adding
// them from a folder or a file dialog, and their properties and about box
// shown through the reader itself.
#include "OptionsDialogFixture.h"

#include "qelDialogs.h"
#include "qelModule.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;
using namespace velmora::test::options;

namespace {

// Installs answers to the folder-browse and file dialogs for one scope;
// each remembers how it was asked.
class DialogAnswers {
public:
    // The constructor installs both hooks and keeps the ones it replaces, so the destructor can
    // restore them.
    DialogAnswers() {
        FPreviousDirectory =
            SetSelectDirectoryHook([this](const std::string& caption, std::string& folder) {
                FolderCaption = caption;
                FolderStart = folder;
                ++FolderAsked;
                if (!Folder)
                    return false;
                folder = *Folder;
                return true;
            });
        // Records the title, the filter and each start folder, then takes FileAnswers in order; an
        // empty queue or a nullopt entry cancels the dialog.
        FPreviousFile = TFileDialog::SetExecuteHook([this](TFileDialog& dialog) {
            FileTitle = dialog.Title;
            FileFilter = dialog.Filter;
            FileStarts.push_back(dialog.InitialDir);
            if (FileAnswers.empty())
                return false;
            // The answer is copied before the erase, which would leave a reference to the front
            // dangling.
            const std::optional<std::string> answer = FileAnswers.front();
            FileAnswers.erase(FileAnswers.begin());
            if (!answer)
                return false;
            dialog.FileName = *answer;
            // FileName and Files both receive the path, as for a single selection.
            dialog.Files = {*answer};
            return true;
        });
    }
    // Restoring the earlier hooks limits these answers to the lifetime of this object.
    ~DialogAnswers() {
        SetSelectDirectoryHook(std::move(FPreviousDirectory));
        TFileDialog::SetExecuteHook(std::move(FPreviousFile));
    }
    // Copying is deleted because both hooks capture this; a copy would leave them pointing at the
    // original.
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    // Tests set Folder and FileAnswers before pressing a button and read the recorded fields
    // afterwards.
    std::optional<std::string> Folder; // none: the browse is cancelled
    std::string FolderCaption;
    std::string FolderStart;
    int FolderAsked = 0;
    std::vector<std::optional<std::string>> FileAnswers; // none: cancelled
    std::string FileTitle;
    std::string FileFilter;
    std::vector<std::string> FileStarts;

private:
    // The hooks this object replaced, put back by the destructor.
    TSelectDirectoryHook FPreviousDirectory;
    TFileDialog::THook FPreviousFile;
};

// ---------------------------------------------------------------------------
// Readers page: order and removal

struct MoveCase {
    // One case: the row selected, the direction, the order expected (as file names), the row
    // current afterwards, and whether Apply becomes enabled.
    const char* Name;
    int Row;
    bool Up;
    Paths Expected; // by file name
    int Current;
    bool Changed;
};

class OptionsMoveReader : public OptionsDialog, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(OptionsMoveReader, MovesTheSelectedReaderOneStepWithinTheList) {
    const MoveCase& c = GetParam();
    // These three files are never created; moving only reorders the listed paths.
    SetReaders({Plugins.File("a.dlr"), Plugins.File("b.dlr"), Plugins.File("c.dlr")});
    Paths expected;
    for (const std::string& name : c.Expected)
        expected.push_back(Plugins.File(name));
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.RRPage);
        SelectRow(dialog.RR, c.Row);
        // RRUp or RRDown is pressed with the selected row current.
        Press(c.Up ? dialog.RRUp : dialog.RRDown);
        EXPECT_EQ(Items(dialog.RR), expected);
        EXPECT_EQ(dialog.RR->currentRow(), c.Current);
        EXPECT_EQ(dialog.BtnApply->isEnabled(), c.Changed);
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Items(Main->DataStore.Readers()), expected);
}

// Moving the first row up or the last row down changes nothing and leaves Apply off; a middle row
// moves one step and stays current.
INSTANTIATE_TEST_SUITE_P(
    Steps, OptionsMoveReader,
    ::testing::Values(MoveCase{"FirstUp", 0, true, {"a.dlr", "b.dlr", "c.dlr"}, 0, false},
                      MoveCase{"LastDown", 2, false, {"a.dlr", "b.dlr", "c.dlr"}, 2, false},
                      MoveCase{"MiddleUp", 1, true, {"b.dlr", "a.dlr", "c.dlr"}, 0, true},
                      MoveCase{"MiddleDown", 1, false, {"a.dlr", "c.dlr", "b.dlr"}, 2, true}),
    CaseName<MoveCase>);

TEST_F(OptionsDialog, RemoveTakesTheSelectedReaderAndSelectsTheFirst) {
    SetReaders({Plugins.File("a.dlr"), Plugins.File("b.dlr"), Plugins.File("c.dlr")});
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.RRPage);
        SelectRow(dialog.RR, 1);
        // After row 1 is removed, the first row becomes current rather than its neighbour.
        Press(dialog.RRRemove);
        EXPECT_EQ(Items(dialog.RR), (Paths{Plugins.File("a.dlr"), Plugins.File("c.dlr")}));
        EXPECT_EQ(dialog.RR->currentRow(), 0);
        EXPECT_TRUE(dialog.BtnApply->isEnabled());
        // Apply pushes the shortened list into the store.
        Press(dialog.BtnApply);
        EXPECT_EQ(Items(Main->DataStore.Readers()), Items(dialog.RR));
        // After this remove one row is left and Remove stays enabled; the next remove empties the
        // list and disables Remove, since no row can be current.
        Press(dialog.RRRemove);
        EXPECT_TRUE(dialog.RRRemove->isEnabled());
        Press(dialog.RRRemove);
        EXPECT_EQ(dialog.RR->count(), 0);
        EXPECT_FALSE(dialog.RRRemove->isEnabled());
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Main->DataStore.Readers().Count(), 0);
    EXPECT_EQ(Stored("TMainForm.DataStore_Readers", "Count"), "<none>");
}

// ---------------------------------------------------------------------------
// Readers page: adding

struct ScanCase {
    // One scan: the readers already listed, the plug-ins copied into the scanned folder, whether
    // the browse is cancelled, and the list expected afterwards.
    const char* Name;
    Paths Listed;   // file names in the scanned folder
    Paths InFolder; // test plug-ins copied into it
    bool Cancelled;
    Paths Expected; // the list after the scan
};

class OptionsFolderScan : public OptionsDialog, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(OptionsFolderScan, AddsEveryNewLoadableReaderOnceAndDropsTheUnloadable) {
    const ScanCase& c = GetParam();
    // A separate temporary folder, so the scan sees only the plug-ins copied for this case.
    TempDir folder;
    for (const std::string& name : c.InFolder)
        std::filesystem::copy_file(TestPluginDir() + "/" + name, folder.File(name));
    // Turns file names into paths inside that folder; a Listed name need not have been copied
    // there.
    const auto paths = [&](const Paths& names) {
        Paths result;
        for (const std::string& name : names)
            result.push_back(folder.File(name));
        return result;
    };
    SetReaders(paths(c.Listed));
    DialogAnswers answers;
    if (!c.Cancelled)
        answers.Folder = folder.Path();
    // Apply is expected to be enabled exactly when the scan changed the list.
    const bool changed = paths(c.Expected) != paths(c.Listed);
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.RRPage);
        // With Ctrl, Add browses for a folder instead of opening the file dialog, so FileStarts
        // stays empty.
        Press(dialog.RRAdd, Qt::ControlModifier);
        EXPECT_EQ(answers.FolderAsked, 1);
        EXPECT_EQ(answers.FolderCaption, "Select Folder with Readers");
        // The browse starts in the program folder, which the fixture set to its empty Program
        // directory.
        EXPECT_EQ(answers.FolderStart, ProgramFolder());
        EXPECT_TRUE(answers.FileStarts.empty());
        EXPECT_EQ(Items(dialog.RR), paths(c.Expected));
        // After the scan the first row is current, or none (-1) if the list is empty.
        EXPECT_EQ(dialog.RR->currentRow(), dialog.RR->count() > 0 ? 0 : -1);
        EXPECT_EQ(dialog.BtnApply->isEnabled(), changed);
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Items(Main->DataStore.Readers()), paths(c.Expected));
}

// First case traced: otherbuild and accept are listed and the folder holds accept, otherbuild,
// refuse and noprops; the result is accept and refuse, so accept is kept once, refuse is added,
// otherbuild is dropped and noprops is not added.
INSTANTIATE_TEST_SUITE_P(
    Folders, OptionsFolderScan,
    ::testing::Values(
        ScanCase{"ListedOnceAndUnloadableDropped",
                 {"tr_otherbuild.dlr", "tr_accept.dlr"},
                 {"tr_accept.dlr", "tr_otherbuild.dlr", "tr_refuse.dlr", "tr_noprops.dlr"},
                 false,
                 {"tr_accept.dlr", "tr_refuse.dlr"}},
        ScanCase{
            "Cancelled", {"tr_otherbuild.dlr"}, {"tr_accept.dlr"}, true, {"tr_otherbuild.dlr"}},
        // Nothing found: not even the unloadable entry is tested.
        ScanCase{"NoReaderInTheFolder", {"tr_otherbuild.dlr"}, {}, false, {"tr_otherbuild.dlr"}}),
    CaseName<ScanCase>);

// One file-dialog choice: the readers listed beforehand, the plug-in picked (or a cancel), the
// list expected, and whether a message box is expected.
struct FileAddCase {
    const char* Name;
    Paths Listed;                      // test plug-ins
    std::optional<std::string> Chosen; // a test plug-in; none: cancelled
    Paths Expected;
    bool Message;
};

class OptionsFileAdd : public OptionsDialog, public ::testing::WithParamInterface<FileAddCase> {};

TEST_P(OptionsFileAdd, AppendsOrMovesTheChoiceToTheEndAndTestsIt) {
    const FileAddCase& c = GetParam();
    // Names go through Plugin, so the listed and the chosen copies are the same real file in the
    // fixture's plug-in folder.
    const auto paths = [&](const Paths& names) {
        Paths result;
        for (const std::string& name : names)
            result.push_back(Plugin(name));
        return result;
    };
    SetReaders(paths(c.Listed));
    DialogAnswers answers;
    // A single queued answer: the chosen copy, or a cancel.
    answers.FileAnswers.push_back(c.Chosen ? std::optional(Plugin(*c.Chosen)) : std::nullopt);
    // Collects the message boxes shown while it exists, for the checks after the dialog has
    // closed.
    MessageRecorder messages;
    // The dialog's address, kept only to compare it with the message box's owner.
    QWidget* shown = nullptr;
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        shown = &dialog;
        ShowPage(dialog, dialog.RRPage);
        Press(dialog.RRAdd);
        EXPECT_EQ(answers.FolderAsked, 0);
        EXPECT_EQ(answers.FileTitle, "Select Reader");
        EXPECT_EQ(answers.FileFilter, "Velmora Readers (*.dlr)|*.dlr|All Files (*.*)|*.*");
        EXPECT_EQ(Items(dialog.RR), paths(c.Expected));
        // A chosen reader becomes the last and current row; after a cancel the first row stays
        // current.
        EXPECT_EQ(dialog.RR->currentRow(), c.Chosen ? dialog.RR->count() - 1 : 0);
        EXPECT_EQ(dialog.BtnApply->isEnabled(), c.Chosen.has_value());
        EXPECT_EQ(dialog.RRRemove->isEnabled(), dialog.RR->count() > 0);
    });
    if (c.Message) {
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Text,
                  "Possibly versions of Velmora and Reader are not compatible!");
        EXPECT_EQ(messages.Messages[0].Caption, ApplicationTitle());
        EXPECT_NE(messages.Messages[0].Flags & MB_ICONINFORMATION, 0u);
        // Only the address is compared, since the dialog has already closed.
        EXPECT_EQ(messages.Messages[0].Owner, static_cast<void*>(shown));
    } else {
        EXPECT_TRUE(messages.Texts().empty());
    }
    // The test of the chosen reader shows its properties.
    const bool propsShown = c.Chosen && !c.Message;
    // With no choice, value_or makes "none ReaderProps", which the log is not expected to contain.
    EXPECT_EQ(ReaderLog().find(c.Chosen.value_or("none") + " ReaderProps") != std::string::npos,
              propsShown);
}

// A new reader is appended; a failing one is still added but raises the message; a listed one
// moves to the end without a duplicate; a cancel leaves the list as it was.
INSTANTIATE_TEST_SUITE_P(
    Choices, OptionsFileAdd,
    ::testing::Values(FileAddCase{"NewReader",
                                  {"tr_refuse.dlr"},
                                  "tr_accept.dlr",
                                  {"tr_refuse.dlr", "tr_accept.dlr"},
                                  false},
                      FileAddCase{"FailingReaderStays",
                                  {"tr_refuse.dlr"},
                                  "tr_otherbuild.dlr",
                                  {"tr_refuse.dlr", "tr_otherbuild.dlr"},
                                  true},
                      FileAddCase{"ListedReaderMovesToTheEnd",
                                  {"tr_accept.dlr", "tr_refuse.dlr"},
                                  "tr_accept.dlr",
                                  {"tr_refuse.dlr", "tr_accept.dlr"},
                                  false},
                      FileAddCase{
                          "Cancelled", {"tr_refuse.dlr"}, std::nullopt, {"tr_refuse.dlr"}, false}),
    CaseName<FileAddCase>);

TEST_F(OptionsDialog, FileDialogStartsInTheProgramFolderThenWhereTheLastChoiceWas) {
    DialogAnswers answers;
    const std::string chosen = Plugin("tr_accept.dlr");
    // The first Add picks the plug-in and the second is cancelled.
    answers.FileAnswers = {chosen, std::nullopt};
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.RRPage);
        Press(dialog.RRAdd);
        Press(dialog.RRAdd);
        Press(dialog.BtnOk);
    });
    ASSERT_EQ(answers.FileStarts.size(), 2u);
    EXPECT_EQ(answers.FileStarts[0], ProgramFolder());
    // The second dialog opens in the folder of the last choice, with a trailing slash.
    EXPECT_EQ(answers.FileStarts[1], Plugins.Path() + "/");
    EXPECT_EQ(Items(Main->DataStore.Readers()), Paths{chosen});
    // The list is stored as a Count key plus ItemN keys under the readers section.
    EXPECT_EQ(Stored("TMainForm.DataStore_Readers", "Count"), "1");
    EXPECT_EQ(Stored("TMainForm.DataStore_Readers", "Item0"), chosen);
}

// ---------------------------------------------------------------------------
// Readers page: properties

struct PropsCase {
    // One case: the plug-in listed and whether testing it should raise a message instead of
    // showing properties.
    const char* Name;
    const char* Plugin;
    bool Message;
};

class OptionsReaderProps : public OptionsDialog, public ::testing::WithParamInterface<PropsCase> {};

TEST_P(OptionsReaderProps, DoubleClickTestsTheReaderAndShowsItsProperties) {
    const PropsCase& c = GetParam();
    const std::string path = Plugin(c.Plugin);
    SetReaders({path});
    MessageRecorder messages;
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.RRPage);
        // A double click is a press and release, then the second press.
        QTest::mouseClick(dialog.RR->viewport(), Qt::LeftButton, {}, ItemCentre(dialog.RR, 0));
        // Neither testing the reader nor showing its properties changes the list, so Apply stays
        // off.
        QTest::mouseDClick(dialog.RR->viewport(), Qt::LeftButton, {}, ItemCentre(dialog.RR, 0));
        EXPECT_EQ(Items(dialog.RR), Paths{path});
        EXPECT_FALSE(dialog.BtnApply->isEnabled());
    });
    // A reader from another build gives one message and no ReaderProps line in the log; a loadable
    // one gives the reverse.
    EXPECT_EQ(messages.Texts().size(), c.Message ? 1u : 0u);
    EXPECT_EQ(ReaderLog().find(std::string(c.Plugin) + " ReaderProps") != std::string::npos,
              !c.Message);
    EXPECT_EQ(Items(Main->DataStore.Readers()), Paths{path});
}

INSTANTIATE_TEST_SUITE_P(Readers, OptionsReaderProps,
                         ::testing::Values(PropsCase{"Loadable", "tr_accept.dlr", false},
                                           PropsCase{"OtherBuild", "tr_otherbuild.dlr", true}),
                         CaseName<PropsCase>);

TEST_F(OptionsDialog, PropertiesWithCtrlShowTheAboutBoxOfTheReaderAndUnloadItAgain) {
    Main->DataStore.SetSaveMemory(true); // readers stay unloaded while the store is empty
    const std::string path = Plugin("tr_accept.dlr");
    SetReaders({Plugin("tr_refuse.dlr"), path});
    // With SaveMemory on, the reader is not loaded before the dialog opens.
    ASSERT_FALSE(IsModuleLoaded(path));
    std::string title;
    bool loadedMeanwhile = false;
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.RRPage);
        SelectRow(dialog.RR, 1);
        // Both zero-delay timers run in the about box's modal loop in the order queued: first the
        // load state is recorded, then CloseNextModal closes the box.
        QTimer::singleShot(0, [&] { loadedMeanwhile = IsModuleLoaded(path); });
        CloseNextModal(title);
        // With Ctrl, Properties shows the reader's about box instead of its properties.
        Press(dialog.RRProps, Qt::ControlModifier);
        Press(dialog.BtnCancel);
    });
    EXPECT_EQ(title, "About tr_accept.dlr");
    // The reader is loaded while its about box is up, unloaded again afterwards, and never logs
    // ReaderProps.
    EXPECT_TRUE(loadedMeanwhile);
    EXPECT_FALSE(IsModuleLoaded(path));
    EXPECT_EQ(ReaderLog().find("ReaderProps"), std::string::npos);
}

} // namespace

