// Recordings opened as the program opens them and saved through nwb.so as
// the program saves: the demo recording and real ABF files, every value
// and time read back, and the files validated.
#include "AbfWriter.h"
#include "NwbReadBack.h"

#include "qelData.h"
#include "qelModule.h"
#include "qelSaver.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace velmora;
using namespace velmora::test;

namespace {

class NwbRecordings : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* module : {"rdabf.dlr", "nwb.so", "velmora-cli"})
            if (!std::filesystem::exists(BinDir() + "/" + module))
                GTEST_SKIP() << module << " is not built";
        SetProgramFolder(BinDir()); // where the writers lie, as beside the program
    }
    void TearDown() override { SetProgramFolder(""); }

    static std::unique_ptr<TDataStore> Store() {
        auto store = std::make_unique<TDataStore>();
        TStringList readers;
        readers.Add(BinDir() + "/rdabf.dlr");
        store->SetReaders(readers);
        return store;
    }

    // Opens a file, saves it through nwb.so and expects everything back.
    std::string Convert(const std::string& source, const std::string& name) {
        auto store = Store();
        EXPECT_TRUE(store->ReadDataFile(source, false, 1)) << source;
        for (int i = 0; i < store->Count(); ++i)
            EXPECT_EQ(store->Items(i)->SourceFile, source);
        const std::string path = Dir.File(name);
        EXPECT_TRUE(SaveWithSaver(*store, path, true));
        ExpectFileHoldsBlocks(path, BlockList(*store));
        return path;
    }

    TempDir Dir;
};

} // namespace

TEST_F(NwbRecordings, TheDemoRecordingComesBack) {
    const std::string demo = Dir.File("demo.abf");
    const std::string command =
        "'" + BinDir() + "/velmora-cli' demo '" + demo + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string path = Convert(demo, "demo.nwb");
    NwbFile file(path);
    // Vm in mV and Im in pA: a current-clamp and a voltage-clamp series.
    EXPECT_EQ(file.TextAttr("/acquisition/b1_t1", "neurodata_type"), "CurrentClampSeries");
    EXPECT_EQ(file.TextAttr("/acquisition/b2_t1", "neurodata_type"), "VoltageClampSeries");
    if (!NwbValidator().empty()) {
        const auto [status, output] = ValidateNwb(Dir, {path});
        EXPECT_EQ(status, 0) << output;
    }
}

// A unit stored with a blank before it (" V") is the unit V: the series is
// a current-clamp one, its values in volts.
TEST_F(NwbRecordings, UnitsStoredWithBlanksChooseTheirSeries) {
    abf::TAbfSpec spec;
    spec.Sequence = {0, 1};
    spec.Episodes = 1;
    spec.SamplesPerEpisode = 10;
    spec.Channels[0].Units = " V";
    spec.Channels[1].Units = " pA";
    const std::string source = Dir.File("blanks.abf");
    abf::WriteAbf(source, spec, [](int, int, std::int64_t i) { return double(i); });
    NwbFile file(Convert(source, "blanks.nwb"));
    EXPECT_EQ(file.TextAttr("/acquisition/b1_t1", "neurodata_type"), "CurrentClampSeries");
    EXPECT_EQ(file.TextAttr("/acquisition/b1_t1/data", "unit"), "volts");
    EXPECT_EQ(file.TextAttr("/acquisition/b2_t1", "neurodata_type"), "VoltageClampSeries");
}

// A version-1 file timed by its date, milliseconds and synch array: the
// session starts at its first sweep, and each series at its sweep's start.
TEST_F(NwbRecordings, Version1SweepTimesGiveTheSessionAndSeriesStarts) {
    abf::TAbfSpec spec;
    spec.Episodes = 3;
    spec.SamplesPerEpisode = 10;
    spec.EpisodeStartToStart = 0;
    spec.StartDate = 20181214;
    spec.StartTime = 74172;
    spec.StartMillisecs = 308;
    spec.SynchTimeUnit = 3.125f;
    spec.Synch = {{0, 10}, {64000, 10}, {128000, 10}};
    const std::string source = Dir.File("dated.abf");
    abf::WriteAbf(source, spec, [](int, int, std::int64_t i) { return double(i); });
    NwbFile file(Convert(source, "dated.nwb"));
    EXPECT_EQ(file.Text("/session_start_time").substr(0, 23), "2018-12-14T20:36:12.308");
    // An OLE date of 2018 resolves about a microsecond.
    EXPECT_NEAR(file.Double("/acquisition/b1_t3/starting_time"), 0.4, 1e-6);
}

TEST_F(NwbRecordings, RealAbfRecordingsComeBack) {
    VELMORA_REQUIRE_TESTDATA();
    // The validator takes minutes over a file of thousands of series, so it
    // sees the recordings of up to a few hundred.
    constexpr int ValidatedSeries = 500;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/abf1")) {
        SCOPED_TRACE(entry.path().string());
        const std::string path =
            Convert(entry.path().string(), entry.path().stem().string() + ".nwb");
        if (NwbFile(path).Children("/acquisition").size() <= ValidatedSeries)
            written.push_back(path);
    }
    ASSERT_FALSE(written.empty());
    if (!NwbValidator().empty()) {
        const auto [status, output] = ValidateNwb(Dir, written);
        EXPECT_EQ(status, 0) << output;
    }
}

TEST_F(NwbRecordings, AMissingWriterIsNamed) {
    TempDir emptyFolder;
    SetProgramFolder(emptyFolder.Path());
    MessageRecorder messages;
    TDataStore store;
    store.Blocks.Add(std::make_unique<TBlock>());
    EXPECT_FALSE(SaveWithSaver(store, Dir.File("out.nwb"), true));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Couldn't find NWB.SO file"});
    EXPECT_FALSE(std::filesystem::exists(Dir.File("out.nwb")));
}

TEST_F(NwbRecordings, AFailedSaveGivesTheWritersReason) {
    MessageRecorder messages;
    TDataStore store;
    store.Blocks.Add(std::make_unique<TBlock>());
    const std::string folder = Dir.File("folder.NWB");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(SaveWithSaver(store, folder, true));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Couldn't save to " + folder + "\n" +
                                                         folder + " is not a regular file"});
}

TEST(WriterChoice, TheFileNameChoosesTheWriter) {
    for (const auto& [name, module] :
         std::vector<std::pair<std::string, std::string>>{{"a.nwb", "nwb.so"},
                                                          {"/x/b.NWB", "nwb.so"},
                                                          {"c.Nwb", "nwb.so"},
                                                          {"d.vmr", "saver.so"},
                                                          {"nwb", "saver.so"},
                                                          {"e.nwb.vmr", "saver.so"},
                                                          {"f", "saver.so"}})
        EXPECT_EQ(WriterFileName(name), module) << name;
}
