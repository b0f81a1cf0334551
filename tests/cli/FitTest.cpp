// velmora-cli fit as a user runs it: a model over one window of every trace,
// a CSV row per parameter, and the usage errors that stop it before any row.
#include "../native/NativeFixtures.h"
#include "CliRecordings.h"
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

const char* const Header = "file,block,trace,model,parameter,value,se,rss,converged\n";

// Two traces of -7 + a·e^(-(t - 2)/tau) from 2 ms on (-7 before), single
// precision at 0.05 ms, 0 .. 40 ms; the baseline window 0..1 ms.
std::string WriteDecays(const TempDir& dir, const std::vector<std::pair<double, double>>& decays) {
    std::vector<std::vector<float>> traces;
    for (const auto& [a, tau] : decays) {
        std::vector<float> samples;
        for (int i = 0; i <= 800; ++i) {
            const double t = i * 0.05;
            samples.push_back(static_cast<float>(t < 2 ? -7 : -7 + a * std::exp(-(t - 2) / tau)));
        }
        traces.push_back(std::move(samples));
    }
    return WriteFloatTraces(dir, "decays.vmr", "decays", traces, 50);
}

class Fit : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(BinDir() + "/rdnative.dlr"))
            GTEST_SKIP() << "rdnative.dlr is not built";
        Recording = WriteDecays(Dir, {{40, 3}, {-25, 8}});
    }
    TempDir Dir;
    std::string Recording;
};

TEST_F(Fit, EveryTraceGivesItsParametersAsRows) {
    const CliRun run = RunCli(Dir, {"fit", Recording, "--model", "exp1", "--window", "2,40"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    ASSERT_EQ(run.Out.substr(0, std::string(Header).size()), Header);
    const auto rows = CsvRows(run.Out);
    ASSERT_EQ(rows.size(), 6u); // two traces, three parameters
    const double expected[2][3] = {{-7, 40, 3}, {-7, -25, 8}};
    const char* names[] = {"offset", "a1", "tau1"};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(r);
        const auto& f = rows[r];
        ASSERT_EQ(f.size(), 9u);
        EXPECT_EQ(f[0], Recording);
        EXPECT_EQ(f[1], "1");
        EXPECT_EQ(f[2], std::to_string(r / 3 + 1));
        EXPECT_EQ(f[3], "exp1");
        EXPECT_EQ(f[4], names[r % 3]);
        EXPECT_NEAR(std::stod(f[5]), expected[r / 3][r % 3], 1e-4);
        EXPECT_FALSE(f[6].empty());
        EXPECT_EQ(f[8], "true");
    }
}

// Traces are fitted a group at a time on both cores: past the first group
// every trace still gets its own fit, in trace order.
TEST_F(Fit, ManyTracesKeepTheirOrderAndTheirOwnFits) {
    std::vector<std::pair<double, double>> decays;
    for (int k = 0; k < 150; ++k)
        decays.emplace_back(10 + k, 2 + 0.05 * k);
    const std::string many = WriteDecays(Dir, decays);
    const CliRun run = RunCli(Dir, {"fit", many, "--model", "exp1", "--window", "2,40"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const auto rows = CsvRows(run.Out);
    ASSERT_EQ(rows.size(), 450u);
    for (int k = 0; k < 150; ++k) {
        SCOPED_TRACE(k);
        const auto& tau = rows[static_cast<std::size_t>(3 * k + 2)];
        EXPECT_EQ(tau[2], std::to_string(k + 1));
        EXPECT_EQ(tau[4], "tau1");
        EXPECT_NEAR(std::stod(tau[5]), 2 + 0.05 * k, 1e-4);
    }
}

TEST_F(Fit, OptionsFixTheOffsetAndStartAndChooseTheTraces) {
    // The baseline's mean, -7, held: no standard error for it; a weighted
    // tau for a sum of exponentials.
    CliRun run = RunCli(Dir, {"fit", Recording, "--model", "exp1", "--window", "2,40", "--fix-offset",
                              "--start", "tau1=5"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    auto rows = CsvRows(run.Out);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_NEAR(std::stod(rows[0][5]), -7, 1e-6);
    EXPECT_EQ(rows[0][6], "");
    EXPECT_NEAR(std::stod(rows[2][5]), 3, 1e-4);
    run = RunCli(Dir, {"fit", Recording, "--model", "exp2", "--window", "2,40", "--marked-traces"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    rows = CsvRows(run.Out);
    ASSERT_EQ(rows.size(), 12u); // both traces are marked; 5 parameters and tau_w
    EXPECT_EQ(rows[5][4], "tau_w");
    // A window beside the traces fits nothing there.
    run = RunCli(Dir, {"fit", Recording, "--model", "exp1", "--window", "50,60"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    rows = CsvRows(run.Out);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0][5], "");
    EXPECT_EQ(rows[0][8], "false");
}

TEST_F(Fit, UsageErrorsStopBeforeAnyRow) {
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"--model", "exp4", "--window", "0,1"}, "unknown model \"exp4\""},
        {{"--window", "0,1"}, "fit needs --model"},
        {{"--model", "exp1"}, "fit needs --window"},
        {{"--model", "exp1", "--window", "0"}, "--window needs two times"},
        {{"--model", "exp1", "--window", "0,inf"}, "--window needs two times"},
        {{"--model", "exp1", "--window", "0,1", "--baseline", "x,1"}, "--baseline needs two times"},
        {{"--model", "exp1", "--window", "0,1", "--start", "tau9=1"}, "no parameter \"tau9\""},
        {{"--model", "exp1", "--window", "0,1", "--start", "tau1"}, "--start needs NAME=VALUE"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"fit", Recording};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        SCOPED_TRACE(c.Message);
        const CliRun run = RunCli(Dir, args);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
    const CliRun run = RunCli(Dir, {"fit", Dir.File("gone.vmr"), "--model", "exp1", "--window", "0,1"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Out, Header);
}

} // namespace
