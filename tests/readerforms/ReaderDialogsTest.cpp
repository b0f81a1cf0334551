// The properties dialogs of the configurable readers, driven through the
// real plug-ins as the host drives them: ReaderProps shows the dialog
// modally, the test clicks and types in it like a user, and then reads the
// settings file and reads a file with the same plug-in.
#include "ReaderFixtures.h"
#include "TestSupport.h"

#include "qelGrids.h"
#include "qelModule.h"
#include "qelReader.h"
#include "qelTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

using namespace velmora;
using namespace velmora::test;

namespace {

// A reader library loaded for one test; unloading it writes its settings.
class ReaderPlugin {
public:
    // Loads the library from BinDir and throws the loader's own error text when that fails, so a
    // test stops at construction instead of later calling into a null handle.
    explicit ReaderPlugin(const std::string& name) : FHandle(LoadModule(BinDir() + "/" + name)) {
        if (!FHandle)
            throw std::runtime_error(LastModuleError());
    }
    // Unloading is where the plug-in may write its settings, so the tests that compare the
    // settings file after unloading close a block first and make this destructor run before the
    // comparison.
    ~ReaderPlugin() { FreeModule(FHandle); }
    // Copying is deleted so that each loaded handle is freed exactly once.
    ReaderPlugin(const ReaderPlugin&) = delete;
    ReaderPlugin& operator=(const ReaderPlugin&) = delete;

    // Opens the dialog; act runs once it is up and ends it. Whatever act
    // leaves open is closed, so a failing check cannot hang the test.
    void Props(const std::function<void(QWidget* dialog)>& act) {
        // The timer is queued before ReaderProps is called because ReaderProps does not return
        // until the dialog closes; the zero-delay callback then runs inside the dialog's own modal
        // event loop, when activeModalWidget is that dialog.
        QTimer::singleShot(0, [act] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) {
                ADD_FAILURE() << "no modal dialog";
                return;
            }
            // Exceptions from Child (a control not found) or from act are caught here and turned
            // into test failures, so they never escape into the Qt event loop.
            try {
                act(dialog);
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
            // If act pressed OK or Cancel the dialog is already hidden; otherwise closing it ends
            // the modal loop so that ReaderProps returns and the test goes on.
            if (dialog->isVisible())
                dialog->close();
        });
        // When this call returns, the dialog has been closed, and any settings written by its OK
        // button are already on disk for the checks that follow.
        Proc<TReaderPropsProc>("ReaderProps")(nullptr);
    }
    bool Read(const std::string& path, TBlockList& blocks) {
        // Returns the plug-in's verdict on the file: true when it took the file and filled blocks.
        return Proc<TReadDataProc>("ReadData")(nullptr, path.c_str(), &blocks);
    }
    std::string Filter() {
        // The buffer starts zeroed and holds one short string, which FilterStr fills and
        // LoadShortString turns into a std::string.
        unsigned char buffer[ShortStringBytes] = {};
        Proc<TFilterStrProc>("FilterStr")(buffer);
        return LoadShortString(buffer);
    }

private:
    template <class T> T Proc(const char* name) {
        // Looks up the named export and casts it to T, the Proc type the caller passes for that
        // export.
        return reinterpret_cast<T>(GetProcAddress(FHandle, name));
    }
    TModuleHandle FHandle;
};

// findChild searches the whole widget tree by object name; throwing instead of returning null lets
// Props report the missing control by name rather than crash on it.
template <class T> T* Child(QWidget* dialog, const char* name) {
    T* child = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        throw std::runtime_error(std::string("no control ") + name);
    return child;
}

// Clicks the centre of the tab rather than setting currentIndex, so the page change goes through
// the same mouse handling a user's click would.
void ShowPage(QWidget* dialog, const char* pages, int index) {
    QTabBar* bar = Child<QTabWidget>(dialog, pages)->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

void ClickCell(TDrawGrid* grid, int col, int row) {
    // CellRect is taken in viewport coordinates, so the click is sent to the viewport and not to
    // the grid widget itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(col, row).center());
}

// Typing into a grid: the first key opens the editor, the others go to it.
void TypeInCell(TDrawGrid* grid, const QString& text) {
    // The first character goes to the grid as a Latin-1 key and opens the in-place editor; if no
    // editor opens, ASSERT_NE returns from this helper only and the remaining keys are not sent.
    QTest::keyClick(grid, text.at(0).toLatin1());
    ASSERT_NE(grid->InplaceEditor(), nullptr);
    QTest::keyClicks(grid->InplaceEditor(), text.mid(1));
    // Return commits the editor's text to the cell.
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
}

void ClickSpinButton(QSpinBox* spin, QStyle::SubControl button) {
    // Builds the style option that the spin box itself would paint with, so that subControlRect
    // gives the real area of the up or down arrow under the current style; both steps are enabled
    // so both arrows are laid out.
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.buttonSymbols = spin->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect rect = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, button, spin);
    QTest::mouseClick(spin, Qt::LeftButton, {}, rect.center());
}

// A check or radio button reacts to its indicator and its text, not to the
// empty rest of its row.
void ClickBox(QAbstractButton* box) {
    // Six pixels from the left edge at half height falls on the indicator, which the comment above
    // says is a place the button reacts to.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

void Press(QWidget* dialog, const char* button) {
    // Clicks the centre of the named push button.
    QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
}

std::string Stored(const char* section, const char* key) {
    return OpenPlacementIni()->ReadString(section, key, "<none>");
}

class ReaderDialogs : public ::testing::Test {
protected:
    // Erases the sections of all three readers so that every test starts from their built-in
    // defaults; the WinTida mask test calls it again for each case.
    void SetUp() override {
        auto ini = OpenPlacementIni();
        for (const char* section : {"HEKA Pulse 7", "WinTida 264", "AK Screen"})
            ini->EraseSection(section);
    }
    TempDir Dir;
};

// ---------------------------------------------------------------------------
// HEKA Pulse

std::string WritePulse(const TempDir& dir) {
    // The .pul and .DAT files share the base name cell; only the .pul path is returned, and that
    // is what the reader is given.
    WriteFileBytes(dir.File("cell.pul"), OneSeries({SweepFields(4, 0)}).Bytes);
    WriteFileBytes(dir.File("cell.DAT"), DataFile(2));
    return dir.File("cell.pul");
}

TEST_F(ReaderDialogs, PulseMarksAndFactorAreKeptOnOkAndSteerTheNextReading) {
    ReaderPlugin plugin("pulse.dlr");
    // The filter is checked before the dialog is opened, with nothing yet stored.
    EXPECT_EQ(plugin.Filter(), "HEKA Pulse 7 (?>) files (*.pul)|*.pul");
    std::string caption;
    bool generalFirst = false;
    plugin.Props([&](QWidget* dialog) {
        caption = dialog->windowTitle().toStdString();
        generalFirst = Child<QTabWidget>(dialog, "PageControl1")->currentIndex() == 0;
        // Picks the second radio button by position; the stored DataFactorNum of 1 and the mV
        // units read later both follow from this click.
        ClickBox(dialog->findChildren<QRadioButton*>().at(1));
        ShowPage(dialog, "PageControl1", 1);
        auto* grid = Child<TDrawGrid>(dialog, "PGrid");
        // Thirty rows, one for each flag in the ReadParams text checked below.
        EXPECT_EQ(grid->RowCount(), 30);
        ClickCell(grid, 1, 4); // SecondTrace on
        ClickCell(grid, 0, 0); // the name only selects: StimCount stays on
        // Clicking the name column moved the selection to row 0 without toggling it.
        EXPECT_EQ(grid->Row(), 0);
        ClickCell(grid, 0, 2); // AverageCount: select, then Space twice
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Space);
        QTest::keyClick(grid, Qt::Key_Space);
        ClickCell(grid, 0, 29); // Timer: Space once turns it off
        QTest::keyClick(grid, Qt::Key_Space);
        Press(dialog, "BtnOk");
    });
    EXPECT_EQ(caption, "HEKA Pulse 7 (?>) files reader properties");
    EXPECT_TRUE(generalFirst);
    // Thirty comma-terminated flags: index 4 is 1 from the click, index 2 is still 1 after two
    // Spaces, and the last one, index 29, is 0 after the single Space.
    EXPECT_EQ(Stored("HEKA Pulse 7", "ReadParams"),
              "1,0,1,0,1,0,0,0,1,1,1,1,1,1,1,0,0,0,0,0,0,0,0,0,0,1,1,0,0,0,");
    EXPECT_EQ(Stored("HEKA Pulse 7", "DataFactorNum"), "1");

    TBlockList blocks;
    ASSERT_TRUE(plugin.Read(WritePulse(Dir), blocks));
    ASSERT_EQ(blocks.Count(), 1);
    const TBlock& block = *blocks.Items(0);
    EXPECT_EQ(block.YUnits, "mV");
    // With flags 0, 2 and 4 on, the comment lines run StimCount, AverageCount, SecondTrace, which
    // puts SecondTrace at index 2.
    EXPECT_EQ(block.Comment.IndexOf("SecondTrace"), 2);
    EXPECT_EQ(block.Comment.IndexOf("Timer"), -1);
    // The last block's range comes from its stored samples.
    EXPECT_EQ(block.YMin, -100);
    EXPECT_EQ(block.YMax, -97);
}

// Every series the read makes takes its value range from its own traces,
// not only the last one.
TEST_F(ReaderDialogs, EveryPulseSeriesGetsTheRangeOfItsTraces) {
    ReaderPlugin plugin("pulse.dlr");
    TreeBuilder tree({4, 106, 398, 194}, false);
    // Records are written depth first: a group record, then each series record followed by its
    // sweep.
    tree.Record(0, {{0, Raw<std::int16_t>(8)}}, 1);
    tree.Record(1, {{0, Text("E1")}, {94, Raw<std::int32_t>(3)}}, 2);
    tree.Record(2, {{122, Text("First")}}, 1);
    tree.Record(3, SweepFields(4, 0), 0); // two points, words 0 and 1: -100, -97
    tree.Record(2, {{122, Text("Second")}}, 1);
    tree.Record(3, SweepFields(4, 8), 0); // words 2 and 3: -94, -91
    WriteFileBytes(Dir.File("two.pul"), tree.Bytes);
    WriteFileBytes(Dir.File("two.DAT"), DataFile(4));
    TBlockList blocks;
    ASSERT_TRUE(plugin.Read(Dir.File("two.pul"), blocks));
    // The two series come out in file order, so block 0 must carry the first sweep's range and
    // block 1 the second's; a read that kept only the last range would give both blocks -94 and
    // -91.
    ASSERT_EQ(blocks.Count(), 2);
    EXPECT_EQ(blocks.Items(0)->YMin, -100);
    EXPECT_EQ(blocks.Items(0)->YMax, -97);
    EXPECT_EQ(blocks.Items(1)->YMin, -94);
    EXPECT_EQ(blocks.Items(1)->YMax, -91);
}

TEST_F(ReaderDialogs, PulseCancelPutsBackWhatTheDialogChanged) {
    ReaderPlugin plugin("pulse.dlr");
    plugin.Props([&](QWidget* dialog) {
        ClickBox(dialog->findChildren<QRadioButton*>().at(1));
        ShowPage(dialog, "PageControl1", 1);
        ClickCell(Child<TDrawGrid>(dialog, "PGrid"), 1, 0);
        // Button1 ends the dialog without storing anything; the read below still sees the
        // defaults, pA units and StimCount first, even though the radio click and the cell click
        // happened.
        Press(dialog, "Button1");
    });
    EXPECT_EQ(Stored("HEKA Pulse 7", "ReadParams"), "<none>"); // nothing written
    TBlockList blocks;
    ASSERT_TRUE(plugin.Read(WritePulse(Dir), blocks));
    EXPECT_EQ(blocks.Items(0)->YUnits, "pA");
    EXPECT_EQ(blocks.Items(0)->Comment.IndexOf("StimCount"), 0);
}

// The settings file as it is, after moving its time an hour back (so a
// rewrite within the same clock tick still shows).
std::pair<std::vector<std::uint8_t>, std::filesystem::file_time_type> AgedSettingsFile() {
    // The file must exist; last_write_time throws if it is missing.
    const std::string name = PlacementIniName();
    // Aging the file by an hour makes any later rewrite show up as a newer time, even one that
    // writes the same bytes within the same clock tick.
    std::filesystem::last_write_time(name, std::filesystem::last_write_time(name) -
                                               std::chrono::hours(1));
    return {ReadFileBytes(name), std::filesystem::last_write_time(name)};
}

std::pair<std::vector<std::uint8_t>, std::filesystem::file_time_type> SettingsFileNow() {
    const std::string name = PlacementIniName();
    return {ReadFileBytes(name), std::filesystem::last_write_time(name)};
}

TEST_F(ReaderDialogs, SettingsAreReadAtLoadAndLeftAloneWhenNothingChanged) {
    auto ini = OpenPlacementIni();
    // Only two flags are stored; the flags past them keep their defaults, so index 2
    // (AverageCount) stays on and becomes the first comment line once StimCount at index 0 is off.
    ini->WriteString("HEKA Pulse 7", "ReadParams", "0,0,");
    ini->WriteString("HEKA Pulse 7", "DataFactorNum", "3");
    // Releases the ini object before the file is read and aged.
    ini.reset();
    const auto before = AgedSettingsFile();
    {
        ReaderPlugin plugin("pulse.dlr");
        TBlockList blocks;
        ASSERT_TRUE(plugin.Read(WritePulse(Dir), blocks));
        EXPECT_EQ(blocks.Items(0)->YUnits, "mV");
        EXPECT_EQ(blocks.Items(0)->Comment.IndexOf("StimCount"), -1);
        EXPECT_EQ(blocks.Items(0)->Comment.IndexOf("AverageCount"), 0);
    }
    // Reading changed nothing: unloading wrote nothing, not even the values
    // in the form it would write them.
    EXPECT_TRUE(SettingsFileNow() == before);
    EXPECT_EQ(Stored("HEKA Pulse 7", "ReadParams"), "0,0,");
    EXPECT_EQ(Stored("HEKA Pulse 7", "DataFactorNum"), "3");
}

TEST_F(ReaderDialogs, EveryReaderLeavesTheSettingsFileAloneWhenNothingChanged) {
    // A key in some other section makes the file exist so that AgedSettingsFile can age it.
    OpenPlacementIni()->WriteString("Other", "Key", "1"); // the file exists
    for (const char* name : {"pulse.dlr", "rdscreen.dlr", "rdtida.dlr"}) {
        const auto before = AgedSettingsFile();
        {
            ReaderPlugin plugin(name);
            TBlockList blocks;
            // The result is ignored on purpose: the Screen and WinTida readers may refuse a Pulse
            // file, and only what unloading does to the file is under test.
            plugin.Read(WritePulse(Dir), blocks);
        }
        EXPECT_TRUE(SettingsFileNow() == before) << name;
    }
}

TEST_F(ReaderDialogs, OkWritesAtOnceAndUnloadingDoesNotWriteAgain) {
    OpenPlacementIni()->WriteString("Other", "Key", "1");
    std::pair<std::vector<std::uint8_t>, std::filesystem::file_time_type> afterOk;
    {
        ReaderPlugin plugin("rdscreen.dlr");
        plugin.Props([&](QWidget* dialog) {
            ShowPage(dialog, "PageControl1", 0);
            ClickCell(Child<TDrawGrid>(dialog, "PGrid"), 1, 5); // Step Length (2) on
            Press(dialog, "BtnOk");
        });
        // Compared with the reader's defaults, only index 5 has changed, from 0 to 1, by the
        // click.
        EXPECT_EQ(Stored("AK Screen", "ReadParams"),
                  "1,1,1,1,1,1,0,0,0,0,0,1,1,1,0,0,0,0,0,1,1,1,1,");
        // Taken right after OK while the plug-in is still loaded; the end of the block then
        // unloads it.
        afterOk = AgedSettingsFile();
    }
    EXPECT_TRUE(SettingsFileNow() == afterOk);
}

// ---------------------------------------------------------------------------
// AK Screen

TEST_F(ReaderDialogs, ScreenMarksAndUnitsAreTypedAndKept) {
    ReaderPlugin plugin("rdscreen.dlr");
    std::string caption;
    plugin.Props([&](QWidget* dialog) {
        caption = dialog->windowTitle().toStdString();
        auto* params = Child<TDrawGrid>(dialog, "PGrid");
        // Twenty-three rows, one for each flag of the AK Screen ReadParams text.
        EXPECT_EQ(params->RowCount(), 23);
        ClickCell(params, 1, 0); // "Step Length (1), ms" off
        ShowPage(dialog, "PageControl1", 1);
        auto* units = Child<TDrawGrid>(dialog, "MUGrid");
        // The units grid opens with the value column already current.
        EXPECT_EQ(units->Col(), 1);
        ClickCell(units, 1, 1);
        // Six characters are typed, but the stored value below is mVolt: units are cut to five
        // characters.
        TypeInCell(units, "mVolts");
        ClickCell(units, 0, 2); // the label column cannot be chosen
        EXPECT_EQ(units->Row(), 1);
        Press(dialog, "BtnOk");
    });
    EXPECT_EQ(caption, "AK Screen data reader properties");
    // Each entry ends with a bar: entry 1 is the typed unit, while entries 9 and 10 keep their
    // defaults mV and pA.
    EXPECT_EQ(Stored("AK Screen", "Measure Units"), "|mVolt||||||||mV|pA||||||");
    // Only index 0 differs from the defaults, turned off by the first click.
    EXPECT_EQ(Stored("AK Screen", "ReadParams"), "0,1,1,1,1,0,0,0,0,0,0,1,1,1,0,0,0,0,0,1,1,1,1,");

    ScreenRecord record;
    record.Params[22] = 17; // channel 1 by its low four bits
    TBlockList blocks;
    ASSERT_TRUE(plugin.Read(WriteScreenRecords(Dir, "a.dat", {record}), blocks));
    EXPECT_EQ(blocks.Items(0)->YUnits, "mVolt");
    // The twelve parameters kept by default, minus the one at index 0 that was turned off, give 11
    // comment lines.
    EXPECT_EQ(blocks.Items(0)->Comment.Count(), 11);
}

TEST_F(ReaderDialogs, ScreenEscapeInTheEditorGivesTheOldTextBackAndCancelTheRest) {
    ReaderPlugin plugin("rdscreen.dlr");
    std::string shownWhileEditing;
    plugin.Props([&](QWidget* dialog) {
        ShowPage(dialog, "PageControl1", 1);
        auto* units = Child<TDrawGrid>(dialog, "MUGrid");
        // Row 9 holds the default mV; Escape in the editor must leave it as it was.
        ClickCell(units, 1, 9);
        QTest::keyClick(units, 'V');
        ASSERT_NE(units->InplaceEditor(), nullptr);
        QTest::keyClick(units->InplaceEditor(), Qt::Key_Escape);
        EXPECT_EQ(units->InplaceEditor(), nullptr);
        ClickCell(units, 1, 3);
        TypeInCell(units, "nA");
        // Button1 discards the nA typed into row 3 as well, so channel 3 reads with no unit below.
        Press(dialog, "Button1");
    });
    ScreenRecord record;
    record.Params[22] = 3;
    ScreenRecord nine;
    nine.Params[22] = 9;
    // Both reads append to the same list, so item 0 is a.dat's block and item 1 is b.dat's.
    TBlockList blocks;
    ASSERT_TRUE(plugin.Read(WriteScreenRecords(Dir, "a.dat", {record}), blocks));
    ASSERT_TRUE(plugin.Read(WriteScreenRecords(Dir, "b.dat", {nine}), blocks));
    EXPECT_EQ(blocks.Items(0)->YUnits, "");
    EXPECT_EQ(blocks.Items(1)->YUnits, "mV");
}

// ---------------------------------------------------------------------------
// WinTida

struct MaskCase {
    // Names the case in failure messages.
    const char* Name;
    // Works the dialog's controls for this case before the mask is read.
    std::function<void(QWidget*)> Act;
    // The mask expected both in the preview field and in the stored setting.
    std::string Mask;
};

TEST_F(ReaderDialogs, TidaMaskIsBuiltFromTheBoxesAndOffered) {
    const MaskCase cases[] = {
        {"prefix, day and number",
         [](QWidget* d) {
             // Only c0 is clicked, yet day and number appear in the mask, so setting a spin box's
             // value also checks its box.
             ClickBox(Child<QCheckBox>(d, "c0"));
             QTest::keyClicks(Child<QLineEdit>(d, "cr0"), "A");
             Child<QSpinBox>(d, "cr1")->setValue(5);
             Child<QSpinBox>(d, "cr4")->setValue(7);
         },
         "A?05????.007"},
        {"nothing fixed", [](QWidget*) {}, "*.*"},
        {"number only", [](QWidget* d) { Child<QSpinBox>(d, "cr4")->setValue(12); }, "*.012"},
        {"prefix cut to two",
         [](QWidget* d) {
             QTest::keyClicks(Child<QLineEdit>(d, "cr0"), "xyz");
             ClickBox(Child<QCheckBox>(d, "c0"));
         },
         "xy??????.*"},
    };
    // The mask is a two-character prefix, two digits each for cr1, cr2 and cr3, a dot and three
    // digits for cr4; an unfixed position is "?", and a name part with nothing fixed shrinks to
    // "*".
    for (const MaskCase& c : cases) {
        // Calling SetUp again erases the stored mask left by the previous case.
        SetUp();
        // The plug-in is created inside the loop, so each case loads a fresh copy and unloads it
        // at the end of its turn.
        ReaderPlugin plugin("rdtida.dlr");
        std::string preview;
        plugin.Props([&](QWidget* dialog) {
            c.Act(dialog);
            preview = Child<QLineEdit>(dialog, "Mask")->text().toStdString();
            Press(dialog, "BtnOk");
        });
        EXPECT_EQ(preview, c.Mask) << c.Name;
        EXPECT_EQ(Stored("WinTida 264", "FileNameMask"), c.Mask) << c.Name;
        EXPECT_EQ(plugin.Filter(), "WinTida 264 data files (" + c.Mask + ")|" + c.Mask) << c.Name;
    }
}

TEST_F(ReaderDialogs, TidaStoredMaskSetsTheControls) {
    // Every field of the mask is filled, which is why all five boxes are expected to be checked.
    OpenPlacementIni()->WriteString("WinTida 264", "FileNameMask", "ab010299.005");
    ReaderPlugin plugin("rdtida.dlr");
    plugin.Props([&](QWidget* dialog) {
        for (const char* box : {"c0", "c1", "c2", "c3", "c4"})
            EXPECT_TRUE(Child<QCheckBox>(dialog, box)->isChecked()) << box;
        EXPECT_EQ(Child<QLineEdit>(dialog, "cr0")->text(), "ab");
        EXPECT_EQ(Child<QSpinBox>(dialog, "cr1")->value(), 1);
        EXPECT_EQ(Child<QSpinBox>(dialog, "cr2")->value(), 2);
        EXPECT_EQ(Child<QSpinBox>(dialog, "cr3")->value(), 99);
        EXPECT_EQ(Child<QSpinBox>(dialog, "cr4")->value(), 5);
        EXPECT_EQ(Child<QLineEdit>(dialog, "Mask")->text(), "ab010299.005");
        Press(dialog, "BtnCancel");
    });
    // Cancel keeps the stored mask, so the filter still offers it.
    EXPECT_EQ(plugin.Filter(), "WinTida 264 data files (ab010299.005)|ab010299.005");
}

TEST_F(ReaderDialogs, TidaSpinButtonsWrapAround) {
    ReaderPlugin plugin("rdtida.dlr");
    plugin.Props([&](QWidget* dialog) {
        auto* month = Child<QSpinBox>(dialog, "cr2");
        month->setValue(12);
        ClickSpinButton(month, QStyle::SC_SpinBoxUp);
        // Up from 12 wraps round to 0, and a value of 0 unchecks the month box.
        EXPECT_EQ(month->value(), 0);
        EXPECT_FALSE(Child<QCheckBox>(dialog, "c2")->isChecked());
        auto* number = Child<QSpinBox>(dialog, "cr4");
        ClickSpinButton(number, QStyle::SC_SpinBoxDown);
        // Down from the default 0 wraps round to 999, and a non-zero value checks the number box.
        EXPECT_EQ(number->value(), 999);
        EXPECT_TRUE(Child<QCheckBox>(dialog, "c4")->isChecked());
        EXPECT_EQ(Child<QLineEdit>(dialog, "Mask")->text(), "*.999");
        Press(dialog, "BtnCancel");
    });
    // Cancel dropped the 999, so the filter falls back to "*.*".
    EXPECT_EQ(plugin.Filter(), "WinTida 264 data files (*.*)|*.*");
}

TEST_F(ReaderDialogs, TidaRemoveBoxesAndUnitsSteerTheComments) {
    ReaderPlugin plugin("rdtida.dlr");
    plugin.Props([&](QWidget* dialog) {
        EXPECT_TRUE(Child<QCheckBox>(dialog, "RemoveCalFile")->isChecked());
        ClickBox(Child<QCheckBox>(dialog, "RemoveCalFile"));
        ClickBox(Child<QCheckBox>(dialog, "RemoveTimeLength"));
        ShowPage(dialog, "WndPageControl", 1);
        auto* units = Child<TDrawGrid>(dialog, "MUGrid");
        ClickCell(units, 1, 0);
        TypeInCell(units, "µV");
        Press(dialog, "BtnOk");
    });
    // Four flags, one for each of the dialog's removal boxes.
    EXPECT_EQ(Stored("WinTida 264", "RemoveFromComs"), "0,1,1,0,");
    WriteFileBytes(Dir.File("t.tda"), TidaFile{}.Bytes());
    TBlockList blocks;
    ASSERT_TRUE(plugin.Read(Dir.File("t.tda"), blocks));
    ASSERT_EQ(blocks.Count(), 2);
    // The unit typed into the first row of the units grid reaches the first block.
    EXPECT_EQ(blocks.Items(0)->YUnits, "µV");
    // With RemoveCalFile cleared, the calibration file name now leads the trace comment.
    EXPECT_EQ(blocks.Items(0)->Items(0)->Comment, "cal.dat, 00:10:00, cell 3");
}

} // namespace
