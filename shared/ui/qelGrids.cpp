/*
 * An owner-drawn grid built on QTableView, where the model holds only row and column counts and
 * every cell's look, selectability and edit text come from the grid's handlers. TSelection routes
 * every change of the current cell through CanSelect and narrows the selection to that cell or its
 * row. TDelegate and THeader send painting to PaintCell and editor creation to CreateEditor. Both
 * add FFixedRows to the view's row, so handlers see the forms' numbering. CreateEditor records the
 * open edit in FEditor, FEditCol, FEditRow and FEditStartText, and closeEditor clears them again,
 * restoring the start text when the edit is reverted.
 */
#include "qelGrids.h"

#include "qelHooks.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QToolButton>

#include <algorithm>

namespace velmora {

// ---------------------------------------------------------------------------
// The parts the grid is made of

// Only counts: the cells' contents come from the grid's handlers. Rows and
// columns are inserted and removed rather than reset, so that the widths
// of the columns that stay are kept.
class TDrawGrid::TModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A flat table: any valid parent has no children, so only the root reports rows and columns.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : FRows;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : FCols;
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    // ItemIsEditable lets QTableView::edit open the delegate's editor; with NoEditTriggers set in
    // the constructor, only StartEditing's edit() call does so.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                               : Qt::NoItemFlags;
    }

    // Negative counts become 0, and only the changed range is announced: going from 3 to 5 inserts
    // rows 3..4, and going from 5 to 2 removes rows 2..4.
    void SetRows(int rows) {
        rows = std::max(rows, 0);
        if (rows > FRows) {
            beginInsertRows({}, FRows, rows - 1);
            FRows = rows;
            endInsertRows();
        } else if (rows < FRows) {
            beginRemoveRows({}, rows, FRows - 1);
            FRows = rows;
            endRemoveRows();
        }
    }
    void SetCols(int cols) {
        cols = std::max(cols, 0);
        if (cols > FCols) {
            beginInsertColumns({}, FCols, cols - 1);
            FCols = cols;
            endInsertColumns();
        } else if (cols < FCols) {
            beginRemoveColumns({}, cols, FCols - 1);
            FCols = cols;
            endRemoveColumns();
        }
    }

private:
    int FRows = 0;
    int FCols = 0;
};

// Asks the grid before a cell becomes current, and keeps the selection to
// the current cell (or its row): the grid selects nothing else.
class TDrawGrid::TSelection : public QItemSelectionModel {
public:
    TSelection(QAbstractItemModel* model, TDrawGrid* grid)
        : QItemSelectionModel(model, grid), FGrid(grid) {}

    // The flags are ignored and the selection is always rebuilt from the new current cell.
    // Clearing the current cell, or setting the one already current, passes without asking the
    // grid.
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags) override {
        if (index.isValid() && index != currentIndex() && !FGrid->CanSelect(index))
            return;
        SetCurrentUnchecked(index);
    }
    // Whatever the view asks to select (clicks, arrow keys, Shift ranges) becomes a selection of
    // just the current cell or row.
    void select(const QModelIndex&, QItemSelectionModel::SelectionFlags) override {
        SelectCurrent();
    }
    void select(const QItemSelection&, QItemSelectionModel::SelectionFlags) override {
        SelectCurrent();
    }

    // Skips CanSelect; the grid uses it to place a first current cell after the counts change.
    void SetCurrentUnchecked(const QModelIndex& index) {
        QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        SelectCurrent();
    }

private:
    void SelectCurrent() {
        const QModelIndex current = currentIndex();
        QItemSelection selection;
        if (current.isValid()) {
            // With goRowSelect the selection spans columns 0 to columnCount() - 1 of the current
            // row. With no current cell, ClearAndSelect with an empty selection clears everything.
            if (FGrid->Options() & goRowSelect)
                selection.select(current.siblingAtColumn(0),
                                 current.siblingAtColumn(model()->columnCount() - 1));
            else
                selection.select(current, current);
        }
        QItemSelectionModel::select(selection, QItemSelectionModel::ClearAndSelect);
    }

    TDrawGrid* FGrid;
};

class TDrawGrid::TDelegate : public QStyledItemDelegate {
public:
    explicit TDelegate(TDrawGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

    // The state comes from the view's option, and gdFocused also needs the grid to have focus.
    // With one fixed row, view row 0 is reported as row 1.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TGridDrawState state = 0;
        if (option.state & QStyle::State_Selected)
            state |= gdSelected;
        if (index == FGrid->currentIndex() && FGrid->hasFocus())
            state |= gdFocused;
        FGrid->PaintCell(*painter, option.rect, index.column(), index.row() + FGrid->FFixedRows,
                         state);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        return FGrid->CreateEditor(parent, index.column(), index.row() + FGrid->FFixedRows);
    }
    // The text went to the grid's handler with every change already.
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    // The editor, or the ellipsis container around it, covers the cell's rectangle exactly.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

private:
    TDrawGrid* FGrid;
};

// The fixed row: drawn by the grid's handler like any other cell.
class TDrawGrid::THeader : public QHeaderView {
public:
    explicit THeader(TDrawGrid* grid) : QHeaderView(Qt::Horizontal, grid), FGrid(grid) {}

protected:
    // Each header section is row 0 drawn with gdFixed, and gets its own right and bottom border in
    // the palette's Mid colour. save/restore keeps the handler's painter changes out of the next
    // section.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        FGrid->PaintCell(*painter, rect, logicalIndex, 0, gdFixed);
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        painter->restore();
    }
    // The base runs first so a column-resize drag starts normally. The header's local position
    // already is grid coordinates, because the header row is the top of the grid.
    void mousePressEvent(QMouseEvent* event) override {
        QHeaderView::mousePressEvent(event);
        FGrid->HeaderMouseDown(event);
    }

private:
    TDrawGrid* FGrid;
};

// ---------------------------------------------------------------------------
// TDrawGrid

TDrawGrid::TDrawGrid(QWidget* parent)
    : QTableView(parent), FModel(new TModel(this)), FHeader(new THeader(this)) {
    // setModel gives the view a fresh selection model, so the custom TSelection has to be
    // installed after it.
    setModel(FModel);
    setSelectionModel(new TSelection(FModel, this));
    setItemDelegate(new TDelegate(this));
    // The replacement header is not clickable, so clicks never select whole columns. It stays
    // hidden until SetFixedRows(1).
    setHorizontalHeader(FHeader);
    FHeader->setSectionsClickable(false);
    FHeader->setHighlightSections(false);
    FHeader->setMinimumSectionSize(0);
    FHeader->hide();
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No Qt edit triggers: the editor opens only through StartEditing, from the keys in
    // keyPressEvent or from SetEditorMode.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    // Pushes the member defaults into both headers so the first rows and columns get them.
    SetDefaultRowHeight(FDefaultRowHeight);
    SetDefaultColWidth(FDefaultColWidth);
    SetOptions(FOptions);
}

TDrawGrid::~TDrawGrid() = default;

int TDrawGrid::ColCount() const {
    return FModel->columnCount();
}

// Only the new columns get FDefaultColWidth, and existing ones keep their widths. If nothing is
// current yet, column 0 of the first body row becomes current without asking OnSelectCell, and
// nothing happens while there are no body rows.
void TDrawGrid::SetColCount(int count) {
    const int old = ColCount();
    FModel->SetCols(count);
    for (int col = old; col < ColCount(); ++col)
        FHeader->resizeSection(col, FDefaultColWidth);
    if (!currentIndex().isValid())
        SetCurrentUnchecked(0, FFixedRows);
}

int TDrawGrid::RowCount() const {
    return FModel->rowCount() + FFixedRows;
}

// The count includes the fixed row: 5 with one fixed row leaves 4 view rows. A count below
// FFixedRows leaves no view rows, because SetRows clamps at 0.
void TDrawGrid::SetRowCount(int count) {
    FModel->SetRows(count - FFixedRows);
    if (!currentIndex().isValid())
        SetCurrentUnchecked(0, FFixedRows);
}

// The total row count is kept across the switch. With 5 rows and no fixed row, setting 1 leaves 4
// view rows under the header, so the former first row becomes the header. std::max keeps at least
// the header row when the grid was empty.
void TDrawGrid::SetFixedRows(int rows) {
    rows = std::clamp(rows, 0, 1);
    if (rows == FFixedRows)
        return;
    const int total = RowCount();
    FFixedRows = rows;
    FHeader->setVisible(rows > 0);
    SetRowCount(std::max(total, rows));
}

// The header's height matches the row height, so the fixed row looks like the others. A height
// below 1 becomes 1.
void TDrawGrid::SetDefaultRowHeight(int height) {
    FDefaultRowHeight = std::max(height, 1);
    verticalHeader()->setDefaultSectionSize(FDefaultRowHeight);
    FHeader->setFixedHeight(FDefaultRowHeight);
}

// Resets every existing column too, dropping widths set by SetColWidths or by dragging.
void TDrawGrid::SetDefaultColWidth(int width) {
    FDefaultColWidth = std::max(width, 0);
    FHeader->setDefaultSectionSize(FDefaultColWidth);
    for (int col = 0; col < ColCount(); ++col)
        FHeader->resizeSection(col, FDefaultColWidth);
}

int TDrawGrid::ColWidths(int col) const {
    return FHeader->sectionSize(col);
}

// An out-of-range column is ignored, and a negative width becomes 0.
void TDrawGrid::SetColWidths(int col, int width) {
    if (col >= 0 && col < ColCount())
        FHeader->resizeSection(col, std::max(width, 0));
}

void TDrawGrid::SetOptions(TGridOptions options) {
    // Switching editing off leaves an open editor to finish its edit.
    FOptions = options;
    // Qt shows both kinds of line or none, so either option switches on the whole grid.
    setShowGrid(options & (goVertLine | goHorzLine));
    setSelectionBehavior(options & goRowSelect ? QAbstractItemView::SelectRows
                                               : QAbstractItemView::SelectItems);
    setTabKeyNavigation(options & goTabs);
    FHeader->setSectionResizeMode(options & goColSizing ? QHeaderView::Interactive
                                                        : QHeaderView::Fixed);
    viewport()->update();
}

int TDrawGrid::Col() const {
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

int TDrawGrid::Row() const {
    return currentIndex().isValid() ? currentIndex().row() + FFixedRows : -1;
}

// This goes through TSelection, so OnSelectCell is asked. A header cell maps to an invalid index
// and can never become current.
void TDrawGrid::FocusCell(int col, int row) {
    const QModelIndex index = IndexOf(col, row);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// Forms rows to view rows; out-of-range cells, header cells included, give an invalid index.
QModelIndex TDrawGrid::IndexOf(int col, int row) const {
    return FModel->index(row - FFixedRows, col);
}

void TDrawGrid::SetCurrentUnchecked(int col, int row) {
    static_cast<TSelection*>(selectionModel())->SetCurrentUnchecked(IndexOf(col, row));
}

// canSelect starts true and the handler may clear it. If Guarded returns false, the move is
// refused as well.
bool TDrawGrid::CanSelect(const QModelIndex& index) {
    bool canSelect = true;
    if (OnSelectCell &&
        !Guarded([&] { OnSelectCell(index.column(), index.row() + FFixedRows, canSelect); }))
        return false;
    return canSelect;
}

int TDrawGrid::ClientWidth() const {
    return viewport()->width();
}

int TDrawGrid::TextHeight() const {
    return fontMetrics().height();
}

int TDrawGrid::TextWidth(const std::string& text) const {
    return fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

int TDrawGrid::HeaderHeight() const {
    return FFixedRows > 0 ? FHeader->height() : 0;
}

// A y in the header band is looked up in the header; logicalIndexAt gives -1 past the last column.
// Below it, y is moved into viewport coordinates: with a 24-pixel header, y = 30 becomes 6, which
// falls in view row 0, reported as row 1.
void TDrawGrid::MouseToCell(int x, int y, int& col, int& row) const {
    col = -1;
    row = -1;
    if (y < 0)
        return;
    if (y < HeaderHeight()) {
        col = FHeader->logicalIndexAt(x);
        row = col >= 0 ? 0 : -1;
        return;
    }
    const QModelIndex index = indexAt(QPoint(x, y - HeaderHeight()));
    if (index.isValid()) {
        col = index.column();
        row = index.row() + FFixedRows;
    }
}

// Header cells are placed from the header's section positions. Body cells come from the viewport
// and are shifted down by the header height into grid coordinates.
QRect TDrawGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    if (row < FFixedRows)
        return {FHeader->sectionViewportPosition(col), 0, FHeader->sectionSize(col),
                HeaderHeight()};
    return visualRect(IndexOf(col, row)).translated(0, HeaderHeight());
}

// Moves the rectangle back into the coordinates of whichever viewport paints that cell.
void TDrawGrid::InvalidateCell(int col, int row) {
    const QRect rect = CellRect(col, row);
    if (rect.isEmpty())
        return;
    if (row < FFixedRows)
        FHeader->viewport()->update(rect);
    else
        viewport()->update(rect.translated(0, -HeaderHeight()));
}

void TDrawGrid::Invalidate() {
    viewport()->update();
    FHeader->viewport()->update();
}

// Fixed cells always take the button colours, whatever else the state says. A selected, focused
// cell without goDrawFocusSelected or goRowSelect keeps the Base colour, and the focus frame marks
// it instead.
void TDrawGrid::PaintCell(QPainter& painter, const QRect& rect, int col, int row,
                          TGridDrawState state) const {
    const QPalette& colours = palette();
    // The focused cell keeps the window colour unless the options say
    // otherwise; the focus frame marks it.
    const bool highlighted =
        (state & gdSelected) &&
        (!(state & gdFocused) || (FOptions & (goDrawFocusSelected | goRowSelect)));
    QColor background = colours.color(QPalette::Base);
    QColor text = colours.color(QPalette::Text);
    if (state & gdFixed) {
        background = colours.color(QPalette::Button);
        text = colours.color(QPalette::ButtonText);
    } else if (highlighted) {
        background = colours.color(QPalette::Highlight);
        text = colours.color(QPalette::HighlightedText);
    }
    painter.save();
    painter.fillRect(rect, background);
    painter.setPen(text);
    painter.setFont(font());
    // The handler draws on a painter that is already filled and has its pen and font set. The
    // restore undoes the handler's changes before the focus frame is drawn over its output, inset
    // by one pixel.
    if (OnDrawCell)
        Guarded([&] { OnDrawCell(col, row, painter, rect, state); });
    painter.restore();
    if (state & gdFocused) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect.adjusted(1, 1, -1, -1);
        focus.backgroundColor = background;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// Clipping keeps long text out of the neighbouring cells. The text is always vertically centred on
// one line, whatever alignment is passed.
void TDrawGrid::DrawCellText(QPainter& painter, const QRect& rect, const std::string& text,
                             Qt::Alignment alignment) {
    painter.save();
    painter.setClipRect(rect);
    painter.drawText(rect.adjusted(CellTextPadding, 0, -CellTextPadding, 0),
                     static_cast<int>(alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                     QString::fromStdString(text));
    painter.restore();
}

// The indicator takes the style's size and is centred: a 13-pixel indicator in a 64-pixel-wide
// cell starts (64 - 13) / 2 = 25 pixels in.
void TDrawGrid::DrawCheckGlyph(QPainter& painter, const QRect& rect, bool checked) const {
    QStyleOptionButton option;
    option.initFrom(this);
    option.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    const int width = style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, this);
    const int height = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    option.rect = QRect(rect.x() + (rect.width() - width) / 2,
                        rect.y() + (rect.height() - height) / 2, width, height);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
}

// ---------------------------------------------------------------------------
// Editing

bool TDrawGrid::EditorMode() const {
    // FEditor is set by CreateEditor and cleared by closeEditor.
    return FEditor != nullptr;
}

QLineEdit* TDrawGrid::InplaceEditor() const {
    return FEditor;
}

void TDrawGrid::SetEditorMode(bool on) {
    if (on) {
        StartEditing();
    } else if (FEditor) {
        // With esEllipsis the index widget is the container, not the line, so it is looked up
        // first. NoHint is not a revert, so the text is kept and OnCancelEdit does not run.
        QWidget* editor = indexWidget(IndexOf(FEditCol, FEditRow));
        closeEditor(editor ? editor : FEditor, QAbstractItemDelegate::NoHint);
    }
}

// Returns true if an edit is already open. Otherwise it needs goEditing, a current cell and
// OnShowEditor's consent, and edit() reaches CreateEditor through the delegate. The result is
// whether an editor really opened.
bool TDrawGrid::StartEditing() {
    if (FEditor)
        return true;
    if (!(FOptions & goEditing) || !currentIndex().isValid())
        return false;
    bool allow = true;
    if (OnShowEditor && !Guarded([&] { OnShowEditor(Col(), Row(), allow); }))
        return false;
    if (!allow)
        return false;
    edit(currentIndex());
    return FEditor != nullptr;
}

QWidget* TDrawGrid::CreateEditor(QWidget* parent, int col, int row) {
    TEditStyle style = TEditStyle::esSimple;
    if (OnGetEditStyle)
        Guarded([&] { style = OnGetEditStyle(col, row); });
    auto* line = new QLineEdit;
    line->setFrame(false);
    QWidget* editor = line;
    // esEllipsis wraps the line and a "..." button in a container. The focus proxy passes focus to
    // the line, and the NoFocus button does not take it away when clicked.
    if (style == TEditStyle::esEllipsis) {
        editor = new QWidget;
        auto* layout = new QHBoxLayout(editor);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* button = new QToolButton(editor);
        button->setText(QStringLiteral("..."));
        button->setObjectName(QStringLiteral("EditButton"));
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(line);
        layout->addWidget(button);
        editor->setFocusProxy(line);
        connect(button, &QToolButton::clicked, this, [this] {
            if (OnEditButtonClick)
                Guarded([&] { OnEditButtonClick(); });
        });
    }
    editor->setParent(parent);
    std::string text;
    if (OnGetEditText)
        Guarded([&] { OnGetEditText(col, row, text); });
    // The text is set before textChanged is connected, so loading it is not echoed back to
    // OnSetEditText. selectAll lets the first keystroke replace it.
    line->setText(QString::fromStdString(text));
    line->selectAll();
    FEditor = line;
    FEditCol = col;
    FEditRow = row;
    FEditStartText = text;
    // The line == FEditor check forwards changes only while this line is still the open editor.
    connect(line, &QLineEdit::textChanged, this, [this, line](const QString& value) {
        if (line == FEditor && OnSetEditText)
            Guarded([&] { OnSetEditText(FEditCol, FEditRow, value.toStdString()); });
    });
    return editor;
}

// Qt's delegate closes with RevertModelCache on Escape. The start text is handed back only if the
// text changed. The edit state is cleared before the base closes the widget, so late textChanged
// signals are dropped, and OnCancelEdit runs last.
void TDrawGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const bool cancelled = hint == QAbstractItemDelegate::RevertModelCache && FEditor;
    if (cancelled && OnSetEditText && FEditor->text().toStdString() != FEditStartText)
        Guarded([&] { OnSetEditText(FEditCol, FEditRow, FEditStartText); });
    const int col = FEditCol;
    const int row = FEditRow;
    FEditor = nullptr;
    FEditCol = FEditRow = -1;
    QTableView::closeEditor(editor, hint);
    // Repaints the cell that the editor covered.
    InvalidateCell(col, row);
    if (cancelled && OnCancelEdit)
        Guarded([&] { OnCancelEdit(); });
}

// ---------------------------------------------------------------------------
// Keys and the mouse

void TDrawGrid::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    if (OnKeyDown)
        Guarded([&] { OnKeyDown(key, MouseState(event->modifiers())); });
    // A handler that set key to 0 has taken the key, and the grid ignores it.
    if (key == 0) {
        event->accept();
        return;
    }
    // The keypad modifier is removed, so keypad Enter counts as a plain Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((FOptions & goEditing) && !FEditor && modifiers == Qt::NoModifier &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2)) {
        StartEditing();
        event->accept();
        return;
    }
    // Typing opens the editor and the key replaces the text, as on a
    // spreadsheet.
    const QString text = event->text();
    // Printable text without Ctrl or Alt, and not Space, opens the editor and is replayed into it:
    // typing "7" on a cell showing "12" leaves "7". If the editor does not open, the key goes to
    // the table view.
    if ((FOptions & goEditing) && !FEditor &&
        !(modifiers & (Qt::ControlModifier | Qt::AltModifier)) && !text.isEmpty() &&
        text.at(0).isPrint() && key != Qt::Key_Space) {
        if (StartEditing()) {
            FEditor->selectAll();
            QKeyEvent forwarded(event->type(), event->key(), event->modifiers(), text);
            QApplication::sendEvent(FEditor, &forwarded);
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void TDrawGrid::mousePressEvent(QMouseEvent* event) {
    // The grid moves the current cell first, then the handler runs.
    QTableView::mousePressEvent(event);
    // The viewport position is shifted down by the header height into grid coordinates.
    ReportMouseDown(event, event->position().toPoint() + QPoint(0, HeaderHeight()));
}

void TDrawGrid::HeaderMouseDown(QMouseEvent* event) {
    ReportMouseDown(event, event->position().toPoint());
}

void TDrawGrid::ReportMouseDown(QMouseEvent* event, QPoint gridPos) {
    if (OnMouseDown)
        Guarded([&] {
            OnMouseDown(event->button(), MouseState(event->modifiers(), event->button()),
                        gridPos.x(), gridPos.y());
        });
}

void TDrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    // Qt's own double-click handling runs first, then OnDblClick.
    if (OnDblClick)
        Guarded([&] { OnDblClick(); });
}

} // namespace velmora
