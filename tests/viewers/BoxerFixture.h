// What the boxer's widget tests share: small blocks, a boxer of a given
// drawing area that records its notifications, and mouse and key events
// sent as a user's would be.
#pragma once

#include "plotaux.h"
#include "qelBoxer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QWheelEvent>

#include <memory>
#include <vector>

namespace velmora::test {

inline std::unique_ptr<TBlock> BlockOf(int traces) {
    auto block = std::make_unique<TBlock>();
    for (int i = 0; i < traces; ++i)
        block->Add(std::make_unique<TTrace>(4, 1, dtSmallInt));
    return block;
}

// A boxer whose drawing area (without the scroll bar) has the given size.
struct Box {
    explicit Box(int clientWidth = 400, int clientHeight = 300) {
        const int bar = boxer.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        boxer.resize(clientWidth + bar, clientHeight + bar);
        boxer.show(); // a hidden widget gets its resize only when shown
        boxer.OnChange = [this](TCustomViewer*, TBlockViewerChange what) {
            Changes.push_back(what);
        };
        boxer.OnPaint = [this](TCustomViewer*) { ++Paints; };
    }
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&boxer, &press);
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(at), QPointF(boxer.mapToGlobal(at)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, modifiers);
        QApplication::sendEvent(&boxer, &event);
    }
    void Drag(QPoint from, QPoint to, Qt::MouseButton button,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, from, button, modifiers);
        Mouse(QEvent::MouseMove, (from + to) / 2, button, modifiers);
        Mouse(QEvent::MouseMove, to, button, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, button, modifiers);
    }
    // notches > 0 turn the wheel away from the user.
    void Wheel(QPoint at, double notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               bool sideways = false) {
        const int eighths = static_cast<int>(notches * 120);
        const QPoint delta = sideways ? QPoint(eighths, 0) : QPoint(0, eighths);
        QWheelEvent event(QPointF(at), QPointF(boxer.mapToGlobal(at)), QPoint(), delta,
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&boxer, &event);
    }
    // Press, release, double click, release: what a double click sends.
    void DoubleClick(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }
    QRgb Pixel(int x, int y) const { return boxer.Image().pixel(x, y) & 0xFFFFFF; }

    TBoxer boxer;
    std::vector<TBlockViewerChange> Changes;
    int Paints = 0;
};

inline QRgb Rgb(TColor color) {
    return ToQColor(color).rgb() & 0xFFFFFF;
}


// The drawing routines for one test.
struct WithDrawing {
    WithDrawing() { UseDrawingRoutines(&AddrDrawProc); }
    ~WithDrawing() { UseDrawingRoutines(nullptr); }
};

// Traces of 1001 samples at 100 µs (100 ms), stored -1000 .. 1000 as a
// ramp, Scale 0.5 (so -500 .. 500 pA), in a block whose range is the
// same.
inline std::unique_ptr<TBlock> RampBlock(int traces, std::int32_t intervalUs = 100) {
    auto block = std::make_unique<TBlock>();
    block->YMin = -1000;
    block->YMax = 1000;
    block->YUnits = "pA";
    for (int t = 0; t < traces; ++t) {
        TTrace* trace = block->Add(std::make_unique<TTrace>(1001, 1, dtSmallInt));
        trace->SetSegment(0, {intervalUs, 1001});
        trace->Scale = 0.5;
        for (int i = 0; i <= 1000; ++i)
            trace->Put(i, 2 * i - 1000);
    }
    return block;
}

} // namespace velmora::test
