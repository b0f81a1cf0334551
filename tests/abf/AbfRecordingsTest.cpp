// The ABF reader on recordings made by acquisition software, against what
// independent libraries read from them (../shared/testdata), and the
// rdabf.dlr plug-in read through the data store.
#include "AbfFixtures.h"
#include "MiniJson.h"

#include "qelData.h"
#include "qelModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace velmora;
using namespace velmora::test;

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/" + folder))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

JsonValue Reference(const std::string& file) {
    return ParseJson(ReadFileText(TestDataDir() + "/reference/" + std::filesystem::path(file).filename().string() + ".json"));
}

void ExpectClose(double actual, double expected, const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), 1e-6 * std::max(std::fabs(expected), 1e-9)) << what;
}

// Physical values of samples [from, from + n) of a trace.
std::vector<double> Physical(const TTrace& t, int from, int n) {
    std::vector<double> v;
    for (int i = from; i < from + n; ++i)
        v.push_back(static_cast<double>(t.Get(i) * t.Scale));
    return v;
}

} // namespace

// Names and sweeps follow the header (stfio keeps them as the header says;
// neo joins gap-free chunks and drops spaces from names); units, gains,
// offsets and values follow neo. A channel with an offset keeps its values
// as single-precision physical values (Scale 1).
TEST(AbfRecordings, ReadAsTheReferenceLibrariesReadThem) {
    VELMORA_REQUIRE_TESTDATA();
    for (const std::string& file : FilesIn("abf1")) {
        SCOPED_TRACE(file);
        const JsonValue ref = Reference(file);
        const JsonValue& neo = ref["neo"]["channels"];
        const JsonValue& stfio = ref["stfio"]["channels"];
        const auto read = ReadAbfFile(file);
        ASSERT_TRUE(read.Taken);
        ASSERT_EQ(static_cast<std::size_t>(read.Blocks->Count()), neo.Size());
        for (std::size_t c = 0; c < neo.Size(); ++c) {
            const TBlock& block = read.Block(static_cast<int>(c));
            const JsonValue& n = neo[c];
            const JsonValue& s = stfio[c];
            const std::string headerName = TrimRight(ref["header_raw"]["names_of_sampled"][c].StringValue);
            EXPECT_EQ(block.Name, headerName.empty() ? "Chan #0" : headerName);
            EXPECT_EQ(block.YUnits, n["units"].StringValue);
            ASSERT_EQ(block.Count(), static_cast<int>(s["n_sweeps"].NumberValue));
            const JsonValue& samples = s["samples_per_sweep"];
            for (int t = 0; t < block.Count(); ++t) {
                const double expected = samples.Type == JsonValue::Array ? samples[static_cast<std::size_t>(t)].NumberValue
                                                                         : samples.NumberValue;
                ASSERT_EQ(block.Items(t)->Count(), static_cast<int>(expected)) << "trace " << t;
            }
            const TTrace& first = *block.Items(0);
            const TTrace& last = *block.Items(block.Count() - 1);
            EXPECT_EQ(first.Segment(0).Interval, std::lround(n["sampling_interval_s"].NumberValue * 1e6));
            const double offset = n["offset"].NumberValue;
            if (offset == 0) {
                EXPECT_EQ(first.DataType(), dtSmallInt);
                ExpectClose(static_cast<double>(first.Scale), n["gain"].NumberValue, "gain");
                for (std::size_t i = 0; i < 5; ++i)
                    EXPECT_EQ(first.Get(static_cast<int>(i)), n["sweep0_raw_first5"][i].NumberValue);
            } else {
                EXPECT_EQ(first.DataType(), dtSingle);
                EXPECT_EQ(first.Scale, 1);
            }
            // Single precision keeps a physical value to 6e-8 of itself.
            const double tolerance = offset == 0 ? 1e-6 : 2e-7;
            // neo shows gap-free and unsynchronised files as one sweep: its
            // first five are those of the first trace, its last five those
            // of the last trace.
            const bool oneSweep = n["n_sweeps"].NumberValue == 1;
            const auto firstFive = Physical(first, 0, 5);
            const auto lastFive = Physical(last, last.Count() - 5, 5);
            const auto firstOfLast = Physical(last, 0, 5);
            const auto close = [&](double actual, double expected, const char* what) {
                EXPECT_LE(std::fabs(actual - expected), tolerance * std::max(std::fabs(expected), 1e-9)) << what;
            };
            for (std::size_t i = 0; i < 5; ++i) {
                close(firstFive[i], n["sweep0_first5"][i].NumberValue, "first sweep, first five");
                close(lastFive[i], n["last_sweep_last5"][i].NumberValue, "last sweep, last five");
                if (!oneSweep)
                    close(firstOfLast[i], n["last_sweep_first5"][i].NumberValue, "last sweep, first five");
            }
            // The synch array gives the starts where the start-to-start
            // time is 0 (190619B_0003, multichannelAbf1WithTags).
            if (!oneSweep)
                ExpectSweepStartsAsNeo(block, ref["neo"]["segment_t_start_s"]);
        }
    }
}

// A recording opens as the acquisition program showed it: with the display
// amplification and offset its channels carry, the first sweep lies in the
// boxes (File_axon_2 used to open as empty boxes, Vm far off-scale).
TEST(AbfRecordings, RecordingsOpenWithTheirDataInView) {
    VELMORA_REQUIRE_TESTDATA();
    for (const std::string& folder : {"abf1", "abf2"})
        for (const std::string& file : FilesIn(folder)) {
            SCOPED_TRACE(file);
            const auto read = ReadAbfFile(file);
            ASSERT_TRUE(read.Taken);
            for (int b = 0; b < read.Blocks->Count(); ++b) {
                const TBlock& block = read.Block(b);
                // The stored values the boxes show, as the drawing maps them:
                // the middle at (YMax + YMin) / 2 - shift x range / scale.
                const Extended range = (block.YMax - block.YMin) / block.ViewScale.Y;
                const Extended middle = (block.YMax + block.YMin) / 2 - Extended(block.ViewShift.Y) * range;
                const TTrace& trace = *block.Items(0);
                int inside = 0;
                for (int i = 0; i < trace.Count(); ++i)
                    inside += std::fabs(trace.Get(i) - middle) <= range / 2;
                EXPECT_GT(inside, trace.Count() / 2) << block.Name;
            }
        }
}

// Files of other ABF writers (file type 0, no channel names, range and
// resolution 0 for float data) are read when their header is otherwise
// sound: as pyABF and stfio read them.
TEST(AbfRecordings, FilesOfOtherWritersAreRead) {
    VELMORA_REQUIRE_TESTDATA();
    MessageRecorder messages;
    // pyABF saved channel CH1 of f1.abf again, with a scale of its own: the
    // values agree within half a step of either file's converter.
    const auto saved = ReadAbfFile(TestDataDir() + "/damaged/f1_saved.abf");
    const auto original = ReadAbfFile(TestDataDir() + "/abf1/f1.abf");
    ASSERT_TRUE(saved.Taken);
    ASSERT_EQ(saved.Blocks->Count(), 1);
    const TBlock& block = saved.Block(0);
    EXPECT_EQ(block.Name, "Chan #0");
    EXPECT_EQ(block.YUnits, "pA");
    ASSERT_EQ(block.Count(), 10);
    const TBlock& ch1 = original.Block(0);
    ASSERT_EQ(ch1.Name, "CH1");
    for (int t : {0, 9}) {
        const TTrace& trace = *block.Items(t);
        ASSERT_EQ(trace.Count(), 50000);
        EXPECT_EQ(trace.Segment(0).Interval, 50); // 20 kHz
        const double step = static_cast<double>(std::max(trace.Scale, ch1.Items(t)->Scale));
        for (int i = 0; i < 50000; i += 997)
            EXPECT_NEAR(static_cast<double>(trace.Get(i) * trace.Scale),
                        static_cast<double>(ch1.Items(t)->Get(i) * ch1.Items(t)->Scale), step)
                << "trace " << t << " sample " << i;
    }
    // The float file, as stfio reads it.
    const auto floats = ReadAbfFile(TestDataDir() + "/damaged/abf1_de_novo_float32.abf");
    ASSERT_TRUE(floats.Taken);
    const JsonValue stfio = Reference("abf1_de_novo_float32.abf")["stfio"]["channels"][0];
    ASSERT_EQ(floats.Blocks->Count(), 1);
    const TBlock& floatBlock = floats.Block(0);
    ASSERT_EQ(floatBlock.Count(), 10);
    const TTrace& last = *floatBlock.Items(9);
    ASSERT_EQ(last.Count(), 100000);
    EXPECT_EQ(last.Scale, 1);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(static_cast<double>(floatBlock.Items(0)->Get(static_cast<int>(i))),
                  stfio["sweep0_first5"][i].NumberValue);
        EXPECT_EQ(static_cast<double>(last.Get(100000 - 5 + static_cast<int>(i))),
                  stfio["last_sweep_last5"][i].NumberValue);
    }
    EXPECT_LT(floatBlock.YMin, floatBlock.YMax); // the range of its samples
    EXPECT_TRUE(messages.Messages.empty());
}

TEST(AbfRecordings, DamagedFilesGiveAMessageOrARefusal) {
    VELMORA_REQUIRE_TESTDATA();
    // The files of other writers, and the one whose only fault is its date
    // (read whole, without a recording date: AbfTimes), are no damage.
    std::vector<std::string> files;
    for (const auto& f : FilesIn("damaged"))
        if (f.find("f1_saved") == std::string::npos &&
            f.find("de_novo_float32") == std::string::npos &&
            f.find("invalidDate") == std::string::npos)
            files.push_back(f);
    for (const auto& f : FilesIn("damaged/patchmaster-tree"))
        files.push_back(f);
    for (const std::string& file : files) {
        MessageRecorder messages;
        TBlockList blocks;
        bool taken = false;
        try {
            taken = abf::ReadAbf(file, blocks);
        } catch (const Exception&) {
            taken = false; // the store counts this as a refusal
        }
        if (!taken)
            EXPECT_EQ(blocks.Count(), 0) << file;
        else
            EXPECT_FALSE(messages.Messages.empty()) << file << " was taken without a word";
    }
}

// The real plug-in, loaded from the program folder by the store.
class AbfPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        Plugin = BinDir() + "/rdabf.dlr";
        if (!std::filesystem::exists(Plugin))
            GTEST_SKIP() << "rdabf.dlr is not built (no Qt)";
        TStringList readers;
        readers.Add(Plugin);
        Store.SetReaders(readers);
    }
    std::string Plugin;
    TDataStore Store;
};

TEST_F(AbfPlugin, ContributesItsFilterAndReadsThroughTheStore) {
    EXPECT_EQ(Store.Filter, "Axon Binary files (*.abf;*.dat)|*.abf;*.dat");
    TempDir dir;
    auto spec = OneChannelSpec(2, 100);
    spec.Sequence = {0, 1};
    const std::string file = WriteAbfFixture(dir, "cell07.abf", spec);
    int readBlocks = -2;
    Store.OnAfterRead = [&](TObject*, const std::string&, int n) { readBlocks = n; };
    ASSERT_TRUE(Store.ReadDataFile(file, true, 1));
    EXPECT_EQ(readBlocks, 2);
    ASSERT_EQ(Store.Count(), 2);
    EXPECT_EQ(Store.Items(0)->Name, "cell07.Chan");
    EXPECT_EQ(Store.Items(1)->Name, "cell07.Chan #1");
    EXPECT_EQ(Store.Items(1)->Items(1)->Get(42), TaggedSample(1, 1, 42));
}

TEST_F(AbfPlugin, RefusesWhatIsNotItsFormat) {
    TempDir dir;
    WriteFileBytes(dir.File("native.vmr"), {'R', 'D', 'T', '2', 0, 0, 0, 0});
    int readBlocks = 0;
    Store.OnAfterRead = [&](TObject*, const std::string&, int n) { readBlocks = n; };
    EXPECT_FALSE(Store.ReadDataFile(dir.File("native.vmr"), false, 0));
    EXPECT_EQ(readBlocks, -1);
    EXPECT_EQ(Store.Count(), 0);
}

TEST_F(AbfPlugin, ShowsTheAboutBoxAsItsProperties) {
    MessageRecorder messages; // no GUI in this test: the about text comes as a message
    EXPECT_TRUE(Store.TestReader(Plugin, true));
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_NE(messages.Messages[0].Text.find("rdabf.dlr"), std::string::npos);
    EXPECT_NE(messages.Messages[0].Text.find(BuildAbi()), std::string::npos);
}
