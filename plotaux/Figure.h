// Figures for papers: boxes of traces drawn onto any QPainter (an image for
// PNG, QSvgGenerator for SVG, QPdfWriter for PDF) on white, as vector paths
// and real text. The traces are placed by the very mapping the viewers use
// (TraceDrawing.h), so a figure shows what the screen shows. A figure is a
// plain description: what a view wants drawn, it describes; nothing here
// knows a widget.
#pragma once

#include "TraceDrawing.h"
#include "plotaux_export.h"
#include "qelTypes.h"

#include <QColor>
#include <QRect>
#include <QSize>

#include <string>
#include <vector>

class QPainter;

namespace velmora {

// One trace of a panel, drawn over the layers before it.
struct TFigureLayer {
    const TTrace* Trace = nullptr; // not owned; null is left out
    QColor Color = Qt::black;
    double PenWidth = 1.5;
};

// How a panel looks at its traces, as a viewer looks at a block: the view
// state's scale, shift and mode, and the block's stored-value range.
struct TFigureView {
    TFPoint ViewScale{1, 1};
    TFPoint ViewShift{0, 0};
    int ViewMode = 0;
    Extended YMin = 0;
    Extended YMax = 1000;
};

// The view a viewer in state `state` gives the block's traces.
PLOTAUX_EXPORT TFigureView FigureViewOf(const TBlock& block, const TBlockViewState& state);

// One plot with its own value axis: its layers in drawing order, the view
// they are mapped with, the value axis's unit and the label written above
// it. The first layer's trace numbers the axes.
struct TFigurePanel {
    std::vector<TFigureLayer> Layers;
    TFigureView View;
    std::string Units;
    std::string Label;
};

// A box of the figure: panels stacked top to bottom (the channels of one
// sweep), one time axis numbered under the lowest.
struct TFigureBox {
    QRect Rect; // in the figure's pixels
    std::vector<TFigurePanel> Panels;
};

struct TFigure {
    QSize Size{1200, 800};
    std::vector<TFigureBox> Boxes;
};

// The parts of a box: each panel's plot area (the frame's inside, where
// the traces are mapped and clipped) and the font its texts are written
// in, a pixel size that grows with the box. The texts lie outside the
// plot areas: labels above, value numbers left, time numbers below.
struct TBoxLayout {
    std::vector<QRect> Plots;
    int FontPixels = 12;
};
PLOTAUX_EXPORT TBoxLayout LayoutBox(const TFigureBox& box);

// The parameters a panel's layers are mapped with inside plot.
PLOTAUX_EXPORT TDrawParams PanelDrawParams(const TFigurePanel& panel, const QRect& plot);

// Paints the figure with one painter unit for one pixel of figure.Size:
// white ground, then every box. Each polyline of a trace is one path (the
// mapping's pixels: every sample of a short trace, each column's extremes
// of a long one), clipped to its plot area by geometry, so vector output
// needs no clip paths.
PLOTAUX_EXPORT void PaintFigure(QPainter& painter, const TFigure& figure);

} // namespace velmora
