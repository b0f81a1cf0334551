// A result table in a window of its own, as the add-ons show their results
// for every trace: the values rounded for reading, every digit on the
// clipboard (the platform's copy keys, with the header row; the selected
// rows and columns, or the whole table when nothing is selected).
#pragma once

#include "Results.h"

#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <string>

namespace velmora {

// The grid: the platform's copy keys call OnCopy.
class TResultsGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    std::function<void()> OnCopy;

    // Fills the grid with table's cells, rounded for reading.
    void ShowTable(const TResultTable& table);
    // The selected rows and columns of table, tab-separated with the
    // header row, every digit; the whole table when nothing is selected.
    std::string SelectionText(const TResultTable& table) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TResultsWnd : public QWidget {
public:
    // A child window of owner: it goes with it.
    TResultsWnd(QWidget* owner, const QString& objectName);

    TResultsGrid* Grid = nullptr;

    // Shows table (the window's title says whose it is).
    void ShowTable(TResultTable table, const QString& title);
    const TResultTable& Table() const { return FTable; }
    // The clipboard's text, tab-separated.
    std::string ClipboardText() const;
    void Copy();

private:
    TResultTable FTable;
};

} // namespace velmora
