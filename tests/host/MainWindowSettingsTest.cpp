// What the main window keeps in the settings file: the settings come back
// in the next window, and a damaged settings file gives the defaults.
#include "MainWindowFixture.h"

#include "qelClasses.h"
#include "qelIni.h"
#include "qelMenus.h"
#include "qelTools.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;

namespace {

// Changes every setting the window keeps in one window, closes it, and then checks each value in a
// second window started with no files. Close writes the settings and Start reads them. The values
// 4×3, 181, 91 and 47 are chosen to differ from the defaults, so a value that was not kept would
// show up as a failure.
TEST_F(MainWindow, SettingsComeBackInTheNextWindow) {
    const std::string recording = WriteRecording(Dir, "kept.abf", "Kept");
    Start({recording});
    Form->Boxer->SetGrid(4, 3);
    // Only the width is under test, so the height passes through unchanged.
    Form->Grid->resize(181, Form->Grid->height());
    Form->Grid->SetColWidths(1, 91);
    Form->Grid->SetColWidths(2, 47);
    // Lets the resize and the column widths take effect before the width is read back.
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->Grid->width(), 181);
    Names readers = Paths(Form->DataStore.Readers());
    // The swap below needs two readers to change anything; with one, first and last are the same
    // entry and the order would look kept whether it was or not.
    ASSERT_GE(readers.size(), 2u);
    // Swapping the first and last reader gives an order that differs from the one found in the
    // program folder, so its return proves the list order is stored.
    std::swap(readers.front(), readers.back());
    TStringList list;
    for (const std::string& path : readers)
        list.Add(path);
    Form->DataStore.SetReaders(list);
    // The three switches are read before they are flipped, so the second window can be compared
    // with their inverses whatever the defaults are.
    const bool time = Form->Boxer->ShowTime;
    const bool comment = Form->Boxer->ShowComment;
    const bool speed = Form->Boxer->SpeedMode;
    // Time is flipped through its menu item, comment through Ctrl+E and speed mode through Ctrl+M.
    // Speed mode needs a block to change, which is why this window was started with a recording.
    Form->MenuItem("miBlock_Time")->Click();
    Key(Qt::Key_E, Qt::ControlModifier);
    Key(Qt::Key_M, Qt::ControlModifier);
    Form->RecentManager.SetCapacity(4);
    Close();

    // Started without files, so the recent list can only hold what the first window stored: the
    // one recording it opened.
    Start();
    EXPECT_EQ(Form->Boxer->ColCount(), 4);
    EXPECT_EQ(Form->Boxer->RowCount(), 3);
    EXPECT_EQ(Form->Grid->width(), 181);
    EXPECT_EQ(Form->Grid->ColWidths(1), 91);
    EXPECT_EQ(Form->Grid->ColWidths(2), 47);
    EXPECT_EQ(Form->RecentManager.Names(), Names{recording});
    EXPECT_EQ(Form->RecentManager.Capacity(), 4);
    // The recent-files menu is enabled because the stored list is not empty.
    EXPECT_TRUE(Form->MenuItem("RecentFilesMenu")->Enabled());
    EXPECT_EQ(Paths(Form->DataStore.Readers()), readers);
    EXPECT_EQ(Form->Boxer->ShowTime, !time);
    EXPECT_EQ(Form->MenuItem("miBlock_Time")->Checked(), !time);
    EXPECT_EQ(Form->Boxer->ShowComment, !comment);
    EXPECT_EQ(Form->MenuItem("miBlock_Comment")->Checked(), !comment);
    EXPECT_EQ(Form->Boxer->SpeedMode, !speed);
    EXPECT_EQ(Form->MenuItem("miSpeedMode")->Checked(), !speed);
    EXPECT_EQ(Text(Form->SBSpeedMode), !speed ? "Speed mode" : "");
}

// Opens twelve files with a recent capacity of fifteen, so the list holds more than ten entries.
// It then checks that the next window brings back all twelve, in the same order, together with the
// capacity and the same number of menu entries.
TEST_F(MainWindow, AllRecentFilesComeBackWhenMoreThanTenAreKept) {
    Start();
    Form->RecentManager.SetCapacity(15);
    Names chosen;
    for (int i = 0; i < 12; ++i)
        chosen.push_back(WriteRecording(
            Dir, "cell" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".abf", "C"));
    Answers.push_back({chosen});
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Form->DataStore.Count(), 12);
    const Names recent = Form->RecentManager.Names();
    ASSERT_EQ(recent.size(), 12u);
    Close();

    Start();
    EXPECT_EQ(Form->RecentManager.Capacity(), 15);
    EXPECT_EQ(Form->RecentManager.Names(), recent);
    EXPECT_EQ(Form->MenuItem("RecentFilesMenu")->Count(), 12);
}

// What a fresh window shows, to compare a damaged settings file with.
struct TDefaults {
    // One field for each setting a damaged key could upset: boxer grid, list widths, status panel
    // widths, switches, dialog filter, recent capacity and the reader list.
    int Cols = 0, Rows = 0, GridWidth = 0, SpeedPoints = 0, Capacity = 0, FilterIndex = 0;
    std::array<int, 3> ColWidths{};
    std::array<int, 3> PanelWidths{};
    bool ShowTime = false, ShowComment = false, SpeedMode = false, SaveMemory = false,
         RecentVisible = false;
    bool Compress = false;
    Names Readers;

    // Takes the snapshot from a live window, so the expected and actual values come from the same
    // accessors.
    static TDefaults Of(const TMainForm& form) {
        TDefaults d;
        d.Cols = form.Boxer->ColCount();
        d.Rows = form.Boxer->RowCount();
        d.GridWidth = form.Grid->width();
        d.SpeedPoints = form.Boxer->SpeedPoints;
        d.Capacity = form.RecentManager.Capacity();
        d.FilterIndex = form.DlgOpen.FilterIndex;
        d.ColWidths = {form.Grid->ColWidths(0), form.Grid->ColWidths(1), form.Grid->ColWidths(2)};
        d.PanelWidths = {form.SBMouse->width(), form.SBShift->width(), form.SBScale->width()};
        d.ShowTime = form.Boxer->ShowTime;
        d.ShowComment = form.Boxer->ShowComment;
        d.SpeedMode = form.Boxer->SpeedMode;
        d.SaveMemory = form.DataStore.SaveMemory();
        d.RecentVisible = form.MenuItem("RecentFilesMenu")->Visible();
        d.Compress = form.CompressChoice();
        d.Readers = Paths(form.DataStore.Readers());
        return d;
    }
};

// Compares field by field, so a failure names the setting that did not come back as the default.
void ExpectSame(const TDefaults& expected, const TDefaults& actual) {
    EXPECT_EQ(actual.Cols, expected.Cols);
    EXPECT_EQ(actual.Rows, expected.Rows);
    EXPECT_EQ(actual.GridWidth, expected.GridWidth);
    EXPECT_EQ(actual.SpeedPoints, expected.SpeedPoints);
    EXPECT_EQ(actual.Capacity, expected.Capacity);
    EXPECT_EQ(actual.FilterIndex, expected.FilterIndex);
    EXPECT_EQ(actual.ColWidths, expected.ColWidths);
    EXPECT_EQ(actual.PanelWidths, expected.PanelWidths);
    EXPECT_EQ(actual.ShowTime, expected.ShowTime);
    EXPECT_EQ(actual.ShowComment, expected.ShowComment);
    EXPECT_EQ(actual.SpeedMode, expected.SpeedMode);
    EXPECT_EQ(actual.SaveMemory, expected.SaveMemory);
    EXPECT_EQ(actual.RecentVisible, expected.RecentVisible);
    EXPECT_EQ(actual.Compress, expected.Compress);
    EXPECT_EQ(actual.Readers, expected.Readers);
}

class DamagedSettings : public MainWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedSettings, EveryKeyDamagedGivesTheDefaults) {
    // A first window writes every key it keeps; each is then damaged.
    Start({WriteRecording(Dir, "any.abf", "Any")});
    // Settings were erased in SetUp, so this first window shows the defaults. The snapshot is
    // taken before Close writes them out.
    const TDefaults defaults = TDefaults::Of(*Form);
    Close();
    {
        // The block limits the ini object to these writes, so it is gone before the next window
        // reads the same settings.
        auto ini = OpenPlacementIni();
        int damaged = 0;
        // Overwrites every key of every kept section with the same garbage value.
        for (const char* section : SettingsSections)
            for (const std::string& key : ini->ReadSection(section)) {
                ini->WriteString(section, key, GetParam());
                ++damaged;
            }
        // Twenty or more keys proves the first window really wrote its settings, so the damage
        // reached something.
        ASSERT_GE(damaged, 20);
        // Compress is written as well, whether or not the first window wrote it, so that key is
        // damaged in every case.
        ini->WriteString("TMainForm", "Compress", GetParam());
    }

    Start();
    // Puts the garbage value into every failure message of this case.
    SCOPED_TRACE(std::string("every key \"") + GetParam() + "\"");
    ExpectSame(defaults, TDefaults::Of(*Form));
    // Bad values fall back to the defaults silently: no message box is raised.
    EXPECT_TRUE(MessageTexts().empty());
    // The window works as it should.
    const std::string recording = WriteRecording(Dir, "after.abf", "After");
    Answers.push_back({Names{recording}});
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Blocks(), Names{"After"});
}

// Three kinds of garbage: plain text, an empty value, and a number too large for an int. The cases
// are named by index because the empty string and one with spaces are no valid test names.
INSTANTIATE_TEST_SUITE_P(Garbage, DamagedSettings,
                         ::testing::Values("not a value", "", "99999999999999999999"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
