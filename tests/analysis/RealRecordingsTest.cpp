// Fits and kinetics on real recordings against values computed once,
// independently, by reference/make_real_references.py (read with neo,
// fitted with SciPy, kinetics measured with NumPy from the README's
// definitions): the capacitive transients, current relaxations and
// synaptic currents of two voltage-clamp ABF2 files of the test data.
//
// A fit starts from the engine's own estimates and must reach the same
// minimum as SciPy from its start values: every parameter and the sum of
// squares to six significant digits. The kinetics come through MeasureRow,
// the values the result table and "measure" show, and must agree to
// 1e-9: they are the same interpolations of the same samples.
#include "AbfReader.h"
#include "FramerMath.h"
#include "FramesTestHelpers.h"
#include "RealRecordingsReference.h"
#include "Results.h"
#include "TestSupport.h"
#include "TraceFit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <iomanip>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

// How a failed case names itself, instead of its bytes.
namespace velmora::test::real {
inline void PrintTo(const TFitReference& c, std::ostream* os) {
    *os << c.File << " block " << c.Block << " trace " << c.Trace << " " << c.Model << " " << c.From
        << ".." << c.To << " ms";
}
inline void PrintTo(const TKineticsReference& c, std::ostream* os) {
    *os << c.Name << ": " << c.File << " block " << c.Block << " trace " << c.Trace << " " << c.From
        << ".." << c.To << " ms, width " << c.Width;
}
} // namespace velmora::test::real

using namespace velmora;
using namespace velmora::test;
using namespace velmora::test::real;

namespace {

// |value - reference| relative to the reference; absolute for a zero one.
double Difference(double value, double reference) {
    const double d = std::fabs(value - reference);
    return reference == 0 ? d : d / std::fabs(reference);
}

// A block of a recording of the test data, each file read once for all
// the cases.
const TBlock& RecordedBlock(const std::string& file, int block) {
    static std::map<std::string, std::unique_ptr<TBlockList>> files;
    std::unique_ptr<TBlockList>& blocks = files[file];
    if (!blocks) {
        blocks = std::make_unique<TBlockList>();
        if (!abf::ReadAbf(TestDataDir() + "/" + file, *blocks))
            throw std::runtime_error(file + " was not read");
    }
    if (block >= blocks->Count())
        throw std::runtime_error(file + " has no block " + std::to_string(block));
    return *blocks->Items(block);
}

// A case's name for the test's name: letters, digits and underscores.
std::string Identifier(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return text;
}

class RealFit : public ::testing::TestWithParam<TFitReference> {
protected:
    void SetUp() override { VELMORA_REQUIRE_TESTDATA(); }
};

TEST_P(RealFit, ReachesTheMinimumSciPyReached) {
    const TFitReference& ref = GetParam();
    const TBlock& block = RecordedBlock(ref.File, ref.Block);
    ASSERT_GT(block.Count(), ref.Trace);
    const TTrace& trace = *block.Items(ref.Trace);
    // The same samples as the reference took.
    std::int32_t lo = 0, hi = 0;
    EXPECT_EQ(WindowRange(trace, ref.From, ref.To, lo, hi), ref.Samples);
    EXPECT_EQ(lo, ref.First);

    TTraceFitRequest request;
    request.Model = ref.Model;
    request.From = ref.From;
    request.To = ref.To;
    const std::optional<TTraceFit> fit = FitTrace(trace, request);
    ASSERT_TRUE(fit.has_value());
    ASSERT_TRUE(fit->Result.Converged) << fit->Result.Stop;
    ASSERT_EQ(fit->Result.Values.size(), static_cast<std::size_t>(ref.Count));
    for (int k = 0; k < ref.Count; ++k) {
        EXPECT_LE(Difference(fit->Result.Values[k], ref.Values[k]), 1e-6)
            << std::setprecision(17) << fit->Names[k] << " = " << fit->Result.Values[k]
            << ", SciPy " << ref.Values[k];
    }
    EXPECT_LE(Difference(fit->Result.RSS, ref.RSS), 1e-6)
        << std::setprecision(17) << "RSS = " << fit->Result.RSS << ", SciPy " << ref.RSS;
}

INSTANTIATE_TEST_SUITE_P(Recordings, RealFit, ::testing::ValuesIn(Fits),
                         [](const ::testing::TestParamInfo<TFitReference>& info) {
                             return Identifier(std::to_string(info.index) + "_" +
                                               std::string(info.param.File).substr(5) + "_" +
                                               info.param.Model);
                         });

class RealKinetics : public ::testing::TestWithParam<TKineticsReference> {
protected:
    void SetUp() override { VELMORA_REQUIRE_TESTDATA(); }
};

TEST_P(RealKinetics, EveryFunctionAsTheDefinitionsGiveIt) {
    const TKineticsReference& ref = GetParam();
    const TBlock& block = RecordedBlock(ref.File, ref.Block);
    ASSERT_GT(block.Count(), ref.Trace);
    // One frame per function over the case's window, not inverted.
    TFrames frames;
    std::vector<std::vector<Extended>> settings;
    for (const TFunctionReference& f : ref.Functions)
        settings.push_back({Extended(f.Type), ref.From, ref.To, 0, Extended(ref.Width), -1});
    AddFrames(frames, settings);

    const TResultRow row = MeasureRow(block, frames, ref.Trace, TDPoint{ref.BaseFrom, ref.BaseTo});
    ASSERT_EQ(row.Values.size(), ref.Functions.size());
    for (std::size_t f = 0; f < ref.Functions.size(); ++f) {
        const TFunctionReference& expected = ref.Functions[f];
        SCOPED_TRACE(FunctionName(expected.Type));
        const std::optional<Extended>& value = row.Values[f];
        EXPECT_EQ(value.has_value(), expected.Value.has_value())
            << (value ? std::to_string(static_cast<double>(*value)) : std::string("no value"));
        if (value && expected.Value) {
            EXPECT_LE(Difference(static_cast<double>(*value), *expected.Value), 1e-9)
                << std::setprecision(17) << static_cast<double>(*value) << ", NumPy "
                << *expected.Value;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, RealKinetics, ::testing::ValuesIn(Kinetics),
                         [](const ::testing::TestParamInfo<TKineticsReference>& info) {
                             return Identifier(info.param.Name);
                         });

} // namespace
