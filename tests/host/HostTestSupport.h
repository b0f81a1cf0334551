// What the host's tests share: reading a grid cell as the user sees it.
#pragma once

#include "qelGrids.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <string>

namespace velmora::test {

// What a cell's draw handler writes: a paint device that keeps the text
// drawn on it and nothing else, so a test reads a cell as the user sees it.
class TextRecorder : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &FEngine; }
    std::string Text() const { return FEngine.Text.toStdString(); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return 400;
        case PdmHeight:
            return 100;
        case PdmWidthMM:
            return 106;
        case PdmHeightMM:
            return 26;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class TEngine : public QPaintEngine {
    public:
        TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { Text += item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QString Text;
    };
    mutable TEngine FEngine;
};

inline std::string CellText(TDrawGrid* grid, int col, int row) {
    TextRecorder recorder;
    {
        QPainter painter(&recorder);
        grid->OnDrawCell(col, row, painter, QRect(0, 0, 300, 20), 0);
    }
    return recorder.Text();
}

} // namespace velmora::test
