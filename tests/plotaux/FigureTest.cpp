// Figures: the SVG's polylines read back against the mapping the screen
// uses (every sample of a short trace, each column's extremes of a long
// one), real text with the units outside the plot areas, PDF and PNG
// output, the overlay with its live mean, and the file's suffix and
// failures. The application comes from TraceDrawingTest's environment.
#include "FigureBuild.h"
#include "FigureFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Builds an int16 trace of the given values with one segment of intervalUs that spans every
// sample; Count is read after the values are added. A scale of 0.1 makes a raw 300 stand for 30 in
// the block's units.
std::unique_ptr<TTrace> Trace(const std::vector<int>& values, std::int32_t intervalUs = 100) {
    auto trace = std::make_unique<TTrace>(0, 1, dtSmallInt);
    for (int v : values)
        trace->Add(v);
    trace->SetSegment(0, {intervalUs, trace->Count()});
    trace->Scale = 0.1L;
    return trace;
}

// One polyline, with the stroke it is finally drawn in and its points in SVG coordinates.
struct TSvgLine {
    QString Stroke;
    std::vector<QPointF> Points;
};
// A text element: where its x and y put the baseline start, and its whole text.
struct TSvgText {
    QPointF At;
    QString Text;
};
struct TSvg {
    std::vector<TSvgLine> Lines;
    std::vector<TSvgText> Texts;
};

// The polylines with the stroke they are drawn in (their own, or the
// nearest group's), and the texts with where their baselines start.
TSvg ParseSvg(const QByteArray& bytes) {
    TSvg svg;
    QXmlStreamReader xml(bytes);
    // A stack of inherited strokes. The bottom entry is empty, so elements outside any stroked
    // group get an empty stroke.
    std::vector<QString> strokes{QString()};
    while (!xml.atEnd()) {
        xml.readNext();
        // A group's end tag pops the entry its start tag pushed.
        if (xml.isEndElement() && xml.name() == QLatin1String("g"))
            strokes.pop_back();
        if (!xml.isStartElement())
            continue;
        const auto attributes = xml.attributes();
        // An element's own stroke wins; otherwise it takes the stroke of the nearest enclosing
        // group.
        const QString stroke = attributes.hasAttribute(QLatin1String("stroke"))
                                   ? attributes.value(QLatin1String("stroke")).toString()
                                   : strokes.back();
        // Every group pushes an entry, inherited if it has no stroke of its own, so the pops
        // always match the pushes.
        if (xml.name() == QLatin1String("g")) {
            strokes.push_back(stroke);
        } else if (xml.name() == QLatin1String("polyline")) {
            TSvgLine line{stroke, {}};
            // The points attribute is "x,y x,y …". Repeated blanks are skipped, and a missing
            // coordinate reads as 0.
            const QStringList pairs = attributes.value(QLatin1String("points"))
                                          .toString()
                                          .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& pair : pairs) {
                const QStringList xy = pair.split(QLatin1Char(','));
                line.Points.emplace_back(xy.value(0).toDouble(), xy.value(1).toDouble());
            }
            svg.Lines.push_back(line);
        } else if (xml.name() == QLatin1String("text")) {
            const QPointF at(attributes.value(QLatin1String("x")).toDouble(),
                             attributes.value(QLatin1String("y")).toDouble());
            // IncludeChildElements joins the text of child elements such as tspans, and the reader
            // then moves on past the text's end tag.
            svg.Texts.push_back({at, xml.readElementText(QXmlStreamReader::IncludeChildElements)});
        }
    }
    // A parse error fails the test, but whatever was read is still returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return svg;
}

// Collects, in document order, the points of every line in the colour. Names are compared as
// #rrggbb without regard to case.
std::vector<QPointF> PointsIn(const TSvg& svg, const QColor& color) {
    std::vector<QPointF> points;
    for (const TSvgLine& line : svg.Lines)
        if (line.Stroke.compare(color.name(), Qt::CaseInsensitive) == 0)
            points.insert(points.end(), line.Points.begin(), line.Points.end());
    return points;
}

class Figures : public ::testing::Test {
protected:
    // The fixture's block: "cell" in mV with one 40-sample sine, 300 raw at most (30 mV),
    // repeating about every 37.7 samples.
    Figures() {
        Block.Name = "cell";
        Block.YUnits = "mV";
        // Forty samples: far fewer than half the plot's width.
        std::vector<int> values;
        for (int i = 0; i < 40; ++i)
            values.push_back(static_cast<int>(std::lround(300 * std::sin(i / 6.0))));
        Block.Add(Trace(values));
        // The block's extremes must include the trace before the view is derived from the block.
        FindBlockMinMax(Block);
        // Inside the frame, so nothing is clipped.
        View = FigureViewOf(Block, TBlockViewState{});
        View.ViewScale = {1, 0.8f};
    }
    // The mapping's pixels of a trace drawn in the figure's only panel.
    TDrawParams Params(const TFigure& figure) const {
        const TBoxLayout layout = LayoutBox(figure.Boxes.front());
        return PanelDrawParams(figure.Boxes.front().Panels.front(), layout.Plots.front());
    }
    TBlock Block;
    TFigureView View;
    TFigureStyle Style;
};

// With fewer samples than columns, the whole trace must be one trace-coloured polyline whose
// points are the mapping's pixels for each sample, in order.
TEST_F(Figures, AShortTraceIsOnePolylineThroughEverySampleAtItsPixel) {
    const TFigure figure = OneBoxFigure(TracePanel(Block, 0, View), {1200, 800});
    const TSvg svg = ParseSvg(RenderFigure(figure, TFigureFormat::Svg));
    const TTraceMapping map(*Block.Items(0), Params(figure));
    ASSERT_TRUE(map.Valid());
    std::vector<QPointF> expected;
    for (std::int32_t i = 0; i < Block.Items(0)->Count(); ++i)
        expected.emplace_back(map.Point(i));
    int lines = 0;
    for (const TSvgLine& line : svg.Lines)
        lines += line.Stroke.compare(Style.Trace.name(), Qt::CaseInsensitive) == 0;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(PointsIn(svg, Style.Trace), expected);
}

// Zoomed so the sine runs past the frame's top and bottom: the trace is
// cut at the frame into parts that end on its edges, and no point lies
// outside it; samples inside keep their pixels.
TEST_F(Figures, ATraceRunningPastTheFrameIsCutAtItsEdges) {
    // A y scale of 2.5 instead of the fixture's 0.8 pushes the sine's peaks past the frame.
    View.ViewScale = {1, 2.5f};
    const TFigure figure = OneBoxFigure(TracePanel(Block, 0, View), {1200, 800});
    const TSvg svg = ParseSvg(RenderFigure(figure, TFigureFormat::Svg));
    const TDrawParams params = Params(figure);
    // The frame runs from Top to Top + CellHeight in y, as SVG y grows downward.
    const double top = params.Top, bottom = params.Top + params.CellHeight;
    std::vector<const TSvgLine*> parts;
    for (const TSvgLine& line : svg.Lines)
        if (line.Stroke.compare(Style.Trace.name(), Qt::CaseInsensitive) == 0)
            parts.push_back(&line);
    ASSERT_GE(parts.size(), 3u); // the sine leaves and comes back
    // Cut points are interpolated onto the edge, so they are compared within 1e-6.
    const auto onEdge = [&](QPointF p) {
        return std::fabs(p.y() - top) < 1e-6 || std::fabs(p.y() - bottom) < 1e-6;
    };
    const TTraceMapping map(*Block.Items(0), params);
    for (const TSvgLine* part : parts) {
        for (const QPointF& p : part->Points)
            EXPECT_TRUE(p.y() >= top - 1e-6 && p.y() <= bottom + 1e-6) << p.y();
        // Every part but the first starts on an edge, every one but the last ends on one.
        if (part != parts.front())
            EXPECT_TRUE(onEdge(part->Points.front()));
        if (part != parts.back())
            EXPECT_TRUE(onEdge(part->Points.back()));
    }
    // Sample 0 is sin(0) = 0, inside the frame, so the first part starts exactly at its pixel.
    EXPECT_EQ(parts.front()->Points.front(), QPointF(map.Point(0)));
}

TEST_F(Figures, ALongTraceSpansEachColumnsSampleMinimumToMaximum) {
    // A fixed seed keeps the run repeatable. Each value is a ramp, i % 1000, plus noise divided by
    // 1 to 7, giving 30000 samples at 50 µs.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-2000, 2000);
    std::vector<int> values(30000);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = noise(random) / (1 + static_cast<int>(i % 7)) + static_cast<int>(i % 1000);
    Block.Add(Trace(values, 50));
    FindBlockMinMax(Block);
    View.YMin = Block.YMin;
    View.YMax = Block.YMax;
    // The panel shows trace 1, the new one. The view's y range is the block's extent, so nothing
    // is clipped.
    const TFigure figure = OneBoxFigure(TracePanel(Block, 1, View), {900, 500});
    const TSvg svg = ParseSvg(RenderFigure(figure, TFigureFormat::Svg));
    const TTraceMapping map(*Block.Items(1), Params(figure));
    // More than two samples per column, so the figure has to reduce the trace to an envelope.
    ASSERT_GT(Block.Items(1)->Count(), 2 * Params(figure).CellWidth);
    std::map<int, std::pair<int, int>> expected, drawn;
    // For each x column, widen keeps the least and greatest y; try_emplace starts a new column at
    // (y, y).
    const auto widen = [](std::map<int, std::pair<int, int>>& spans, int x, int y) {
        auto [it, fresh] = spans.try_emplace(x, y, y);
        it->second = {std::min(it->second.first, y), std::max(it->second.second, y)};
    };
    for (std::int32_t i = 0; i < Block.Items(1)->Count(); ++i)
        widen(expected, map.Point(i).x(), map.Point(i).y());
    for (const QPointF& p : PointsIn(svg, Style.Trace)) {
        // Drawn x values must be whole pixels; otherwise the int cast would merge neighbouring
        // columns.
        ASSERT_EQ(p.x(), std::round(p.x()));
        widen(drawn, static_cast<int>(p.x()), static_cast<int>(p.y()));
    }
    // Every column of the cell; the one past it, where the frame runs and
    // the mapping puts the last sample, holds only the line's end there,
    // as on the screen.
    const TDrawParams params = Params(figure);
    // The same number of columns, so no column is drawn that the mapping lacks, and none is
    // missing.
    ASSERT_EQ(drawn.size(), expected.size());
    for (const auto& [x, span] : expected) {
        // Within the cell, each column's span must match exactly. The column at Left + CellWidth
        // is left out.
        if (x < params.Left + params.CellWidth) {
            EXPECT_EQ(drawn[x], span) << "column " << x;
        }
    }
    // The mapping puts its last column exactly on the cell's right edge.
    EXPECT_EQ(expected.rbegin()->first, params.Left + params.CellWidth);
    // An envelope, not a point a sample.
    EXPECT_LT(PointsIn(svg, Style.Trace).size(), values.size() / 4);
}

// A text's baseline start may lie on the frame's one-pixel border, but not strictly inside the
// plot.
TEST_F(Figures, TextIsRealTextWithTheUnitsAndLiesOutsideThePlotArea) {
    const TFigure figure = OneBoxFigure(TracePanel(Block, 0, View), {1200, 800});
    const TSvg svg = ParseSvg(RenderFigure(figure, TFigureFormat::Svg));
    const TDrawParams params = Params(figure);
    const QRect plot(params.Left, params.Top, params.CellWidth, params.CellHeight);
    QStringList texts;
    for (const TSvgText& text : svg.Texts) {
        texts << text.Text;
        EXPECT_FALSE(plot.adjusted(1, 1, -1, -1).contains(text.At.toPoint()))
            << text.Text.toStdString() << " at " << text.At.x() << "," << text.At.y();
    }
    const QString all = texts.join(QLatin1Char('|'));
    // Units appear with a leading blank, after a number.
    EXPECT_TRUE(all.contains(QLatin1String(" mV"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QLatin1String(" ms"))) << all.toStdString();
    // The panel's label counts traces from 1, so trace 0 is "Trace 1".
    EXPECT_TRUE(texts.contains(QLatin1String("Trace 1 of cell"))) << all.toStdString();
    EXPECT_GE(texts.size(), 6); // numbers on both axes
}

TEST_F(Figures, PdfAndPngAreWritten) {
    // TracePen 2 draws with a two-pixel pen, which the pixel checks below rely on.
    const TFigure figure = OneBoxFigure(TracePanel(Block, 0, View, {.TracePen = 2}), {600, 400});
    const QByteArray pdf = RenderFigure(figure, TFigureFormat::Pdf);
    EXPECT_TRUE(pdf.startsWith("%PDF-")) << pdf.left(16).toStdString();
    EXPECT_GT(pdf.size(), 1000);

    const QImage image = QImage::fromData(RenderFigure(figure, TFigureFormat::Png), "PNG");
    ASSERT_EQ(image.size(), QSize(600, 400));
    // Both corners are background, away from the frame and the text.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(599, 399), qRgb(255, 255, 255));
    // A two-pixel pen covers the rows on both sides of a point wholly
    // where the line runs flat: at the top of the sine (samples 9 and 10).
    const TTraceMapping map(*Block.Items(0), Params(figure));
    // Samples 9 and 10 are at i / 6 = 1.5 and 1.67, either side of the sine's peak. Both round to
    // 299, so they share a row.
    const QPoint top = map.Point(9);
    ASSERT_EQ(map.Point(10).y(), top.y());
    // Halfway between the two samples, on that flat row, the pen must cover the pixel.
    const QPoint inside((top.x() + map.Point(10).x()) / 2, top.y());
    EXPECT_EQ(image.pixel(inside), Style.Trace.rgb());
    // Five rows below, a two-pixel pen leaves the background.
    EXPECT_EQ(image.pixel(inside + QPoint(0, 5)), qRgb(255, 255, 255));
}

// Four traces, each the base curve shifted by an offset. Traces 0 to 2 are marked and trace 1 is
// current. The layers are the other marked traces drawn pale, then the current one, then the mean
// of the marked traces.
TEST_F(Figures, TheOverlayDrawsPaleTracesThenTheCurrentThenTheirMean) {
    TBlock block;
    block.Name = "cell";
    block.YUnits = "pA";
    const std::vector<int> base{0, 100, 200, 150, 50, -50, 0, 20};
    const int offsets[] = {-30, 0, 60, 90};
    for (int offset : offsets) {
        std::vector<int> values;
        for (int v : base)
            values.push_back(v + offset);
        block.Add(Trace(values));
    }
    // Trace 3 is unmarked, so its shorter length matters only when every trace forms the mean.
    block.Items(3)->SetCount(6); // shorter: the mean covers six samples
    block.Items(0)->Marked = block.Items(1)->Marked = block.Items(2)->Marked = true;
    FindBlockMinMax(block);
    TFigureView view = FigureViewOf(block, TBlockViewState{});
    view.ViewScale = {1, 0.7f};
    const TOverlay overlay = BuildOverlay(block, 1, view);
    ASSERT_NE(overlay.Mean, nullptr) << overlay.MeanProblem;
    EXPECT_EQ(overlay.Panel.Label, "cell: 3 traces, trace 2 and their mean");
    ASSERT_EQ(overlay.Panel.Layers.size(), 4u);
    EXPECT_EQ(overlay.Panel.Layers[0].Trace, block.Items(0));
    EXPECT_EQ(overlay.Panel.Layers[1].Trace, block.Items(2));
    EXPECT_EQ(overlay.Panel.Layers[2].Trace, block.Items(1));
    EXPECT_EQ(overlay.Panel.Layers[3].Trace, overlay.Mean.get());

    const TFigure figure = OneBoxFigure(overlay.Panel, {800, 600});
    const TSvg svg = ParseSvg(RenderFigure(figure, TFigureFormat::Svg));
    // The marked traces' mean is base + 10 (offsets -30, 0 and 60).
    std::vector<int> mean;
    for (int v : base)
        mean.push_back(v + 10);
    // The reference is built the same way, so it has the mean's scale and interval and maps to the
    // same pixels.
    const std::unique_ptr<TTrace> reference = Trace(mean);
    const TTraceMapping map(*reference, Params(figure));
    std::vector<QPointF> expected;
    for (std::int32_t i = 0; i < reference->Count(); ++i)
        expected.emplace_back(map.Point(i));
    EXPECT_EQ(PointsIn(svg, Style.Mean), expected);
    // The current trace is drawn once with 8 points, and the two pale traces give 16.
    EXPECT_EQ(PointsIn(svg, Style.Current).size(), base.size());
    EXPECT_EQ(PointsIn(svg, Style.Pale).size(), 2 * base.size());
    // Drawn in that order: of the traces' lines (the axes are black), the
    // mean's comes last.
    QStringList strokes;
    // Black lines are skipped, leaving only the trace layers in drawing order.
    for (const TSvgLine& line : svg.Lines)
        if (line.Stroke.toLower() != QLatin1String("#000000"))
            strokes << line.Stroke.toLower();
    EXPECT_EQ(strokes, (QStringList{Style.Pale.name(), Style.Pale.name(), Style.Current.name(),
                                    Style.Mean.name()}));

    // With every trace in it, the shorter one sets the mean's length.
    block.Items(0)->Marked = block.Items(1)->Marked = block.Items(2)->Marked = false;
    const TOverlay all = BuildOverlay(block, 1, view);
    ASSERT_NE(all.Mean, nullptr);
    EXPECT_EQ(all.Mean->Count(), 6);
    EXPECT_NEAR(static_cast<double>(all.Mean->Get(2) * all.Mean->Scale), (200 + 30) * 0.1, 1e-4);
}

TEST_F(Figures, AnOverlayWithoutAMeanSaysSoAndStillDrawsTheTraces) {
    // A 250 µs interval against the fixture's 100 µs, so the traces cannot be averaged.
    Block.Add(Trace({1, 2, 3}, 250)); // another sampling interval
    const TOverlay overlay = BuildOverlay(Block, 0, View);
    EXPECT_EQ(overlay.Mean, nullptr);
    EXPECT_NE(overlay.MeanProblem.find("another time base"), std::string::npos) << overlay.MeanProblem;
    EXPECT_EQ(overlay.Panel.Label, "cell: 2 traces, trace 1 (no mean)");
    const TSvg svg = ParseSvg(RenderFigure(OneBoxFigure(overlay.Panel, {600, 400}), TFigureFormat::Svg));
    EXPECT_TRUE(PointsIn(svg, Style.Mean).empty());
    // Trace 0, the current one, is still drawn with all 40 of its points.
    EXPECT_EQ(PointsIn(svg, Style.Current).size(), 40u);
}

TEST_F(Figures, StackedPanelsShareTheirFrameEdgesAndDoNotOverlap) {
    // Two panels stacked in one 800×900 box. The second panel's longer unit must not move its
    // plot's left or right edge away from the first's.
    TFigureBox box{QRect(0, 0, 800, 900), {TracePanel(Block, 0, View), TracePanel(Block, 0, View)}};
    box.Panels[1].Units = "a much longer unit";
    const TBoxLayout layout = LayoutBox(box);
    ASSERT_EQ(layout.Plots.size(), 2u);
    EXPECT_EQ(layout.Plots[0].left(), layout.Plots[1].left());
    EXPECT_EQ(layout.Plots[0].right(), layout.Plots[1].right());
    // More than one font height lies between the plots, so the lower plot's label and numbers have
    // room.
    EXPECT_LT(layout.Plots[0].bottom(), layout.Plots[1].top() - layout.FontPixels);
    EXPECT_TRUE(box.Rect.contains(layout.Plots[1]));
}

TEST_F(Figures, APageTilesTheBoxerGridFromItsFirstTrace) {
    for (int k = 0; k < 4; ++k)
        Block.Add(Trace({1, 2, 3}));
    // The 1000×600 page splits into 500×300 boxes in rows. The block has five traces, so only
    // three boxes are filled.
    const TFigure page = PageFigure(Block, 2, 2, 2, View, {1000, 600});
    ASSERT_EQ(page.Boxes.size(), 3u); // traces 3, 4 and 5; the fourth box is past the last
    EXPECT_EQ(page.Boxes[0].Rect, QRect(0, 0, 500, 300));
    EXPECT_EQ(page.Boxes[2].Rect, QRect(0, 300, 500, 300));
    // The second box holds the fourth trace.
    EXPECT_EQ(page.Boxes[1].Panels.front().Label, "Trace 4 of cell");
}

TEST(FigureFiles, TheSuffixPicksTheFormatAndFailuresLeaveNoFile) {
    // The suffix is matched without regard to case. A bare ".png" or "png" has no usable suffix.
    const std::pair<const char*, TFigureFormat> cases[] = {
        {"a.png", TFigureFormat::Png}, {"b.SVG", TFigureFormat::Svg}, {"c.Pdf", TFigureFormat::Pdf},
        {"d.jpg", TFigureFormat::Unknown}, {".png", TFigureFormat::Unknown}, {"png", TFigureFormat::Unknown}};
    for (const auto& [name, format] : cases)
        EXPECT_EQ(FigureFormatOf(name), format) << name;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFigure figure;
    figure.Size = {200, 100};
    const std::string unknown = dir.filePath(QStringLiteral("figure.jpg")).toStdString();
    // SaveFigure reports failures by throwing Exception, with the path at the front of the
    // message.
    try {
        SaveFigure(figure, unknown);
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(std::string(error.what()), unknown + ": Unknown figure format (use .png, .svg or .pdf)");
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(unknown)));
    // A missing folder fails at writing, with the path in the message.
    const std::string nowhere = dir.filePath(QStringLiteral("no/such/folder/f.svg")).toStdString();
    try {
        SaveFigure(figure, nowhere);
        ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
        EXPECT_NE(std::string(error.what()).find("Cannot write " + nowhere), std::string::npos)
            << error.what();
    }
    // A successful save of an empty 200×100 figure still writes an SVG.
    const std::string written = dir.filePath(QStringLiteral("f.svg")).toStdString();
    SaveFigure(figure, written);
    QFile file(QString::fromStdString(written));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("<svg"));
    // Only f.svg is in the folder, so the failed saves left no file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("f.svg")});
}

} // namespace
