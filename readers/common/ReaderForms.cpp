/*
 * Provides the parts of a reader's settings dialog: TReaderPropsForm, a tabbed frame with Ok and
 * Cancel; two grids that edit caller-owned arrays in place; and ShowSettingsDialog, which shows
 * such a form modally for the host. The grids keep no copy of what they show, because their
 * callbacks read and write the caller's storage directly, so that storage must outlive the grid.
 * The form is laid out only after BindLayout, and from then on again on every resize and tab
 * change.
 */
#include "ReaderForms.h"

#include "qelHooks.h"
#include "qelQtHooks.h"
#include "qelSysUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace velmora {

// ---------------------------------------------------------------------------
// The dialog frame

TReaderPropsForm::TReaderPropsForm(const char* className, const char* pagesName,
                                   const char* cancelName, QWidget* owner)
    : TPlaceForm(className, {QRect(0, 0, 340, 420), poScreenCenter, true, CenterWindowClamped},
                 owner),
      FPages(new QTabWidget(this)), FOk(new QPushButton(QStringLiteral("Ok"), this)),
      FCancel(new QPushButton(QStringLiteral("Cancel"), this)) {
    // System menu only: no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    FPages->setObjectName(QString::fromLatin1(pagesName));
    FPages->setUsesScrollButtons(false);
    FOk->setObjectName(QStringLiteral("BtnOk"));
    FCancel->setObjectName(QString::fromLatin1(cancelName));
    // Ok and Cancel end the modal form with mrOk and mrCancel, the two results that
    // ShowSettingsDialog tells apart.
    SetButtonResult(FOk, mrOk);
    SetButtonResult(FCancel, mrCancel);
    SetDefaultButton(FOk);
    SetCancelButton(FCancel);
    // Ok is also the Qt default button.
    FOk->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);
    auto* layout = new QVBoxLayout(this);
    // The tabs take all spare height, and the stretch pushes the two buttons to the right below
    // them.
    layout->addWidget(FPages, 1);
    layout->addLayout(buttons);
}

// The tab widget takes the new page. The label's buddy is the control, so the label's shortcut
// moves focus to it, and the control gets all the height the label leaves.
QWidget* TReaderPropsForm::AddLabelledPage(const char* name, const char* caption, const char* label,
                                           QWidget* control) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* text = new QLabel(QString::fromLatin1(label), page);
    text->setBuddy(control);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(text);
    layout->addWidget(control, 1);
    FPages->addTab(page, QString::fromLatin1(caption));
    return page;
}

void TReaderPropsForm::BindLayout() {
    // Until this flag is set, resizeEvent skips FormLayout. Afterwards every resize and every tab
    // change runs it, and it also runs once here.
    FBound = true;
    QObject::connect(FPages, &QTabWidget::currentChanged, this,
                     [this] { Guarded([this] { FormLayout(); }); });
    FormLayout();
}

void TReaderPropsForm::resizeEvent(QResizeEvent* event) {
    TPlaceForm::resizeEvent(event);
    if (FBound)
        Guarded([this] { FormLayout(); });
}

// ---------------------------------------------------------------------------
// The grids

namespace {

// 1.3 times the height of a line, rounded half to even.
int GridRowHeight(const TDrawGrid* grid) {
    // Example: a text height of 15 gives 19.5, which becomes 20; a height of 16 gives 20.8, which
    // becomes 21.
    return static_cast<int>(std::nearbyint(1.3 * grid->TextHeight()));
}

} // namespace

// Keeps only the low byte and flips its lowest bit, so 0 becomes 1 and 1 becomes 0.
std::int32_t ToggledMark(std::int32_t mark) {
    return (mark & 0xFF) ^ 1;
}

// names and marks are views. The callbacks copy the spans but not their elements, so both arrays
// must live as long as the grid, and each toggle writes straight into marks.
TDrawGrid* NewParamGrid(std::span<const char* const> names, std::span<std::int32_t> marks) {
    auto* grid = new TDrawGrid;
    grid->setObjectName(QStringLiteral("PGrid"));
    grid->SetOptions(goVertLine | goHorzLine | goRowSelect);
    grid->SetColCount(2);
    grid->SetRowCount(static_cast<int>(names.size()));
    // Rows outside marks are ignored. Invalidating column 1 redraws that row's check glyph.
    const auto toggle = [grid, marks](int row) {
        if (row < 0 || static_cast<std::size_t>(row) >= marks.size())
            return;
        marks[static_cast<std::size_t>(row)] = ToggledMark(marks[static_cast<std::size_t>(row)]);
        grid->InvalidateCell(1, row);
    };
    grid->OnDrawCell = [grid, names, marks](int col, int row, QPainter& painter, const QRect& rect,
                                            TGridDrawState) {
        if (row < 0 || static_cast<std::size_t>(row) >= names.size())
            return;
        if (col == 0)
            TDrawGrid::DrawCellText(painter, rect, names[static_cast<std::size_t>(row)]);
        else
            grid->DrawCheckGlyph(painter, rect, marks[static_cast<std::size_t>(row)] != 0);
    };
    // Row selection can land only in the names column. A mark changes only through a click in
    // column 1 or through Space on the current row.
    grid->OnSelectCell = [](int col, int, bool& canSelect) { canSelect = col == 0; };
    grid->OnMouseDown = [grid, toggle](Qt::MouseButton, TShiftState, int x, int y) {
        int col = -1, row = -1;
        grid->MouseToCell(x, y, col, row);
        if (col == 1)
            toggle(row);
    };
    grid->OnKeyDown = [grid, toggle](int& key, TShiftState) {
        if (key == Qt::Key_Space) {
            toggle(grid->Row());
            key = 0;
        }
    };
    return grid;
}

void LayoutParamGrid(TDrawGrid* grid, int rows) {
    grid->SetDefaultRowHeight(GridRowHeight(grid));
    grid->SetRowCount(rows);
    // The check column is 30 pixels wide, and the names column takes the client width less 33.
    grid->SetColWidths(1, 30);
    grid->SetColWidths(0, grid->ClientWidth() - 33);
}

// units is captured by reference in every callback, so it must outlive the grid. Each edit is
// stored at once, after CutMeasureUnit has cut it.
TDrawGrid* NewUnitsGrid(TMeasureUnits& units) {
    auto* grid = new TDrawGrid;
    grid->setObjectName(QStringLiteral("MUGrid"));
    grid->SetOptions(goVertLine | goHorzLine | goEditing);
    grid->SetColCount(2);
    grid->SetRowCount(MeasureUnitCount);
    // Only column 1 of an existing row can be shown in the editor, read or written. The label
    // column and rows past MeasureUnitCount are left alone.
    const auto valid = [](int col, int row) {
        return col == 1 && row >= 0 && row < MeasureUnitCount;
    };
    grid->OnDrawCell = [&units](int col, int row, QPainter& painter, const QRect& rect,
                                TGridDrawState) {
        if (row < 0 || row >= MeasureUnitCount)
            return;
        // Row r is labelled with channel number r, counting from 0.
        if (col == 0)
            TDrawGrid::DrawCellText(painter, rect, Format(" Chan #%d", row));
        else
            TDrawGrid::DrawCellText(painter, rect, units[static_cast<std::size_t>(row)],
                                    Qt::AlignHCenter);
    };
    grid->OnSelectCell = [](int col, int, bool& canSelect) { canSelect = col == 1; };
    grid->OnShowEditor = [valid](int col, int row, bool& allow) { allow = valid(col, row); };
    grid->OnGetEditText = [&units, valid](int col, int row, std::string& text) {
        if (valid(col, row))
            text = units[static_cast<std::size_t>(row)];
    };
    grid->OnSetEditText = [&units, valid](int col, int row, const std::string& text) {
        if (valid(col, row))
            units[static_cast<std::size_t>(row)] = CutMeasureUnit(text);
    };
    return grid;
}

void LayoutUnitsGrid(TDrawGrid* grid) {
    grid->SetDefaultRowHeight(GridRowHeight(grid));
    // The label column is as wide as a sample text, and the units column takes the rest less 4
    // pixels. Column 1 is made current so that editing starts there.
    grid->SetDefaultColWidth(grid->TextWidth("WChan WWdW"));
    grid->SetColWidths(1, grid->ClientWidth() - grid->DefaultColWidth() - 4);
    grid->SetCol(1);
}

// ---------------------------------------------------------------------------
// Showing a dialog for the host

void ShowSettingsDialog(void* appHandle, const char* caption,
                        const std::function<TPlaceForm*(QWidget* owner)>& createForm,
                        const std::function<void()>& confirmed,
                        const std::function<void()>& cancelled) {
    // Without a QApplication no widget can be shown, so a message box points the user to the
    // desktop program and neither callback runs.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        MessageBox(appHandle, "The reader's properties are set in the desktop program.", caption,
                   MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The form's owner is the host's widget for the handle when one exists, and the host form
    // otherwise.
    QWidget* owner = WidgetOfHandle(appHandle);
    QWidget* hostForm = EnsureHostForm();
    // The form goes at once rather than later: the host may unload this
    // module before it handles another event, and the form's code lives here.
    std::unique_ptr<TPlaceForm> form(createForm(owner ? owner : hostForm));
    form->setWindowTitle(QString::fromLatin1(caption));
    // Any result other than mrOk calls cancelled.
    if (form->ShowModal() == mrOk)
        confirmed();
    else
        cancelled();
}

} // namespace velmora
