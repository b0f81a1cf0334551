/*
 * Shows one trace per control. TTracer fills the control with a single cell and draws the current
 * trace through the module's DrawProc. TBlocker adds a numbered trace list at the right and draws
 * every selected line's trace over the cell in that line's palette colour. TTraceListBox turns the
 * list's clicks, keys and current-row changes into calls on its blocker, which holds the list and
 * rebuilds it from the block. Every picture goes PaintCell, then the traces, then FinishPicture,
 * which redraws the axes last and refreshes the mouse readout.
 */
#include "qelTracer.h"

#include "qelHooks.h"

#include <QAbstractItemDelegate>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace velmora {

// ---------------------------------------------------------------------------
// TTracer

TTracer::TTracer(QWidget* parent) : TMyViewer(parent) {
    // Without tracking, mouse moves would only arrive while a button is held.
    setMouseTracking(true); // the readout follows the mouse without a button
}

void TTracer::SetItemIndex(int index) {
    if (index == ItemIndex)
        return;
    // The base call clamps and reports the index; this only adds the repaint, and the early return
    // above skips it for an unchanged index.
    TMyViewer::SetItemIndex(index);
    PaintUnlessUpdating();
}

void TTracer::CalcCellSize() {
    // Example: a 200×100 client with CellGap 4 gives a 192×92 cell.
    const QSize client = ClientSize();
    CellWidth = client.width() - 2 * CellGap;
    CellHeight = client.height() - 2 * CellGap;
}

void TTracer::SetBaseRange(TDPoint range) {
    // An unchanged window raises no OnBaseChange, so owners do not recompute for nothing.
    if (range.X == BaseRange.X && range.Y == BaseRange.Y)
        return;
    BaseRange = range;
    if (OnBaseChange)
        OnBaseChange(this);
}

// The whole image is cleared first: the cell may have shrunk since the last
// picture, and what lay outside it would otherwise stay.
void TTracer::PaintCell() {
    Canvas().Brush.Color = Colors[0];
    Canvas().Pen.Color = Colors[1];
    Canvas().Pen.Mode = TPenMode::pmCopy;
    if (QImage* image = Canvas().Image())
        image->fill(palette().color(backgroundRole()));
    // The box runs one pixel outside the cell on every side, so it never covers the trace.
    Canvas().Rectangle(CellGap - 1, CellGap - 1, CellGap + CellWidth + 1, CellGap + CellHeight + 1);
    // Ticks and axes exclude each other: ticks only when there is no trace or the current trace
    // gets no axes.
    if (IsEmpty() || !HasAxes(ItemIndex))
        DrawTicks(CellGap, CellGap);
}

void TTracer::FinishPicture() {
    // The axes kept from the last picture are dropped first, so DrawnAxes lists only what this
    // picture shows.
    ForgetAllAxes();
    // The axes go on after every trace, so their numbers lie over the curves.
    if (!IsEmpty() && HasAxes(ItemIndex))
        DrawAxes(ItemIndex, CellGap, CellGap);
    TMyViewer::Paint();
    // Runs after the picture is complete, so the readout describes what is now on screen.
    RefreshReadout();
}

void TTracer::Paint() {
    PaintCell();
    // The focus frame is drawn only for a viewer that can be reached by Tab.
    if (focusPolicy() & Qt::TabFocus)
        DrawFrame(3, CellGap, CellGap);
    if (TDrawProc draw = DrawProc()) {
        Canvas().Pen.Color = Colors[3];
        draw(this, ItemIndex, CellGap, CellGap);
    }
    FinishPicture();
}

TMouseReadout TTracer::ReadoutAt(QPoint point) {
    TMouseReadout readout;
    // A point outside the cell, or an empty viewer, gives Trace -1.
    if (IsEmpty() || !QRect(CellGap, CellGap, CellWidth, CellHeight).contains(point))
        return readout;
    readout.Trace = ItemIndex;
    // Without a ProbeProc the readout keeps its default, unset probe.
    if (ProbeProc())
        ProbeProc()(this, ItemIndex, CellGap, CellGap, point.x(), readout.Probe);
    return readout;
}

void TTracer::focusInEvent(QFocusEvent* event) {
    TMyViewer::focusInEvent(event);
    // Gaining focus draws the current-cell frame over the dotted mark that kind 3 leaves while
    // unfocused.
    DrawFrame(1, CellGap, CellGap);
}

void TTracer::focusOutEvent(QFocusEvent* event) {
    TMyViewer::focusOutEvent(event);
    // Losing focus draws the dotted mark again.
    DrawFrame(2, CellGap, CellGap);
}

// ---------------------------------------------------------------------------
// The trace list

const std::array<TColor, 15>& TracePalette() {
    // The order here is the order the list lines cycle through; BuildPalette copies it, minus
    // excluded colours, into PaletteColors.
    static const std::array<TColor, 15> palette{
        0x000000, // black
        0x0000FF, // red
        0xFF0000, // blue
        0xFF00FF, // fuchsia
        0x008000, // green
        0x00FF00, // lime
        0x000080, // maroon
        0x800000, // navy
        0x008080, // olive
        0x800080, // purple
        0xFFFF00, // aqua
        0xC0C0C0, // silver
        0x808000, // teal
        0xFFFFFF, // white
        0x00FFFF, // yellow
    };
    return palette;
}

namespace {

// Lines have the fixed height the blocker gives them; the blocker draws them.
class TTraceItemDelegate : public QAbstractItemDelegate {
public:
    TTraceItemDelegate(QObject* parent, std::function<void(QPainter&, int, QRect, bool, bool)> draw)
        : QAbstractItemDelegate(parent), FDraw(std::move(draw)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // save/restore keep the pen, brush and font that DrawListItem sets from leaking into the
        // next line's painting.
        Guarded([&] {
            painter->save();
            FDraw(*painter, index.row(), option.rect, (option.state & QStyle::State_Selected) != 0,
                  (option.state & QStyle::State_HasFocus) != 0);
            painter->restore();
        });
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Only the height counts; the list's own width sets how wide a line is.
        return {1, ItemHeight};
    }

    int ItemHeight = 16;

private:
    std::function<void(QPainter&, int, QRect, bool, bool)> FDraw;
};

} // namespace

// A list box whose clicks and Space toggle a line's selection and whose
// arrow keys move only the current line. The current-line change reaches the
// blocker after a click has toggled the line, as the list box of the system
// reports the focused line only after it has updated its selection.
class TTraceListBox : public QListWidget {
public:
    explicit TTraceListBox(TBlocker* owner) : QListWidget(owner), FOwner(owner) {
        // MultiSelection makes each click toggle its line without touching the others.
        setSelectionMode(QAbstractItemView::MultiSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setUniformItemSizes(true);
        setDragEnabled(false);
        Delegate = new TTraceItemDelegate(
            this, [this](QPainter& painter, int pos, QRect rect, bool selected, bool focused) {
                FOwner->DrawListItem(painter, pos, rect, selected, focused);
            });
        setItemDelegate(Delegate);
        // A row change caused by a press is held back until the press has been handled, so the
        // blocker sees the line's new selection state.
        connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
            if (FPressing)
                FRowPending = true;
            else
                Guarded([&] { FOwner->ListCurrentChanged(row); });
        });
    }

    // What the base classes report while they are torn down (the current
    // line going away) must not reach the blocker.
    ~TTraceListBox() override { blockSignals(true); }

    TTraceItemDelegate* Delegate;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        FPressing = true;
        // Clears any flag left over, so only a row change made by this press is reported.
        FRowPending = false;
        QListWidget::mousePressEvent(event);
        FPressing = false;
        if (FRowPending) {
            FRowPending = false;
            Guarded([&] { FOwner->ListCurrentChanged(currentRow()); });
        }
    }
    // A double click toggles the line once more, as a second click does.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // The synthetic press goes through the override below, so it also gets the deferred
        // row-change report.
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers());
        mousePressEvent(&press);
    }
    // No selecting by sweeping over the lines with the button held.
    void mouseMoveEvent(QMouseEvent* event) override {
        // With MultiSelection, a move with the button held would select every line swept over.
        if (event->buttons() == Qt::NoButton)
            QListWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QListWidget::mouseReleaseEvent(event);
        const QPoint at = event->position().toPoint();
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        // The position and modifiers are copied before the call because the event is not touched
        // inside Guarded.
        Guarded([&] { FOwner->ListMouseUp(at, modifiers); });
    }
    // Lines are selected one at a time, by clicks and Space.
    void keyPressEvent(QKeyEvent* event) override {
        // Select All is refused so lines can only be selected one at a time.
        if (event->matches(QKeySequence::SelectAll)) {
            event->ignore();
            return;
        }
        QListWidget::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override {
        QListWidget::keyReleaseEvent(event);
        // Auto-repeat releases are skipped, so a held key reports only its final release.
        if (event->isAutoRepeat())
            return;
        const int key = event->key();
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        Guarded([&] { FOwner->ListKeyUp(key, modifiers); });
    }

private:
    TBlocker* FOwner;
    bool FPressing = false;
    bool FRowPending = false;
};

// ---------------------------------------------------------------------------
// TBlocker

TBlocker::TBlocker(QWidget* parent) : TTracer(parent), FTraceList(new TTraceListBox(this)) {
    // The list stays hidden until CalcCellSize finds lines to show.
    FTraceList->setObjectName(QStringLiteral("TraceList"));
    FTraceList->hide();
}

TBlocker::~TBlocker() {
    // Destroying() runs before the list is deleted.
    Destroying();
    delete FTraceList;
    // Nulling the pointer makes ListCount, FillTraceList, BuildPalette and CalcCellSize see no
    // list from here on.
    FTraceList = nullptr;
}

QListWidget* TBlocker::TraceList() const {
    return FTraceList;
}

void TBlocker::BuildPalette() {
    // Alpha is masked off, so colours are compared by their RGB values alone.
    auto rgb = [](TColor color) { return ToQColor(color).rgb() & 0xFFFFFFu; };
    std::vector<QRgb> excluded{rgb(Colors[0])};
    if (FShowIndexed)
        excluded.push_back(rgb(Colors[3]));
    if (FExcludeSelDataColor)
        excluded.push_back(rgb(Colors[4]));
    // Entries past `kept` keep whatever they held before; ListColor never cycles into them.
    std::size_t kept = 0;
    for (TColor color : TracePalette())
        if (std::find(excluded.begin(), excluded.end(), rgb(color)) == excluded.end())
            PaletteColors[kept++] = color;
    FKeptColors = static_cast<int>(kept);
    if (FTraceList)
        FTraceList->viewport()->update();
}

// The cycle never reaches past the colours kept, and a cycle of none (no
// palette built yet) is the first colour.
TColor TBlocker::ListColor(int pos) const {
    const int cycle = std::min(PaletteCount, FKeptColors);
    if (cycle <= 0)
        return PaletteColors[0];
    // The double modulo keeps negative positions in range: -1 with a cycle of 13 gives 12.
    return PaletteColors[static_cast<std::size_t>(((pos % cycle) + cycle) % cycle)];
}

void TBlocker::SetShowIndexed(bool value) {
    if (value == FShowIndexed)
        return;
    FShowIndexed = value;
    BuildPalette();
    PaintUnlessUpdating();
}

void TBlocker::SetExcludeSelDataColor(bool value) {
    if (value == FExcludeSelDataColor)
        return;
    FExcludeSelDataColor = value;
    // Excluding the selected-data colour also shortens the cycle by one; this overwrites any
    // PaletteCount set from outside.
    PaletteCount = value ? 12 : 13;
    BuildPalette();
    PaintUnlessUpdating();
}

void TBlocker::SetShowOnlySelected(bool value) {
    if (value == FShowOnlySelected)
        return;
    FShowOnlySelected = value;
    // The list's width can change with its contents, so the cell is sized again after the refill.
    FillTraceList();
    CalcCellSize();
    PaintUnlessUpdating();
}

void TBlocker::SetColorByIndex(int index, TColor color) {
    TTracer::SetColorByIndex(index, color);
    BuildPalette();
}

void TBlocker::AssignSettings(const TCustomViewer& source) {
    TTracer::AssignSettings(source);
    BuildPalette();
}

void TBlocker::FillTraceList() {
    if (!FTraceList)
        return;
    // While FFilling is set, ListCurrentChanged ignores the row changes that clear and addItems
    // emit.
    FFilling = true;
    FTraceList->setUpdatesEnabled(false);
    // Clearing also drops every line's selection.
    FTraceList->clear();
    if (TBlock* block = Block()) {
        QStringList lines;
        for (int n = 1; n <= block->Count(); ++n)
            if (!FShowOnlySelected || block->Items(n - 1)->Marked)
                lines.append(QString::number(n));
        FTraceList->addItems(lines);
    }
    FTraceList->setUpdatesEnabled(true);
    FFilling = false;
}

void TBlocker::SetBlock(TBlock* block) {
    const bool wasUpdating = IsUpdating();
    // The base SetBlock's paint is held back until the list is filled and the cell sized; an
    // Updating started by a caller is left to that caller.
    if (!wasUpdating)
        Updating();
    TTracer::SetBlock(block);
    FillTraceList();
    CalcCellSize();
    if (!wasUpdating)
        Updated();
}

void TBlocker::CalcCellSize() {
    const QSize client = ClientSize();
    CellHeight = client.height() - 2 * CellGap;
    const int count = ListCount();
    // The last line holds the highest listed number; widths are measured from it.
    const int last = count > 0 && !IsEmpty() ? ListedTrace(count - 1) + 1 : 0;
    if (!FTraceList || last <= 0) {
        if (FTraceList)
            FTraceList->hide();
        CellWidth = client.width() - 2 * CellGap;
        return;
    }
    const QFontMetrics metrics(FTraceList->font());
    const int itemHeight = metrics.height() + 2;
    // Item layout is redone only when the font changed the line height.
    if (FTraceList->Delegate->ItemHeight != itemHeight) {
        FTraceList->Delegate->ItemHeight = itemHeight;
        FTraceList->doItemsLayout();
    }
    // The list starts one pixel above the cell, level with the box's top line.
    const int height = client.height() - 2 * CellGap + 1;
    // The client width holds the widest number and a square swatch; the
    // frame and, when the lines overflow, the scroll bar come on top.
    const int clientWidth = metrics.horizontalAdvance(QString::number(last)) + metrics.height();
    const int frame = 2 * FTraceList->frameWidth();
    int width = clientWidth + frame;
    // Scroll bar room is added only when the lines overflow; the product is taken in long long so
    // a huge count cannot overflow.
    if (static_cast<long long>(count) * itemHeight > height - frame)
        width += FTraceList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FTraceList);
    const int left = this->width() - width - CellGap;
    FTraceList->setGeometry(left, CellGap - 1, width, height);
    FTraceList->show();
    // Example: a 400-pixel control, a 40-pixel list and CellGap 4 put the list at 356 and make the
    // cell 348 wide.
    CellWidth = left - 2 * CellGap;
}

std::vector<std::string> TBlocker::ListStrings() const {
    std::vector<std::string> lines;
    // ListCount is 0 without a list, so the loop never reads a missing list.
    for (int k = 0; k < ListCount(); ++k)
        lines.push_back(FTraceList->item(k)->text().toStdString());
    return lines;
}

int TBlocker::ListCount() const {
    return FTraceList ? FTraceList->count() : 0;
}

int TBlocker::ListPosOf(int index) const {
    // The number is built in long long so INT_MAX + 1 does not overflow; a trace left out by
    // ShowOnlySelected gives -1.
    const QString text = QString::number(static_cast<long long>(index) + 1);
    for (int k = 0; k < ListCount(); ++k)
        if (FTraceList->item(k)->text() == text)
            return k;
    return -1;
}

int TBlocker::ListedTrace(int pos) const {
    if (pos < 0 || pos >= ListCount())
        ListIndexError(pos);
    return FTraceList->item(pos)->text().toInt() - 1;
}

bool TBlocker::ListSelected(int pos) const {
    return pos >= 0 && pos < ListCount() && FTraceList->item(pos)->isSelected();
}

bool TBlocker::GetMarked(int index) const {
    // An unlisted trace has position -1, which ListSelected rejects.
    return ListSelected(ListPosOf(index)) || (FShowIndexed && index == ItemIndex);
}

void TBlocker::SetMarked(int index, bool value) {
    const int pos = ListPosOf(index);
    if (pos < 0)
        return;
    FTraceList->item(pos)->setSelected(value);
    if (IsUpdating())
        return;
    // A new selection can be drawn over the picture; removing a trace needs a full repaint.
    if (value)
        DrawListedTrace(pos);
    else
        Paint();
}

void TBlocker::SelectTraces(const std::string& text) {
    // Each SetMarked inside skips its own drawing; the closing Updated paints once, and also runs
    // when an exception passes through.
    Updating();
    try {
        TTracer::SelectTraces(text);
    } catch (...) {
        Updated();
        throw;
    }
    Updated();
}

void TBlocker::DrawListedTrace(int pos) {
    const int trace = ListedTrace(pos);
    if (TDrawProc draw = DrawProc()) {
        Canvas().Pen.Color = ListColor(pos);
        Canvas().Pen.Mode = TPenMode::pmCopy;
        draw(this, trace, CellGap, CellGap);
        // Only the cell's rectangle is scheduled for redrawing.
        update(QRect(CellGap, CellGap, CellWidth, CellHeight));
    }
}

// The lines are drawn last to first, so the first line's trace lies on top.
void TBlocker::Paint() {
    PaintCell();
    if (TDrawProc draw = DrawProc()) {
        // The current trace is drawn first, so every selected trace lies over it.
        if (FShowIndexed) {
            Canvas().Pen.Color = Colors[3];
            draw(this, ItemIndex, CellGap, CellGap);
        }
        for (int k = ListCount() - 1; k >= 0; --k)
            if (ListSelected(k))
                DrawListedTrace(k);
    }
    FinishPicture();
}

void TBlocker::focusInEvent(QFocusEvent* event) {
    // TMyViewer is called directly, skipping TTracer's frame drawing, so the blocker draws no
    // focus frame.
    TMyViewer::focusInEvent(event);
}

void TBlocker::focusOutEvent(QFocusEvent* event) {
    TMyViewer::focusOutEvent(event);
}

// Every number starts where the longest must start to end 3 pixels from the
// right; the swatch fills the room before it.
void TBlocker::DrawListItem(QPainter& painter, int pos, QRect rect, bool selected,
                            bool focused) const {
    const QPalette& colors = FTraceList->palette();
    const QColor listColor = colors.color(QPalette::Base);
    painter.fillRect(rect,
                     selected ? colors.color(QPalette::Active, QPalette::Highlight) : listColor);
    const QFontMetrics metrics(FTraceList->font());
    // The last line's text is used as the width of every line, which keeps the numbers aligned.
    const QString last = FTraceList->item(ListCount() - 1)->text();
    const int right = rect.x() + rect.width(); // exclusive, as the system's rectangles
    const int x = right - 3 - metrics.horizontalAdvance(last);
    painter.setFont(FTraceList->font());
    painter.setPen(selected ? colors.color(QPalette::Active, QPalette::HighlightedText)
                            : colors.color(QPalette::Text));
    painter.drawText(x, rect.y() + 1 + metrics.ascent(), FTraceList->item(pos)->text());
    // The swatch: the room left of the number, 2 pixels in from every side.
    int l = rect.x() + 2, t = rect.y() + 2, r = x - 2, b = rect.y() + rect.height() - 2;
    if (r > l && b > t)
        painter.fillRect(QRect(l, t, r - l, b - t), ToQColor(ListColor(pos)));
    if (focused) {
        // Around the swatch and the number, one pixel in from the line.
        l -= 1;
        t -= 1;
        b += 1;
        r = right - 1;
        painter.setPen(QPen(colors.color(QPalette::Text), 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(l, t, r - l - 1, b - t - 1));
    }
}

// Moving the list's current line makes its trace current.
void TBlocker::ListCurrentChanged(int pos) {
    // Refill noise and -1 (an emptied list) are ignored.
    if (FFilling || pos < 0 || pos >= ListCount())
        return;
    SetItemIndex(ListedTrace(pos));
}

void TBlocker::ListItemClick(int pos) {
    ListItemClick(pos, QGuiApplication::keyboardModifiers());
}

void TBlocker::ListItemClick(int pos, Qt::KeyboardModifiers modifiers) {
    if (pos < 0)
        return;
    // The mark change is reported before any drawing, even when no line was hit.
    Change(bvcMarks);
    if ((modifiers & Qt::ControlModifier) && FShowIndexed)
        SetItemIndex(ListedTrace(pos));
    else if (ListSelected(pos))
        DrawListedTrace(pos);
    else
        Paint();
}

void TBlocker::ListMouseUp(QPoint at, Qt::KeyboardModifiers modifiers) {
    const QModelIndex index = FTraceList->indexAt(at);
    // A release outside every line becomes -1, which ListItemClick ignores.
    ListItemClick(index.isValid() ? index.row() : -1, modifiers);
}

void TBlocker::ListKeyUp(int key, Qt::KeyboardModifiers modifiers) {
    // Only Space toggles a line, so only its release needs the click handling.
    if (key == Qt::Key_Space)
        ListItemClick(FTraceList->currentRow(), modifiers);
}

} // namespace velmora
