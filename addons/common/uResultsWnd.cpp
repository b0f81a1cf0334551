/*
 * Shows a result table in a grid window and copies it. The window keeps its own copy of the table,
 * and the grid shows rounded cell texts. The platform's copy keys reach Copy through the grid's
 * OnCopy, which builds tab-separated text with every digit from the kept table and the grid's
 * selection.
 */
#include "uResultsWnd.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <set>

namespace velmora {

void TResultsGrid::keyPressEvent(QKeyEvent* event) {
    // The copy key is taken here only when OnCopy is set; otherwise, and for every other key, the
    // table widget handles it.
    if (event->matches(QKeySequence::Copy) && OnCopy) {
        OnCopy();
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

TResultsWnd::TResultsWnd(QWidget* owner, const QString& objectName) : QWidget(owner, Qt::Window) {
    setObjectName(objectName);
    resize(520, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Grid = new TResultsGrid(this);
    Grid->setObjectName(objectName + QStringLiteral("Grid"));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Grid->verticalHeader()->setVisible(false);
    Grid->setWordWrap(false);
    Grid->OnCopy = [this] { Copy(); };
    layout->addWidget(Grid);
}

void TResultsGrid::ShowTable(const TResultTable& table) {
    const int rows = static_cast<int>(table.Rows.size());
    const int cols = static_cast<int>(table.Columns.size());
    setRowCount(rows);
    setColumnCount(cols);
    QStringList headers;
    for (const std::string& column : table.Columns)
        headers << QString::fromStdString(column);
    setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QString text = QString::fromStdString(ReadableCellText(table, r, c));
            QTableWidgetItem* cell = item(r, c);
            // Cells left from an earlier table are reused; only new cells are created,
            // right-aligned.
            if (!cell) {
                cell = new QTableWidgetItem;
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                setItem(r, c, cell);
            }
            cell->setText(text);
        }
    // Rounded for reading; the clipboard and the file get every digit.
    resizeColumnsToContents();
}

std::string TResultsGrid::SelectionText(const TResultTable& table) const {
    // Rows and columns are gathered apart, sorted and each once, so the text covers every row and
    // column that a selected cell touches.
    std::set<int> rowSet, colSet;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        rowSet.insert(index.row());
        colSet.insert(index.column());
    }
    const std::vector<std::int32_t> rows(rowSet.begin(), rowSet.end()), cols(colSet.begin(), colSet.end());
    return TableText(table, '\t', false, rows, cols);
}

void TResultsWnd::ShowTable(TResultTable table, const QString& title) {
    // Kept so that copying later works from the full values, not from the grid's rounded texts.
    FTable = std::move(table);
    setWindowTitle(title);
    Grid->ShowTable(FTable);
}

std::string TResultsWnd::ClipboardText() const {
    return Grid->SelectionText(FTable);
}

void TResultsWnd::Copy() {
    QApplication::clipboard()->setText(QString::fromStdString(ClipboardText()));
}

} // namespace velmora
