#include "Figure.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Sizes of a box's texts and ticks, all from its font.
struct TMetrics {
    QFont Font;
    double Line = 12; // a text line's height
    int Tick = 4;     // a tick mark's length, outside the frame
    int Gap = 3;      // between a text and what it names
};

TMetrics MetricsFor(const QRect& box) {
    TMetrics m;
    // "sans-serif" is the generic family an SVG reader knows; Qt resolves
    // it through fontconfig for the image and the PDF alike.
    m.Font = QFont(QStringLiteral("sans-serif"));
    m.Font.setStyleHint(QFont::SansSerif);
    m.Font.setPixelSize(
        std::clamp(static_cast<int>(std::lround(std::min(box.width(), box.height()) / 40.0)), 9, 18));
    const QFontMetricsF fm(m.Font);
    m.Line = std::ceil(fm.height());
    m.Tick = std::max(static_cast<int>(m.Line / 3), 3);
    m.Gap = std::max(static_cast<int>(m.Line / 4), 2);
    return m;
}

// The frame, and the edges traces are cut at: the mapping puts a trace's
// last sample (No Scaling) at Left + CellWidth and the range's lowest
// value at Top + CellHeight, one past the cell's last pixel, so the frame
// runs there and the trace's ends are kept whole.
QRectF FrameOf(const QRect& plot) {
    return QRectF(plot.left(), plot.top(), plot.width(), plot.height());
}

const TTrace* AxisTrace(const TFigurePanel& panel) {
    for (const TFigureLayer& layer : panel.Layers)
        if (layer.Trace)
            return layer.Trace;
    return nullptr;
}

int MaxValueTicks(const QRect& plot, const TMetrics& m) {
    return std::max(static_cast<int>(plot.height() / (2.2 * m.Line)), 2);
}

int MaxTimeTicks(const QRect& plot, const TMetrics& m) {
    const QFontMetricsF fm(m.Font);
    return std::max(static_cast<int>(plot.width() / (fm.horizontalAdvance(QStringLiteral("-000.00 ms")) + 2 * m.Gap)), 2);
}

TCellAxes PanelAxes(const TFigurePanel& panel, const QRect& plot, const TMetrics& m) {
    const TTrace* trace = AxisTrace(panel);
    if (!trace)
        return {};
    return CellAxes(*trace, PanelDrawParams(panel, plot), panel.Units, MaxValueTicks(plot, m),
                    MaxTimeTicks(plot, m));
}

// The value axis's texts, top down; the highest value carries the unit.
std::vector<std::pair<int, QString>> ValueTexts(const TCellAxes& axes) {
    std::vector<std::pair<int, QString>> texts;
    for (auto it = axes.ValueTicks.rbegin(); it != axes.ValueTicks.rend(); ++it) {
        QString text = QString::fromStdString(it->Text);
        if (texts.empty() && !axes.ValueUnit.empty())
            text += QLatin1Char(' ') + QString::fromStdString(axes.ValueUnit);
        texts.emplace_back(it->Pixel, text);
    }
    return texts;
}

// The widest text the value axis writes, the unit alone when it has no
// numbers (the normalised modes).
double ValueTextWidth(const TCellAxes& axes, const QFontMetricsF& fm) {
    double widest = axes.ValueTicks.empty() ? fm.horizontalAdvance(QString::fromStdString(axes.ValueUnit)) : 0;
    for (const auto& [pixel, text] : ValueTexts(axes))
        widest = std::max(widest, fm.horizontalAdvance(text));
    return widest;
}

// Cuts a polyline to the rectangle (edges included): the parts inside,
// each a polyline of its own. Points inside pass as they are.
std::vector<QPolygonF> ClipPolyline(const std::vector<QPoint>& points, const QRectF& r) {
    std::vector<QPolygonF> parts;
    const auto inside = [&r](QPointF p) {
        return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
    };
    QPolygonF current;
    const auto flush = [&] {
        if (!current.isEmpty())
            parts.push_back(current);
        current.clear();
    };
    if (points.size() == 1 && inside(points.front()))
        parts.push_back(QPolygonF{QPointF(points.front())});
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1], b = points[i];
        double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
        if (!ClipSegmentToRect(r.left(), r.top(), r.right(), r.bottom(), x0, y0, x1, y1)) {
            flush();
            continue;
        }
        // A segment inside keeps its ends; an end that was cut starts or
        // ends a part of its own.
        const QPointF from(x0, y0), to(x1, y1);
        if (from != a)
            flush();
        if (current.isEmpty())
            current << from;
        current << to;
        if (to != b)
            flush();
    }
    flush();
    return parts;
}

void DrawLayers(QPainter& painter, const TFigurePanel& panel, const QRect& plot) {
    const TDrawParams params = PanelDrawParams(panel, plot);
    const QRectF area = FrameOf(plot);
    for (const TFigureLayer& layer : panel.Layers) {
        if (!layer.Trace)
            continue;
        painter.setPen(QPen(layer.Color, layer.PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (const std::vector<QPoint>& line : TracePolylines(*layer.Trace, params))
            for (const QPolygonF& part : ClipPolyline(line, area)) {
                if (part.size() == 1)
                    painter.drawPoint(part.front());
                else
                    painter.drawPolyline(part);
            }
    }
}

void DrawPanelAxes(QPainter& painter, const TFigurePanel& panel, const QRect& plot, const QRect& box,
                   int panelTop, bool timeNumbers, const TMetrics& m) {
    const TCellAxes axes = PanelAxes(panel, plot, m);
    const QFontMetricsF fm(m.Font);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(FrameOf(plot));

    // Value numbers right-aligned against their ticks, top down, each kept
    // only where it neither meets the one above nor leaves the panel.
    const double textRight = plot.left() - m.Tick - m.Gap;
    double freeFrom = panelTop;
    for (const auto& [pixel, text] : ValueTexts(axes)) {
        painter.drawLine(QPointF(plot.left() - m.Tick, pixel), QPointF(plot.left(), pixel));
        const QRectF r(box.left(), pixel - m.Line / 2, textRight - box.left(), m.Line);
        if (r.top() < freeFrom || r.bottom() > plot.bottom() + m.Line / 2 + m.Gap)
            continue;
        painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, text);
        freeFrom = r.bottom();
    }
    if (axes.ValueTicks.empty() && !axes.ValueUnit.empty())
        painter.drawText(QRectF(box.left(), plot.center().y() - m.Line / 2, textRight - box.left(), m.Line),
                         Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(axes.ValueUnit));

    if (!timeNumbers)
        return;
    // Time numbers centred under their ticks, from the right; the latest
    // carries the unit, and one that would run into its right neighbour
    // is left out.
    const double base = FrameOf(plot).bottom();
    const double top = base + m.Tick + m.Gap;
    double freeUntil = box.right() + 1;
    bool unitPending = true;
    for (auto it = axes.TimeTicks.rbegin(); it != axes.TimeTicks.rend(); ++it) {
        painter.drawLine(QPointF(it->Pixel, base), QPointF(it->Pixel, base + m.Tick));
        QString text = QString::fromStdString(it->Text);
        if (unitPending)
            text += QLatin1Char(' ') + QString::fromStdString(axes.TimeUnit);
        const double width = fm.horizontalAdvance(text) + 2;
        QRectF r(it->Pixel - width / 2, top, width, m.Line);
        if (r.right() > box.right())
            r.moveRight(box.right());
        if (r.left() < box.left())
            r.moveLeft(box.left());
        if (r.right() + m.Gap > freeUntil)
            continue;
        painter.drawText(r, Qt::AlignCenter, text);
        unitPending = false;
        freeUntil = r.left();
    }
}

} // namespace

TFigureView FigureViewOf(const TBlock& block, const TBlockViewState& state) {
    return {state.ViewScale, state.ViewShift, state.ViewMode, block.YMin, block.YMax};
}

TDrawParams PanelDrawParams(const TFigurePanel& panel, const QRect& plot) {
    TDrawParams params;
    params.Left = plot.left();
    params.Top = plot.top();
    params.CellWidth = plot.width();
    params.CellHeight = plot.height();
    params.ViewScale = panel.View.ViewScale;
    params.ViewShift = panel.View.ViewShift;
    params.ViewMode = panel.View.ViewMode;
    params.YMin = panel.View.YMin;
    params.YMax = panel.View.YMax;
    return params;
}

TBoxLayout LayoutBox(const TFigureBox& box) {
    TBoxLayout layout;
    const TMetrics m = MetricsFor(box.Rect);
    layout.FontPixels = m.Font.pixelSize();
    const int count = static_cast<int>(box.Panels.size());
    if (count == 0)
        return layout;
    const QFontMetricsF fm(m.Font);
    const int line = static_cast<int>(m.Line);
    // Under the lowest panel: its ticks and the time numbers.
    const int bottomText = m.Tick + m.Gap + line + m.Gap;
    const int each = std::max((box.Rect.height() - m.Gap - bottomText) / count, 1);
    const auto panelTop = [&](int i) { return box.Rect.top() + m.Gap + i * each; };
    // Above each panel its label; a panel that is not the lowest ends
    // above the next one's label.
    const auto plotOf = [&](int i, int left) {
        const int top = panelTop(i) + line + m.Gap;
        const int bottom = panelTop(i) + each - 1 - (i + 1 < count ? m.Gap : 0);
        const int right = box.Rect.right() - std::max(2 * m.Gap, line / 2);
        return QRect(QPoint(left, top), QPoint(std::max(right, left + 1), std::max(bottom, top + 1)));
    };
    // The value numbers depend only on the heights, so a first layout at
    // any width tells how wide the left margin must be; every panel of
    // the box shares it, so their frames line up.
    double widest = 0;
    for (int i = 0; i < count; ++i)
        widest = std::max(widest, ValueTextWidth(PanelAxes(box.Panels[static_cast<std::size_t>(i)],
                                                           plotOf(i, box.Rect.left()), m),
                                                 fm));
    const int left = box.Rect.left() + m.Gap + static_cast<int>(std::ceil(widest)) + m.Gap + m.Tick;
    for (int i = 0; i < count; ++i)
        layout.Plots.push_back(plotOf(i, std::min(left, box.Rect.right() - 2)));
    return layout;
}

void PaintFigure(QPainter& painter, const TFigure& figure) {
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), figure.Size), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TFigureBox& box : figure.Boxes) {
        const TBoxLayout layout = LayoutBox(box);
        const TMetrics m = MetricsFor(box.Rect);
        painter.setFont(m.Font);
        const QFontMetricsF fm(m.Font);
        for (std::size_t i = 0; i < layout.Plots.size(); ++i) {
            const TFigurePanel& panel = box.Panels[i];
            const QRect& plot = layout.Plots[i];
            DrawLayers(painter, panel, plot);
            const int top = plot.top() - static_cast<int>(m.Line) - m.Gap;
            DrawPanelAxes(painter, panel, plot, box.Rect, top, i + 1 == layout.Plots.size(), m);
            if (!panel.Label.empty()) {
                const QString label = fm.elidedText(QString::fromStdString(panel.Label), Qt::ElideRight,
                                                    box.Rect.right() - plot.left());
                painter.setPen(Qt::black);
                painter.drawText(QRectF(plot.left(), top, box.Rect.right() - plot.left(), m.Line),
                                 Qt::AlignLeft | Qt::AlignVCenter, label);
            }
        }
    }
    painter.restore();
}

} // namespace velmora
