/*
 * Builds one figure from a block and writes it for the command line. BlockFigure chooses between a
 * single trace box, a block overlay whose mean is kept in the caller's TOverlay, or a page of
 * boxes. RunFigureCommand reads the file through the reader plug-ins configured from the placement
 * settings, checks the 1-based block and trace numbers, and picks a view. If the stored view draws
 * nothing, the fitted view is used. It then saves the figure. Messages and exceptions are routed
 * to stderr, so no dialog waits for a user.
 */
#include "FigureCommand.h"

#include "FigureFile.h"
#include "TraceDrawing.h"
#include "qelData.h"
#include "qelHooks.h"
#include "qelIni.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <cstdio>
#include <exception>

namespace velmora::host {

TFigure BlockFigure(const TBlock& block, TFigureKind kind, int trace, int first, int cols, int rows,
                    const TFigureView& view, QSize size, TOverlay& keep) {
    switch (kind) {
    case TFigureKind::Overlay:
        // The panel is taken from keep, so the overlay's mean stays alive for as long as the
        // caller holds keep.
        keep = BuildOverlay(block, trace, view);
        return OneBoxFigure(keep.Panel, size);
    case TFigureKind::Page:
        return PageFigure(block, first, cols, rows, view, size);
    case TFigureKind::CurrentBox:
        break;
    }
    // CurrentBox, and any enum value outside the three cases, fall through to the single trace
    // box.
    return OneBoxFigure(TracePanel(block, trace, view), size);
}

namespace {

// The block's stored view, or, as the main window does for a block whose
// stored view would show nothing, the view that fits its traces.
TFigureView ViewForFigure(const TBlock& block, QSize size) {
    TFigureView view = FigureViewOf(block, block.ViewState());
    TFigurePanel panel;
    panel.View = view;
    // The check uses a panel at the origin sized like the figure. FitView then rewrites only the
    // view's mode, scale and shift.
    if (!DrawsInside(block, PanelDrawParams(panel, QRect(QPoint(0, 0), size))))
        FitView(block, view.ViewMode, view.ViewScale, view.ViewShift);
    return view;
}

} // namespace

int RunFigureCommand(const TFigureRequest& request) {
    // Messages of the store and the readers, on stderr: nobody is there to
    // close a box.
    SetMessageBoxHook([](const TMessageBoxRequest& message) {
        std::string text = message.Text;
        // A message with several lines becomes one stderr line, its parts joined by ": ".
        ReplaceAll("\n", ": ", text);
        std::fprintf(stderr, "velmora: %s\n", text.c_str());
        return IDOK;
    });
    try {
        TDataStore store;
        // The reader plug-ins get the same settings the main window would load.
        store.LoadReaderSettings(*OpenPlacementIni());
        if (!store.ReadDataFile(request.File, false, 0)) {
            std::fprintf(stderr, "velmora: %s gave no block\n", request.File.c_str());
            return 1;
        }
        // Block numbers are counted from 1 for the user and converted to the store's 0-based
        // index.
        if (request.Block < 1 || request.Block > store.Count()) {
            std::fprintf(stderr, "velmora: %s has no block %d (it has %d)\n", request.File.c_str(),
                         request.Block, store.Count());
            return 1;
        }
        const TBlock& block = *store.Items(request.Block - 1);
        if (request.Trace < 1 || request.Trace > block.Count()) {
            std::fprintf(stderr, "velmora: block %d of %s has no trace %d (it has %d)\n",
                         request.Block, request.File.c_str(), request.Trace, block.Count());
            return 1;
        }
        TOverlay overlay;
        // The page arguments (first 0, one column, one row) are ignored, since only Overlay and
        // CurrentBox are asked for here.
        const TFigure figure =
            BlockFigure(block, request.Overlay ? TFigureKind::Overlay : TFigureKind::CurrentBox,
                        request.Trace - 1, 0, 1, 1, ViewForFigure(block, request.Size), request.Size,
                        overlay);
        // A missing mean is reported but does not fail the command: the figure is still saved.
        if (request.Overlay && !overlay.Mean)
            std::fprintf(stderr, "velmora: no mean drawn: %s\n", overlay.MeanProblem.c_str());
        SaveFigure(figure, request.Out);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora: %s\n", error.what());
        return 1;
    }
    // The output path is printed only after SaveFigure returned without throwing.
    std::printf("%s\n", request.Out.c_str());
    return 0;
}

} // namespace velmora::host
