// Figures made from blocks: one trace in a box, a page of boxes as the
// boxer lays them out, and the overlay of a block's traces with their live
// mean. The overlay's layers serve the main window's on-screen overlay as
// well as the exported figure.
#pragma once

#include "Figure.h"
#include "plotaux_export.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora {

struct TFigureStyle {
    QColor Trace{0x1f, 0x3a, 0x93}; // a trace alone
    QColor Pale{0xb8, 0xc8, 0xdc};  // the overlaid traces
    QColor Current{0x1f, 0x3a, 0x93}; // the current trace over them
    QColor Mean{0xd6, 0x27, 0x28};  // their mean, on top
    double TracePen = 1.5;
    double PalePen = 1;
    double CurrentPen = 1.5;
    double MeanPen = 2;
};

// "Trace 3 of NAME": the label of a trace's panel (numbers from 1).
PLOTAUX_EXPORT std::string TraceLabel(const TBlock& block, int trace);

// A panel showing one trace of the block in its own colour.
PLOTAUX_EXPORT TFigurePanel TracePanel(const TBlock& block, int trace, const TFigureView& view,
                                       const TFigureStyle& style = {});

// The overlay's layers, in drawing order: every listed trace but the
// current one pale, then the current trace (when it is listed or not;
// none for -1), then the mean (when not null) strongly on top.
PLOTAUX_EXPORT std::vector<TFigureLayer> OverlayLayers(const TBlock& block,
                                                       const std::vector<std::int32_t>& traces,
                                                       int current, const TTrace* mean,
                                                       const TFigureStyle& style = {});

// The overlay of a block: its traces to average (the marked ones, or all)
// pale, the current trace and their live mean on top. Panel's last layer
// points into Mean, which the overlay owns (moving the overlay keeps it
// valid). Without a mean (traces sampled differently), MeanProblem says
// why, and the label says there is none.
struct TOverlay {
    TFigurePanel Panel;
    std::unique_ptr<TTrace> Mean;
    std::string MeanProblem;
};
PLOTAUX_EXPORT TOverlay BuildOverlay(const TBlock& block, int current, const TFigureView& view,
                                     const TFigureStyle& style = {});

// A figure of one box filling size.
PLOTAUX_EXPORT TFigure OneBoxFigure(TFigurePanel panel, QSize size);

// A page of cols x rows boxes filling size, traces first, first + 1, ...
// row by row as the boxer shows them; boxes past the last trace stay empty.
PLOTAUX_EXPORT TFigure PageFigure(const TBlock& block, int first, int cols, int rows,
                                  const TFigureView& view, QSize size, const TFigureStyle& style = {});

} // namespace velmora
