// The settings file (TIniFile and its name) and the small routines of
// qelTools: integer lists as text, text replacement, directory search.
#include "CoreTestHelpers.h"
#include "TestSupport.h"
#include "qelHooks.h"
#include "qelIni.h"
#include "qelTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

using namespace velmora;
using velmora::test::ErrorText;
using velmora::test::MessageRecorder;
using velmora::test::ReadFileText;
using velmora::test::TempDir;
using velmora::test::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

// Sets (or, with nullptr, removes) an environment variable for one scope.
class EnvScope {
public:
    // Covers TIniFile's reading, writing and merging of the settings file, its TIniBatch grouping
    // of writes and its shared parse cache, as well as how the settings file's name follows the
    // environment, and the qelTools routines IntsToText, TextToInts, ReplaceAll and FindFiles.
    // EnvScope changes one environment variable and restores it when the scope ends. WriteText,
    // HasLine and Lines let tests edit a file directly and inspect the file's text and list
    // contents. Several tests edit the file from outside between TIniFile calls, to show that each
    // read or write works from the file as it is on disk.
    EnvScope(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name))
            FSaved = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restores the value saved by the constructor, or removes the variable if it did not exist
    // before, so each case leaves the environment as it found it.
    ~EnvScope() {
        if (FSaved)
            ::setenv(FName.c_str(), FSaved->c_str(), 1);
        else
            ::unsetenv(FName.c_str());
    }
    // Copying is disabled because two copies would each restore, or unset, the same variable when
    // destroyed.
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    std::string FName;
    // Empty means the variable was absent before this scope.
    std::optional<std::string> FSaved;
};

void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool HasLine(const std::string& text, const std::string& line) {
    // Putting "\n" in front lets the first line match. A line counts only when a newline follows
    // it, so a last line without one is not found.
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::vector<std::string> Lines(const TStringList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list.Strings(i));
    return lines;
}

} // namespace

// ---- TIniFile ----------------------------------------------------------------------

TEST(IniFile, WritesAreReadBackAndStoredWithoutSpaces) {
    TempDir dir;
    // The cfg/velmora folders do not exist yet; the first write must create them.
    const std::string path = dir.File("cfg/velmora/velmora.INI"); // folders made on demand
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Windows Placement", "TMainForm", "none"), "none");
    EXPECT_FALSE(fs::exists(path)); // reading creates nothing

    ini.WriteString("Windows Placement", "TMainForm", "120,80,640,480,0,");
    ini.WriteInteger("Options", "Count", -5);
    ini.WriteBool("Options", "Flag", true);
    ini.WriteBool("Options", "Other", false);
    ini.WriteString("Options", "Pair", "a=b");
    // The second write replaces the key in place, so the old "Count=-5" line must be gone from the
    // file.
    ini.WriteInteger("Options", "Count", 6); // replaces the key

    EXPECT_EQ(ini.ReadString("Windows Placement", "TMainForm", ""), "120,80,640,480,0,");
    EXPECT_EQ(ini.ReadInteger("Options", "Count", 0), 6);
    EXPECT_TRUE(ini.ReadBool("Options", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Options", "Other", true));
    EXPECT_EQ(ini.ReadString("Options", "Pair", ""), "a=b");
    EXPECT_EQ(ini.ReadString("Options", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("Nowhere", "Count", 42), 42);

    const std::string text = ReadFileText(path);
    // Keys and values are joined by "=" with no spaces. The value "a=b" reads back whole, so only
    // the first "=" splits key from value.
    for (const char* line : {"[Windows Placement]", "TMainForm=120,80,640,480,0,", "[Options]",
                             "Count=6", "Flag=True", "Other=False", "Pair=a=b"})
        EXPECT_TRUE(HasLine(text, line)) << line << " in\n" << text;
    EXPECT_EQ(text.find("Count=-5"), std::string::npos);
}

TEST(IniFile, ObjectsOnOneFileNeverOverwriteEachOther) {
    TempDir dir;
    const std::string path = dir.File("shared.INI");
    TIniFile host(path), plugin(path);
    host.WriteString("Host", "A", "1");
    plugin.WriteString("Plugin", "B", "2");
    // This text goes straight to disk, bypassing TIniFile. Host's next write must keep it and
    // plugin's section, because each write starts from the file's current contents.
    WriteText(path, ReadFileText(path) + "\n[Outside]\nC=3\n"); // another program's edit
    host.WriteString("Host", "D", "4");

    TIniFile reader(path);
    EXPECT_EQ(reader.ReadString("Host", "A", ""), "1");
    EXPECT_EQ(reader.ReadString("Plugin", "B", ""), "2");
    EXPECT_EQ(reader.ReadString("Outside", "C", ""), "3");
    EXPECT_EQ(reader.ReadString("Host", "D", ""), "4");
    EXPECT_EQ(plugin.ReadString("Host", "D", ""), "4"); // every read sees the file as it is now
}

TEST(IniFile, BooleansAndIntegersAreReadLeniently) {
    const struct {
        const char* Text;
        std::optional<bool> Bool; // nullopt: the default
    } cases[] = {
        {"True", true},   {"true", true},        {"TRUE", true},     {"False", false},
        {"false", false}, {"fAlSe", false},      {"1", true},        {"-1", true},
        {"0", false},     {"yes", std::nullopt}, {"", std::nullopt}, {"Truth", std::nullopt},
    };
    TempDir dir;
    const std::string path = dir.File("b.INI");
    TIniFile ini(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        WriteText(path, std::string("[S]\nK=") + c.Text + "\n");
        // Checking with both defaults shows which texts parse, since a default that happens to
        // match the answer cannot hide a parse failure.
        for (bool defaultValue : {false, true})
            EXPECT_EQ(ini.ReadBool("S", "K", defaultValue), c.Bool.value_or(defaultValue));
    }
    // Blanks around the key and the value are ignored, so " 12 " reads as 12. "12x" and an empty
    // value are not integers and return the default.
    WriteText(path, "[S]\nN = 12 \nX=12x\nE=\n");
    EXPECT_EQ(ini.ReadInteger("S", "N", 0), 12);
    EXPECT_EQ(ini.ReadInteger("S", "X", -1), -1);
    EXPECT_EQ(ini.ReadInteger("S", "E", -1), -1);
}

TEST(IniFile, SectionsAndKeysAreFoundCaseBlindAndListedInFileOrder) {
    TempDir dir;
    TIniFile ini(dir.File("s.INI"));
    ini.WriteString("TMainForm.DataStore_Readers", "Item1", "b");
    ini.WriteString("TMainForm.DataStore_Readers", "Item0", "a");
    ini.WriteString("TMainForm.DataStore_Readers", "Count", "2");
    ini.WriteString("Other", "K", "v");

    // Keys are listed in the order they were written to the file, not sorted.
    EXPECT_EQ(ini.ReadSection("TMainForm.DataStore_Readers"),
              (std::vector<std::string>{"Item1", "Item0", "Count"}));
    EXPECT_EQ(ini.ReadString("tmainform.datastore_readers", "ITEM0", ""), "a");
    EXPECT_TRUE(ini.SectionExists("OTHER"));
    EXPECT_TRUE(ini.ValueExists("Other", "k"));
    EXPECT_FALSE(ini.ValueExists("Other", "Missing"));

    // DeleteKey removes one key and keeps the order of the rest. EraseSection then removes the
    // whole section and leaves the "Other" section untouched.
    ini.DeleteKey("TMainForm.DataStore_Readers", "Item1");
    EXPECT_EQ(ini.ReadSection("TMainForm.DataStore_Readers"),
              (std::vector<std::string>{"Item0", "Count"}));
    ini.EraseSection("TMainForm.DataStore_Readers");
    EXPECT_FALSE(ini.SectionExists("TMainForm.DataStore_Readers"));
    EXPECT_TRUE(ini.ReadSection("TMainForm.DataStore_Readers").empty());
    EXPECT_EQ(ini.ReadString("Other", "K", ""), "v");
}

TEST(IniFile, WriteThroughASymbolicLinkUpdatesTheTargetAndKeepsTheLink) {
    TempDir dir;
    fs::create_directory(dir.File("real"));
    const std::string target = dir.File("real/velmora.INI");
    const std::string link = dir.File("link.INI");
    WriteText(target, "[Old]\nK=1\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target, link);

    // A temporary TIniFile is enough, because a write reaches the file before the call returns.
    TIniFile(link).WriteString("New", "K", "2");

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link).string(), target);
    TIniFile direct(target);
    EXPECT_EQ(direct.ReadString("Old", "K", ""), "1");
    EXPECT_EQ(direct.ReadString("New", "K", ""), "2");
    // The write goes to the link's target: the link must still be a link, the target must keep its
    // old section, and its 0600 mode must stay.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write); // the file keeps its mode
}

TEST(IniFile, BlanksAtTheEdgesOfAValueSurviveLaterWrites) {
    TempDir dir;
    const std::string path = dir.File("blanks.INI");
    TIniFile ini(path);
    ini.WriteString("S", "Mark", " ");
    ini.WriteString("S", "Padded", "  a b  ");
    // This third write rewrites the file, so the blanks around the earlier values must survive
    // being read back in and written out again.
    ini.WriteString("S", "Other", "x"); // a rewrite re-reads the values above
    EXPECT_EQ(ini.ReadString("S", "Mark", "?"), " ");
    EXPECT_EQ(ini.ReadString("S", "Padded", "?"), "  a b  ");
    EXPECT_EQ(ini.ReadString("S", "Other", "?"), "x");
}

TEST(IniFile, BatchWritesOnceKeepsOtherWritersAndNests) {
    TempDir dir;
    const std::string path = dir.File("batch.INI");
    TIniFile host(path), plugin(path);
    host.WriteString("Host", "A", "old");
    {
        TIniBatch outer(path);
        {
            TIniBatch inner(path);
            host.WriteString("Host", "A", "new");
            plugin.WriteString("Plugin", "B", "2");
            host.DeleteKey("Host", "Gone");
            // Committing the inner batch writes nothing to disk; only the commit of the outermost
            // batch on the path does.
            inner.Commit(); // the outer batch still holds the writes
        }
        EXPECT_EQ(ReadFileText(path).find("new"), std::string::npos);
        EXPECT_EQ(plugin.ReadString("Host", "A", ""), "new"); // reads see held-back writes
        // This edit on disk happens while writes are held. The commit must merge them into the
        // file as it now is, so the [Outside] section survives.
        WriteText(path, ReadFileText(path) + "\n[Outside]\nC=3\n"); // another program's edit meanwhile
        outer.Commit();
    }
    TIniFile reader(path);
    EXPECT_EQ(reader.ReadString("Host", "A", ""), "new");
    EXPECT_EQ(reader.ReadString("Plugin", "B", ""), "2");
    EXPECT_EQ(reader.ReadString("Outside", "C", ""), "3");
    // After the batch, writes go straight to the file again.
    host.WriteString("Host", "E", "5");
    EXPECT_NE(ReadFileText(path).find("E=5"), std::string::npos);
}

// Reads share one parse of the file while it stays the same: a settings
// file of a megabyte is parsed once for any number of keys read through any
// number of objects, and again only when it has changed. Writes still
// start from the file as it is, so nobody's sections are lost.
TEST(IniFile, ReadsShareOneParseUntilTheFileChanges) {
    TempDir dir;
    const std::string path = dir.File("large.INI");
    std::string text = "[Recent]\n";
    for (int i = 0; i < 20000; ++i)
        text += "File" + std::to_string(i) + "=/data/recordings/2024/november/cell-" +
                std::to_string(i) + ".abf\n";
    text += "[TMainForm]\nBoxer.ColCount=3\n";
    ASSERT_GT(text.size(), 1000000u);
    WriteText(path, text);
    TIniFile host(path), plugin(path);
    // SettingsParseCount counts parses across all TIniFile objects in the process, so only its
    // increase from this point is compared.
    const std::int64_t start = SettingsParseCount();
    const auto parses = [&] { return SettingsParseCount() - start; };

    for (int i = 0; i < 20000; i += 10)
        ASSERT_EQ(host.ReadString("Recent", "File" + std::to_string(i), ""),
                  "/data/recordings/2024/november/cell-" + std::to_string(i) + ".abf");
    EXPECT_EQ(plugin.ReadInteger("TMainForm", "Boxer.ColCount", 0), 3);
    EXPECT_TRUE(plugin.SectionExists("Recent"));
    EXPECT_EQ(plugin.ReadSection("TMainForm"), std::vector<std::string>{"Boxer.ColCount"});
    // About 2000 reads of keys through host, and three more queries through plugin, cost one parse
    // in total.
    EXPECT_EQ(parses(), 1);

    // Another program's edit in place is seen by the next read.
    WriteText(path, text + "[Outside]\nC=3\n");
    EXPECT_EQ(plugin.ReadString("Outside", "C", ""), "3");
    EXPECT_EQ(host.ReadString("Outside", "C", ""), "3");
    // The file changed on disk, so plugin's read parses it again. Host's read then reuses that
    // second parse.
    EXPECT_EQ(parses(), 2);

    // A write parses the file afresh and replaces it; the next read parses
    // the new file, which holds every section.
    plugin.WriteString("Plugin", "K", "v");
    // The write parses the current file once to merge its key, raising the count to 3. The read
    // after it parses the new file, raising it to 4.
    EXPECT_EQ(parses(), 3);
    EXPECT_EQ(host.ReadString("Plugin", "K", ""), "v");
    EXPECT_EQ(host.ReadString("Outside", "C", ""), "3");
    EXPECT_EQ(host.ReadString("Recent", "File19999", ""),
              "/data/recordings/2024/november/cell-19999.abf");
    EXPECT_EQ(parses(), 4);

    // Writes held back by a batch are read from the same parse.
    {
        TIniBatch batch(path);
        for (int i = 0; i < 30; ++i) {
            host.WriteInteger("TMainForm", "Key" + std::to_string(i), i);
            EXPECT_EQ(plugin.ReadInteger("TMainForm", "Key" + std::to_string(i), -1), i);
        }
        // The 30 held writes and their reads all use the same parse, so the count stays at 4.
        EXPECT_EQ(parses(), 4);
    }
    EXPECT_EQ(parses(), 5); // the batch's one write
    EXPECT_EQ(plugin.ReadInteger("TMainForm", "Key29", -1), 29);
    EXPECT_EQ(plugin.ReadString("Plugin", "K", ""), "v");
    // The commit parsed once to merge (5), and the next read parses the file it wrote (6).
    EXPECT_EQ(parses(), 6);
}

TEST(IniFile, WriteThatCannotReplaceTheFileRaisesEWriteError) {
    TempDir dir;
    WriteText(dir.File("plain"), "not a folder");
    // "plain" is a regular file, so no folder can be created beneath it and the write fails.
    const std::string path = dir.File("plain/velmora.INI");
    const std::string message =
        ErrorText<EWriteError>([&] { TIniFile(path).WriteString("S", "K", "v"); });
    EXPECT_EQ(message, "Cannot write " + path + ": Not a directory");
    // A batch raises the same error when it commits.
    TIniBatch batch(path);
    TIniFile(path).WriteString("S", "K", "v");
    // Inside a batch the write is only held, so the failure surfaces when Commit runs.
    EXPECT_THROW(batch.Commit(), EWriteError);
}

// ---- the settings file's name -------------------------------------------------------------

TEST(SettingsFile, NameComesFromTheEnvironment) {
    // VELMORA_INI wins when set and not empty. An empty value counts as unset. A trailing slash on
    // XDG_CONFIG_HOME is dropped, and an empty XDG_CONFIG_HOME falls back to HOME/.config.
    const struct {
        const char *Ini, *Xdg, *Home, *Expected;
    } cases[] = {
        {"/x/y.INI", "/cfg", "/home/u", "/x/y.INI"},
        {"", "/cfg", "/home/u", "/cfg/velmora/velmora.INI"},
        {nullptr, "/cfg/", "/home/u", "/cfg/velmora/velmora.INI"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/velmora/velmora.INI"},
        {nullptr, "", "/home/u", "/home/u/.config/velmora/velmora.INI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        // The three scopes end with each iteration, so every case starts from the test's original
        // environment.
        EnvScope ini("VELMORA_INI", c.Ini), xdg("XDG_CONFIG_HOME", c.Xdg), home("HOME", c.Home);
        EXPECT_EQ(PlacementIniName(), c.Expected);
        EXPECT_EQ(OpenPlacementIni()->FileName(), c.Expected);
    }
    EXPECT_EQ(PlacementIniName(), std::getenv("VELMORA_INI")); // restored for the other tests
}

// ---- integer lists as text --------------------------------------------------------------------

TEST(IntsText, IntsToTextEndsEveryValueWithAComma) {
    const std::int32_t placement[] = {120, 80, 640, 480, 0};
    EXPECT_EQ(IntsToText(placement), "120,80,640,480,0,");
    const std::int32_t negative[] = {-5, 2147483647};
    EXPECT_EQ(IntsToText(negative), "-5,2147483647,");
    EXPECT_EQ(IntsToText({}), "");
    const std::vector<std::int32_t> many(300, 1);
    const std::string text = IntsToText(many);
    // Of the 300 values, only 256 are written, and each ends with a comma, so 256 commas appear.
    EXPECT_EQ(std::count(text.begin(), text.end(), ','), 256);
}

TEST(IntsText, TextToIntsStopsAtTheFirstPieceThatIsNoInteger) {
    const struct {
        std::string Text;
        int HighIndex;
        std::vector<std::int32_t> Expected;
    } cases[] = {
        {"1,2,x,4,", 3, {1, 2, 30, 40}},
        {"1,2,3,4,", 3, {1, 2, 3, 4}},
        {"1,2", 3, {1, 20, 30, 40}}, // no comma after the last piece
        {"", 3, {10, 20, 30, 40}},
        {"5,6,7,8,9,", 1, {5, 6, 30, 40}},
        {"-3,+4,", 3, {-3, 4, 30, 40}},
        {",5,", 3, {10, 20, 30, 40}},
        {"7, 8,", 3, {7, 20, 30, 40}},
        {"1,2,3,4,5,6,", 10, {1, 2, 3, 4}},                 // never beyond the array
        {std::string(255, '0') + "7,", 3, {0, 20, 30, 40}}, // a piece keeps 255 characters
        {"120,80,", -1, {10, 20, 30, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.substr(0, 20));
        std::int32_t storage[5] = {10, 20, 30, 40, 99};
        // The span covers only the first four entries; storage[4] stays 99, showing nothing is
        // written past the span. HighIndex is the last index to fill.
        TextToInts(c.Text, std::span<std::int32_t>(storage, 4), c.HighIndex);
        // A piece without a comma after it is not stored, and an empty first piece or " 8" stops
        // the parse. "+4" is accepted. Only the first 255 characters of a piece are kept, so 255
        // zeros followed by "7" read as 0. A negative HighIndex fills nothing.
        EXPECT_EQ(std::vector<std::int32_t>(storage, storage + 4), c.Expected);
        EXPECT_EQ(storage[4], 99);
    }
}

// ---- ReplaceAll --------------------------------------------------------------------------

TEST(Replace, ReplaceAllSearchesFromTheStartAgainAfterEachReplacement) {
    const struct {
        const char *Search, *Replacement, *Text, *Expected;
    } cases[] = {
        {"\\", "/", "a\\b\\c", "a/b/c"},
        {"ab", "b", "aab", "b"}, // the replacement completes a new occurrence
        {"abc", "", "abcabc", ""},
        {"x", "y", "abc", "abc"},
        {"", "x", "abc", "abc"},
        {"a", "aa", "xax", "xaax"}, // would never end: one pass instead
        {"%s", "<%s>", "%s and %s", "<%s> and <%s>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string text = c.Text;
        // For example, "aab" with "ab" replaced by "b" first gives "ab", and searching again from
        // the start gives "b". When the replacement contains the search text, as with "a" to "aa"
        // or "%s" to "<%s>", only one pass is made.
        ReplaceAll(c.Search, c.Replacement, text);
        EXPECT_EQ(text, c.Expected);
    }
}

// ---- FindFiles ------------------------------------------------------------------------------

TEST(Files, FindFilesListsMatchingEntriesOfEveryKindInNameOrder) {
    TempDir dir;
    for (const char* name : {"b.dlr", "a.dlr", ".hidden.dlr", "D.DLR", "c.txt", "dlr"})
        WriteText(dir.File(name), "x");
    fs::create_directory(dir.File("sub.dlr"));
    fs::permissions(dir.File("a.dlr"), fs::perms::none); // attributes do not matter

    // Names sort by byte value, so "." comes before "D" and "D" before "a". "*.dlr" also matches
    // "D.DLR" and the folder "sub.dlr", and the unreadable "a.dlr" still appears.
    const std::vector<std::string> expected = {dir.File(".hidden.dlr"), dir.File("D.DLR"),
                                               dir.File("a.dlr"), dir.File("b.dlr"),
                                               dir.File("sub.dlr")};
    const struct {
        std::string Folder, Mask;
    } spellings[] = {{dir.Path(), "*.dlr"},
                     {dir.Path() + "/", "*.dlr"},
                     {dir.Path(), "/*.dlr"},
                     {dir.Path() + "/", "/*.dlr"},
                     {dir.Path(), "\\*.dlr"}};
    for (const auto& s : spellings) {
        SCOPED_TRACE(s.Folder + " " + s.Mask);
        TStringList list;
        list.Add("kept");
        // FindFiles appends full paths after what the list already holds, and the "kept" entry
        // shows this. Every spelling of the folder with or without a trailing slash, and of the
        // mask with a leading "/" or "\\", gives the same result.
        EXPECT_TRUE(FindFiles(s.Folder, s.Mask, list));
        std::vector<std::string> withKept = {"kept"};
        withKept.insert(withKept.end(), expected.begin(), expected.end());
        EXPECT_EQ(Lines(list), withKept);
    }

    TStringList all;
    EXPECT_TRUE(FindFiles(dir.Path(), "*", all));
    // The six files and the one folder make 7 entries.
    EXPECT_EQ(all.Count(), 7); // never "." or ".."
    TStringList single;
    EXPECT_TRUE(FindFiles(dir.Path(), "?.txt", single));
    EXPECT_EQ(Lines(single), std::vector<std::string>{dir.File("c.txt")});
}

TEST(Files, FindFilesWithoutMatchesReturnsFalse) {
    TempDir dir;
    WriteText(dir.File("a.so"), "x");
    const struct {
        std::string Folder, Mask;
    } cases[] = {{dir.Path(), "*.dlr"}, {dir.File("missing"), "*"}, {"", "*"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder + " " + c.Mask);
        TStringList list;
        // An empty folder name or a missing folder behaves like a folder with no matches: the call
        // returns false and adds nothing.
        EXPECT_FALSE(FindFiles(c.Folder, c.Mask, list));
        EXPECT_EQ(list.Count(), 0);
    }
}

TEST(Messages, ShowMessageBoxIsCaptionedWithTheApplicationTitle) {
    MessageRecorder recorder;
    recorder.Answer = IDNO;
    // The return value is whatever the handler answers, here the recorder's IDNO. The flags pass
    // through unchanged.
    EXPECT_EQ(ShowMessageBox(nullptr, "Save changes?", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(recorder.Messages.size(), 1u);
    EXPECT_EQ(recorder.Messages[0].Text, "Save changes?");
    EXPECT_EQ(recorder.Messages[0].Caption, ApplicationTitle());
    EXPECT_EQ(recorder.Messages[0].Flags, MB_YESNO | MB_ICONQUESTION);
}
