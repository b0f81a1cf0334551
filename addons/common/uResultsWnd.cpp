#include "uResultsWnd.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <set>

namespace velmora {

void TResultsGrid::keyPressEvent(QKeyEvent* event) {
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

void TResultsWnd::ShowTable(TResultTable table, const QString& title) {
    FTable = std::move(table);
    setWindowTitle(title);
    const int rows = static_cast<int>(FTable.Rows.size());
    const int cols = static_cast<int>(FTable.Columns.size());
    Grid->setRowCount(rows);
    Grid->setColumnCount(cols);
    QStringList headers;
    for (const std::string& column : FTable.Columns)
        headers << QString::fromStdString(column);
    Grid->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const QString text = QString::fromStdString(ReadableCellText(FTable, r, c));
            QTableWidgetItem* item = Grid->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                Grid->setItem(r, c, item);
            }
            item->setText(text);
        }
    // Rounded for reading; the clipboard and the file get every digit.
    Grid->resizeColumnsToContents();
}

std::string TResultsWnd::ClipboardText() const {
    std::set<int> rowSet, colSet;
    for (const QModelIndex& index : Grid->selectionModel()->selectedIndexes()) {
        rowSet.insert(index.row());
        colSet.insert(index.column());
    }
    const std::vector<std::int32_t> rows(rowSet.begin(), rowSet.end()), cols(colSet.begin(), colSet.end());
    return TableText(FTable, '\t', false, rows, cols);
}

void TResultsWnd::Copy() {
    QApplication::clipboard()->setText(QString::fromStdString(ClipboardText()));
}

} // namespace velmora
