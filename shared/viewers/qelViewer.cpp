/*
 * Holds the base that every viewer shares: the attached block, trace marks, view scale and shift,
 * zooming, nested update counting and a backing image that Paint fills and paintEvent copies to
 * the screen. A registry of live viewers, keyed by both their widget and their viewer address,
 * lets IsViewer and FindViewer tell real viewers from any other pointer. Updating and Updated
 * nest, and only the outermost Updated paints; setters call PaintUnlessUpdating, so a bracketed
 * batch of changes paints once.
 */
#include "qelViewer.h"

#include "qelSysUtils.h"

#include <QApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace velmora {

namespace {

// The live viewers, by their widget: the registry IsViewer and FindViewer
// consult, so a stray value never counts as a viewer.
std::unordered_map<const void*, TCustomViewer*>& Registry() {
    // A function-local static is created on first use, so the registry exists before any viewer
    // registers.
    static std::unordered_map<const void*, TCustomViewer*> registry;
    return registry;
}

bool NamedCustomViewer(const QMetaObject* meta) {
    // Walks the Qt meta-object chain up to the base, matching on class name.
    for (; meta; meta = meta->superClass())
        if (std::strcmp(meta->className(), "velmora::TCustomViewer") == 0)
            return true;
    return false;
}

} // namespace

TCustomViewer::TCustomViewer(QWidget* parent) : QWidget(parent) {
    resize(120, 80);
    // paintEvent covers every pixel it is asked for from the image, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Both addresses are registered because the QWidget part and the viewer need not share an
    // address.
    Registry()[static_cast<const QWidget*>(this)] = this;
    Registry()[static_cast<const TCustomViewer*>(this)] = this;
    ResizeImage();
}

TCustomViewer::~TCustomViewer() {
    Destroying();
    Registry().erase(static_cast<const QWidget*>(this));
    Registry().erase(static_cast<const TCustomViewer*>(this));
}

void TCustomViewer::Change(TBlockViewerChange what) {
    if (OnChange)
        OnChange(this, what);
}

void TCustomViewer::PaintUnlessUpdating() {
    if (!IsUpdating())
        Paint();
}

void TCustomViewer::SetBlock(TBlock* block) {
    if (FBlock)
        FBlock->RemoveViewer(this);
    // A new block always starts at its first trace.
    ItemIndex = 0;
    FBlock = block;
    if (FBlock)
        FBlock->AddViewer(this);
    Change(bvcBlock);
    PaintUnlessUpdating();
}

void TCustomViewer::BlockDestroyed(TBlock*) {
    if (OnBlockDestroy)
        OnBlockDestroy(this);
}

bool TCustomViewer::GetMarked(int index) const {
    // Without a block, a mark request is an index error.
    if (!FBlock)
        ListIndexError(index);
    return FBlock->Items(index)->Marked;
}

void TCustomViewer::SetMarked(int index, bool value) {
    if (!FBlock)
        ListIndexError(index);
    FBlock->Items(index)->Marked = value;
}

int TCustomViewer::CountMarked() const {
    if (IsEmpty())
        return 0;
    int count = 0;
    // Goes through the virtual GetMarked, so a TBlocker counts its list selections, not the
    // traces' flags.
    for (int i = 0; i < FBlock->Count(); ++i)
        count += GetMarked(i) ? 1 : 0;
    return count;
}

// The first character chooses what happens to every trace named after it:
// "+", "O", "o", "A", "a" and "1".."9" set the mark, "I" and "i" invert it,
// anything else clears it. A lone " ", "-", "N", "n", "+", "A", "a", "I" or
// "i" names all traces; a leading "O" clears every mark first. Items are
// numbers or ranges "a-b" (1-based) separated by one character; a text
// that is not a number, or a number below 1, ends the list there.
void TCustomViewer::SelectTraces(const std::string& spec) {
    if (IsEmpty())
        return;
    // An empty text counts as " ", which clears every mark.
    std::string s = spec.empty() ? " " : spec;
    const char first = s[0];
    enum { Set, Invert, Clear } action = Clear;
    if (std::strchr("+OoAa", first) || (first >= '1' && first <= '9'))
        action = Set;
    else if (first == 'I' || first == 'i')
        action = Invert;
    const int count = FBlock->Count();
    // Example: "I" with 6 traces becomes "1-6" and inverts them all; "3-5,8" starts with a digit,
    // which stays, and marks traces 3, 4, 5 and 8.
    if (s.size() == 1 && std::strchr(" -NnAaIi+", first))
        s = Format("1-%d", count);
    // A leading "-" only picks clearing: "-2" clears trace 2. "O1-3" clears everything, then marks
    // 1 to 3.
    if (s[0] == '+' || s[0] == '-') {
        s.erase(0, 1);
    } else if (s[0] == 'O' || s[0] == 'o') {
        for (int i = 0; i < count; ++i)
            SetMarked(i, false);
        s.erase(0, 1);
    }
    auto takeNumber = [&s](std::int32_t& n) {
        // A number runs up to the next comma or dash.
        const auto end = s.find_first_of(",-");
        const bool ok = TryStrToInt(Trim(s.substr(0, end)), n) && n >= 1;
        s.erase(0, end == std::string::npos ? s.size() : end);
        return ok;
    };
    try {
        while (!s.empty()) {
            std::int32_t from = 0, to = 0;
            if (!takeNumber(from))
                break;
            to = from;
            if (!s.empty() && s[0] == '-') {
                s.erase(0, 1);
                if (!takeNumber(to))
                    break;
            }
            if (!s.empty())
                s.erase(0, 1); // the separator
            // 64-bit counting cannot overflow at the largest int; numbers past the block's count
            // are skipped.
            for (std::int64_t n = from; n <= to && n <= count; ++n) {
                const int i = static_cast<int>(n - 1);
                const bool mark = GetMarked(i);
                SetMarked(i, action == Set ? true : action == Invert ? !mark : false);
            }
        }
    } catch (const std::exception&) {
        // a failing item ends the list; those before it stay applied
    }
    Change(bvcMarks);
}

void TCustomViewer::SetViewMode(std::uint8_t mode) {
    if (mode == ViewMode)
        return;
    ViewMode = mode;
    Change(bvcViewMode);
    PaintUnlessUpdating();
}

void TCustomViewer::SetColorByIndex(int index, TColor color) {
    // at() rejects a bad index before anything changes.
    if (Colors.at(static_cast<std::size_t>(index)) == color)
        return;
    Colors[static_cast<std::size_t>(index)] = color;
    PaintUnlessUpdating();
}

void TCustomViewer::SetView(float scaleX, float scaleY, float shiftX, float shiftY) {
    if (scaleX == ViewScale.X && scaleY == ViewScale.Y && shiftX == ViewShift.X && shiftY == ViewShift.Y)
        return;
    ViewScale = {scaleX, scaleY};
    ViewShift = {shiftX, shiftY};
    Change(bvcView);
    PaintUnlessUpdating();
}

// Time zooms about the cell's left edge while the trace start has scrolled
// out to the left, about the trace start otherwise; values about 0.
void TCustomViewer::Zoom(float fx, float fy) {
    // Example: shift -0.2 zoomed by 2 becomes -0.4; a shift of 0 or more stays.
    const float shiftX = ViewShift.X < 0 ? ViewShift.X * fx : ViewShift.X;
    SetView(ViewScale.X * fx, ViewScale.Y * fy, shiftX, ViewShift.Y);
}

TDrawTarget TCustomViewer::DrawTarget() const {
    if (FPanel)
        return *FPanel;
    return {FBlock, nullptr, CellWidth, CellHeight, ViewScale, ViewShift, ViewMode};
}

float ZoomFactor(float scale, float k) {
    if (!(scale > 0) || !std::isfinite(scale) || !(k > 0) || !std::isfinite(k))
        return 1.0f;
    // The new scale is kept within 1e-4 to 1e8, but a scale already outside is not pulled back.
    // Example: scale 5e7, k 4 clamps to 1e8, a factor of 2.
    return std::clamp(scale * k, std::min(scale, 1e-4f), std::max(scale, 1e8f)) / scale;
}

// x = shift + scale * a across the box, y = 0.5 - shift - scale * u down
// it: a and u under the point stay.
TFPoint ZoomedShift(TFPoint at, TFPoint shift, float kx, float ky) {
    // Example: at 0.5, shift 0 and k 2 give shift -0.5, so the point under 0.5 stays put.
    return {at.X - (at.X - shift.X) * kx, 0.5f - at.Y - (0.5f - shift.Y - at.Y) * ky};
}

void TCustomViewer::ZoomAt(float atX, float atY, float kx, float ky) {
    // Each axis factor is clamped against its own current scale.
    kx = ZoomFactor(ViewScale.X, kx);
    ky = ZoomFactor(ViewScale.Y, ky);
    const TFPoint shift = ZoomedShift({atX, atY}, ViewShift, kx, ky);
    SetView(ViewScale.X * kx, ViewScale.Y * ky, shift.X, shift.Y);
}

void TCustomViewer::ShiftBy(float dx, float dy) {
    SetView(ViewScale.X, ViewScale.Y, ViewShift.X + dx, ViewShift.Y + dy);
}

void TCustomViewer::SaveViewState(TBlock* block) const {
    // Only the TBlockViewState part of the viewer is copied into the block.
    if (block)
        block->ViewState() = *this;
}

void TCustomViewer::LoadViewState(const TBlock* block) {
    if (block)
        static_cast<TBlockViewState&>(*this) = block->ViewState();
}

void TCustomViewer::AssignSettings(const TCustomViewer& source) {
    MarkBtns = source.MarkBtns;
    ScaleBtns = source.ScaleBtns;
    SpeedMode = source.SpeedMode;
    SpeedPoints = source.SpeedPoints;
    CellGap = source.CellGap;
    Colors = source.Colors;
    QPalette own = palette();
    // Only the background colour is taken from the source's palette; the rest of this viewer's
    // palette stays.
    own.setColor(backgroundRole(), source.palette().color(source.backgroundRole()));
    setPalette(own);
}

void TCustomViewer::Updated() {
    // An Updated with no open Updating is ignored; only the one that brings the count to zero
    // paints.
    if (FUpdating > 0 && --FUpdating == 0) {
        Paint();
        update();
    }
}

void TCustomViewer::Paint() {
    // OnPaint draws into the image; update() then schedules copying it to the screen.
    if (OnPaint)
        OnPaint(this);
    update();
}

void TCustomViewer::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The exposed area is clipped to the image, which can lag behind the widget's size.
    const QRect r = event->rect() & FImage.rect();
    painter.drawImage(r, FImage, r);
}

void TCustomViewer::ResizeImage() {
    const QSize client = ClientSize();
    // The image is at least 1×1, so it is never null, and starts in the box colour.
    FImage = QImage(std::max(client.width(), 1), std::max(client.height(), 1), QImage::Format_RGB32);
    FImage.fill(ToQColor(Colors[0]));
    FCanvas.SetImage(&FImage);
}

void TCustomViewer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ResizeImage();
    // The image is resized even while the viewer is being destroyed; cell sizing, OnResize and
    // painting are not.
    if (FDestroying)
        return;
    CalcCellSize();
    DoResize();
    PaintUnlessUpdating();
}

void TCustomViewer::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (FDestroying)
        return;
    CalcCellSize();
    DoResize();
}

void TCustomViewer::DoResize() {
    if (OnResize)
        OnResize(this);
}

bool IsViewer(const void* object) {
    const auto it = Registry().find(object);
    // A registered address counts only while its object's meta-object still descends from
    // TCustomViewer.
    return it != Registry().end() && NamedCustomViewer(it->second->metaObject());
}

namespace {

// Searches depth first. Without a list it stops at the first viewer; with one it collects every
// viewer, including those nested inside other viewers.
void CollectViewers(QWidget* widget, std::vector<TCustomViewer*>* list, TCustomViewer*& found) {
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w)
            continue;
        if (IsViewer(static_cast<const QWidget*>(w))) {
            found = Registry()[static_cast<const QWidget*>(w)];
            if (!list)
                return;
            list->push_back(found);
        }
        CollectViewers(w, list, found);
        if (found && !list)
            return;
    }
}

} // namespace

TCustomViewer* FindViewer(QWidget* window, std::vector<TCustomViewer*>* list) {
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    TCustomViewer* found = nullptr;
    CollectViewers(window, list, found);
    // Without a list this is the first viewer found; with one, the last one added.
    return found;
}

} // namespace velmora
