// The frames file: what it holds, that it reads back exactly, and that a
// file that is not a whole frames file leaves the frames alone.
#include "FramesTestHelpers.h"
#include "TestSupport.h"

#include "FramesFile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// Converts the text byte for byte, so embedded zero bytes, a byte order mark and missing line ends
// reach the file exactly as written.
void WriteText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Every setting in use, with values that need all the digits of an
// extended number and both states of the Store mark.
void FillVaried(TFrames& frames) {
    AddFrames(frames,
              {{0, 1, 3, 0, 0, -1},
               {1, 0.1L, 1.0L / 3, 1, 0.25L, 2},
               {2, -2.5L, 1e-7L, 0, 1e30L, -1},
               {3, 12345.678901234567891L, 0, 1, -3, 0},
               {4, 0, 0, 0, 0, -1}},
              4);
    // Clearing the mark on frames 1 and 3 leaves both marked and unmarked frames in the list, so
    // the store column is checked with both values.
    frames.Items(1)->Marked = false;
    frames.Items(3)->Marked = false;
}

// The fixture starts with a non-empty list and a set Block and Baseline. A load that works must
// replace only the list, and a load that fails must leave all of it as it was.
class FramesFile : public ::testing::Test {
protected:
    // The frames a failed load must leave alone.
    FramesFile() {
        // Each row gives the six settings in the order of Params: function type, left bound, right
        // bound, invert, extremum width and shift of the bounds.
        AddFrames(Frames, {{2, 5, 6, 1, 0, -1}, {1, 0, 9, 0, 0, 3}}, 3);
        Frames.Items(1)->Marked = false;
        // Block and Baseline belong to the analysis, not to the file, so the tests check that
        // loading keeps them.
        Frames.Block = &Analysed;
        Frames.Baseline = 42;
    }
    TempDir Dir;
    TBlock Analysed;
    TFrames Frames;
};

// The file is loaded into the fixture's two-frame list, so matching states also show that the old
// frames were replaced and none were appended.
TEST_F(FramesFile, RoundTripKeepsEverySettingAndTheStoreMark) {
    TFrames saved;
    FillVaried(saved);
    const std::string path = Dir.File("varied.frs");
    SaveFramesFile(path, saved);
    // The sample count 4 is the one FillVaried used. Because loading takes the sample count from
    // the caller, any other number would make the states differ.
    LoadFramesFile(path, Frames, 4);
    EXPECT_EQ(StateOf(Frames), StateOf(saved));
    // What the frames analyse stays.
    EXPECT_EQ(Frames.Block, &Analysed);
    EXPECT_EQ(Frames.Baseline, 42);
}

// The file stores only settings and the store mark. Each loaded frame gets the number of zero
// samples the caller asks for, and a negative request gives none.
TEST_F(FramesFile, LoadedFramesGetTheSamplesTheCallerAsksFor) {
    TFrames saved;
    FillVaried(saved);
    const std::string path = Dir.File("varied.frs");
    SaveFramesFile(path, saved);
    // Zero, one, several and a negative count are tried on the same file. Each load replaces the
    // result of the one before.
    for (const std::int32_t samples : {0, 1, 9, -3}) {
        SCOPED_TRACE(samples);
        LoadFramesFile(path, Frames, samples);
        ASSERT_EQ(Frames.Count(), saved.Count());
        for (std::int32_t i = 0; i < Frames.Count(); ++i) {
            const TTrace& frame = *Frames.Items(i);
            EXPECT_EQ(frame.Count(), samples < 0 ? 0 : samples);
            EXPECT_EQ(frame.DataType(), dtSingle);
            EXPECT_EQ(frame.TimeCount(), -1);
            for (std::int32_t k = 0; k < frame.Count(); ++k)
                EXPECT_EQ(frame.Get(k), 0);
        }
    }
}

// A comma is set as the decimal separator, but the expected text still uses points. The output
// therefore does not follow the locale.
TEST_F(FramesFile, TextIsReadableAndIndependentOfTheLocale) {
    TFrames frames;
    AddFrames(frames, {{0, 1, 3, 0, 0, -1}, {1, 0.5L, 2.25L, 1, 0, -1}, {16, 0, 0, 0, 0, -1}});
    frames.Items(1)->Marked = false;
    DecimalSeparator comma(',');
    // Types with a name are written as that name, and type 16 is written as its number. The last
    // column is the Marked flag as 1 or 0, and the end line repeats the frame count.
    EXPECT_EQ(FramesFileText(frames),
              "Velmora Frames 1\n"
              "# type left right invert extremum-width shift-bounds-by store\n"
              "frame Mean 1 3 0 0 -1 1\n"
              "frame Maximum 0.5 2.25 1 0 -1 0\n"
              "frame 16 0 0 0 0 -1 1\n"
              "end 3\n");
    // An empty list still gets the header, the comment line and an end line with the count 0.
    TFrames empty;
    EXPECT_EQ(FramesFileText(empty),
              "Velmora Frames 1\n"
              "# type left right invert extremum-width shift-bounds-by store\n"
              "end 0\n");
}

// Only the flag of a stored Invert is written, so the file reads back.
TEST_F(FramesFile, InvertIsWrittenAsItsFlag) {
    TFrames frames;
    // The invert values 6 and 7 are written as 0 and 1, which is their lowest bit.
    AddFrames(frames, {{0, 1, 3, 6, 0, -1}, {0, 1, 3, 7, 0, -1}});
    EXPECT_EQ(FramesFileText(frames),
              "Velmora Frames 1\n"
              "# type left right invert extremum-width shift-bounds-by store\n"
              "frame Mean 1 3 0 0 -1 1\n"
              "frame Mean 1 3 1 0 -1 1\n"
              "end 2\n");
}

TEST_F(FramesFile, AreaAndPeakAreWrittenAndReadByName) {
    TFrames frames;
    AddFrames(frames, {{3, 1, 3, 0, 0, -1}, {4, 0.5L, 2, 1, 0, -1}});
    EXPECT_EQ(FramesFileText(frames),
              "Velmora Frames 1\n"
              "# type left right invert extremum-width shift-bounds-by store\n"
              "frame Area 1 3 0 0 -1 1\n"
              "frame Peak 0.5 2 1 0 -1 1\n"
              "end 2\n");
    // ReadFramesText parses text held in memory. The name is used only in messages, and 3 is the
    // sample count. Names are matched in any case, and the frames keep the order of their lines.
    ReadFramesText("Velmora Frames 1\nframe peak 0 1 0 0 -1 1\nframe AREA 1 2 0 0 -1 0\nend 2\n",
                   "mixed.frs", 3, Frames);
    ASSERT_EQ(Frames.Count(), 2);
    // Params index 0 holds the function type: Peak is 4 and Area is 3.
    EXPECT_EQ(Frames.Items(0)->Params.Get(fsFunctionType), 4);
    EXPECT_EQ(Frames.Items(1)->Params.Get(fsFunctionType), 3);
}

// A whole file that lists no frames is a successful load, so it clears the fixture's two frames
// instead of keeping them as a damaged file would.
TEST_F(FramesFile, AFileWithoutFramesEmptiesTheList) {
    TFrames empty;
    const std::string path = Dir.File("none.frs");
    SaveFramesFile(path, empty);
    LoadFramesFile(path, Frames, 3);
    EXPECT_EQ(Frames.Count(), 0);
}

// A text that is not followed by a terminating zero (a mapped file, a
// buffer): numbers are read within their fields and never beyond the text.
TEST_F(FramesFile, TextWithoutATerminatingZeroIsReadWithinItsBytes) {
    const std::string source = "Velmora Frames 1\nframe 2 1.5 3 0 0 -1 1\nend 1\n";
    const std::vector<char> bytes(source.begin(), source.end());
    // The first cut is the whole text. The second ends right after "end 1" with no line end. In
    // both cases the view over the vector has no zero byte after it.
    for (std::size_t cut : {source.size(), source.find("end 1") + 5}) {
        TFrames read;
        ReadFramesText(std::string_view(bytes.data(), cut), "buffer.frs", 2, read);
        ASSERT_EQ(read.Count(), 1) << cut;
        // The left bound 1.5 is Params index 1. Reading it correctly shows the number was parsed
        // inside its field.
        EXPECT_EQ(read.Items(0)->Params.Get(1), 1.5L) << cut;
    }
}

TEST_F(FramesFile, WhatPeopleWriteByHandIsRead) {
    const std::string variants[] = {
        // As written.
        "Velmora Frames 1\nframe Mean 1 3 0 0 -1 1\nframe Minimum 0.5 2 1 0 -1 0\nend 2\n",
        // CR LF, a byte order mark, tabs, comments, blank lines, any case.
        "\xEF\xBB\xBFVelmora Frames 1  \r\n# mine\r\n\r\n\tframe\tmean 1 3 0 0 -1 1\r\n"
        "  # another\r\nframe MINIMUM   0.5 2.0 1 0 -1 0\r\nend 2\r\n\r\n",
        // Numbers for the types, no final line end, blank lines after the end.
        "Velmora Frames 1\nframe 0 1e0 3 0 0 -1 1\nframe 2 5e-1 2 1 0.0 -1 0\nend 2\n\n  \n",
        "Velmora Frames 1\nframe Mean 1 3 0 0 -1 1\nframe Minimum 0.5 2 1 0 -1 0\nend 2",
    };
    TFrames expected;
    // The expected frames use the same sample count, 2, that each load asks for, so only the
    // parsed settings can differ.
    AddFrames(expected, {{0, 1, 3, 0, 0, -1}, {2, 0.5L, 2, 1, 0, -1}}, 2);
    expected.Items(1)->Marked = false;
    for (const std::string& text : variants) {
        SCOPED_TRACE(text);
        const std::string path = Dir.File("hand.frs");
        // Every variant is written over the same path, and its load replaces the list left by the
        // variant before.
        WriteText(path, text);
        LoadFramesFile(path, Frames, 2);
        EXPECT_EQ(StateOf(Frames), StateOf(expected));
    }
}

TEST_F(FramesFile, DamagedOrForeignFilesLeaveTheFramesAlone) {
    const std::string good =
        "Velmora Frames 1\nframe Mean 1 3 0 0 -1 1\nframe Maximum 2 3 1 0 -1 0\nend 2\n";
    std::string huge = "Velmora Frames 1\n";
    // Comment lines are added until the text is just larger than FramesFileMaxBytes. A valid end
    // line then follows, so the size is the only thing wrong with this text.
    while (huge.size() <= static_cast<std::size_t>(FramesFileMaxBytes))
        huge += "# a comment line that makes the file larger than a frames file may be\n";
    huge += "end 0\n";
    std::string binary = good;
    binary[30] = '\0';
    const struct {
        const char* Name;
        std::string Text;
        const char* Message;
    } cases[] = {
        {"empty", "", "is empty"},
        {"only blanks", " \n\n\t\n", "is empty"},
        {"a settings file", "[Windows Placement]\nTMainForm=10,10,300,200,0,\n",
         "is not a Velmora Frames file"},
        {"binary", std::string("RDT2\x01\x00\x00\x00\xff\xfe", 10), "is not a Velmora Frames file"},
        {"another program's text", "frame Mean 1 3 0 0 -1 1\nend 1\n",
         "is not a Velmora Frames file"},
        {"a newer version", "Velmora Frames 2\nend 0\n", "has the version \"2\""},
        {"cut before the end line", good.substr(0, good.find("end")), "is truncated"},
        {"cut inside a frame line", good.substr(0, good.find("-1 0")),
         "line 3: a frame line holds 5 values"},
        {"cut inside the header", good.substr(0, 10), "is not a Velmora Frames file"},
        {"binary inside", binary, "line 2: it holds binary data"},
        {"end counts more", "Velmora Frames 1\nframe Mean 1 3 0 0 -1 1\nend 2\n",
         "counts 2 frames, the file lists 1"},
        {"end counts less", "Velmora Frames 1\nframe Mean 1 3 0 0 -1 1\nend 0\n",
         "counts 0 frames"},
        {"end without a count", "Velmora Frames 1\nend\n", "does not give the number"},
        {"end with a word", "Velmora Frames 1\nend two\n", "does not give the number"},
        {"text after the end", good + "frame Mean 1 3 0 0 -1 1\n",
         "line 5: text after the end line"},
        {"comment after the end", good + "# late\n", "text after the end line"},
        {"unknown line", "Velmora Frames 1\nframes Mean 1 3 0 0 -1 1\nend 1\n",
         "line 2: unknown line \"frames Mean"},
        {"too few values", "Velmora Frames 1\nframe Mean 1 3 0 0 -1\nend 1\n",
         "holds 6 values instead of 7"},
        {"too many values", "Velmora Frames 1\nframe Mean 1 3 0 0 -1 1 1\nend 1\n",
         "holds 8 values"},
        {"unknown type", "Velmora Frames 1\nframe Median 1 3 0 0 -1 1\nend 1\n",
         "the function type \"Median\" is unknown"},
        {"fractional type", "Velmora Frames 1\nframe 1.5 1 3 0 0 -1 1\nend 1\n",
         "the function type \"1.5\" is not an integer"},
        {"letters as a bound", "Velmora Frames 1\nframe Mean one 3 0 0 -1 1\nend 1\n",
         "the left bound \"one\" is not a number"},
        {"comma as a bound", "Velmora Frames 1\nframe Mean 1,5 3 0 0 -1 1\nend 1\n",
         "the left bound \"1,5\" is not a number"},
        {"infinite bound", "Velmora Frames 1\nframe Mean 1 inf 0 0 -1 1\nend 1\n",
         "the right bound \"inf\" is not a number"},
        {"nan bound", "Velmora Frames 1\nframe Mean nan 3 0 0 -1 1\nend 1\n",
         "the left bound \"nan\" is not a number"},
        {"too large a number", "Velmora Frames 1\nframe Mean 1e99999 3 0 0 -1 1\nend 1\n",
         "is not a number"},
        {"a type past the functions", "Velmora Frames 1\nframe 16 1 3 0 0 -1 1\nend 1\n",
         "line 2: the function type 16 names no function"},
        {"a negative type",
         "Velmora Frames 1\nframe Mean 1 3 0 0 -1 1\nframe -1 1 3 0 0 -1 1\nend 2\n",
         "line 3: the function type -1 names no function"},
        {"invert 2", "Velmora Frames 1\nframe Mean 1 3 2 0 -1 1\nend 1\n",
         "line 2: the invert flag 2 is neither 0 nor 1"},
        {"invert -1", "Velmora Frames 1\nframe Mean 1 3 -1 0 -1 1\nend 1\n",
         "line 2: the invert flag -1 is neither 0 nor 1"},
        {"a bound past double", "Velmora Frames 1\nframe Mean 1 1e4000 0 0 -1 1\nend 1\n",
         "line 2: the right bound \"1e4000\" is out of range"},
        {"a width past double", "Velmora Frames 1\nframe Mean 1 3 0 -1e309 -1 1\nend 1\n",
         "line 2: the extremum width \"-1e309\" is out of range"},
        {"fractional invert", "Velmora Frames 1\nframe Mean 1 3 0.5 0 -1 1\nend 1\n",
         "the invert flag \"0.5\" is not an integer"},
        {"invert beyond 32 bits", "Velmora Frames 1\nframe Mean 1 3 4294967296 0 -1 1\nend 1\n",
         "is not an integer"},
        {"bad width", "Velmora Frames 1\nframe Mean 1 3 0 x -1 1\nend 1\n",
         "the extremum width \"x\" is not a number"},
        {"shift below -1", "Velmora Frames 1\nframe Mean 1 3 0 0 -2 1\nend 1\n",
         "the shift of the bounds -2 names no parameter"},
        {"bad store mark", "Velmora Frames 1\nframe Mean 1 3 0 0 -1 yes\nend 1\n",
         "the store mark \"yes\" is neither 0 nor 1"},
        {"store mark 2", "Velmora Frames 1\nframe Mean 1 3 0 0 -1 2\nend 1\n", "neither 0 nor 1"},
        {"huge", huge, "is too large for a frames file"},
    };
    const auto before = StateOf(Frames);
    const std::string path = Dir.File("bad.frs");
    // Each case must throw EReadError. Its message must contain both the expected fragment and the
    // path, and the list must still equal its state before the first case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteText(path, c.Text);
        try {
            LoadFramesFile(path, Frames, 7);
            // This line is reached only if the load returned normally, which counts as a failure
            // of the case.
            ADD_FAILURE() << "loaded";
        } catch (const EReadError& error) {
            EXPECT_NE(error.Message().find(c.Message), std::string::npos) << error.Message();
            EXPECT_NE(error.Message().find(path), std::string::npos) << error.Message();
        }
        EXPECT_EQ(StateOf(Frames), before);
    }
    // The messages read as sentences.
    WriteText(path, "Velmora Frames 1\nframe Mean 1 3 0 0 -2 1\nend 1\n");
    try {
        LoadFramesFile(path, Frames, 7);
        ADD_FAILURE() << "loaded";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Message(), "The frames file \"" + path +
                                       "\" is damaged: line 2: the shift of the bounds -2 names no "
                                       "parameter.");
    }
}

TEST_F(FramesFile, MissingFilesAndFoldersAreNotOpened) {
    const auto before = StateOf(Frames);
    // A missing file and a path that names a folder both throw EFOpenError, not EReadError.
    EXPECT_THROW(LoadFramesFile(Dir.File("absent.frs"), Frames, 2), EFOpenError);
    EXPECT_THROW(LoadFramesFile(Dir.Path(), Frames, 2), EFOpenError);
    EXPECT_EQ(StateOf(Frames), before);
}

TEST_F(FramesFile, SavingReplacesTheFileAndLeavesNothingBehind) {
    const std::string path = Dir.File("frames.frs");
    WriteText(path, "old contents\n");
    // The old file gets mode 0640 so the test can show that saving keeps the permission bits of
    // the file it replaces.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    SaveFramesFile(path, Frames);
    EXPECT_EQ(ReadFileText(path), FramesFileText(Frames));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only the saved file is left in the folder, so no temporary file from the save remains.
    EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"frames.frs"});
}

TEST_F(FramesFile, SavingThroughALinkWritesTheFileItNames) {
    const std::string file = Dir.File("real.frs");
    const std::string link = Dir.File("link.frs");
    WriteText(file, "old\n");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    SaveFramesFile(link, Frames);
    struct stat st {};
    // lstat checks the link itself. It must still be a link after the save, while the file it
    // names receives the new text.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFileText(file), FramesFileText(Frames));
    EXPECT_EQ(FolderEntries(Dir.Path()), (std::vector<std::string>{"link.frs", "real.frs"}));
}

TEST_F(FramesFile, AFailedSaveLeavesTheTargetAndNoTemporaryFile) {
    // A folder cannot be replaced by a file.
    const std::string folder = Dir.File("taken.frs");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    WriteText(folder + "/inside", "kept\n");
    try {
        // The target is a folder that holds a file. The save must throw EWriteError with this
        // message and must neither replace the folder nor touch what is in it.
        SaveFramesFile(folder, Frames);
        ADD_FAILURE() << "saved over a folder";
    } catch (const EWriteError& error) {
        EXPECT_EQ(error.Message(), folder + " is not a regular file");
    }
    EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"taken.frs"});
    EXPECT_EQ(ReadFileText(folder + "/inside"), "kept\n");

    // A folder that does not exist.
    EXPECT_THROW(SaveFramesFile(Dir.File("absent/frames.frs"), Frames), EWriteError);
    EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"taken.frs"});
}

} // namespace
