// The canvas's lines in the copy mode: straight ones are written as a run,
// and must cover exactly the pixels the general line does (the same line in
// the exclusive-or mode on black), from the start up to, not including, the
// end, wherever the image cuts them.
#include "qelGraphics.h"

#include <QImage>

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

namespace {

struct LineCase {
    int X0, Y0, X1, Y1;
};

QImage Drawn(const LineCase& line, TPenMode mode) {
    QImage image(12, 9, QImage::Format_RGB32);
    image.fill(Qt::black);
    TCanvas canvas;
    canvas.SetImage(&image);
    canvas.Pen.Color = clWhite;
    canvas.Pen.Mode = mode;
    canvas.MoveTo(line.X0, line.Y0);
    canvas.LineTo(line.X1, line.Y1);
    return image;
}

std::vector<QPoint> Lit(const QImage& image) {
    std::vector<QPoint> lit;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != QColor(Qt::black).rgb())
                lit.emplace_back(x, y);
    return lit;
}

} // namespace

TEST(CanvasLine, AStraightLineInTheCopyModeCoversWhatTheGeneralLineCovers) {
    const LineCase cases[] = {
        {2, 1, 6, 1},    {6, 1, 2, 1},    {3, 0, 3, 5},   {3, 5, 3, 0},   // each direction
        {-4, 2, 5, 2},   {5, 2, -4, 2},   {4, -3, 4, 4},  {4, 4, 4, -3},  // from outside
        {8, 3, 20, 3},   {20, 3, 8, 3},   {11, 2, 11, 30}, {0, 8, 0, 9},  // to and along the edges
        {-5, 4, -1, 4},  {2, -1, 9, -1},  {12, 0, 12, 8}, {5, 9, 5, 20},  // wholly outside
        {4, 4, 4, 4},                                                     // no length
    };
    for (const LineCase& line : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << line.X0 << "," << line.Y0 << ")-(" << line.X1 << "," << line.Y1 << ")");
        EXPECT_EQ(Lit(Drawn(line, TPenMode::pmCopy)), Lit(Drawn(line, TPenMode::pmXor)));
    }
    // Up to, not including, the end, whichever way it runs.
    EXPECT_EQ(Lit(Drawn({2, 1, 5, 1}, TPenMode::pmCopy)),
              (std::vector<QPoint>{{2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(Lit(Drawn({5, 1, 2, 1}, TPenMode::pmCopy)),
              (std::vector<QPoint>{{3, 1}, {4, 1}, {5, 1}}));
    EXPECT_EQ(Lit(Drawn({3, 4, 3, 2}, TPenMode::pmCopy)), (std::vector<QPoint>{{3, 3}, {3, 4}}));
}
