// TFormStorage: a main window's settings written to the settings file and
// read back into a fresh window, the exact keys, and a file that holds
// garbage, another version, or nothing at all.
#include "TestSupport.h"
#include "qelFormStorage.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace velmora;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The tests erase this section in SetUp, so each one starts with no stored settings for the
// window. The second name is the section where the tests expect the "DataStore.Readers" list: the
// window's section joined with the list key, its point written as an underscore.
constexpr const char* Section = "TMainForm";
constexpr const char* ReadersSection = "TMainForm.DataStore_Readers";

// A main window in small: real controls for some settings, plain fields for
// the rest, all listed in its storage as the window lists them.
struct TSettingsForm {
    // Window is declared before the controls that take it as parent, and Qt frees those children
    // with it. Storage is declared last, so it is destroyed first and its getters and setters,
    // which capture this, never outlive the controls they read.
    QWidget Window;
    QLineEdit* InitialDir = new QLineEdit(&Window);
    QWidget* Grid = new QWidget(&Window);
    QCheckBox* ShowTime = new QCheckBox(&Window);
    // These starting values are the "designed" state that ExpectDesigned checks. A restore that
    // changes nothing leaves them as they are.
    int FilterIndex = 1;
    bool RecentVisible = true;
    int ColCount = 3;
    double Zoom = 1.0;
    std::vector<std::string> Readers;
    // All entries below are stored under Section, so the tests read them back with Text and Write
    // with that same name.
    TFormStorage Storage{Section};

    // The entries are registered in this order, and the Save test expects StoredProps in exactly
    // this order. Each entry pairs a getter, which Save reads, with a setter, which Restore calls.
    TSettingsForm() {
        InitialDir->setText("/home");
        // 137 is the designed grid width. The missing-file test reads "137" back once Save has
        // created the file.
        Grid->resize(137, 100);
        ShowTime->setChecked(false);
        Storage.AddString(
            "DlgOpen.InitialDir", [this] { return InitialDir->text().toStdString(); },
            [this](const std::string& dir) { InitialDir->setText(QString::fromStdString(dir)); });
        Storage.AddInteger(
            "DlgOpen.FilterIndex", [this] { return FilterIndex; },
            [this](std::int32_t index) { FilterIndex = index; });
        Storage.AddInteger(
            "Grid.Width", [this] { return Grid->width(); },
            [this](std::int32_t width) { Grid->resize(width, Grid->height()); });
        Storage.AddStrings(
            "DataStore.Readers", [this] { return Readers; },
            [this](const std::vector<std::string>& readers) { Readers = readers; });
        Storage.AddBool(
            "RecentFilesMenu.Visible", [this] { return RecentVisible; },
            [this](bool visible) { RecentVisible = visible; });
        Storage.AddInteger(
            "Boxer.ColCount", [this] { return ColCount; },
            [this](std::int32_t count) { ColCount = count; });
        Storage.AddBool(
            "Boxer.ShowTime", [this] { return ShowTime->isChecked(); },
            [this](bool show) { ShowTime->setChecked(show); });
        Storage.AddFloat(
            "Boxer.Zoom", [this] { return Zoom; }, [this](double zoom) { Zoom = zoom; });
        // DefineValue names a value with no getter or setter. The Save test shows it is not listed
        // in StoredProps, and the missing-file test shows it is not written until it has been
        // given a value.
        Storage.DefineValue("Compress");
    }

    // Everything away from the designed values.
    void Change() {
        // Every value differs from its designed one, so after Restore a test can tell restored
        // values from untouched ones. The blank in the folder name checks that inner spaces
        // survive the round trip.
        InitialDir->setText("/data/rec files");
        FilterIndex = 4;
        Grid->resize(210, 100);
        Readers = {"/opt/velmora/rdabf.dlr", "/opt/velmora/pulse.dlr"};
        RecentVisible = false;
        ColCount = 5;
        ShowTime->setChecked(true);
        // 0.1 is expected to come back as the text "0.1" and compare equal after Restore.
        Zoom = 0.1;
        // This gives Compress a value, so Save writes it, as "False".
        Storage.SetStoredBool("Compress", false);
    }
};

// The settings every test starts from: none.
class FormStorage : public ::testing::Test {
protected:
    // Only the two sections are erased. Anything else in the shared settings file stays as it is.
    void SetUp() override {
        auto ini = OpenPlacementIni();
        ini->EraseSection(Section);
        ini->EraseSection(ReadersSection);
    }
    static std::string Text(const std::string& key) {
        return OpenPlacementIni()->ReadString(Section, key, "<none>");
    }
    // This writes raw text straight into the file, bypassing TFormStorage, so tests can plant
    // garbage or hand-written keys.
    static void Write(const std::string& section, const std::string& key,
                      const std::string& value) {
        OpenPlacementIni()->WriteString(section, key, value);
    }
};

// Points the settings file elsewhere for the scope.
class TSettingsFileAt {
public:
    // Remembers the current file name before VELMORA_INI is changed. The destructor sets the
    // variable back to it. The tests below rely on OpenPlacementIni and PlacementIniName following
    // the variable.
    explicit TSettingsFileAt(const std::string& path) : FPrevious(PlacementIniName()) {
        ::setenv("VELMORA_INI", path.c_str(), 1);
    }
    ~TSettingsFileAt() { ::setenv("VELMORA_INI", FPrevious.c_str(), 1); }
    // Copies are deleted so the previous name is restored exactly once.
    TSettingsFileAt(const TSettingsFileAt&) = delete;
    TSettingsFileAt& operator=(const TSettingsFileAt&) = delete;

private:
    std::string FPrevious;
};

// StoredBool("Compress", true) returns its default only while Compress has no stored value, so the
// last check also shows nothing was read for it.
void ExpectDesigned(const TSettingsForm& form) {
    EXPECT_EQ(form.InitialDir->text(), "/home");
    EXPECT_EQ(form.FilterIndex, 1);
    EXPECT_EQ(form.Grid->width(), 137);
    EXPECT_TRUE(form.Readers.empty());
    EXPECT_TRUE(form.RecentVisible);
    EXPECT_EQ(form.ColCount, 3);
    EXPECT_FALSE(form.ShowTime->isChecked());
    EXPECT_EQ(form.Zoom, 1.0);
    EXPECT_TRUE(form.Storage.StoredBool("Compress", true));
}

// Save turns each entry key's point into an underscore. For example "Grid.Width" becomes
// "Grid_Width". Booleans are written as "True" and "False", and the version goes under VersionKey.
TEST_F(FormStorage, SaveWritesOneKeyPerEntryWithItsPointAsUnderscore) {
    TSettingsForm form;
    form.Change();
    form.Storage.SetVersion(2);
    form.Storage.Save();

    EXPECT_EQ(Text("DlgOpen_InitialDir"), "/data/rec files");
    EXPECT_EQ(Text("DlgOpen_FilterIndex"), "4");
    EXPECT_EQ(Text("Grid_Width"), "210");
    EXPECT_EQ(Text("RecentFilesMenu_Visible"), "False");
    EXPECT_EQ(Text("Boxer_ColCount"), "5");
    EXPECT_EQ(Text("Boxer_ShowTime"), "True");
    EXPECT_EQ(Text("Boxer_Zoom"), "0.1");
    EXPECT_EQ(Text("Compress"), "False");
    EXPECT_EQ(Text(TFormStorage::VersionKey), "2");
    // A list is not written as a key of Section. It gets its own section holding Count and Item0,
    // Item1 and so on.
    EXPECT_EQ(Text("DataStore_Readers"), "<none>") << "a list has a section of its own";
    auto ini = OpenPlacementIni();
    EXPECT_THAT(ini->ReadSection(ReadersSection), ElementsAre("Count", "Item0", "Item1"));
    EXPECT_EQ(ini->ReadString(ReadersSection, "Count", ""), "2");
    EXPECT_EQ(ini->ReadString(ReadersSection, "Item1", ""), "/opt/velmora/pulse.dlr");
    // The raw file text is checked too, so each setting must appear as a plain "key=value" line.
    EXPECT_THAT(test::ReadFileText(PlacementIniName()), HasSubstr("\nBoxer_ColCount=5\n"));
    // Compress, which was only defined by name, is not among the stored properties.
    EXPECT_THAT(form.Storage.StoredProps(),
                ElementsAre("DlgOpen.InitialDir", "DlgOpen.FilterIndex", "Grid.Width",
                            "DataStore.Readers", "RecentFilesMenu.Visible", "Boxer.ColCount",
                            "Boxer.ShowTime", "Boxer.Zoom"));
}

// The inner scope destroys the saving form before the fresh form is built, so everything the fresh
// one gets comes from the file.
TEST_F(FormStorage, RestoreBringsEverySettingBackIntoAFreshForm) {
    {
        TSettingsForm form;
        form.Change();
        form.Storage.Save();
    }
    TSettingsForm fresh;
    ExpectDesigned(fresh);
    fresh.Storage.Restore();
    EXPECT_EQ(fresh.InitialDir->text(), "/data/rec files");
    EXPECT_EQ(fresh.FilterIndex, 4);
    EXPECT_EQ(fresh.Grid->width(), 210);
    EXPECT_THAT(fresh.Readers, ElementsAre("/opt/velmora/rdabf.dlr", "/opt/velmora/pulse.dlr"));
    EXPECT_FALSE(fresh.RecentVisible);
    EXPECT_EQ(fresh.ColCount, 5);
    EXPECT_TRUE(fresh.ShowTime->isChecked());
    EXPECT_EQ(fresh.Zoom, 0.1);
    EXPECT_FALSE(fresh.Storage.StoredBool("Compress", true));
    // A stored boolean can also be read as a string, and it gives back the text that Save wrote.
    EXPECT_EQ(fresh.Storage.StoredString("Compress", ""), "False");
}

// Every numeric, boolean and list entry gets the same unusable text, and Restore must leave each
// of those at its designed value. "1e999" overflows a double, and "nan" is not accepted as a float
// either.
TEST_F(FormStorage, GarbageInEveryKeyKeepsEveryValue) {
    const char* garbage[] = {"",      " ",   "yes",   "12abc",     "0x10",
                             "1.5.2", "nan", "1e999", "True False"};
    for (const char* text : garbage) {
        SCOPED_TRACE(std::string("stored text \"") + text + "\"");
        for (const char* key : {"DlgOpen_FilterIndex", "Grid_Width", "RecentFilesMenu_Visible",
                                "Boxer_ColCount", "Boxer_ShowTime", "Boxer_Zoom", "Compress"})
            Write(Section, key, text);
        Write(Section, "DlgOpen_InitialDir", text);
        Write(ReadersSection, "Count", text);
        Write(ReadersSection, "Item0", text);

        TSettingsForm form;
        form.Storage.Restore();
        // A folder is any text at all, blanks around it included.
        EXPECT_EQ(form.InitialDir->text().toStdString(), text);
        // The folder is set back to its designed text so that ExpectDesigned can check every other
        // value in one call.
        form.InitialDir->setText("/home");
        ExpectDesigned(form);
        // The same garbage in Compress reads as neither an integer nor a float, so the given
        // defaults come back.
        EXPECT_EQ(form.Storage.StoredInteger("Compress", 7), 7);
        EXPECT_EQ(form.Storage.StoredFloat("Compress", 2.5), 2.5);
    }

    // Numbers out of an integer's range are no integers.
    for (const char* text : {"2147483648", "-2147483649"}) {
        Write(Section, "Grid_Width", text);
        TSettingsForm form;
        form.Storage.Restore();
        EXPECT_EQ(form.Grid->width(), 137) << text;
    }
}

// Each case is an inconsistent list section. Restore must leave the current list untouched rather
// than apply part of it.
TEST_F(FormStorage, ListsThatDoNotAddUpKeepTheCurrentList) {
    struct Case {
        const char* Name;
        std::vector<std::pair<const char*, const char*>> Keys;
    };
    const Case cases[] = {
        {"fewer items than counted", {{"Count", "3"}, {"Item0", "a"}, {"Item1", "b"}}},
        {"a negative count", {{"Count", "-1"}}},
        {"a gap in the items", {{"Count", "2"}, {"Item0", "a"}, {"Item2", "c"}}},
        {"no count", {{"Item0", "a"}}},
        {"a count far beyond the items", {{"Count", "2000000000"}, {"Item0", "a"}}},
    };
    for (const Case& c : cases) {
        // The section is cleared for each case, so keys from an earlier case cannot fill a gap in
        // a later one.
        OpenPlacementIni()->EraseSection(ReadersSection);
        for (const auto& [key, value] : c.Keys)
            Write(ReadersSection, key, value);
        TSettingsForm form;
        form.Readers = {"/kept.dlr"};
        form.Storage.Restore();
        EXPECT_THAT(form.Readers, ElementsAre("/kept.dlr")) << c.Name;
    }
}

// Saving a shorter list removes the old surplus items. Saving an empty list removes the whole
// section.
TEST_F(FormStorage, ShorterAndEmptyListsLeaveNoOldItemsBehind) {
    TSettingsForm form;
    form.Readers = {"a.dlr", "b.dlr", "c.dlr"};
    form.Storage.Save();
    form.Readers = {"z.dlr"};
    form.Storage.Save();
    EXPECT_THAT(OpenPlacementIni()->ReadSection(ReadersSection), ElementsAre("Count", "Item0"));

    form.Readers.clear();
    form.Storage.Save();
    EXPECT_FALSE(OpenPlacementIni()->SectionExists(ReadersSection));
    TSettingsForm fresh;
    fresh.Readers = {"designed.dlr"};
    fresh.Storage.Restore();
    // With no list section in the file, Restore keeps the current list instead of emptying it.
    EXPECT_THAT(fresh.Readers, ElementsAre("designed.dlr")) << "nothing stored, nothing read";
}

// Texts are matched without regard to case or surrounding blanks. Numbers count too: 0 is false
// and any other integer, -3 for example, is true.
TEST_F(FormStorage, BooleansReadCaseBlind) {
    struct Case {
        const char* Text;
        bool Expected;
    };
    const Case cases[] = {{"True", true},   {"TRUE", true},   {"tRuE", true},   {"False", false},
                          {"FALSE", false}, {"false", false}, {" True ", true}, {"0", false},
                          {"1", true},      {"-3", true}};
    for (const Case& c : cases) {
        Write(Section, "RecentFilesMenu_Visible", c.Text);
        Write(Section, "Compress", c.Text);
        TSettingsForm form;
        // The field starts at the opposite of the expected value, so a Restore that did nothing
        // would fail the check.
        form.RecentVisible = !c.Expected;
        form.Storage.Restore();
        EXPECT_EQ(form.RecentVisible, c.Expected) << c.Text;
        EXPECT_EQ(form.Storage.StoredBool("Compress", !c.Expected), c.Expected) << c.Text;
    }
}

// The file and both of its folders are missing. Restore still runs the owner's handler once but
// creates nothing. Save then creates the folders and the file.
TEST_F(FormStorage, AMissingFileKeepsTheDesignAndSaveCreatesIt) {
    test::TempDir dir;
    const std::string path = dir.File("new/folder/velmora.INI");
    TSettingsFileAt settingsFile(path);
    int restored = 0;
    {
        TSettingsForm form;
        form.Storage.OnRestorePlacement = [&] { ++restored; };
        form.Storage.Restore();
        EXPECT_EQ(restored, 1);
        ExpectDesigned(form);
        EXPECT_FALSE(FileExists(path));
        form.Storage.Save();
    }
    EXPECT_EQ(OpenPlacementIni()->ReadString(Section, "Grid_Width", ""), "137");
    EXPECT_EQ(OpenPlacementIni()->ReadString(Section, "Compress", "<none>"), "<none>")
        << "a value that never got one is not written";
}

// A plain file stands where a folder is needed, so Save cannot create the settings file and throws
// EWriteError.
TEST_F(FormStorage, AFailedWriteRaisesTheSettingsFilesError) {
    test::TempDir dir;
    test::WriteFileBytes(dir.File("plain-file"), {'x'});
    // A folder that is a file: nothing can be created under it.
    TSettingsFileAt settingsFile(dir.File("plain-file/velmora.INI"));
    TSettingsForm form;
    EXPECT_THROW(form.Storage.Save(), EWriteError);
}

// Settings saved with version 1 are skipped by a storage at version 2, and the handler still runs.
// The same version restores them. Once the version key is removed, any version reads them.
TEST_F(FormStorage, AnotherVersionsSettingsAreNotRestored) {
    {
        TSettingsForm form;
        form.Change();
        form.Storage.SetVersion(1);
        form.Storage.Save();
    }
    TSettingsForm newer;
    newer.Storage.SetVersion(2);
    bool restoreRan = false;
    newer.Storage.OnRestorePlacement = [&] { restoreRan = true; };
    newer.Storage.Restore();
    ExpectDesigned(newer);
    EXPECT_TRUE(restoreRan) << "the owner still finishes its part";

    TSettingsForm same;
    same.Storage.SetVersion(1);
    same.Storage.Restore();
    EXPECT_EQ(same.ColCount, 5);

    // Settings written by hand, without a version, are read.
    OpenPlacementIni()->DeleteKey(Section, TFormStorage::VersionKey);
    newer.Storage.Restore();
    EXPECT_EQ(newer.ColCount, 5);
}

// OnSavePlacement runs before the entries are read, so its ColCount of 7 is saved, and it may add
// keys of its own to the section. OnRestorePlacement runs after the entries have been set.
TEST_F(FormStorage, TheOwnersHandlersRunAroundTheStoredSettings) {
    TSettingsForm form;
    char markChar = '*';
    form.Storage.OnSavePlacement = [&] {
        // Runs before the list is written: what it changes is saved.
        form.ColCount = 7;
        OpenPlacementIni()->WriteString(Section, "Boxer_MarkChar", std::string(1, markChar));
    };
    form.Storage.Save();
    EXPECT_EQ(Text("Boxer_ColCount"), "7");
    EXPECT_EQ(Text("Boxer_MarkChar"), "*");

    TSettingsForm fresh;
    int colCountSeen = 0;
    fresh.Storage.OnRestorePlacement = [&] {
        colCountSeen = fresh.ColCount;
        markChar = OpenPlacementIni()->ReadString(Section, "Boxer_MarkChar", "")[0];
    };
    markChar = 0;
    fresh.Storage.Restore();
    EXPECT_EQ(colCountSeen, 7) << "the stored settings are in place when the handler runs";
    EXPECT_EQ(markChar, '*');
}

// The throwing setter loses only its own setting. Restore catches EConvertError and still sets
// ShowTime from the entry after it.
TEST_F(FormStorage, ASetterThatRefusesAValueCostsOnlyThatSetting) {
    Write(Section, "Boxer_ColCount", "0");
    Write(Section, "Boxer_ShowTime", "True");
    TFormStorage storage(Section);
    int colCount = 3;
    storage.AddInteger(
        "Boxer.ColCount", [&] { return colCount; },
        [&](std::int32_t count) {
            if (count < 1)
                throw EConvertError("no boxer of 0 columns");
            colCount = count;
        });
    bool showTime = false;
    storage.AddBool(
        "Boxer.ShowTime", [&] { return showTime; }, [&](bool show) { showTime = show; });
    EXPECT_NO_THROW(storage.Restore());
    EXPECT_EQ(colCount, 3);
    EXPECT_TRUE(showTime);
}

// A named value has no stored value until it is set. A typed read returns the default when the
// stored text does not convert, as "abc" read as an integer shows, while integer 12 reads as float
// 12.0.
TEST_F(FormStorage, NamedValuesReadAsTheirTypeOrTheDefault) {
    TFormStorage storage(Section);
    EXPECT_FALSE(storage.HasValue("Compress"));
    EXPECT_TRUE(storage.StoredBool("Compress", true));
    storage.SetStoredInteger("Count", 12);
    storage.SetStoredFloat("Scale", -2.25);
    storage.SetStoredString("Name", "abc");
    EXPECT_EQ(storage.StoredInteger("Count", 0), 12);
    EXPECT_EQ(storage.StoredFloat("Scale", 0), -2.25);
    EXPECT_EQ(storage.StoredString("Name", ""), "abc");
    EXPECT_EQ(storage.StoredInteger("Name", 5), 5);
    EXPECT_EQ(storage.StoredFloat("Count", 0), 12.0);
    storage.Save();
    EXPECT_EQ(Text("Count"), "12");
    EXPECT_EQ(Text("Scale"), "-2.25");

    Write(Section, "Scale", "3.5");
    // Restore reads only the names given to DefineValue. Count is in the file but stays unread,
    // and Missing, which has no key, stays without a value.
    TFormStorage other(Section);
    other.DefineValue("Scale");
    other.DefineValue("Missing");
    other.Restore();
    EXPECT_EQ(other.StoredFloat("Scale", 0), 3.5);
    EXPECT_FALSE(other.HasValue("Missing"));
    EXPECT_FALSE(other.HasValue("Count")) << "only defined values are read";
}

} // namespace
