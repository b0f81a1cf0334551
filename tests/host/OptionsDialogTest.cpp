// The options dialog, opened from a shown main window with its F2 command
// and driven like a user: typing into its fields, ticking boxes, pressing
// its buttons. The main window's boxer, store and menu are read back, and
// the settings file once the main window has closed and written it.
#include "TestSupport.h"

#include "uMain.h"
#include "uTools.h"

#include "qelDialogs.h"
#include "qelGraphics.h"
#include "qelIni.h"
#include "qelModule.h"
#include "qelTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;

namespace {

using Paths = std::vector<std::string>;

// Parameterised cases are named by their Name field.
template <class T> std::string CaseName(const ::testing::TestParamInfo<T>& info) {
    return info.param.Name;
}

// Runs act once the options dialog is up, opened by the main window's own
// command. Whatever act leaves open is closed, so a failing check cannot
// hang the test.
void WithOptions(TMainForm& main, const std::function<void(TToolsDlg& dialog)>& act) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<TToolsDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no options dialog";
            return;
        }
        ran = true;
        try {
            act(*dialog);
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        if (dialog->isVisible())
            dialog->close();
    });
    main.miSetOptionsClick();
    EXPECT_TRUE(ran);
}

// Answers the next modal window (a message box over the dialog) by closing
// it; its title goes to title.
void CloseNextModal(std::string& title) {
    QTimer::singleShot(0, [&title] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            title = box->windowTitle().toStdString();
            box->close();
        }
    });
}

void ShowPage(TToolsDlg& dialog, QWidget* page) {
    QTabBar* bar = dialog.PageControl->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->tabRect(dialog.PageControl->indexOf(page)).center());
    ASSERT_EQ(dialog.PageControl->currentWidget(), page);
}

void TypeNumber(QSpinBox* spin, int value) {
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(value));
}

void TypeText(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

void Press(QAbstractButton* button, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(button, Qt::LeftButton, modifiers);
}

// A check box reacts to its indicator and its text, not to the empty rest
// of its row.
void ClickBox(QCheckBox* box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

void SetTick(QCheckBox* box, bool ticked) {
    if (box->isChecked() != ticked)
        ClickBox(box);
    ASSERT_EQ(box->isChecked(), ticked);
}

QPoint ItemCentre(QListWidget* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

void SelectRow(QListWidget* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ItemCentre(list, row));
    ASSERT_EQ(list->currentRow(), row);
}

Paths Items(const QListWidget* list) {
    Paths items;
    for (int i = 0; i < list->count(); ++i)
        items.push_back(list->item(i)->text().toStdString());
    return items;
}

Paths Items(const TStringList& list) {
    Paths items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.Strings(i));
    return items;
}

// Installs answers to the folder-browse and file dialogs for one scope;
// each remembers how it was asked.
class DialogAnswers {
public:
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
        FPreviousFile = TFileDialog::SetExecuteHook([this](TFileDialog& dialog) {
            FileTitle = dialog.Title;
            FileFilter = dialog.Filter;
            FileStarts.push_back(dialog.InitialDir);
            if (FileAnswers.empty())
                return false;
            const std::optional<std::string> answer = FileAnswers.front();
            FileAnswers.erase(FileAnswers.begin());
            if (!answer)
                return false;
            dialog.FileName = *answer;
            dialog.Files = {*answer};
            return true;
        });
    }
    ~DialogAnswers() {
        SetSelectDirectoryHook(std::move(FPreviousDirectory));
        TFileDialog::SetExecuteHook(std::move(FPreviousFile));
    }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    std::optional<std::string> Folder; // none: the browse is cancelled
    std::string FolderCaption;
    std::string FolderStart;
    int FolderAsked = 0;
    std::vector<std::optional<std::string>> FileAnswers; // none: cancelled
    std::string FileTitle;
    std::string FileFilter;
    std::vector<std::string> FileStarts;

private:
    TSelectDirectoryHook FPreviousDirectory;
    TFileDialog::THook FPreviousFile;
};

class OptionsDialog : public ::testing::Test {
protected:
    void SetUp() override {
        auto ini = OpenPlacementIni();
        for (const char* section : {"TMainForm", "TMainForm.DataStore_Readers",
                                    "TMainForm.RecentManager", "Windows Placement"})
            ini->EraseSection(section);
        // An empty program folder: no reader is discovered at start-up.
        SetProgramFolder(Program.Path());
        ::setenv("VELMORA_TEST_READER_LOG", Plugins.File("reader.log").c_str(), 1);
        Main = std::make_unique<TMainForm>();
        Main->show();
        QCoreApplication::processEvents();
        ASSERT_EQ(Main->DataStore.Readers().Count(), 0);
    }
    void TearDown() override {
        Main.reset();
        ::unsetenv("VELMORA_TEST_READER_LOG");
        SetProgramFolder("");
    }

    // A copy of a test plug-in in the plug-in folder of this test, made
    // once: a copy that is loaded must not be written over.
    std::string Plugin(const std::string& name) {
        const std::string path = Plugins.File(name);
        if (!std::filesystem::exists(path))
            std::filesystem::copy_file(TestPluginDir() + "/" + name, path);
        return path;
    }
    void SetReaders(const Paths& paths) {
        TStringList list;
        for (const std::string& path : paths)
            list.Add(path);
        Main->DataStore.SetReaders(list);
    }
    // Closing the main window writes the settings.
    std::string Stored(const std::string& section, const std::string& key) {
        if (Main->isVisible())
            Main->close();
        return OpenPlacementIni()->ReadString(section, key, "<none>");
    }
    std::string Stored(const std::string& key) { return Stored("TMainForm", key); }
    std::string ReaderLog() const { return ReadFileText(Plugins.File("reader.log")); }

    TempDir Program;
    TempDir Plugins;
    std::unique_ptr<TMainForm> Main;
};

// ---------------------------------------------------------------------------
// Opening

TEST_F(OptionsDialog, OpensWithTheMainWindowsCurrentStateOnTheGeneralPage) {
    const Paths readers{Plugin("tr_accept.dlr"), Plugin("tr_refuse.dlr")};
    Main->DataStore.SetSaveMemory(true);
    SetReaders(readers);
    Main->Boxer->SetGrid(4, 5);
    Main->Boxer->MarkBtns = ssLeft;
    Main->Boxer->MarkChar = '#';
    Main->Boxer->SpeedPoints = 1234;
    Main->RecentManager.SetCapacity(7);
    Main->Storage.SetStoredBool("Compress", false);

    WithOptions(*Main, [&](TToolsDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Options");
        EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.GgPage);
        EXPECT_FALSE(
            dialog.PageControl->isTabVisible(dialog.PageControl->indexOf(dialog.DebugPage)));
        EXPECT_EQ(dialog.BxCols->value(), 4);
        EXPECT_EQ(dialog.BxRows->value(), 5);
        EXPECT_TRUE(dialog.BxLeft->isChecked());
        EXPECT_FALSE(dialog.BxRight->isChecked());
        EXPECT_EQ(dialog.BxMark->text(), "#");
        EXPECT_EQ(dialog.GgSMPoints->value(), 1234);
        EXPECT_EQ(dialog.RecentFilesCount->value(), 7);
        EXPECT_FALSE(dialog.Compress->isChecked());
        EXPECT_TRUE(dialog.RRSaveMemory->isChecked());
        EXPECT_EQ(Items(dialog.RR), readers);
        EXPECT_EQ(dialog.RR->currentRow(), 0);
        EXPECT_TRUE(dialog.RRRemove->isEnabled());
        EXPECT_FALSE(dialog.BtnApply->isEnabled());
        // Filling the fields is no change: the boxer still paints.
        EXPECT_FALSE(Main->Boxer->IsUpdating());
    });
}

TEST_F(OptionsDialog, ControlsCarryTheirNamesCaptionsAndRanges) {
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        const std::pair<const char*, const char*> captions[] = {
            {"BxLeft", "&Left mouse button"},
            {"BxRight", "&Right mouse button"},
            {"Compress", "Compress files"},
            {"RRAdd", "&Add..."},
            {"RRProps", "&Properties"},
            {"RRRemove", "&Remove"},
            {"RRSaveMemory", "&Unload Reader from memory after using (Save Memory)"},
            {"zzzShowCtrlTab", "zzzShowCtrlTab"},
            {"zzzShowActiveControlOnCtrlShiftAltF1", "zzzShowActiveControlOnCtrlShiftAltF1"},
            {"BtnOk", "Ok"},
            {"BtnCancel", "Cancel"},
            {"BtnApply", "&Apply"},
        };
        for (const auto& [name, caption] : captions) {
            auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->text().toStdString(), caption) << name;
        }
        const std::tuple<const char*, int, int> ranges[] = {{"BxCols", 1, 30},
                                                            {"BxRows", 1, 30},
                                                            {"GgSMPoints", 10, 10000},
                                                            {"RecentFilesCount", 0, 30}};
        for (const auto& [name, min, max] : ranges) {
            auto* spin = dialog.findChild<QSpinBox*>(QString::fromLatin1(name));
            ASSERT_NE(spin, nullptr) << name;
            EXPECT_EQ(spin->minimum(), min) << name;
            EXPECT_EQ(spin->maximum(), max) << name;
        }
        const QStringList pages{"General", "Colors", "Readers", "Debug"};
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_EQ(dialog.PageControl->tabText(i), pages.at(i));
        EXPECT_EQ(dialog.BxMark->maxLength(), 1);
        EXPECT_TRUE(dialog.BtnOk->isDefault());
    });
}

// The dialog is as large as its controls need with the platform's fonts:
// no caption on any page is cut or runs past the dialog's edge.
TEST_F(OptionsDialog, EveryCaptionShowsWhole) {
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        for (int page = 0; page < dialog.PageControl->count(); ++page) {
            dialog.PageControl->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (QAbstractButton* button :
                 dialog.PageControl->widget(page)->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(&dialog) || button->text().isEmpty())
                    continue;
                SCOPED_TRACE(button->text().toStdString());
                EXPECT_GE(button->width(), button->sizeHint().width());
                const QRect onDialog(button->mapTo(&dialog, QPoint(0, 0)), button->size());
                EXPECT_TRUE(dialog.rect().contains(onDialog));
            }
        }
    });
}

// ---------------------------------------------------------------------------
// General and Colors pages

TEST_F(OptionsDialog, OkAppliesTheTypedSettingsAndTheBoxerPaintsOnceAtTheEnd) {
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        TypeNumber(dialog.BxCols, 5);
        TypeNumber(dialog.BxRows, 4);
        TypeNumber(dialog.GgSMPoints, 1500);
        // Nothing is applied yet, and the boxer waits to paint.
        EXPECT_TRUE(dialog.BtnApply->isEnabled());
        EXPECT_TRUE(Main->Boxer->IsUpdating());
        EXPECT_EQ(Main->Boxer->ColCount(), 3);
        ClickBox(dialog.Compress);
        ShowPage(dialog, dialog.RRPage);
        ClickBox(dialog.RRSaveMemory);
        Press(dialog.BtnOk);
    });
    EXPECT_FALSE(Main->Boxer->IsUpdating());
    EXPECT_EQ(Main->Boxer->ColCount(), 5);
    EXPECT_EQ(Main->Boxer->RowCount(), 4);
    EXPECT_EQ(Main->Boxer->SpeedPoints, 1500);
    EXPECT_TRUE(Main->DataStore.SaveMemory());
    EXPECT_FALSE(Main->CompressChoice());
    EXPECT_EQ(Stored("Compress"), "False");
    EXPECT_EQ(Stored("Boxer_ColCount"), "5");
    EXPECT_EQ(Stored("Boxer_RowCount"), "4");
    EXPECT_EQ(Stored("DataStore_SaveMemory"), "True");
}

TEST_F(OptionsDialog, CancelAfterApplyKeepsWhatWasApplied) {
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        EXPECT_FALSE(dialog.BtnApply->isEnabled());
        TypeNumber(dialog.BxCols, 6);
        ClickBox(dialog.Compress);
        Press(dialog.BtnApply);
        EXPECT_EQ(Main->Boxer->ColCount(), 6);
        EXPECT_FALSE(Main->CompressChoice());
        EXPECT_FALSE(dialog.BtnApply->isEnabled());
        TypeNumber(dialog.BxCols, 7);
        ClickBox(dialog.Compress);
        Press(dialog.BtnCancel);
    });
    EXPECT_EQ(Main->Boxer->ColCount(), 6);
    EXPECT_FALSE(Main->CompressChoice());
    EXPECT_FALSE(Main->Boxer->IsUpdating());
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        EXPECT_EQ(dialog.BxCols->value(), 6);
        EXPECT_FALSE(dialog.Compress->isChecked());
    });
}

struct MarkButtonsCase {
    const char* Name;
    bool Left;
    bool Right;
    TShiftState Expected;
};

class OptionsMarkButtons : public OptionsDialog,
                           public ::testing::WithParamInterface<MarkButtonsCase> {};

TEST_P(OptionsMarkButtons, TheTickedButtonsAndNoOthersMarkTraces) {
    const MarkButtonsCase& c = GetParam();
    Main->Boxer->MarkBtns = ssLeft | ssRight | ssCtrl;
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        SetTick(dialog.BxLeft, c.Left);
        SetTick(dialog.BxRight, c.Right);
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Main->Boxer->MarkBtns, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Ticks, OptionsMarkButtons,
                         ::testing::Values(MarkButtonsCase{"Both", true, true,
                                                           TShiftState(ssLeft | ssRight)},
                                           MarkButtonsCase{"LeftOnly", true, false, ssLeft},
                                           MarkButtonsCase{"RightOnly", false, true, ssRight},
                                           MarkButtonsCase{"None", false, false, 0}),
                         CaseName<MarkButtonsCase>);

struct MarkSymbolCase {
    const char* Name;
    const char* Typed;
    char Expected;
};

class OptionsMarkSymbol : public OptionsDialog,
                          public ::testing::WithParamInterface<MarkSymbolCase> {};

TEST_P(OptionsMarkSymbol, IsAppliedAndStoredAsOneCharacter) {
    const MarkSymbolCase& c = GetParam();
    Main->Boxer->MarkChar = '*';
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.CcPage);
        EXPECT_EQ(dialog.BxMark->text(), "*");
        TypeText(dialog.BxMark, QString::fromLatin1(c.Typed));
        EXPECT_TRUE(Main->Boxer->IsUpdating());
        EXPECT_TRUE(dialog.BtnApply->isEnabled());
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Main->Boxer->MarkChar, c.Expected);
    Main->close();
    // Stored as one character, a blank included, and read back so.
    EXPECT_EQ(OpenPlacementIni()->ReadString("TMainForm", "Boxer_MarkChar", "?"), std::string(1, c.Expected));
    TMainForm again;
    again.show();
    EXPECT_EQ(again.Boxer->MarkChar, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Symbols, OptionsMarkSymbol,
                         ::testing::Values(MarkSymbolCase{"EmptyIsABlank", "", ' '},
                                           MarkSymbolCase{"Letter", "x", 'x'},
                                           // One character at most.
                                           MarkSymbolCase{"SecondCharacterRefused", "+-", '+'}),
                         CaseName<MarkSymbolCase>);

struct RecentShownCase {
    const char* Name;
    int Capacity;
    bool MenuVisible;
    int Shown;
};

class OptionsRecentShown : public OptionsDialog,
                           public ::testing::WithParamInterface<RecentShownCase> {};

TEST_P(OptionsRecentShown, CountIsZeroWhileTheSubmenuIsHidden) {
    const RecentShownCase& c = GetParam();
    Main->RecentManager.SetCapacity(c.Capacity);
    Main->MenuItem("RecentFilesMenu")->SetVisible(c.MenuVisible);
    WithOptions(*Main,
                [&](TToolsDlg& dialog) { EXPECT_EQ(dialog.RecentFilesCount->value(), c.Shown); });
}

INSTANTIATE_TEST_SUITE_P(Menu, OptionsRecentShown,
                         ::testing::Values(RecentShownCase{"Shown", 8, true, 8},
                                           RecentShownCase{"HiddenShowsZero", 8, false, 0},
                                           RecentShownCase{"ZeroCapacity", 0, true, 0}),
                         CaseName<RecentShownCase>);

TEST_F(OptionsDialog, RecentCountZeroHidesTheSubmenuWithItsSeparatorAndReopensAsZero) {
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        TypeNumber(dialog.RecentFilesCount, 0);
        EXPECT_TRUE(dialog.BtnApply->isEnabled());
        EXPECT_FALSE(Main->Boxer->IsUpdating());
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Main->RecentManager.Capacity(), 0);
    EXPECT_FALSE(Main->MenuItem("RecentFilesMenu")->Visible());
    EXPECT_FALSE(Main->MenuItem("RecentSep")->Visible());
    WithOptions(*Main, [&](TToolsDlg& dialog) { EXPECT_EQ(dialog.RecentFilesCount->value(), 0); });

    WithOptions(*Main, [&](TToolsDlg& dialog) {
        TypeNumber(dialog.RecentFilesCount, 3);
        Press(dialog.BtnApply);
        EXPECT_TRUE(Main->MenuItem("RecentFilesMenu")->Visible());
        EXPECT_TRUE(Main->MenuItem("RecentSep")->Visible());
        TypeNumber(dialog.RecentFilesCount, 0);
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Stored("RecentFilesMenu_Visible"), "False");
    EXPECT_EQ(Stored("RecentManager_Capacity"), "0");
}

// ---------------------------------------------------------------------------
// Debug page

struct DebugPageCase {
    const char* Name;
    Qt::KeyboardModifiers Modifiers;
    bool TabShown;
};

class OptionsDebugPage : public OptionsDialog,
                         public ::testing::WithParamInterface<DebugPageCase> {};

TEST_P(OptionsDebugPage, DoubleClickWithCtrlShowsItAndTheBoxesSetTheSwitchesAtOnce) {
    const DebugPageCase& c = GetParam();
    Main->Debug.ShowCtrlTab = true;
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        // The dialog's own background, below the pages and left of the buttons.
        QTest::mouseDClick(&dialog, Qt::LeftButton, c.Modifiers, QPoint(2, dialog.height() - 2));
        const int tab = dialog.PageControl->indexOf(dialog.DebugPage);
        EXPECT_EQ(dialog.PageControl->isTabVisible(tab), c.TabShown);
        EXPECT_TRUE(dialog.zzzShowCtrlTab->isChecked());
        EXPECT_FALSE(dialog.zzzShowActiveControlOnCtrlShiftAltF1->isChecked());
        if (!c.TabShown)
            return;
        ShowPage(dialog, dialog.DebugPage);
        ClickBox(dialog.zzzShowActiveControlOnCtrlShiftAltF1);
        ClickBox(dialog.zzzShowCtrlTab);
        EXPECT_TRUE(Main->Debug.ShowActiveControlOnCtrlShiftAltF1);
        EXPECT_FALSE(Main->Debug.ShowCtrlTab);
        EXPECT_FALSE(dialog.BtnApply->isEnabled());
        Press(dialog.BtnCancel);
    });
    EXPECT_EQ(Main->Debug.ShowActiveControlOnCtrlShiftAltF1, c.TabShown);
    EXPECT_EQ(Main->Debug.ShowCtrlTab, !c.TabShown);
}

INSTANTIATE_TEST_SUITE_P(Modifiers, OptionsDebugPage,
                         ::testing::Values(DebugPageCase{"WithCtrl", Qt::ControlModifier, true},
                                           DebugPageCase{"WithoutCtrl", Qt::NoModifier, false}),
                         CaseName<DebugPageCase>);

// ---------------------------------------------------------------------------
// Readers page: order and removal

struct MoveCase {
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
    SetReaders({Plugins.File("a.dlr"), Plugins.File("b.dlr"), Plugins.File("c.dlr")});
    Paths expected;
    for (const std::string& name : c.Expected)
        expected.push_back(Plugins.File(name));
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.RRPage);
        SelectRow(dialog.RR, c.Row);
        Press(c.Up ? dialog.RRUp : dialog.RRDown);
        EXPECT_EQ(Items(dialog.RR), expected);
        EXPECT_EQ(dialog.RR->currentRow(), c.Current);
        EXPECT_EQ(dialog.BtnApply->isEnabled(), c.Changed);
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Items(Main->DataStore.Readers()), expected);
}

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
        Press(dialog.RRRemove);
        EXPECT_EQ(Items(dialog.RR), (Paths{Plugins.File("a.dlr"), Plugins.File("c.dlr")}));
        EXPECT_EQ(dialog.RR->currentRow(), 0);
        EXPECT_TRUE(dialog.BtnApply->isEnabled());
        Press(dialog.BtnApply);
        EXPECT_EQ(Items(Main->DataStore.Readers()), Items(dialog.RR));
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
    const char* Name;
    Paths Listed;   // file names in the scanned folder
    Paths InFolder; // test plug-ins copied into it
    bool Cancelled;
    Paths Expected; // the list after the scan
};

class OptionsFolderScan : public OptionsDialog, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(OptionsFolderScan, AddsEveryNewLoadableReaderOnceAndDropsTheUnloadable) {
    const ScanCase& c = GetParam();
    TempDir folder;
    for (const std::string& name : c.InFolder)
        std::filesystem::copy_file(TestPluginDir() + "/" + name, folder.File(name));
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
    const bool changed = paths(c.Expected) != paths(c.Listed);
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.RRPage);
        Press(dialog.RRAdd, Qt::ControlModifier);
        EXPECT_EQ(answers.FolderAsked, 1);
        EXPECT_EQ(answers.FolderCaption, "Select Folder with Readers");
        EXPECT_EQ(answers.FolderStart, ProgramFolder());
        EXPECT_TRUE(answers.FileStarts.empty());
        EXPECT_EQ(Items(dialog.RR), paths(c.Expected));
        EXPECT_EQ(dialog.RR->currentRow(), dialog.RR->count() > 0 ? 0 : -1);
        EXPECT_EQ(dialog.BtnApply->isEnabled(), changed);
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Items(Main->DataStore.Readers()), paths(c.Expected));
}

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
    const auto paths = [&](const Paths& names) {
        Paths result;
        for (const std::string& name : names)
            result.push_back(Plugin(name));
        return result;
    };
    SetReaders(paths(c.Listed));
    DialogAnswers answers;
    answers.FileAnswers.push_back(c.Chosen ? std::optional(Plugin(*c.Chosen)) : std::nullopt);
    MessageRecorder messages;
    QWidget* shown = nullptr;
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        shown = &dialog;
        ShowPage(dialog, dialog.RRPage);
        Press(dialog.RRAdd);
        EXPECT_EQ(answers.FolderAsked, 0);
        EXPECT_EQ(answers.FileTitle, "Select Reader");
        EXPECT_EQ(answers.FileFilter, "Velmora Readers (*.dlr)|*.dlr|All Files (*.*)|*.*");
        EXPECT_EQ(Items(dialog.RR), paths(c.Expected));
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
        EXPECT_EQ(messages.Messages[0].Owner, static_cast<void*>(shown));
    } else {
        EXPECT_TRUE(messages.Texts().empty());
    }
    // The test of the chosen reader shows its properties.
    const bool propsShown = c.Chosen && !c.Message;
    EXPECT_EQ(ReaderLog().find(c.Chosen.value_or("none") + " ReaderProps") != std::string::npos,
              propsShown);
}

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
    answers.FileAnswers = {chosen, std::nullopt};
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.RRPage);
        Press(dialog.RRAdd);
        Press(dialog.RRAdd);
        Press(dialog.BtnOk);
    });
    ASSERT_EQ(answers.FileStarts.size(), 2u);
    EXPECT_EQ(answers.FileStarts[0], ProgramFolder());
    EXPECT_EQ(answers.FileStarts[1], Plugins.Path() + "/");
    EXPECT_EQ(Items(Main->DataStore.Readers()), Paths{chosen});
    EXPECT_EQ(Stored("TMainForm.DataStore_Readers", "Count"), "1");
    EXPECT_EQ(Stored("TMainForm.DataStore_Readers", "Item0"), chosen);
}

// ---------------------------------------------------------------------------
// Readers page: properties

struct PropsCase {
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
        QTest::mouseDClick(dialog.RR->viewport(), Qt::LeftButton, {}, ItemCentre(dialog.RR, 0));
        EXPECT_EQ(Items(dialog.RR), Paths{path});
        EXPECT_FALSE(dialog.BtnApply->isEnabled());
    });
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
    ASSERT_FALSE(IsModuleLoaded(path));
    std::string title;
    bool loadedMeanwhile = false;
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        ShowPage(dialog, dialog.RRPage);
        SelectRow(dialog.RR, 1);
        QTimer::singleShot(0, [&] { loadedMeanwhile = IsModuleLoaded(path); });
        CloseNextModal(title);
        Press(dialog.RRProps, Qt::ControlModifier);
        Press(dialog.BtnCancel);
    });
    EXPECT_EQ(title, "About tr_accept.dlr");
    EXPECT_TRUE(loadedMeanwhile);
    EXPECT_FALSE(IsModuleLoaded(path));
    EXPECT_EQ(ReaderLog().find("ReaderProps"), std::string::npos);
}

} // namespace
