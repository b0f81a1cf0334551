/*
 * Builds figure descriptions from a block: a panel of one trace, the overlay panel of pale traces,
 * current trace and live mean, and a page of single-trace boxes tiling a size. Every panel copies
 * the given view and the block's value unit. Layers point at the block's traces, or at the
 * overlay's own mean, without owning them, so the block must outlive any figure built here. Trace
 * numbers outside the block are skipped rather than reported.
 */
#include "FigureBuild.h"

#include "TraceMean.h"

#include <algorithm>

namespace velmora {

// The trace number is zero-based and the label adds one, so trace 2 of block "A" reads "Trace 3 of
// A".
std::string TraceLabel(const TBlock& block, int trace) {
    return "Trace " + std::to_string(trace + 1) + " of " + block.Name;
}

TFigurePanel TracePanel(const TBlock& block, int trace, const TFigureView& view,
                        const TFigureStyle& style) {
    TFigurePanel panel;
    panel.View = view;
    panel.Units = block.YUnits;
    // An index outside the block still gives a panel with view and unit, but no layer and no
    // label.
    if (trace >= 0 && trace < block.Count()) {
        panel.Layers.push_back({block.Items(trace), style.Trace, style.TracePen});
        panel.Label = TraceLabel(block, trace);
    }
    return panel;
}

std::vector<TFigureLayer> OverlayLayers(const TBlock& block, const std::vector<std::int32_t>& traces,
                                        int current, const TTrace* mean, const TFigureStyle& style) {
    std::vector<TFigureLayer> layers;
    // The current trace is skipped here so it is drawn only once, above the pale ones.
    for (const std::int32_t index : traces)
        if (index != current && index >= 0 && index < block.Count())
            layers.push_back({block.Items(index), style.Pale, style.PalePen});
    if (current >= 0 && current < block.Count())
        layers.push_back({block.Items(current), style.Current, style.CurrentPen});
    if (mean)
        layers.push_back({mean, style.Mean, style.MeanPen});
    return layers;
}

TOverlay BuildOverlay(const TBlock& block, int current, const TFigureView& view,
                      const TFigureStyle& style) {
    TOverlay overlay;
    const std::vector<std::int32_t> traces = TracesToAverage(block);
    // The mean is taken over the same list that supplies the pale layers.
    overlay.Mean = LiveMeanTrace(block, traces, &overlay.MeanProblem);
    overlay.Panel.View = view;
    overlay.Panel.Units = block.YUnits;
    overlay.Panel.Layers = OverlayLayers(block, traces, current, overlay.Mean.get(), style);
    // With three traces, current 0 and a mean: "NAME: 3 traces, trace 1 and their mean".
    const std::string count = std::to_string(traces.size()) + (traces.size() == 1 ? " trace" : " traces");
    overlay.Panel.Label = block.Name + ": " + count;
    if (current >= 0 && current < block.Count())
        overlay.Panel.Label += ", trace " + std::to_string(current + 1);
    overlay.Panel.Label += overlay.Mean ? " and their mean" : " (no mean)";
    return overlay;
}

TFigure OneBoxFigure(TFigurePanel panel, QSize size) {
    TFigure figure;
    figure.Size = size;
    figure.Boxes.push_back({QRect(QPoint(0, 0), size), {std::move(panel)}});
    return figure;
}

TFigure PageFigure(const TBlock& block, int first, int cols, int rows, const TFigureView& view,
                   QSize size, const TFigureStyle& style) {
    TFigure figure;
    figure.Size = size;
    // Counts below one become one, so the edge divisions below never divide by zero.
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const int trace = first + row * cols + col;
            // No box is added for such a place, so the page has fewer boxes than cols x rows.
            if (trace < 0 || trace >= block.Count())
                continue;
            // Integer edges shared by neighbours, so the boxes tile the page.
            const int x0 = size.width() * col / cols, x1 = size.width() * (col + 1) / cols;
            const int y0 = size.height() * row / rows, y1 = size.height() * (row + 1) / rows;
            figure.Boxes.push_back({QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)),
                                    {TracePanel(block, trace, view, style)}});
        }
    return figure;
}

} // namespace velmora
