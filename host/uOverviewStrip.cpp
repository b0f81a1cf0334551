/*
 * Shows the boxer's whole current trace as an envelope image, with a frame over the part the
 * boxer's view shows, and turns clicks and drags into view moves. Sync decides visibility through
 * ShownTrace, which yields the boxer's current item only when it is long enough. It also drops the
 * cached image when the trace changed. paintEvent rebuilds that image only when its size or its
 * trace no longer match, then draws VisibleFrame over it, computed from the boxer's X scale and
 * shift. Mouse presses and drags call CentreAt, which writes a new X shift back through SetView
 * and keeps the zoom.
 */
#include "uOverviewStrip.h"

#include "TraceDrawing.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora::host {

// Starts hidden at StripHeight pixels tall; only Sync shows it, once a long trace is current.
TOverviewStrip::TOverviewStrip(TBoxer* boxer, QWidget* parent) : QWidget(parent), FBoxer(boxer) {
    setObjectName(QStringLiteral("Overview"));
    setToolTip(QStringLiteral("The whole trace: click or drag to move the view"));
    resize(width(), StripHeight);
    setCursor(Qt::PointingHandCursor);
    hide();
}

const TTrace* TOverviewStrip::ShownTrace() const {
    const TBlock* block = FBoxer->Block();
    // No block, or an index outside 0..Count-1, counts as no trace, so callers need only test for
    // null.
    if (!block || FBoxer->ItemIndex < 0 || FBoxer->ItemIndex >= block->Count())
        return nullptr;
    const TTrace* trace = block->Items(FBoxer->ItemIndex);
    // A short trace also yields null and so hides the strip: 99999 samples hide it, 100000 show
    // it.
    return trace->Count() >= LongTraceSamples ? trace : nullptr;
}

void TOverviewStrip::Sync() {
    const TTrace* trace = ShownTrace();
    if (!trace) {
        FEnvelopeOf = nullptr;
        FEnvelope = QImage();
        setVisible(false);
        return;
    }
    // The same trace keeps its cached envelope, so update only redraws the frame; a different one
    // forces a rebuild on the next paint.
    if (trace != FEnvelopeOf)
        FEnvelope = QImage();
    setVisible(true);
    update();
}

void TOverviewStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // paintEvent rebuilds the envelope at the new size.
    FEnvelope = QImage();
}

// Each trace normalised to its own range fills the strip's height whatever
// its amplitude.
void TOverviewStrip::DrawEnvelope() {
    // Recorded before drawing, so paintEvent's trace check matches even when there is no trace and
    // the image stays plain.
    FEnvelopeOf = ShownTrace();
    FEnvelope = QImage(size(), QImage::Format_RGB32);
    FEnvelope.fill(palette().color(QPalette::Base));
    if (!FEnvelopeOf)
        return;
    TDrawParams params;
    // A one-pixel margin leaves room for the border paintEvent draws; the max with 0 keeps a tiny
    // widget from giving negative sizes.
    params.Left = 1;
    params.Top = 1;
    params.CellWidth = std::max(width() - 2, 0);
    params.CellHeight = std::max(height() - 2, 0);
    params.ViewMode = 2;
    params.ViewScale = {1, 0.9f};
    params.YMin = FBoxer->Block()->YMin;
    params.YMax = FBoxer->Block()->YMax;
    // Half strength: the frame over it must stand out even where a dense
    // recording fills the strip.
    const QColor data = ToQColor(FBoxer->Colors[3]), base = palette().color(QPalette::Base);
    // Each channel is the integer mean of data and base: red (255,0,0) over white gives
    // (255,127,127).
    const QColor envelope((data.red() + base.red()) / 2, (data.green() + base.green()) / 2,
                          (data.blue() + base.blue()) / 2);
    QPainter painter(&FEnvelope);
    // Width 0 is Qt's cosmetic pen, one pixel wide whatever the painter's transform.
    painter.setPen(QPen(envelope, 0));
    DrawTrace(painter, *FEnvelopeOf, params);
}

QRect TOverviewStrip::VisibleFrame() const {
    const double scale = FBoxer->ViewScale.X, shift = FBoxer->ViewShift.X;
    const double inner = std::max(width() - 2, 1);
    // A zero, negative or NaN scale, or a non-finite shift, gives an empty frame.
    if (!(scale > 0) || !std::isfinite(shift))
        return {};
    // The boxes show a = -shift / scale .. (1 - shift) / scale of a trace.
    const double first = std::clamp(-shift / scale, -1.0, 2.0),
                 last = std::clamp((1 - shift) / scale, -1.0, 2.0);
    const int left = 1 + static_cast<int>(std::floor(first * inner)),
              right = 1 + static_cast<int>(std::ceil(last * inner));
    // Never thinner than a grip: an hour zoomed to seconds is a hair.
    const int grip = 6;
    const int middle = (left + right) / 2;
    // With left 100 and right 102, the middle is 101 and the frame spans 98..104.
    const int from = right - left < grip ? middle - grip / 2 : left;
    const int to = right - left < grip ? middle + grip / 2 : right;
    return QRect(QPoint(from, 0), QPoint(to, height() - 1)).intersected(rect());
}

void TOverviewStrip::paintEvent(QPaintEvent*) {
    if (FEnvelope.size() != size() || FEnvelopeOf != ShownTrace())
        DrawEnvelope();
    QPainter painter(this);
    painter.drawImage(0, 0, FEnvelope);
    QColor shade = palette().color(QPalette::Highlight);
    shade.setAlpha(60);
    const QRect frame = VisibleFrame();
    // Shaded only while it is a part: a whole trace under a tint reads badly.
    if (frame.width() < width() - 2)
        painter.fillRect(frame, shade);
    painter.setPen(QPen(palette().color(QPalette::Highlight).darker(150), 2));
    // Inset so the two-pixel pen stays inside the frame's rectangle.
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The frame's middle goes to x, its width (the zoom) stays.
void TOverviewStrip::CentreAt(int x) {
    const double scale = FBoxer->ViewScale.X;
    const double inner = std::max(width() - 2, 1);
    if (!(scale > 0) || FBoxer->IsEmpty())
        return;
    const double span = 1 / scale;
    // Strip pixels map to fractions of the trace: inner 400 and x 201 give 0.5; at scale 4 the
    // span is 0.25, so first is 0.375 and the shift becomes -1.5. Only x is clamped, so the view
    // may reach past either end of the trace.
    const double first = std::clamp(double(x - 1) / inner, 0.0, 1.0) - span / 2;
    FBoxer->SetView(FBoxer->ViewScale.X, FBoxer->ViewScale.Y, static_cast<float>(-first * scale),
                    FBoxer->ViewShift.Y);
}

void TOverviewStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        CentreAt(event->position().toPoint().x());
}

void TOverviewStrip::mouseMoveEvent(QMouseEvent* event) {
    // buttons() reports the buttons held during the move, so a left-button drag keeps recentring.
    if (event->buttons() & Qt::LeftButton)
        CentreAt(event->position().toPoint().x());
}

} // namespace velmora::host
