// The fitting engine on NIST's nonlinear regression problems: from both
// start points of each, every parameter reaches its certified value to at
// least 6 significant digits (a log relative error of 6 or more). The
// models are written here with their analytic gradients; the engine knows
// none of them.
#include "Fit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Wraps a formula and its analytic gradient, given as two callables, as a TFitModel, so each
// problem's model can be written inline; the engine reaches them only through the overrides below.
class TLambdaModel : public TFitModel {
public:
    using TValue = std::function<double(double, const double*)>;
    using TGradient = std::function<void(double, const double*, double*)>;
    // parameters sets how many names ParameterNames reports, and the test checks that count
    // against the file's certified values; value and gradient are stored and called as given.
    TLambdaModel(int parameters, TValue value, TGradient gradient)
        : FCount(parameters), FValue(std::move(value)), FGradient(std::move(gradient)) {}
    // Names run b1..bN, one per parameter, in the numbering the problem files use.
    std::vector<std::string> ParameterNames() const override {
        std::vector<std::string> names;
        for (int k = 1; k <= FCount; ++k)
            names.push_back("b" + std::to_string(k));
        return names;
    }
    double Value(double t, const double* p) const override { return FValue(t, p); }
    // g needs a slot for every parameter; each gradient callable below writes all of its slots.
    void Gradient(double t, const double* p, double* g) const override { FGradient(t, p, g); }

private:
    int FCount;
    TValue FValue;
    TGradient FGradient;
};

// A problem file: two start points, the certified values, the data.
struct TProblem {
    // The three parameter vectors grow together, one entry per parameter line, so index k in each
    // is the same parameter; X and Y likewise grow in pairs.
    std::vector<double> Start1, Start2, Certified, X, Y;
};

// Reads a file in two phases: parameter lines until the data header, then number pairs after it. A
// file that cannot be opened gives an empty problem, which the test reports through its empty X.
TProblem ReadProblem(const std::string& path) {
    TProblem problem;
    std::ifstream in(path);
    std::string line;
    bool data = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first, equals;
        fields >> first;
        if (data) {
            double y = 0, x = 0;
            // Data rows hold y before x; a line that does not parse as two numbers adds no point,
            // so blank or text lines are skipped.
            if (std::istringstream(line) >> y >> x) {
                problem.Y.push_back(y);
                problem.X.push_back(x);
            }
            continue;
        }
        // A parameter line starts with b and a digit, then a lone "="; the next three numbers are
        // start 1, start 2 and the certified value, so "b2 = 1 2 3.5" gives starts 1 and 2 and
        // certified 3.5.
        if (first.size() >= 2 && first[0] == 'b' && std::isdigit(static_cast<unsigned char>(first[1])) &&
            (fields >> equals) && equals == "=") {
            double s1 = 0, s2 = 0, certified = 0;
            fields >> s1 >> s2 >> certified;
            problem.Start1.push_back(s1);
            problem.Start2.push_back(s2);
            problem.Certified.push_back(certified);
        }
        // This check comes after the data branch, so the header line itself is never read as a
        // data row; reading starts on the next line.
        if (first == "Data:" && line.find('y') != std::string::npos && line.find('x') != std::string::npos &&
            line.find("Response") == std::string::npos)
            data = true;
    }
    return problem;
}

// Pairs a file name with its model; problems that share a formula each hold their own copy of the
// same model.
struct TCase {
    const char* Name;
    TLambdaModel Model;
};

std::vector<TCase> Problems() {
    // Three decaying exponentials; the gradient loop fills amplitude and rate slots in pairs, k =
    // 0..2 covering g[0]..g[5].
    const auto exp3 = TLambdaModel(
        6,
        [](double x, const double* b) {
            return b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-b[3] * x) + b[4] * std::exp(-b[5] * x);
        },
        [](double x, const double* b, double* g) {
            for (int k = 0; k < 3; ++k) {
                const double e = std::exp(-b[2 * k + 1] * x);
                g[2 * k] = e;
                g[2 * k + 1] = -b[2 * k] * x * e;
            }
        });
    // b1 (1 - e^(-b2 x)), an exponential approach to b1 with rate b2.
    const auto saturating = TLambdaModel(
        2, [](double x, const double* b) { return b[0] * (1 - std::exp(-b[1] * x)); },
        [](double x, const double* b, double* g) {
            const double e = std::exp(-b[1] * x);
            g[0] = 1 - e;
            g[1] = b[0] * x * e;
        });
    // An exponential plus two Gaussians; g[0..1] come from the exponential, and the loop over k =
    // 2 and 5 fills each Gaussian's height, centre and width slots, g[2..4] and g[5..7].
    const auto gauss = TLambdaModel(
        8,
        [](double x, const double* b) {
            return b[0] * std::exp(-b[1] * x) + b[2] * std::exp(-(x - b[3]) * (x - b[3]) / (b[4] * b[4])) +
                   b[5] * std::exp(-(x - b[6]) * (x - b[6]) / (b[7] * b[7]));
        },
        [](double x, const double* b, double* g) {
            const double e = std::exp(-b[1] * x);
            g[0] = e;
            g[1] = -b[0] * x * e;
            for (int k : {2, 5}) {
                const double d = x - b[k + 1], w = b[k + 2];
                const double G = std::exp(-d * d / (w * w));
                g[k] = G;
                // Differentiating -(x - c)^2 / w^2 by the centre c gives 2(x - c) / w^2, positive
                // where x lies above the centre.
                g[k + 1] = b[k] * G * 2 * d / (w * w);
                g[k + 2] = b[k] * G * 2 * d * d / (w * w * w);
            }
        });
    return {
        {"Misra1a", saturating},
        {"BoxBOD", saturating},
        {"Lanczos1", exp3},
        {"Lanczos3", exp3},
        {"Rat42", TLambdaModel(
                      3, [](double x, const double* b) { return b[0] / (1 + std::exp(b[1] - b[2] * x)); },
                      [](double x, const double* b, double* g) {
                          const double u = std::exp(b[1] - b[2] * x), d = 1 + u;
                          g[0] = 1 / d;
                          g[1] = -b[0] * u / (d * d);
                          g[2] = b[0] * x * u / (d * d);
                      })},
        {"Rat43", TLambdaModel(
                      4,
                      [](double x, const double* b) {
                          return b[0] / std::pow(1 + std::exp(b[1] - b[2] * x), 1 / b[3]);
                      },
                      [](double x, const double* b, double* g) {
                          const double u = std::exp(b[1] - b[2] * x), d = 1 + u;
                          const double p = std::pow(d, -1 / b[3]);
                          g[0] = p;
                          g[1] = -b[0] / b[3] * p / d * u;
                          g[2] = b[0] / b[3] * p / d * u * x;
                          // d^(-1/b4) differentiated by b4 is d^(-1/b4) ln d / b4^2.
                          g[3] = b[0] * p * std::log(d) / (b[3] * b[3]);
                      })},
        {"Eckerle4", TLambdaModel(
                         3,
                         [](double x, const double* b) {
                             const double z = (x - b[2]) / b[1];
                             return b[0] / b[1] * std::exp(-0.5 * z * z);
                         },
                         [](double x, const double* b, double* g) {
                             const double z = (x - b[2]) / b[1], e = std::exp(-0.5 * z * z);
                             g[0] = e / b[1];
                             // b2 appears both in the prefactor 1/b2 and in z, which gives the
                             // (z^2 - 1) / b2^2 factor.
                             g[1] = b[0] * e * (z * z - 1) / (b[1] * b[1]);
                             g[2] = b[0] / b[1] * e * z / b[1];
                         })},
        {"Gauss1", gauss},
        {"Gauss2", gauss},
        {"Gauss3", gauss},
        {"Chwirut2", TLambdaModel(
                         3, [](double x, const double* b) { return std::exp(-b[0] * x) / (b[1] + b[2] * x); },
                         [](double x, const double* b, double* g) {
                             const double e = std::exp(-b[0] * x), d = b[1] + b[2] * x;
                             g[0] = -x * e / d;
                             g[1] = -e / (d * d);
                             g[2] = -x * e / (d * d);
                         })},
        {"DanWood", TLambdaModel(
                        2, [](double x, const double* b) { return b[0] * std::pow(x, b[1]); },
                        [](double x, const double* b, double* g) {
                            g[0] = std::pow(x, b[1]);
                            g[1] = b[0] * std::pow(x, b[1]) * std::log(x);
                        })},
    };
}

// Each problem is fitted from each of its two start points, and every fitted parameter is compared
// with its certified value.
TEST(NistFit, EveryParameterToSixDigitsFromBothStarts) {
    VELMORA_REQUIRE_TESTDATA();
    for (const TCase& c : Problems()) {
        const TProblem problem = ReadProblem(test::TestDataDir() + "/nist/" + c.Name + ".dat");
        ASSERT_FALSE(problem.X.empty()) << c.Name;
        // A mismatch here means the file and the model disagree on the number of parameters, and
        // the comparison loop below would then read past one of them.
        ASSERT_EQ(problem.Certified.size(), c.Model.ParameterNames().size()) << c.Name;
        for (const auto* start : {&problem.Start1, &problem.Start2}) {
            SCOPED_TRACE(std::string(c.Name) + (start == &problem.Start1 ? ", start 1" : ", start 2"));
            TFitOptions options;
            for (const double v : *start)
                options.Start.emplace_back(v);
            const TFitResult fit =
                FitModel(c.Model, problem.X.data(), problem.Y.data(), problem.X.size(), options);
            EXPECT_TRUE(fit.Converged) << fit.Stop;
            for (std::size_t k = 0; k < problem.Certified.size(); ++k) {
                const double certified = problem.Certified[k];
                // The log relative error: a fit of 1.000002 against a certified 1 has a relative
                // error of 2e-6 and an LRE of about 5.7, which fails; an exact match gives
                // infinity, which passes.
                const double lre = -std::log10(std::fabs(fit.Values[k] - certified) / std::fabs(certified));
                EXPECT_GE(lre, 6) << "b" << k + 1 << " = " << fit.Values[k] << ", certified " << certified;
            }
        }
    }
}

} // namespace
