// Recordings opened as the program opens them, saved through saver.so as
// the program saves, and read back through rdnative.dlr: every field and
// every sample comes back.
#include "../abf/AbfFixtures.h"
#include "NativeFixtures.h"

#include "qelData.h"
#include "qelModule.h"
#include "qelSaver.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace velmora;
using namespace velmora::test;

namespace {

// Fixture for the saver round trips: every test needs both reader plug-ins and saver.so in BinDir,
// and the program folder set there so a save finds saver.so beside the program.
class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // If any of the three modules is absent, the test is skipped rather than failed.
        for (const char* module : {"rdabf.dlr", "rdnative.dlr", "saver.so"})
            if (!std::filesystem::exists(BinDir() + "/" + module))
                GTEST_SKIP() << module << " is not built (no Qt)";
        SetProgramFolder(BinDir()); // where the saver lies, as beside the program
    }
    // Clears the program folder so the folder set for this test does not carry over into the next
    // one.
    void TearDown() override { SetProgramFolder(""); }

    // A fresh store that reads through both the ABF reader and the native reader. Each read-back
    // gets its own store, so nothing left over from the original can make a comparison pass.
    static std::unique_ptr<TDataStore> Store() {
        auto store = std::make_unique<TDataStore>();
        TStringList readers;
        readers.Add(BinDir() + "/rdabf.dlr");
        readers.Add(BinDir() + "/rdnative.dlr");
        store->SetReaders(readers);
        return store;
    }

    // Saves the store's blocks both ways and expects each file to give them
    // back through the reader plug-in.
    void ExpectRoundTrip(TDataStore& original, const std::string& name) {
        // Both forms are written from the same store, each to its own file (-c.vmr or -p.vmr). The
        // trace names which form failed.
        for (bool compress : {true, false}) {
            SCOPED_TRACE(name + (compress ? " compressed" : " plain"));
            const std::string path = Dir.File(name + (compress ? "-c.vmr" : "-p.vmr"));
            ASSERT_TRUE(SaveWithSaver(original, path, compress));
            auto copy = Store();
            ASSERT_TRUE(copy->ReadDataFile(path, false, 2));
            // Blocks are compared by index, so the saver must keep the store's block order.
            ASSERT_EQ(copy->Count(), original.Count());
            for (int b = 0; b < original.Count(); ++b)
                ExpectSameBlock(*original.Items(b), *copy->Items(b));
        }
    }

    TempDir Dir;
};

} // namespace

// Every scale and every sample exactly: ABF2 scales such as
// 0.12207030670197155 are no single.
TEST_F(RoundTrip, RecordingsOfOtherProgramsComeBackFieldForField) {
    VELMORA_REQUIRE_TESTDATA();
    // Every file in both folders is read through the ABF reader and round-tripped, with the file's
    // stem naming the saved files.
    for (const char* folder : {"/abf1", "/abf2"})
        for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + folder)) {
            auto store = Store();
            ASSERT_TRUE(store->ReadDataFile(entry.path().string(), false, 1)) << entry.path();
            ExpectRoundTrip(*store, entry.path().stem().string());
        }
}

TEST_F(RoundTrip, GeneratedRecordingsWithViewStateAndMarksComeBack) {
    abf::TAbfSpec spec = OneChannelSpec(5, 40000, 50);
    spec.Sequence = {0, 3};
    spec.SecondInterval = 200;
    spec.ClockChange = 30000;
    spec.Comment = "generated";
    const std::string abfFile = WriteAbfFixture(Dir, "generated.abf", spec);
    auto store = Store();
    ASSERT_TRUE(store->ReadDataFile(abfFile, true, 1));
    TBlock& first = *store->Items(0);
    // Non-default view state, a mark on one trace and a comment of two CRLF lines are set, so the
    // saved file has to carry more than samples.
    first.ViewState() = {1, 2, {1.5f, 2}, {0.25f, -1}, {5, 15}, {3, 4}, 2};
    first.Items(1)->Marked = true;
    first.Comment.SetText("a\r\nb\r\n");
    store->Items(1)->Save = false;
    store->Items(0)->Save = true;
    // Only the marked block is written; marked-only saves keep their marks.
    const std::string path = Dir.File("marked.vmr");
    ASSERT_TRUE(SaveWithSaver(*store, path, true));
    auto copy = Store();
    // Reading back exactly one block shows that block 1, with Save cleared, was left out. That
    // block must then equal the edited first block.
    ASSERT_TRUE(copy->ReadDataFile(path, false, 0));
    ASSERT_EQ(copy->Count(), 1);
    ExpectSameBlock(first, *copy->Items(0));
    // With both blocks flagged for saving, the whole store must also come back in both the
    // compressed and the plain form.
    store->Items(1)->Save = true;
    ExpectRoundTrip(*store, "all-marked");
}

TEST_F(RoundTrip, VariantZeroAndCompressedFilesOfOneBodyGiveTheSameBlocks) {
    NativeBytes plain;
    // A hand-built native file: the "RDT2" tag, the variant byte '0' and a 2. Each of the two
    // blocks then gives a 2 before its two traces of 3 and 2 samples.
    plain.Raw("RDT2").Byte('0').Int32(2);
    for (const char* name : {"one", "two"})
        plain.BlockHead(name, false).Int32(2).Trace({1, 2, 3}).Trace({4, 5}).BlockTail();
    WriteFileBytes(Dir.File("variant-0.vmr"), plain.Bytes);
    auto fromPlain = Store();
    ASSERT_TRUE(fromPlain->ReadDataFile(Dir.File("variant-0.vmr"), false, 2));
    ASSERT_EQ(fromPlain->Count(), 2);
    EXPECT_EQ(fromPlain->Items(1)->XUnits, "ms");
    ASSERT_TRUE(SaveWithSaver(*fromPlain, Dir.File("compressed.vmr"), true));
    // Byte 4 is where the hand-built file holds its variant '0' after the four-byte tag. The
    // compressed save must put 'C' there.
    EXPECT_EQ(ReadFileBytes(Dir.File("compressed.vmr"))[4], 'C');
    auto fromCompressed = Store();
    ASSERT_TRUE(fromCompressed->ReadDataFile(Dir.File("compressed.vmr"), false, 2));
    ASSERT_EQ(fromCompressed->Count(), 2);
    for (int b = 0; b < 2; ++b)
        ExpectSameBlock(*fromPlain->Items(b), *fromCompressed->Items(b));
}

TEST_F(RoundTrip, ACompressedFileCutInsideAReferenceKeepsWhatCameBefore) {
    // Twenty traces, so that cutting the saved file in half lands among the traces and not in a
    // header.
    abf::TAbfSpec spec = OneChannelSpec(20, 2000, 50);
    auto store = Store();
    ASSERT_TRUE(store->ReadDataFile(WriteAbfFixture(Dir, "long.abf", spec), false, 1));
    ASSERT_TRUE(SaveWithSaver(*store, Dir.File("whole.vmr"), true));
    auto bytes = ReadFileBytes(Dir.File("whole.vmr"));
    bytes.resize(bytes.size() / 2);
    WriteFileBytes(Dir.File("cut.vmr"), bytes);
    auto copy = Store();
    // The cut falls inside a trace: the traces before it are read, the
    // read ends there and the file is reported truncated.
    MessageRecorder messages;
    // A truncated file still counts as a successful read. The read gives one message and marks the
    // path as truncated.
    EXPECT_TRUE(copy->ReadDataFile(Dir.File("cut.vmr"), false, 2));
    EXPECT_EQ(
        messages.Texts(),
        std::vector<std::string>{Dir.File("cut.vmr") + ": File is truncated: 0 of 1 blocks read."});
    EXPECT_TRUE(copy->Truncated(Dir.File("cut.vmr")));
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_GT(copy->Items(0)->Count(), 0);
    // Somewhere between 1 and 19 traces come back, and each must match its original sample for
    // sample.
    EXPECT_LT(copy->Items(0)->Count(), 20);
    for (int t = 0; t < copy->Items(0)->Count(); ++t)
        EXPECT_TRUE(copy->Items(0)->Items(t)->SameSamples(*store->Items(0)->Items(t)));
}

// Each case uses its own MessageRecorder scope, so the messages of one case are not mixed with
// those of the next.
TEST_F(RoundTrip, SaverProblemsAreReportedAsTheProgramReportsThem) {
    auto store = Store();
    {
        // A store of no block writes nothing, and leaves what was there.
        WriteFileBytes(Dir.File("kept.vmr"), {1, 2, 3});
        MessageRecorder messages;
        EXPECT_FALSE(SaveWithSaver(*store, Dir.File("kept.vmr"), true));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Couldn't save to " + Dir.File("kept.vmr") +
                                                             "\nThere is no block to save."});
        EXPECT_EQ(ReadFileBytes(Dir.File("kept.vmr")), (std::vector<std::uint8_t>{1, 2, 3}));
    }
    // One empty block gives the store something to save. The later failures then come from finding
    // the saver or from the target path, not from an empty store.
    store->Blocks.Add(std::make_unique<TBlock>());
    TempDir programDir;
    // An empty temporary program folder, so there is no saver.so to find.
    SetProgramFolder(programDir.Path());
    {
        MessageRecorder messages;
        EXPECT_FALSE(SaveWithSaver(*store, Dir.File("x.vmr"), true));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Couldn't find SAVER.SO file"});
    }
    // A module of this build that does not export SaveData (a test reader,
    // which finds its libraries from any folder).
    std::filesystem::copy_file(TestPluginDir() + "/tr_accept.dlr", programDir.File("saver.so"));
    {
        MessageRecorder messages;
        EXPECT_FALSE(SaveWithSaver(*store, Dir.File("x.vmr"), true));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"File SAVER.SO corrupted"});
    }
    // Back to the real saver: now only the target can fail. A missing folder gives the system's
    // error text inside the save message, under the caption "Velmora".
    SetProgramFolder(BinDir());
    {
        MessageRecorder messages;
        const std::string target = Dir.File("no-such-folder/x.vmr");
        EXPECT_FALSE(SaveWithSaver(*store, target, true));
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Couldn't save to " + target + "\nCannot write " +
                                                             target + ": No such file or directory"});
        EXPECT_EQ(messages.Messages[0].Caption, "Velmora");
    }
}
