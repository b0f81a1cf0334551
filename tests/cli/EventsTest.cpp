// velmora-cli events as a user runs it: a recording of known events, a CSV
// row per event found, and the usage errors that stop it before any row.
#include "CliRecordings.h"
#include "CliSupport.h"
#include "EventSimulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

const char* const Header = "file,block,trace,event,onset_ms,peak_ms,amplitude,rise_ms,"
                           "halfwidth_ms,decay_ms,area,interval_ms\n";

class Events : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(BinDir() + "/rdnative.dlr"))
            GTEST_SKIP() << "rdnative.dlr is not built";
        // Two seconds of amplifier-like noise with events of 8 times its SD
        // (in pA), in two traces of other seeds.
        std::vector<std::vector<float>> traces;
        for (const unsigned seed : {4u, 5u}) {
            TSimulationSpec spec;
            spec.Seed = seed;
            spec.Snr = 8;
            spec.DurationMs = 2000;
            const TSimulation sim = SimulateEvents(spec);
            traces.emplace_back(sim.Data.begin(), sim.Data.end());
            Onsets.push_back(sim.Onsets);
        }
        Recording = WriteFloatTraces(Dir, "events.vmr", "sEPSC", traces, 50);
    }
    TempDir Dir;
    std::string Recording;
    std::vector<std::vector<std::int32_t>> Onsets;
};

} // namespace

TEST_F(Events, EveryMethodFindsTheEventsOfEveryTrace) {
    for (const std::vector<std::string>& method :
         {std::vector<std::string>{}, {"--method", "deconvolution"},
          {"--method", "threshold", "--threshold", "4"}}) {
        SCOPED_TRACE(method.empty() ? "template" : method[1]);
        std::vector<std::string> args{"events", Recording};
        args.insert(args.end(), method.begin(), method.end());
        const CliRun run = RunCli(Dir, args);
        ASSERT_EQ(run.Exit, 0) << run.Err;
        ASSERT_EQ(run.Out.substr(0, std::string(Header).size()), Header);
        const auto rows = CsvRows(run.Out);
        for (std::size_t t = 0; t < 2; ++t) {
            std::vector<std::int32_t> found;
            for (const auto& row : rows) {
                ASSERT_EQ(row.size(), 12u);
                if (row[2] == std::to_string(t + 1) && !row[4].empty())
                    found.push_back(static_cast<std::int32_t>(std::lround(std::stod(row[4]) / 0.05)));
            }
            EXPECT_GE(ScoreEvents(found, Onsets[t], 20).F1, 0.9) << "trace " << t + 1;
        }
        // Events are numbered within their trace; amplitudes point down.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0][3], "1");
        EXPECT_LT(std::stod(rows[0][6]), 0);
        EXPECT_EQ(rows[0][11], ""); // no interval before the first
    }
}

TEST_F(Events, UsageErrorsStopBeforeAnyRow) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"events", Recording, "--method", "magic"},
          {"events", Recording, "--method", "threshold"},
          {"events", Recording, "--rise", "-1"},
          {"events", Recording, "--rise", "4", "--decay", "2"},
          {"events", Recording, "--threshold", "x"},
          {"events", Recording, "--direction", "sideways"},
          {"events", Recording, "--rise"},
          {"events"}}) {
        SCOPED_TRACE(args.back());
        const CliRun run = RunCli(Dir, args);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_FALSE(run.Err.empty());
    }
    // Upward events in a trace of downward ones: few, and still exit 0.
    const CliRun run = RunCli(Dir, {"events", Recording, "--direction", "up"});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_LT(CsvRows(run.Out).size(), 10u);
}
