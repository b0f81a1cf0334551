// The overview strip above the boxes: for a long trace (a gap-free
// recording) the whole current trace as its min/max envelope, with the
// part the boxes show framed. A click or a drag there moves the view so the
// frame's middle follows the mouse.
#pragma once

#include "qelBoxer.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

namespace velmora::host {

class TOverviewStrip : public QWidget {
public:
    explicit TOverviewStrip(TBoxer* boxer, QWidget* parent = nullptr);

    // A current trace at least this long gets the strip.
    static constexpr std::int32_t LongTraceSamples = 100000;
    static constexpr int StripHeight = 48;

    // Shows or hides the strip for the boxer's current trace and redraws
    // it; the main window calls this whenever the boxer changes.
    void Sync();
    // The part of the whole trace the boxes show, in the strip's pixels.
    QRect VisibleFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    const TTrace* ShownTrace() const;
    // The envelope is drawn once per trace and size: an hour of samples
    // takes a while to scan, the frame over it none.
    void DrawEnvelope();
    void CentreAt(int x);
    TBoxer* FBoxer;
    QImage FEnvelope;
    const TTrace* FEnvelopeOf = nullptr;
};

} // namespace velmora::host
