// The Events window's small plots, painted with QPainter: a cumulative
// distribution (the fraction of events at or below each value, a step
// per event) and the average event with its fitted curve.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace velmora::events {

class TCumulativePlot : public QWidget {
public:
    TCumulativePlot(const QString& title, QWidget* parent);
    // Sorted values (ascending); none clears the plot.
    void SetValues(std::vector<double> sorted, const QString& unit);
    const std::vector<double>& Values() const { return FValues; }
    QSize sizeHint() const override { return {220, 130}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FTitle, FUnit;
    std::vector<double> FValues;
};

class TAveragePlot : public QWidget {
public:
    explicit TAveragePlot(QWidget* parent);
    // The average's samples, dt ms apart, and its fitted curve at time t
    // (ms from the first sample; NaN where there is none).
    void SetAverage(std::vector<double> values, double intervalMs, std::function<double(double)> curve,
                    const QString& caption);
    QSize sizeHint() const override { return {220, 130}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> FValues;
    double FInterval = 0;
    std::function<double(double)> FCurve;
    QString FCaption;
};

} // namespace velmora::events
