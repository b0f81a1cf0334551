/*
 * Paints the Events window's two plot kinds with QPainter inside the frame PlotArea gives.
 * SetValues and SetAverage store their data and ask for a repaint; paintEvent draws the title and
 * frame first and then returns early when there is nothing to draw, so an empty plot still shows
 * its frame. The data is scaled to the frame from its own range at every paint.
 */
#include "uEventPlots.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmora::events {

namespace {

const QColor DataColor(0, 0, 160);
const QColor CurveColor(220, 0, 0);

// The plot's frame inside the widget: room for the title above and the
// range's numbers below.
QRectF PlotArea(const QWidget& widget) {
    // Example: a widget 220 by 130 pixels with 16-pixel text lines gives a frame from (6, 20), 208
    // wide and 88 high.
    const int line = widget.fontMetrics().height();
    return QRectF(6, line + 4, widget.width() - 12, widget.height() - 2 * line - 10);
}

QString Short(double value) {
    return QString::number(value, 'g', 3);
}

} // namespace

TCumulativePlot::TCumulativePlot(const QString& title, QWidget* parent) : QWidget(parent), FTitle(title) {
    setMinimumHeight(90);
}

void TCumulativePlot::SetValues(std::vector<double> sorted, const QString& unit) {
    FValues = std::move(sorted);
    FUnit = unit;
    update();
}

void TCumulativePlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRectF area = PlotArea(*this);
    painter.setPen(palette().text().color());
    painter.drawText(QRectF(0, 2, width(), area.top() - 2), Qt::AlignHCenter | Qt::AlignTop,
                     FTitle + (FUnit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(FUnit)));
    painter.setPen(palette().mid().color());
    painter.drawRect(area);
    if (FValues.empty() || area.width() < 4 || area.height() < 4)
        return;
    // The first and last values are the smallest and largest only because the values come sorted.
    const double lo = FValues.front(), hi = FValues.back();
    // Equal values give span 1 instead of 0, so every step falls at the left edge rather than
    // dividing by zero.
    const double span = hi > lo ? hi - lo : 1;
    const auto x = [&](double v) { return area.left() + (v - lo) / span * area.width(); };
    const auto y = [&](double f) { return area.bottom() - f * area.height(); };
    // A step up by 1/n at each value: the empirical cumulative distribution.
    QPainterPath path(QPointF(area.left(), y(0)));
    const auto n = double(FValues.size());
    // Each value adds a rise from i/n to (i+1)/n at its x: values 1, 2 and 4 rise at the left
    // edge, a third across and the right edge, to heights 1/3, 2/3 and 1.
    for (std::size_t i = 0; i < FValues.size(); ++i) {
        path.lineTo(x(FValues[i]), y(double(i) / n));
        path.lineTo(x(FValues[i]), y(double(i + 1) / n));
    }
    path.lineTo(area.right(), y(1));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(DataColor, 1.5));
    painter.drawPath(path);
    painter.setPen(palette().text().color());
    const QRectF below(area.left(), area.bottom() + 2, area.width(), fontMetrics().height());
    painter.drawText(below, Qt::AlignLeft, Short(lo));
    painter.drawText(below, Qt::AlignRight, Short(hi));
    painter.drawText(below, Qt::AlignHCenter, QStringLiteral("n = %1").arg(FValues.size()));
}

TAveragePlot::TAveragePlot(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(90);
}

void TAveragePlot::SetAverage(std::vector<double> values, double intervalMs,
                              std::function<double(double)> curve, const QString& caption) {
    FValues = std::move(values);
    FInterval = intervalMs;
    FCurve = std::move(curve);
    FCaption = caption;
    update();
}

void TAveragePlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const QRectF area = PlotArea(*this);
    painter.setPen(palette().text().color());
    painter.drawText(QRectF(0, 2, width(), area.top() - 2), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Average event"));
    painter.setPen(palette().mid().color());
    painter.drawRect(area);
    painter.setPen(palette().text().color());
    // The caption is drawn before the early return, so it shows even when there are too few
    // samples to draw.
    painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), fontMetrics().height()),
                     Qt::AlignHCenter, FCaption);
    // A NaN interval fails this test as zero or a negative one does.
    if (FValues.size() < 2 || !(FInterval > 0))
        return;
    const auto [lo, hi] = std::minmax_element(FValues.begin(), FValues.end());
    const double bottom = *lo, span = *hi > *lo ? *hi - *lo : 1;
    const double last = FInterval * double(FValues.size() - 1);
    const auto x = [&](double t) { return area.left() + t / last * area.width(); };
    const auto y = [&](double v) { return area.bottom() - (v - bottom) / span * area.height(); };
    // The curve shares the data's vertical scale, so the clip cuts off whatever of it leaves the
    // frame.
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath data(QPointF(x(0), y(FValues[0])));
    for (std::size_t i = 1; i < FValues.size(); ++i)
        data.lineTo(x(FInterval * double(i)), y(FValues[i]));
    painter.setPen(QPen(DataColor, 1));
    painter.drawPath(data);
    if (!FCurve)
        return;
    QPainterPath fit;
    bool drawing = false;
    // About one curve point per pixel of width: a width of 208 gives 209 points.
    const int steps = std::max(2, int(area.width()));
    for (int k = 0; k <= steps; ++k) {
        const double t = last * k / steps, v = FCurve(t);
        // A non-finite value breaks the line, and the next finite point starts a new piece with
        // moveTo.
        if (!std::isfinite(v)) {
            drawing = false;
            continue;
        }
        if (drawing)
            fit.lineTo(x(t), y(v));
        else
            fit.moveTo(x(t), y(v));
        drawing = true;
    }
    painter.setPen(QPen(CurveColor, 2));
    painter.drawPath(fit);
}

} // namespace velmora::events
