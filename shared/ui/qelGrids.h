// The owner-drawn grid of the forms: it holds no data of its own. Every
// cell is drawn by OnDrawCell, whether a cell may become current is asked of
// OnSelectCell, and the in-place editor reads and writes its text through
// OnGetEditText and OnSetEditText (on every change, not at the end).
//
// Rows are numbered as the forms number them: with one fixed row, row 0 is
// that header row (the horizontal header of the view, so it stays in place
// while the rows scroll and its borders resize the columns) and row r >= 1
// is the view's row r - 1. Grid coordinates (the x, y of OnMouseDown and of
// MouseToCell) start at the top-left of the header row.
#pragma once

#include "qelGraphics.h"

#include <QTableView>

#include <functional>
#include <memory>
#include <string>

class QLineEdit;

namespace velmora {

using TGridOptions = unsigned;
enum : TGridOptions {
    goVertLine = 1, // lines between cells (either kind draws both)
    goHorzLine = 2,
    goDrawFocusSelected = 4, // the current cell highlighted like the others
    goColSizing = 8,         // the header's borders resize columns
    goEditing = 16,          // Enter, F2, a double click or typing opens the editor
    goRowSelect = 32,        // the whole current row is highlighted
    goTabs = 64,             // Tab moves between cells instead of controls
};

using TGridDrawState = unsigned;
enum : TGridDrawState { gdSelected = 1, gdFocused = 2, gdFixed = 4 };

enum class TEditStyle { esSimple, esEllipsis };

class QEL_EXPORT TDrawGrid : public QTableView {
    Q_OBJECT

public:
    explicit TDrawGrid(QWidget* parent = nullptr);
    ~TDrawGrid() override;

    int ColCount() const;
    void SetColCount(int count);
    // All rows, the fixed one included.
    int RowCount() const;
    void SetRowCount(int count);
    int FixedRows() const { return FFixedRows; }
    // 0 or 1: one header row at most.
    void SetFixedRows(int rows);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int height);
    int DefaultColWidth() const { return FDefaultColWidth; }
    // Sets every column to the width, as new columns get it.
    void SetDefaultColWidth(int width);
    int ColWidths(int col) const;
    void SetColWidths(int col, int width);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions options);

    // The current cell; -1 when there is none.
    int Col() const;
    int Row() const;
    // Makes a cell current if OnSelectCell lets it.
    void FocusCell(int col, int row);
    void SetCol(int col) { FocusCell(col, Row()); }
    void SetRow(int row) { FocusCell(Col(), row); }

    int ClientWidth() const;
    int TextHeight() const;
    int TextWidth(const std::string& text) const;
    // The cell at grid coordinates; -1, -1 outside the cells.
    void MouseToCell(int x, int y, int& col, int& row) const;
    // The cell's rectangle in grid coordinates; empty when it is not shown.
    QRect CellRect(int col, int row) const;
    void InvalidateCell(int col, int row);
    void Invalidate();

    bool EditorMode() const;
    // True opens the editor on the current cell when goEditing is set and
    // OnShowEditor allows it; false ends an open edit, keeping its text.
    void SetEditorMode(bool on);
    // The open editor's line, or null.
    QLineEdit* InplaceEditor() const;

    // The space DrawCellText leaves between a cell's sides and its text.
    static constexpr int CellTextPadding = 2;
    // Helpers for draw handlers: text with the grid's two-pixel margin, and
    // the platform's check-box glyph centred in the cell.
    static void DrawCellText(QPainter& painter, const QRect& rect, const std::string& text,
                             Qt::Alignment alignment = Qt::AlignLeft);
    void DrawCheckGlyph(QPainter& painter, const QRect& rect, bool checked) const;

    // The painter's pen is the text colour of the cell's state and the
    // background is filled already.
    std::function<void(int col, int row, QPainter& painter, const QRect& rect,
                       TGridDrawState state)>
        OnDrawCell;
    std::function<void(int col, int row, bool& canSelect)> OnSelectCell;
    std::function<void(int col, int row, bool& allow)> OnShowEditor;
    std::function<void(int col, int row, std::string& text)> OnGetEditText;
    std::function<void(int col, int row, const std::string& text)> OnSetEditText;
    std::function<TEditStyle(int col, int row)> OnGetEditStyle;
    std::function<void()> OnEditButtonClick;
    // Escape ended an edit; the text it started with was given back first.
    std::function<void()> OnCancelEdit;
    // After the grid has moved the current cell.
    std::function<void(Qt::MouseButton button, TShiftState shift, int x, int y)> OnMouseDown;
    // Before the grid handles the key (Qt's key code); setting key to 0
    // takes the key away from the grid.
    std::function<void(int& key, TShiftState shift)> OnKeyDown;
    std::function<void()> OnDblClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class TModel;
    class TSelection;
    class TDelegate;
    class THeader;
    friend class TSelection;
    friend class TDelegate;
    friend class THeader;

    bool CanSelect(const QModelIndex& index);
    void PaintCell(QPainter& painter, const QRect& rect, int col, int row,
                   TGridDrawState state) const;
    QWidget* CreateEditor(QWidget* parent, int col, int row);
    void HeaderMouseDown(QMouseEvent* event);
    void ReportMouseDown(QMouseEvent* event, QPoint gridPos);
    bool StartEditing();
    int HeaderHeight() const;
    QModelIndex IndexOf(int col, int row) const;
    void SetCurrentUnchecked(int col, int row);

    TModel* FModel;
    THeader* FHeader;
    int FFixedRows = 0;
    int FDefaultRowHeight = 24;
    int FDefaultColWidth = 64;
    TGridOptions FOptions = goVertLine | goHorzLine;
    // The open edit: its cell and the text it started with.
    QLineEdit* FEditor = nullptr;
    int FEditCol = -1;
    int FEditRow = -1;
    std::string FEditStartText;
};

} // namespace velmora
