// The trace-drawing core: the view mapping, the envelope of long traces
// against the plain polyline, the visible range, speed mode and damaged
// input. Everything is drawn into small QImages.
#include "TraceDrawing.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// One application for the whole binary, headless.
class TGuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "plotaux_tests";
        static char* argv[] = {name, nullptr};
        FApp = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { FApp.reset(); }

private:
    std::unique_ptr<QGuiApplication> FApp;
};
const auto* const GuiEnvironment = ::testing::AddGlobalTestEnvironment(new TGuiEnvironment);

constexpr int ImageWidth = 120;
constexpr int ImageHeight = 60;
const QRgb Blank = qRgb(255, 255, 255);

std::unique_ptr<TTrace> MakeTrace(const std::vector<double>& values,
                                  std::uint8_t dataType = dtSmallInt) {
    auto trace = std::make_unique<TTrace>(static_cast<std::int32_t>(values.size()), 0, dataType);
    for (std::size_t i = 0; i < values.size(); ++i)
        trace->Put(static_cast<std::int32_t>(i), values[i]);
    return trace;
}

void SetSegments(TTrace& trace, const std::vector<TTimeSegment>& segments) {
    trace.SetTimeCount(static_cast<std::int32_t>(segments.size()));
    for (std::size_t k = 0; k < segments.size(); ++k)
        trace.SetSegment(static_cast<std::int32_t>(k), segments[k]);
}

void SetSampleTimes(TTrace& trace, const std::vector<double>& ms) {
    trace.SetTimeCount(-1);
    for (std::size_t i = 0; i < ms.size(); ++i)
        trace.SetSampleTime(static_cast<std::int32_t>(i), ms[i]);
}

QImage BlankImage(QSize size = {ImageWidth, ImageHeight}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Blank);
    return image;
}

QImage Draw(const TTrace& trace, const TDrawParams& params,
            QSize size = {ImageWidth, ImageHeight}) {
    QImage image = BlankImage(size);
    QPainter painter(&image);
    DrawTrace(painter, trace, params);
    return image;
}

// What the envelope must reproduce: the segments between every two
// consecutive samples' snapped points, each drawn on its own (so each
// covers both its end pixels), clipped to the cell.
QImage DrawReference(const TTrace& trace, const TDrawParams& params,
                     const std::vector<std::int32_t>& indices,
                     QSize size = {ImageWidth, ImageHeight}) {
    const TTraceMapping map(trace, params);
    std::vector<QLine> lines;
    for (std::size_t k = 1; k < indices.size(); ++k)
        lines.emplace_back(map.Point(indices[k - 1]), map.Point(indices[k]));
    QImage image = BlankImage(size);
    QPainter painter(&image);
    painter.setClipRect(QRect(params.Left, params.Top, params.CellWidth, params.CellHeight));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    return image;
}

std::vector<std::int32_t> AllIndices(const TTrace& trace) {
    std::vector<std::int32_t> indices(trace.Count());
    for (std::int32_t i = 0; i < trace.Count(); ++i)
        indices[i] = i;
    return indices;
}

int InkInside(const QImage& image, const QRect& cell) {
    int ink = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            ink += image.pixel(x, y) != Blank;
    return ink;
}

int InkOutside(const QImage& image, const QRect& cell) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += !cell.contains(x, y) && image.pixel(x, y) != Blank;
    return ink;
}

// The first few pixels where two images differ, for the failure message.
std::string Differences(const QImage& a, const QImage& b) {
    std::string text;
    int shown = 0;
    for (int y = 0; y < a.height() && shown < 8; ++y)
        for (int x = 0; x < a.width() && shown < 8; ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                text += " (" + std::to_string(x) + "," + std::to_string(y) + ")" +
                        (a.pixel(x, y) == Blank ? "-" : "+");
                ++shown;
            }
    return text;
}

std::size_t PointCount(const std::vector<std::vector<QPoint>>& lines) {
    std::size_t n = 0;
    for (const auto& line : lines)
        n += line.size();
    return n;
}

TDrawParams Cell(int width, float scaleX = 1, float scaleY = 1, float shiftX = 0,
                 float shiftY = 0) {
    TDrawParams p;
    p.Left = 6;
    p.Top = 5;
    p.CellWidth = width;
    p.CellHeight = 40;
    p.ViewScale = {scaleX, scaleY};
    p.ViewShift = {shiftX, shiftY};
    p.YMin = -1000;
    p.YMax = 1000;
    return p;
}

std::vector<double> Signal(const std::string& kind, int n) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> noise(-900, 900);
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i) {
        if (kind == "random")
            v[i] = noise(random);
        else if (kind == "sine")
            v[i] = 800 * std::sin(i * 0.013);
        else if (kind == "spiky")
            v[i] = i % 97 == 0 ? 950 : (i % 89 == 0 ? -950 : 10 * std::sin(i * 0.1));
        else if (kind == "constant")
            v[i] = 321;
        else // step
            v[i] = i < n / 3 ? -600 : (i < 2 * n / 3 ? 700 : 0);
    }
    return v;
}

// ---- the envelope draws what the full polyline draws -----------------------

struct TEnvelopeCase {
    const char* Signal;
    int Samples;
    int Width;
    float ScaleX, ScaleY, ShiftX, ShiftY;
    bool TwoIntervals;
    bool Single = false; // single-precision samples (a live mean's)
};

// Readable, stable test names in the test lists.
void PrintTo(const TEnvelopeCase& c, std::ostream* os) {
    *os << c.Signal << " " << c.Samples << " samples in " << c.Width << " px, scale " << c.ScaleX
        << "/" << c.ScaleY << ", shift " << c.ShiftX << "/" << c.ShiftY
        << (c.TwoIntervals ? ", two intervals" : "") << (c.Single ? ", float" : "");
}

class EnvelopeTest : public ::testing::TestWithParam<TEnvelopeCase> {};

TEST_P(EnvelopeTest, PixelIdenticalToFullPolyline) {
    const TEnvelopeCase& c = GetParam();
    auto trace = MakeTrace(Signal(c.Signal, c.Samples), c.Single ? dtSingle : dtSmallInt);
    if (c.TwoIntervals)
        SetSegments(*trace, {{7, c.Samples / 3}, {20, 0}});
    else
        SetSegments(*trace, {{100, c.Samples}});
    const TDrawParams params = Cell(c.Width, c.ScaleX, c.ScaleY, c.ShiftX, c.ShiftY);
    const QRect cell(params.Left, params.Top, params.CellWidth, params.CellHeight);

    const QImage drawn = Draw(*trace, params);
    const QImage reference = DrawReference(*trace, params, AllIndices(*trace));

    EXPECT_GT(InkInside(reference, cell), 0);
    EXPECT_EQ(InkOutside(drawn, cell), 0);
    EXPECT_TRUE(drawn == reference) << Differences(drawn, reference);
    // The envelope really was taken: far fewer points than samples.
    EXPECT_LE(PointCount(TracePolylines(*trace, params)), 4u * c.Width + 8);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EnvelopeTest,
    ::testing::Values(TEnvelopeCase{"random", 3000, 7, 1, 1, 0, 0, false},
                      TEnvelopeCase{"random", 3000, 40, 1, 1, 0, 0, false},
                      TEnvelopeCase{"random", 5000, 40, 6, 1.3f, -2.2f, 0.05f, false},
                      TEnvelopeCase{"sine", 3000, 7, 1, 1, 0, 0, false},
                      TEnvelopeCase{"sine", 4000, 40, 0.6f, 0.9f, 0.3f, -0.1f, false},
                      TEnvelopeCase{"sine", 6000, 90, 4, 1, -1.5f, 0, true},
                      TEnvelopeCase{"spiky", 3000, 40, 1, 1, 0, 0, false},
                      TEnvelopeCase{"spiky", 6000, 90, 2.5f, 3, -0.4f, 0.2f, true},
                      TEnvelopeCase{"constant", 3000, 13, 1, 1, 0, 0, false},
                      TEnvelopeCase{"constant", 3000, 40, 3, 1, -1, 0.3f, false},
                      TEnvelopeCase{"step", 3000, 7, 1, 1, 0, 0, false},
                      TEnvelopeCase{"step", 3000, 90, 1.7f, 1, -0.2f, 0, true},
                      TEnvelopeCase{"step", 8000, 40, 9, 1, -4.1f, 0, false},
                      TEnvelopeCase{"random", 5000, 40, 6, 1.3f, -2.2f, 0.05f, false, true},
                      TEnvelopeCase{"sine", 6000, 90, 4, 1, -1.5f, 0, true, true},
                      TEnvelopeCase{"spiky", 3000, 40, 1, 1, 0, 0, false, true}));

// Steep lines between samples a few pixels apart, of every slope up to a
// few hundred pixels a column, in both directions, draw what the raster
// engine draws, also where the cell runs past the image's edge and where a
// zoomed trace runs past the cell's sides.
TEST(SteepLineTest, PixelIdenticalToTheRasterEngine) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> level(-1000, 1000);
    for (const int spacing : {1, 2, 3, 7})
        for (const int imageHeight : {330, 250})
            for (const bool zoomed : {false, true}) {
                SCOPED_TRACE(std::to_string(spacing) + " px apart, image " +
                             std::to_string(imageHeight) + " px high" + (zoomed ? ", zoomed" : ""));
                std::vector<double> values(300 / spacing + 1);
                for (double& v : values)
                    v = level(random);
                auto trace = MakeTrace(values);
                SetSegments(*trace, {{100, static_cast<std::int32_t>(values.size())}});
                TDrawParams params = zoomed ? Cell(300, 1.05f, 1, -0.025f) : Cell(300);
                params.CellHeight = 320;
                const QSize size(320, imageHeight);
                const QImage drawn = Draw(*trace, params, size);
                const QImage reference = DrawReference(*trace, params, AllIndices(*trace), size);
                EXPECT_GT(InkInside(reference, QRect(6, 5, 300, 320) & reference.rect()), 0);
                EXPECT_TRUE(drawn == reference) << Differences(drawn, reference);
            }
}

// A pen thinner than a pixel is drawn faded by the raster engine: a long
// trace drawn with it leaves ink, none of it solid, as the same lines
// stroked by the engine do.
TEST(SteepLineTest, AThinnerPenIsDrawnFaded) {
    auto trace = MakeTrace(Signal("random", 3000));
    SetSegments(*trace, {{100, 3000}});
    const TDrawParams params = Cell(40);
    QImage drawn = BlankImage();
    {
        QPainter painter(&drawn);
        painter.setPen(QPen(Qt::black, 0.5));
        DrawTrace(painter, *trace, params);
    }
    int ink = 0, solid = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            ink += drawn.pixel(x, y) != Blank;
            solid += drawn.pixel(x, y) == qRgb(0, 0, 0);
        }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(solid, 0);
}

// ---- the view mapping ------------------------------------------------------

struct TMappingCase {
    int Mode;
    float ScaleX, ScaleY, ShiftX, ShiftY;
    QPoint Expected[3];
};

void PrintTo(const TMappingCase& c, std::ostream* os) {
    *os << "mode " << c.Mode << ", scale " << c.ScaleX << "/" << c.ScaleY << ", shift " << c.ShiftX
        << "/" << c.ShiftY;
}

class MappingTest : public ::testing::TestWithParam<TMappingCase> {};

// Samples 100, 300, 500 of a block ranging 0..1000, at 0, 0.1 and 0.4 ms
// (intervals of 100 and 300 microseconds), in a cell at (10, 20) of
// 100 x 50 pixels. Real: a = 0, 0.25, 1 and b = -0.4, -0.2, 0; Linearised:
// a = 0, 0.5, 1; Norma: b = -0.5, 0, 0.5 from the trace's own 100..500.
TEST_P(MappingTest, PlacesSamplesOnExactPixels) {
    const TMappingCase& c = GetParam();
    auto trace = MakeTrace({100, 300, 500});
    SetSegments(*trace, {{100, 1}, {300, 5}});
    trace->Scale = 0.5; // stored samples are drawn; physical ones map onto them
    TDrawParams params;
    params.Left = 10;
    params.Top = 20;
    params.CellWidth = 100;
    params.CellHeight = 50;
    params.ViewMode = c.Mode;
    params.ViewScale = {c.ScaleX, c.ScaleY};
    params.ViewShift = {c.ShiftX, c.ShiftY};
    params.YMin = 0;
    params.YMax = 1000;

    const TTraceMapping map(*trace, params);
    ASSERT_TRUE(map.Valid());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(map.Point(i), c.Expected[i]) << "sample " << i;
    // A point given by its time and physical value (a fitted curve's) lands
    // on its sample, and a time between two samples between their places.
    for (int i = 0; i < 3; ++i) {
        const double ms = static_cast<double>(trace->IndexToTime(i));
        const double value = static_cast<double>(trace->Get(i) * trace->Scale);
        EXPECT_NEAR(map.XOfTime(ms), map.X(i), 1e-9) << "sample " << i;
        EXPECT_NEAR(map.YOfPhysical(value), map.Y(i), 1e-9) << "sample " << i;
    }
    EXPECT_NEAR(map.XOfTime(0.25), (map.X(1) + map.X(2)) / 2, 1e-9);
    const auto lines = TracePolylines(*trace, params);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::vector<QPoint>(c.Expected, c.Expected + 3));

    // On the canvas: a sample inside the cell is inked, beside it nothing.
    QImage image(140, 100, QImage::Format_RGB32);
    image.fill(Blank);
    QPainter painter(&image);
    DrawTrace(painter, *trace, params);
    painter.end();
    const QRect cell(10, 20, 100, 50);
    for (const QPoint& p : c.Expected)
        if (cell.contains(p)) {
            EXPECT_NE(image.pixel(p), Blank) << p.x() << "," << p.y();
        }
    EXPECT_EQ(InkOutside(image, cell), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MappingTest,
    ::testing::Values(TMappingCase{0, 1, 1, 0, 0, {{10, 65}, {35, 55}, {110, 45}}},
                      TMappingCase{1, 1, 1, 0, 0, {{10, 65}, {60, 55}, {110, 45}}},
                      TMappingCase{2, 1, 1, 0, 0, {{10, 70}, {35, 45}, {110, 20}}},
                      TMappingCase{3, 1, 1, 0, 0, {{10, 20}, {35, 45}, {110, 70}}},
                      TMappingCase{7, 1, 1, 0, 0, {{10, 65}, {35, 55}, {110, 45}}},
                      // x = 10 + 100 (2a - 0.5), y = 20 + 50 (0.4 - 2b)
                      TMappingCase{1, 2, 2, -0.5f, 0.1f, {{-40, 80}, {60, 60}, {160, 40}}},
                      TMappingCase{2, 2, 2, -0.5f, 0.1f, {{-40, 90}, {10, 40}, {160, -10}}}));

// ---- the visible range -----------------------------------------------------

struct TRangeCase {
    const char* Name;
    int TimeBase; // 0 none, 1 two segments, 2 the same as per-sample times
    float ScaleX, ShiftX;
    TIndexRange Expected;
};

void PrintTo(const TRangeCase& c, std::ostream* os) {
    *os << c.Name;
}

class VisibleRangeTest : public ::testing::TestWithParam<TRangeCase> {};

// 101 samples in a cell 100 pixels wide at x = 0. Without a time base
// sample i lies at x = 100 (s i / 100 + shift); with two intervals (10 us
// for 50 samples, then 30 us) the times are 10 i, then 500 + 30 (i - 50),
// the last at 2000 us.
TEST_P(VisibleRangeTest, VisitsTheCellAndOneSampleEachSide) {
    const TRangeCase& c = GetParam();
    auto trace = MakeTrace(std::vector<double>(101, 5));
    if (c.TimeBase == 1)
        SetSegments(*trace, {{10, 50}, {30, 7}});
    if (c.TimeBase == 2) {
        std::vector<double> ms(101);
        for (int i = 0; i <= 100; ++i)
            ms[i] = (i <= 50 ? 10 * i : 500 + 30 * (i - 50)) / 1000.0;
        SetSampleTimes(*trace, ms);
    }
    TDrawParams params;
    params.CellWidth = 100;
    params.CellHeight = 10;
    params.ViewScale = {c.ScaleX, 1};
    params.ViewShift = {c.ShiftX, 0};
    EXPECT_EQ(VisibleRange(*trace, params), c.Expected)
        << VisibleRange(*trace, params).First << ".." << VisibleRange(*trace, params).Last;
}

INSTANTIATE_TEST_SUITE_P(
    Views, VisibleRangeTest,
    ::testing::Values(TRangeCase{"NoScaling", 0, 1, 0, {0, 100}},
                      // x = 4 i - 100: columns 0..99 hold i = 25..49
                      TRangeCase{"Zoomed", 0, 4, -1, {24, 50}},
                      // x = 1000 i - 50030: no sample inside, 50 and 51 straddle it
                      TRangeCase{"BetweenTwoSamples", 0, 1000, -500.3f, {50, 51}},
                      TRangeCase{"ShiftedAwayLeft", 0, 1, -2, {}},
                      TRangeCase{"ShiftedAwayRight", 0, 1, 1.5f, {}},
                      TRangeCase{"Mirrored", 0, -1, 1, {0, 100}},
                      TRangeCase{"MirroredZoomed", 0, -4, 2, {25, 51}},
                      TRangeCase{"ScaleZeroInside", 0, 0, 0.5f, {0, 100}},
                      TRangeCase{"ScaleZeroOutside", 0, 0, 2, {}},
                      // x = t / 10 - 50: t in [495, 1495) holds i = 50..83
                      TRangeCase{"TwoSegments", 1, 2, -0.5f, {49, 84}},
                      TRangeCase{"PerSampleTimes", 2, 2, -0.5f, {49, 84}},
                      TRangeCase{"TwoSegmentsFirstPart", 1, 4, 0, {0, 50}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- speed mode ------------------------------------------------------------

// Speed mode keeps both ends of the visible range and, between them, the
// extremes of equal buckets: never more than the cap, and every bucket's
// lowest and highest sample are among those drawn.
TEST(SpeedModeTest, DrawsAtMostSpeedPointsAsTheExtremesOfEqualBuckets) {
    for (const char* kind : {"sine", "random", "spiky"})
        for (std::uint8_t type : {dtSmallInt, dtSingle})
            for (std::int32_t cap : {1, 2, 3, 10, 57, 150, 5000, 30000}) {
                SCOPED_TRACE(std::string(kind) + " type " + std::to_string(type) + " cap " +
                             std::to_string(cap));
                auto trace = MakeTrace(Signal(kind, 20000), type);
                TDrawParams params = Cell(100, 3, 1, -1, 0);
                params.SpeedMode = true;
                params.SpeedPoints = cap;
                const TIndexRange range = VisibleRange(*trace, params);
                const std::vector<std::int32_t> indices = SpeedIndices(*trace, range, params);
                const std::size_t allowed = std::max(cap, 2);
                ASSERT_LE(indices.size(), std::min<std::size_t>(allowed, range.Size()));
                EXPECT_EQ(indices.front(), range.First);
                EXPECT_EQ(indices.back(), range.Last);
                for (std::size_t k = 1; k < indices.size(); ++k)
                    ASSERT_LT(indices[k - 1], indices[k]);
                if (range.Size() > std::int32_t(allowed)) {
                    const std::int32_t buckets = (std::int32_t(allowed) - 2) / 2;
                    const std::int64_t inner = range.Size() - 2;
                    for (std::int32_t b = 0; b < buckets; ++b) {
                        const std::int32_t lo = range.First + 1 + std::int32_t(inner * b / buckets);
                        const std::int32_t hi =
                            range.First + 1 + std::int32_t(inner * (b + 1) / buckets);
                        double mn = trace->Get(lo), mx = mn;
                        for (std::int32_t i = lo; i < hi; ++i) {
                            mn = std::min<double>(mn, trace->Get(i));
                            mx = std::max<double>(mx, trace->Get(i));
                        }
                        bool sawMin = false, sawMax = false;
                        for (const std::int32_t i : indices)
                            if (i >= lo && i < hi) {
                                sawMin |= double(trace->Get(i)) == mn;
                                sawMax |= double(trace->Get(i)) == mx;
                            }
                        EXPECT_TRUE(sawMin && sawMax) << "bucket " << b;
                    }
                } else {
                    EXPECT_EQ(indices.size(), std::size_t(range.Size()));
                }
                EXPECT_LE(PointCount(TracePolylines(*trace, params)), allowed);
                // What is drawn is the polyline through exactly those samples.
                EXPECT_TRUE(Draw(*trace, params) == DrawReference(*trace, params, indices));
            }
}

// A single-sample spike in a long flat trace reaches its full height in
// speed mode wherever it lies, as it does without speed mode: at a
// bucket's first sample, inside its full 512-sample chunks (777, 10001,
// 19700) or among the samples after them (2090, in the second bucket's
// last 29).
TEST(SpeedModeTest, KeepsASingleSampleSpike) {
    for (std::int32_t at : {1, 777, 2090, 10001, 19700})
        for (double height : {900.0, -900.0}) {
            SCOPED_TRACE(std::to_string(at) + " " + std::to_string(height));
            std::vector<double> values(20000, 0.0);
            values[at] = height;
            auto trace = MakeTrace(values);
            TDrawParams params = Cell(100);
            params.SpeedMode = true;
            params.SpeedPoints = 40;
            const QImage fast = Draw(*trace, params);
            params.SpeedMode = false;
            const QImage full = Draw(*trace, params);
            const int spikeRow = TTraceMapping(*trace, params).Point(at).y();
            int inkFast = 0, inkFull = 0;
            for (int x = 0; x < ImageWidth; ++x) {
                inkFast += fast.pixel(x, spikeRow) != Blank;
                inkFull += full.pixel(x, spikeRow) != Blank;
            }
            EXPECT_GT(inkFull, 0);
            EXPECT_GT(inkFast, 0);
        }
}

TEST(SpeedModeTest, OffMeansEverySampleOfTheRange) {
    auto trace = MakeTrace(Signal("sine", 50));
    TDrawParams params = Cell(100);
    params.SpeedPoints = 5;
    const TIndexRange range = VisibleRange(*trace, params);
    EXPECT_EQ(SpeedIndices(*trace, range, params).size(), 50u);
    EXPECT_EQ(PointCount(TracePolylines(*trace, params)), 50u);
}

// ---- damaged and extreme input ---------------------------------------------

struct TBadCase {
    const char* Name;
    std::vector<double> Values;
    std::uint8_t DataType;
    int TimeBase; // 0 none, 1 decreasing per-sample, 2 zero per-sample, 3 odd segments
    TDrawParams Params;
    bool ExpectInk;
};

void PrintTo(const TBadCase& c, std::ostream* os) {
    *os << c.Name;
}

TDrawParams With(void (*change)(TDrawParams&)) {
    TDrawParams p = Cell(60);
    change(p);
    return p;
}

const double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> Ramp(int n) {
    std::vector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = (i * 37) % 1800 - 900;
    return v;
}

class BadInputTest : public ::testing::TestWithParam<TBadCase> {};

TEST_P(BadInputTest, DrawsOnlyInsideTheCell) {
    const TBadCase& c = GetParam();
    auto trace = MakeTrace(c.Values, c.DataType);
    const int n = static_cast<int>(c.Values.size());
    if (c.TimeBase == 1) {
        std::vector<double> ms(n);
        for (int i = 0; i < n; ++i)
            ms[i] = (i * 7919) % 101 - 3.5 * i; // falls, with jumps back
        SetSampleTimes(*trace, ms);
    } else if (c.TimeBase == 2) {
        SetSampleTimes(*trace, std::vector<double>(n, 0));
    } else if (c.TimeBase == 3) {
        SetSegments(*trace, {{-50, 10}, {0, -4}, {2147483647, 3}, {-2147483647, 1}, {1, 0}});
    }
    const TDrawParams& params = c.Params;
    const QRect cell(params.Left, params.Top, params.CellWidth, params.CellHeight);
    const QImage image = Draw(*trace, params);
    EXPECT_EQ(InkOutside(image, cell), 0);
    if (c.ExpectInk) {
        EXPECT_GT(InkInside(image, cell), 0);
    }
    const TIndexRange range = VisibleRange(*trace, params);
    if (!range.Empty()) {
        EXPECT_GE(range.First, 0);
        EXPECT_LT(range.Last, n);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    ::testing::Values(
        TBadCase{"EmptyRange", {5, 5, 5}, dtSmallInt, 0,
                 With([](TDrawParams& p) { p.YMin = p.YMax = 5; }), true},
        TBadCase{"NoSamples", {}, dtSmallInt, 0, Cell(60), false},
        TBadCase{"OneSample", {3}, dtSmallInt, 0, Cell(60), true},
        TBadCase{"OneSampleWithTimes", {3}, dtSingle, 2, Cell(60), true},
        TBadCase{"DecreasingTimes", Ramp(500), dtSmallInt, 1, Cell(60), true},
        TBadCase{"DecreasingTimesZoomed", Ramp(500), dtSmallInt, 1,
                 With([](TDrawParams& p) { p.ViewScale = {5, 1}; p.ViewShift = {-2, 0}; }),
                 false},
        TBadCase{"ZeroTimes", Ramp(300), dtSmallInt, 2, Cell(60), true},
        TBadCase{"OddSegments", Ramp(300), dtSmallInt, 3, Cell(60), false},
        TBadCase{"ScaleZero", Ramp(300), dtSmallInt, 0,
                 With([](TDrawParams& p) { p.ViewScale = {0, 0}; p.ViewShift = {0.5f, 0}; }),
                 true},
        TBadCase{"NaNScale", Ramp(300), dtSmallInt, 0,
                 With([](TDrawParams& p) { p.ViewScale = {NAN, 1}; }), false},
        TBadCase{"HugeZoom", Ramp(300), dtSmallInt, 0,
                 With([](TDrawParams& p) { p.ViewScale = {1e30f, 1e30f}; }), false},
        TBadCase{"HugeShift", Ramp(300), dtSmallInt, 0,
                 With([](TDrawParams& p) { p.ViewShift = {-1e20f, 3e38f}; }), false},
        TBadCase{"NegativeScale", Ramp(3000), dtSmallInt, 0,
                 With([](TDrawParams& p) { p.ViewScale = {-1, -1}; p.ViewShift = {1, 0}; }),
                 true},
        TBadCase{"InfiniteRange", Ramp(300), dtSmallInt, 0,
                 With([](TDrawParams& p) { p.YMax = Inf; }), false},
        TBadCase{"NaNRange", Ramp(300), dtSmallInt, 0,
                 With([](TDrawParams& p) { p.YMin = NaN; }), false},
        TBadCase{"NaNSingles", {1, NaN, Inf, -Inf, 3, NaN, 2}, dtSingle, 0, Cell(60), true},
        TBadCase{"NaNSinglesNorma", {1, NaN, Inf, -Inf, 3, NaN, 2}, dtSingle, 0,
                 With([](TDrawParams& p) { p.ViewMode = 2; }), true},
        TBadCase{"NaNExtendedsLong", [] {
                     std::vector<double> v = Ramp(1000);
                     for (int i = 0; i < 1000; i += 7)
                         v[i] = i % 2 ? NaN : (i % 3 ? Inf : -Inf);
                     return v;
                 }(),
                 dtExtended, 0, Cell(60), true},
        TBadCase{"AllNaN", {NaN, NaN, NaN}, dtExtended, 0, Cell(60), false},
        TBadCase{"HugeValues", {1e300, -1e300, 0, 1e300}, dtExtended, 0, Cell(60), true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A line seen through a zoom of 10^9 keeps its slope: the two samples lie
// ~10^10 pixels away, far beyond what the painter is given.
TEST(HugeCoordinatesTest, KeepTheSlopeOfALineSeenThroughAHugeZoom) {
    auto trace = MakeTrace({-1000, 1000});
    TDrawParams params;
    params.Left = 10;
    params.Top = 8;
    params.CellWidth = 40;
    params.CellHeight = 40;
    params.YMin = -1000;
    params.YMax = 1000;
    // x = L + W u and y = T + H (0.5 - u) with u = s (a - 0.5): a line
    // from (L, T + H/2) up to (L + H/2, T).
    const float s = 1e9f;
    params.ViewScale = {s, s};
    params.ViewShift = {-0.5f * s, 0};
    const QImage image = Draw(*trace, params);
    const QRect cell(10, 8, 40, 40);
    EXPECT_EQ(InkOutside(image, cell), 0);
    EXPECT_GE(InkInside(image, cell), 19);
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixel(x, y) != Blank) {
                EXPECT_LE(std::abs((x - 10) + (y - 8) - 20), 1) << x << "," << y;
            }
}

} // namespace

// ---- axes and fitting --------------------------------------------------------

TEST(AxisTest, StepsAreOneTwoOrFiveTimesAPowerOfTen) {
    struct TCase {
        double Span;
        int MaxTicks;
        double Step;
    };
    for (const TCase& c :
         {TCase{100, 5, 20}, TCase{100, 10, 10}, TCase{100, 3, 50}, TCase{7, 5, 2},
          TCase{0.013, 4, 0.005}, TCase{3e6, 6, 5e5}, TCase{1, 1, 1}, TCase{0, 5, 0},
          TCase{-3, 5, 0}, TCase{std::numeric_limits<double>::infinity(), 5, 0}}) {
        SCOPED_TRACE(c.Span);
        EXPECT_DOUBLE_EQ(NiceStep(c.Span, c.MaxTicks), c.Step);
    }
    struct TText {
        double Value, Step;
        const char* Text;
    };
    for (const TText& t : {TText{-0.0, 1, "0"}, TText{1e-17, 0.1, "0"}, TText{-200, 50, "-200"},
                           TText{0.25, 0.05, "0.25"}, TText{0.4, 0.2, "0.4"},
                           TText{12.5, 0.5, "12.5"}, TText{3000, 1000, "3000"}}) {
        EXPECT_EQ(AxisNumber(t.Value, t.Step), t.Text);
    }
}

// The value axis grows upward in physical values: a trace whose scale is
// negative is drawn as the trace of its physical values, in every mode, and
// its axis numbers read the same.
TEST(NegativeScale, DrawsThePhysicalValuesUpward) {
    const std::vector<double> samples = {0, 300, -200, 1000, 40};
    std::vector<double> negated;
    for (double v : samples)
        negated.push_back(-v);
    auto physical = MakeTrace(samples);
    physical->Scale = 0.5;
    auto turned = MakeTrace(negated);
    turned->Scale = -0.5; // the same physical values
    SetSegments(*physical, {{100, 5}});
    SetSegments(*turned, {{100, 5}});
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        TDrawParams params = Cell(200, 1, 1, 0, 0.1f);
        params.ViewMode = mode;
        params.YMin = -2000;
        params.YMax = 2000;
        const TTraceMapping a(*physical, params), b(*turned, params);
        for (std::int32_t i = 0; i < 5; ++i)
            EXPECT_EQ(a.Point(i), b.Point(i)) << i;
        // The highest value on top; the negative normalised mode turns the
        // physical picture upside down.
        EXPECT_EQ(a.Point(3).y() < a.Point(2).y(), mode != 3);
        EXPECT_EQ(Draw(*physical, params), Draw(*turned, params));
        if (mode < 2) {
            const TCellAxes axesA = CellAxes(*physical, params, "pA", 5, 5);
            const TCellAxes axesB = CellAxes(*turned, params, "pA", 5, 5);
            ASSERT_GE(axesB.ValueTicks.size(), 2u);
            ASSERT_EQ(axesA.ValueTicks.size(), axesB.ValueTicks.size());
            for (std::size_t k = 0; k < axesA.ValueTicks.size(); ++k) {
                EXPECT_EQ(axesA.ValueTicks[k].Pixel, axesB.ValueTicks[k].Pixel);
                EXPECT_EQ(axesA.ValueTicks[k].Text, axesB.ValueTicks[k].Text);
            }
            EXPECT_GT(axesB.ValueTicks.front().Pixel, axesB.ValueTicks.back().Pixel);
        }
    }
}

// FitView brings every sample of every trace into the cell and fills its
// height; DrawsInside tells a view that shows nothing from one that shows
// a part.
TEST(FitTest, FittedViewsDrawEverySampleInsideTheCell) {
    // The scales of the three traces: positive, negative, and mixed (each
    // trace is turned over by its own sign).
    const std::vector<std::vector<long double>> scaleSets = {
        {1, 1, 1}, {-0.5, -0.5, -0.5}, {1, -1, 1}};
    for (int mode : {0, 1, 2, 3})
        for (const auto& scales : scaleSets) {
            SCOPED_TRACE(testing::Message() << mode << " " << static_cast<double>(scales[1]));
            TBlock block;
            block.YMin = -32768;
            block.YMax = 32767;
            for (const char* kind : {"sine", "spiky", "step"}) {
                std::vector<double> v = Signal(kind, 500);
                for (double& x : v)
                    x = x / 4 + 3000; // small and off the middle of the range
                TTrace* trace = block.Add(MakeTrace(v));
                trace->Scale = scales[static_cast<std::size_t>(block.Count() - 1)];
            }
            TDrawParams params = Cell(100);
            params.ViewMode = mode;
            params.YMin = block.YMin;
            params.YMax = block.YMax;
            params.ViewShift = {0, 40};
            EXPECT_FALSE(DrawsInside(block, params));
            params.ViewShift = {0, 0};
            params.ViewScale = {1, 1};
            FitView(block, mode, params.ViewScale, params.ViewShift);
            EXPECT_TRUE(DrawsInside(block, params));
            double lo = 1e9, hi = -1e9;
            for (int t = 0; t < block.Count(); ++t) {
                const TTraceMapping map(*block.Items(t), params);
                for (std::int32_t i = 0; i < block.Items(t)->Count(); ++i) {
                    const QPoint p = map.Point(i);
                    ASSERT_GE(p.y(), params.Top);
                    ASSERT_LT(p.y(), params.Top + params.CellHeight);
                    lo = std::min<double>(lo, p.y());
                    hi = std::max<double>(hi, p.y());
                }
            }
            EXPECT_GE(hi - lo, 0.85 * params.CellHeight);
        }
}
