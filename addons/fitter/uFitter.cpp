/*
 * Turns the window's controls into a fit of the current trace and shows it. The model box, the
 * Start and Fixed cells of the parameter table, the fit window and the offset box make a request;
 * Refit runs it, keeps the result in FFit with its model's name in FFitModel, and ShowFit writes
 * the values and the status text. The viewer's paint hook then shades the windows and draws the
 * curve from that stored fit. FFilling marks the table's own writes so that they do not start a
 * refit. Fit All Traces runs the same request over every listed trace into a results window, which
 * Export writes out.
 */
#include "uFitter.h"

#include "FitModels.h"
#include "FramerMath.h"
#include "qelHooks.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::fitter {

namespace {

// Translucent shades (alpha 40 and 48) let the trace show through: green for the fit window, blue
// for the baseline window. The curve is drawn opaque in red.
const QColor FitShade(0, 160, 80, 40);
const QColor FitEdge(0, 130, 60);
const QColor BaseShade(0, 110, 255, 48);
const QColor BaseEdge(0, 80, 220);
const QColor CurveColor(220, 0, 0);

// Six significant digits. NaN or infinity, which RowValues gives where there is no fit, shows as
// an empty cell.
QString Number(double value) {
    return std::isfinite(value) ? QString::number(value, 'g', 6) : QString();
}

// A bound as typed: the shortest text that reads back to the same double,
// in the locale's format.
QString BoundField(double value) {
    std::string text = BoundText(value);
    // BoundText writes a point; it becomes the locale's decimal separator, so the field shows the
    // number as the user would type it.
    ReplaceAll(".", std::string(1, FormatSettings().DecimalSeparator), text);
    return QString::fromStdString(text);
}

} // namespace

TFitterWnd::TFitterWnd()
    : TTraceAddonWnd("TFitterWnd", {QRect(0, 0, 900, 420), poDesigned, true, CenterWindowClamped},
                     "Export Fits") {
    setObjectName(QStringLiteral("FitterWnd"));
    setWindowTitle(QStringLiteral("Velmora Fitter"));
    // ModelChanged comes last: it fills the parameter table for the box's current model and calls
    // Refit, which needs the grid, the status label and the offset box that BuildControls made.
    BuildControls();
    BuildMenu();
    BuildStorage();
    ModelChanged();
}

void TFitterWnd::BuildControls() {
    auto* layout = new TAlignLayout(this);
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("ParamPanel"));
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(5, 5, 5, 5);
    ParamGrid = new TResultsGrid(side);
    ParamGrid->setObjectName(QStringLiteral("ParamGrid"));
    ParamGrid->setColumnCount(pcCount);
    ParamGrid->setHorizontalHeaderLabels({"Parameter", "Start", "Fixed", "Value", "SE"});
    ParamGrid->verticalHeader()->setVisible(false);
    ParamGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ParamGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    ParamGrid->setToolTip(QStringLiteral("Type a start value to start a parameter there (empty: "
                                         "estimated from the trace); tick Fixed to hold it"));
    // Copying the grid copies the tab-separated parameter text (name, value, SE), not the selected
    // cells.
    ParamGrid->OnCopy = [this] {
        QApplication::clipboard()->setText(QString::fromStdString(ParametersText()));
    };
    // Only the user's edits to Start or Fixed refit. FFilling is set while ModelChanged and
    // ShowFit write the table, so their writes start no fit.
    connect(ParamGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!FFilling && (item->column() == pcStart || item->column() == pcFixed))
            Refit();
    });
    column->addWidget(ParamGrid, 1);
    FitStatus = new QLabel(side);
    FitStatus->setObjectName(QStringLiteral("FitStatus"));
    FitStatus->setWordWrap(true);
    FitStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(FitStatus);
    // Every column whole: the values with six digits and their errors.
    const int digits = ParamGrid->fontMetrics().horizontalAdvance(QStringLiteral("-0.000123456"));
    ParamGrid->horizontalHeader()->setStretchLastSection(true);
    ParamGrid->setColumnWidth(pcStart, digits);
    ParamGrid->setColumnWidth(pcFixed, ParamGrid->fontMetrics().horizontalAdvance(QStringLiteral("Fixed")) + 16);
    ParamGrid->setColumnWidth(pcValue, digits);
    ParamGrid->setColumnWidth(pcSE, digits);
    // The panel is wide enough for a name column the width of "offset", four value columns and 80
    // pixels for margins and the scroll bar.
    side->resize(ParamGrid->fontMetrics().horizontalAdvance(QStringLiteral("offset")) + 4 * digits + 80,
                 side->height());
    layout->AddWidget(side, alLeft);
    layout->AddWidget(new TSplitter(this, 2), alLeft);

    auto* right = new QWidget(this);
    auto* rightLayout = new TAlignLayout(right);
    rightLayout->AddWidget(BuildFitPanel(right), alTop);
    BuildTraceView(right, rightLayout);
    // Only a change of the current trace matters: the title counts from 1 (ItemIndex 0 shows as
    // "Trace #1") and the new trace is fitted.
    TT->OnChange = [this](TCustomViewer*, TBlockViewerChange what) {
        if (what != bvcItemIndex || !TT->Block())
            return;
        setWindowTitle(QString::fromStdString(
            Format("Fit, Block \"%s\" Trace #%d", TT->Block()->Name, TT->ItemIndex + 1)));
        Refit();
    };
    // The baseline only enters the request when the offset is held at it, so other baseline
    // changes need no refit.
    TT->OnBaseChange = [this](TCustomViewer*) {
        if (FixOffsetBox->isChecked())
            Refit();
    };
    TT->OnPaint = [this](TCustomViewer*) { PaintFit(); };
    // A Shift drag on the trace goes through SetFitRange, which also writes the two fields.
    FDrag.OnChange = [this](TDPoint range) { SetFitRange(range); };
    layout->AddWidget(right, alClient);
}

QWidget* TFitterWnd::BuildFitPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("FitPanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 0);
    row->setSpacing(4);
    row->addWidget(new QLabel(QStringLiteral("Model"), panel));
    ModelBox = new QComboBox(panel);
    ModelBox->setObjectName(QStringLiteral("ModelBox"));
    for (const std::string& name : FitModelNames())
        ModelBox->addItem(QString::fromStdString(name));
    connect(ModelBox, &QComboBox::currentIndexChanged, this, [this] { ModelChanged(); });
    row->addWidget(ModelBox);
    // Both fields share one handler. editingFinished fires on Enter or on losing focus, and
    // RangeEdited reads both fields each time.
    const auto edit = [this, panel, row](const char* name) {
        auto* box = new QLineEdit(panel);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaximumWidth(70);
        box->setToolTip(QStringLiteral("The fit window in ms; or drag on the trace with Shift "
                                       "and the left button"));
        connect(box, &QLineEdit::editingFinished, this, [this] { RangeEdited(); });
        row->addWidget(box);
        return box;
    };
    row->addWidget(new QLabel(QStringLiteral("from"), panel));
    FromEdit = edit("FromEdit");
    row->addWidget(new QLabel(QStringLiteral("to"), panel));
    ToEdit = edit("ToEdit");
    row->addWidget(new QLabel(QStringLiteral("ms"), panel));
    FixOffsetBox = new QCheckBox(QStringLiteral("Offset at baseline"), panel);
    FixOffsetBox->setObjectName(QStringLiteral("FixOffsetBox"));
    FixOffsetBox->setToolTip(QStringLiteral("Hold the offset at the mean of the block's baseline "
                                            "window (set in the main window or the framer)"));
    // Toggling changes the request's FixedOffset and the baseline shading, so it refits and
    // repaints.
    connect(FixOffsetBox, &QCheckBox::toggled, this, [this] { Refit(); });
    row->addWidget(FixOffsetBox);
    row->addStretch(1);
    return panel;
}

void TFitterWnd::BuildMenu() {
    Menu = std::make_unique<TMainMenu>(this);
    TMenuItem* parent = AddMenuItem(Menu->Items(), "miFit", "&Fit");
    AddMenuItem(parent, "miFitAll", "Fit &All Traces", Qt::CTRL | Qt::Key_T,
                [this](TMenuItem*) { miFitAllClick(); });
    AddMenuItem(parent, "miExport", "&Export Fits...", Qt::CTRL | Qt::Key_E,
                [this](TMenuItem*) { miExportClick(); });
}

TMenuItem* TFitterWnd::MenuItem(const std::string& name) const {
    return Menu->ItemByName(name);
}

void TFitterWnd::BuildStorage() {
    // A stored model name the box does not list leaves the current model. A found name that
    // differs from the current one changes the index, and that rebuilds the table through
    // ModelChanged.
    Storage.AddString(
        "Model", [this] { return Model(); },
        [this](const std::string& v) {
            const int index = ModelBox->findText(QString::fromStdString(v));
            if (index >= 0)
                ModelBox->setCurrentIndex(index);
        });
    // A stored bound that is not finite becomes 0.
    Storage.AddFloat(
        "From", [this] { return FRange.X; }, [this](double v) { FRange.X = std::isfinite(v) ? v : 0; });
    Storage.AddFloat(
        "To", [this] { return FRange.Y; }, [this](double v) { FRange.Y = std::isfinite(v) ? v : 0; });
    Storage.AddBool(
        "FixOffset", [this] { return FixOffsetBox->isChecked(); },
        [this](bool v) { FixOffsetBox->setChecked(v); });
}

void TFitterWnd::SetBlock(TBlock* block, bool onlyMarked) {
    ShowBlock(block, onlyMarked);
}

std::string TFitterWnd::Model() const {
    return ModelBox->currentText().toStdString();
}

// ---------------------------------------------------------------------------
// The fit

void TFitterWnd::ModelChanged() {
    // An unknown name gives no model: the table stays empty and Refit then builds a request
    // without parameters.
    const std::unique_ptr<TFitModel> model = MakeFitModel(Model());
    FFilling = true;
    ParamGrid->setRowCount(0);
    if (model) {
        std::vector<std::string> names = model->ParameterNames();
        // tau_w is a derived row appended after the model's parameters. It gets no editable start
        // and no check box, Request skips it, and RowValues fills it from WeightedTau.
        if (HasWeightedTau(Model()))
            names.push_back("tau_w");
        ParamGrid->setRowCount(static_cast<int>(names.size()));
        for (int r = 0; r < ParamGrid->rowCount(); ++r) {
            const bool derived = names[static_cast<std::size_t>(r)] == "tau_w";
            for (int c = 0; c < pcCount; ++c) {
                auto* item = new QTableWidgetItem;
                Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
                if (c == pcStart && !derived)
                    flags |= Qt::ItemIsEditable;
                if (c == pcFixed && !derived) {
                    flags |= Qt::ItemIsUserCheckable;
                    item->setCheckState(Qt::Unchecked);
                }
                item->setFlags(flags);
                if (c == pcName)
                    item->setText(QString::fromStdString(names[static_cast<std::size_t>(r)]));
                else
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                ParamGrid->setItem(r, c, item);
            }
        }
    }
    // The name column is sized only after every row's name is set.
    ParamGrid->resizeColumnToContents(pcName);
    FFilling = false;
    Refit();
}

void TFitterWnd::ShowRange() {
    FromEdit->setText(BoundField(FRange.X));
    ToEdit->setText(BoundField(FRange.Y));
}

void TFitterWnd::RangeEdited() {
    Extended from = 0, to = 0;
    // Both fields must read as finite numbers. For example, "5" with an empty second field changes
    // nothing and rewrites both fields from FRange.
    if (TryStrToFloat(FromEdit->text().toStdString(), from) && TryStrToFloat(ToEdit->text().toStdString(), to) &&
        std::isfinite(static_cast<double>(from)) && std::isfinite(static_cast<double>(to)))
        // As typed: a bound typed past the other one must not swap them
        // while the user is still typing the other.
        SetFitRange({static_cast<double>(from), static_cast<double>(to)});
    else
        ShowRange(); // no number: the window stays as it was
}

// The fields are always rewritten, which normalises the typed text to BoundText's form, but only a
// changed range refits.
void TFitterWnd::SetFitRange(TDPoint range) {
    const bool same = range.X == FRange.X && range.Y == FRange.Y;
    FRange = range;
    ShowRange();
    if (!same)
        Refit();
}

std::optional<TTraceFitRequest> TFitterWnd::Request() {
    TTraceFitRequest request;
    request.Model = Model();
    request.From = FRange.X;
    request.To = FRange.Y;
    for (int r = 0; r < ParamGrid->rowCount(); ++r) {
        const std::string name = ParamGrid->item(r, pcName)->text().toStdString();
        if (name == "tau_w")
            continue;
        // An empty start passes no start value for that parameter.
        const std::string text = Trim(ParamGrid->item(r, pcStart)->text().toStdString());
        Extended value = 0;
        if (!text.empty()) {
            // One start that does not parse stops the whole request. The message stays in
            // FitStatus, because Refit then has no fit and ShowFit leaves the status alone.
            if (!TryStrToFloat(text, value) || !std::isfinite(static_cast<double>(value))) {
                FitStatus->setText(QString::fromStdString(
                    Format("The start of %s, \"%s\", is not a number.", name, text)));
                return std::nullopt;
            }
            request.Start.emplace_back(name, static_cast<double>(value));
        }
        if (ParamGrid->item(r, pcFixed)->checkState() == Qt::Checked)
            request.Fixed.push_back(name);
    }
    // The held offset is the mean of the block's baseline window on the current trace, times
    // trace.Scale, so it is in the trace's physical units.
    if (FixOffsetBox->isChecked() && TT->Block() && !TT->IsEmpty()) {
        const TTrace& trace = *TT->Block()->Items(TT->ItemIndex);
        if (trace.Count() > 0)
            request.FixedOffset = static_cast<double>(TraceBaseline(trace, TT->Block()->BaseRange) * trace.Scale);
    }
    return request;
}

void TFitterWnd::Refit() {
    // The old fit is cleared first, so every early exit leaves no stale values and no stale curve.
    FFit.reset();
    FFitModel.clear();
    if (TT->Block() && !TT->IsEmpty()) {
        // Equal bounds, such as the 0–0 of a new window, make an empty window: the user is told
        // how to set one.
        if (FRange.X == FRange.Y) {
            FitStatus->setText(QStringLiteral("Type the fit window above the trace, or drag it on "
                                              "the trace with Shift and the left button."));
        } else if (const std::optional<TTraceFitRequest> request = Request()) {
            // FitTrace giving nothing is reported as a window that lies beside the trace.
            FFit = FitTrace(*TT->Block()->Items(TT->ItemIndex), *request);
            FFitModel = request->Model;
            if (!FFit)
                FitStatus->setText(QStringLiteral("The fit window lies beside the trace."));
        }
    }
    // ShowFit runs even without a fit, so the Value and SE cells are cleared.
    ShowFit();
    // The viewer repaints, which calls PaintFit, unless it is in the middle of an update.
    if (TT->Block() && !TT->IsUpdating())
        TT->Paint();
}

void TFitterWnd::ShowFit() {
    FFilling = true;
    for (int r = 0; r < ParamGrid->rowCount(); ++r) {
        const auto [value, se] = RowValues(r);
        ParamGrid->item(r, pcValue)->setText(Number(value));
        ParamGrid->item(r, pcSE)->setText(Number(se));
    }
    FFilling = false;
    // Without a fit, the status keeps the message that Refit or Request set.
    if (!FFit)
        return;
    const TFitResult& result = FFit->Result;
    const std::string units = TT->Block() ? TT->Block()->YUnits : std::string();
    // The residual is in squared Y units, for example "RSS 0.0123 mV²", with no unit when the
    // block has none.
    QString text = QStringLiteral("RSS %1%2").arg(Number(result.RSS),
                                                  units.empty() ? QString() : QString::fromStdString(" " + units + "²"));
    // An unconverged fit shows its stop reason, and RowValues leaves the table empty.
    if (result.Converged)
        text += QStringLiteral(", converged after %1 iterations.").arg(result.Iterations);
    else
        text += QStringLiteral(". Did not converge (%1): no values.").arg(QString::fromStdString(result.Stop));
    FitStatus->setText(text);
}

void TFitterWnd::CurvePoints(int points, std::vector<double>& ms, std::vector<double>& values) const {
    ms.clear();
    values.clear();
    // The curve uses FFitModel, the model the stored fit was made with, not whatever the box shows
    // now.
    const std::unique_ptr<TFitModel> model = MakeFitModel(FFitModel);
    if (!FFit || !FFit->Result.Converged || !model || !TT->Block() || TT->IsEmpty())
        return;
    const TTrace& trace = *TT->Block()->Items(TT->ItemIndex);
    std::int32_t lo = 0, hi = 0;
    // WindowRange turns the ms bounds into the sample indices lo..hi that the curve spans.
    WindowRange(trace, FRange.X, FRange.Y, lo, hi);
    const double first = static_cast<double>(trace.IndexToTime(lo));
    const double last = static_cast<double>(trace.IndexToTime(hi));
    // The curve is smooth: evenly spaced times over the window's samples
    // draw it as well as every sample would.
    const int count = std::max(2, std::min(points, hi - lo + 1));
    for (int i = 0; i < count; ++i) {
        const double t = first + (last - first) * i / (count - 1);
        ms.push_back(t);
        // Model time starts at the smaller bound. With a window from 30 to 10 ms, the point at 12
        // ms is evaluated at t = 2.
        values.push_back(model->Value(t - std::min(FRange.X, FRange.Y), FFit->Result.Values.data()));
    }
}

void TFitterWnd::PaintFit() {
    if (!TT->Block() || TT->IsEmpty() || TT->CellWidth <= 0 || TT->CellHeight <= 0)
        return;
    QImage* image = TT->Canvas().Image();
    const TTrace& trace = *TT->Block()->Items(TT->ItemIndex);
    if (!image || trace.Count() == 0)
        return;
    QPainter painter(image);
    // Nothing is drawn outside the tracer's cell.
    painter.setClipRect(TracerCell(*TT));
    std::int32_t lo = 0, hi = 0;
    // The baseline window is shaded only while the offset is held at it.
    if (FixOffsetBox->isChecked()) {
        const TDPoint base = TT->Block()->BaseRange;
        WindowRange(trace, base.X, base.Y, lo, hi);
        ShadeSamples(painter, *TT, lo, hi, BaseShade, BaseEdge, QStringLiteral("B"));
    }
    // The fit window is shaded only if it is not empty and overlaps the trace.
    if (FRange.X != FRange.Y && !WindowOutside(trace, FRange.X, FRange.Y)) {
        WindowRange(trace, FRange.X, FRange.Y, lo, hi);
        ShadeSamples(painter, *TT, lo, hi, FitShade, FitEdge, QStringLiteral("Fit"));
    }
    std::vector<double> ms, values;
    // Two points per pixel of cell width, capped by the window's sample count in CurvePoints.
    CurvePoints(2 * TT->CellWidth, ms, values);
    // PointsProc turns times and values into pixel positions. Without it, no curve is drawn.
    if (ms.empty() || !PointsProc())
        return;
    std::vector<double> xs(ms.size()), ys(ms.size());
    if (!PointsProc()(TT, TT->ItemIndex, TT->CellGap, TT->CellGap, static_cast<int>(ms.size()), ms.data(),
                      values.data(), xs.data(), ys.data()))
        return;
    QPainterPath path;
    bool drawing = false;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Far outside the cell is as good as at its edge; a value that is
        // no number breaks the line.
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
            drawing = false;
            continue;
        }
        // Coordinates are clamped to ±1e5 so that huge values still draw as a line running off the
        // cell.
        const QPointF point(std::clamp(xs[i], -1e5, 1e5), std::clamp(ys[i], -1e5, 1e5));
        if (drawing)
            path.lineTo(point);
        else
            path.moveTo(point);
        drawing = true;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(CurveColor, 2));
    painter.drawPath(path);
}

bool TFitterWnd::eventFilter(QObject* watched, QEvent* event) {
    // While a block is shown, FDrag takes the Shift and left-button drag on the viewer; every
    // other event goes to the base class.
    if (watched == TT && TT->Block() && FDrag.Filter(*TT, event))
        return true;
    return TPlaceForm::eventFilter(watched, event);
}

std::pair<double, double> TFitterWnd::RowValues(int row) const {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    if (!FFit || !FFit->Result.Converged)
        return {none, none};
    const auto k = static_cast<std::size_t>(row);
    // Rows map to the fit's Names by index; the only row past them is tau_w.
    if (k < FFit->Names.size())
        return {FFit->Result.Values[k], FFit->Result.SE[k]};
    return {FFit->WeightedTau.value_or(none), none}; // the row of tau_w
}

std::string TFitterWnd::ParametersText() const {
    std::string text = "parameter\tvalue\tse\n";
    // Values with no number become empty fields, so the copied table keeps its three columns.
    const auto digits = [](double value) { return std::isfinite(value) ? ValueText(value) : std::string(); };
    for (int r = 0; r < ParamGrid->rowCount(); ++r) {
        const auto [value, se] = RowValues(r);
        text += ParamGrid->item(r, pcName)->text().toStdString() + "\t" + digits(value) + "\t" + digits(se) + "\n";
    }
    return text;
}

// ---------------------------------------------------------------------------
// Every trace

std::vector<std::int32_t> TFitterWnd::ListedTraces() const {
    std::vector<std::int32_t> traces;
    // The traces in the viewer's list order, which honours its marked-only setting.
    for (int pos = 0; pos < TT->ListCount(); ++pos)
        traces.push_back(TT->ListedTrace(pos));
    return traces;
}

void TFitterWnd::miFitAllClick() {
    if (!TT->Block())
        return;
    // An unreadable start stops the whole run, with the reason in FitStatus.
    const std::optional<TTraceFitRequest> request = Request();
    if (!request)
        return;
    const std::vector<std::int32_t> traces = ListedTraces();
    std::optional<TDPoint> baseline;
    // The block's baseline window is passed, not the single offset that Request measured on the
    // current trace.
    if (FixOffsetBox->isChecked())
        baseline = TT->Block()->BaseRange;
    TResultTable table;
    // A thousand traces take a second or two: the cursor says so.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is restored even when the fit throws, and the exception is then rethrown.
    try {
        table = FitTable(*TT->Block(), traces, FitTraces(*TT->Block(), traces, *request, baseline), request->Model);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // The results window is made once and reused by later runs.
    if (!ResultsWnd)
        ResultsWnd = new TResultsWnd(this, QStringLiteral("FitsWnd"));
    ResultsWnd->ShowTable(std::move(table),
                          QString::fromStdString(Format("Fits, %s %s\u2013%s ms, Block \"%s\"", request->Model,
                                                        BoundText(FRange.X), BoundText(FRange.Y),
                                                        TT->Block()->Name)));
    ResultsWnd->show();
    ResultsWnd->raise();
    ResultsWnd->activateWindow();
}

void TFitterWnd::miExportClick() {
    // Export fits every trace first when no result table is in view, so it never writes a table
    // that is stale or missing.
    if (!ResultsWnd || !ResultsWnd->isVisible())
        miFitAllClick();
    if (ResultsWnd)
        ExportTable(ResultsWnd->Table());
}

// ---------------------------------------------------------------------------
// The window's life

void TFitterWnd::Shown() {
    // On showing, the fields take the restored range and the current trace is fitted.
    ShowRange();
    Refit();
}

} // namespace velmora::fitter
