// `velmora FILE --figure OUT [--block N] [--trace N] [--overlay]`: a figure
// of one box written without a window, the file read through the reader
// plug-ins as the main window reads it.
#pragma once

#include "FigureBuild.h"

#include <QSize>

#include <string>

namespace velmora::host {

// What the main window's Export Figure offers, and --figure draws.
enum class TFigureKind { CurrentBox, Overlay, Page };

struct TFigureRequest {
    std::string File;
    std::string Out;
    int Block = 1; // from 1, as the user counts
    int Trace = 1;
    bool Overlay = false;
    QSize Size{1200, 800};
};

// The figure of a block as kind asks, with the view given: the trace's box,
// the block's overlay with the trace current, or the page of cols x rows
// boxes from trace `first`. The overlay's mean lives in keep.
TFigure BlockFigure(const TBlock& block, TFigureKind kind, int trace, int first, int cols, int rows,
                    const TFigureView& view, QSize size, TOverlay& keep);

// Reads the file, draws and writes the figure; prints the path. Failures
// go to stderr as "velmora: ...": status 1. Needs a Gui application.
int RunFigureCommand(const TFigureRequest& request);

} // namespace velmora::host
