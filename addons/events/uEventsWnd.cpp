/*
 * Runs the Events window: its settings become a TEventSearch in Search, FindEvents applies it to
 * the searched traces and stores the sorted events in FEvents, and EventsChanged derives all that
 * is shown from FEvents (table, summary, plots, average) and then repaints. FChosen indexes
 * FEvents for the event shown and drawn in orange, and FFilling keeps the table's current-cell
 * signal from calling ShowEvent while the code itself refills or moves the table. The marks are
 * drawn on the window's own tracer and, through a cell painter, on a main-window boxer that shows
 * the same block.
 */
#include "uEventsWnd.h"

#include "FramerMath.h"
#include "Samples.h"
#include "qelData.h"
#include "qelHooks.h"
#include "qelProgress.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace velmora::events {

namespace {

// The marks' colours: onset, peak, and the chosen event's marks and fitted curve; MarkRadius also
// decides when marks count as crowded.
const QColor OnsetColor(0, 150, 0);
const QColor PeakColor(220, 0, 0);
const QColor ChosenColor(255, 120, 0);
constexpr double MarkRadius = 4; // pixels

// A number as typed, in the locale's format; empty for none.
QString Field(double value) {
    if (!std::isfinite(value))
        return {};
    std::string text = BoundText(value);
    // BoundText's decimal point becomes the locale's separator, so that Typed, which reads in the
    // locale, takes the text back: with a comma separator 0.8 shows as 0,8.
    ReplaceAll(".", std::string(1, FormatSettings().DecimalSeparator), text);
    return QString::fromStdString(text);
}

// A typed number; none for text that is none.
std::optional<double> Typed(const QLineEdit* edit) {
    Extended value = 0;
    // Surrounding spaces are ignored, and text that reads as infinity or NaN counts as no number.
    if (!TryStrToFloat(Trim(edit->text().toStdString()), value) || !std::isfinite(static_cast<double>(value)))
        return std::nullopt;
    return static_cast<double>(value);
}

QString Readable(double value) {
    // Four significant digits, and a dash where there is no finite value.
    return std::isfinite(value) ? QString::number(value, 'g', 4) : QStringLiteral("–");
}

} // namespace

TEventsWnd::TEventsWnd(TDataStore* store)
    : TTraceAddonWnd("TEventsWnd", {QRect(0, 0, 1100, 720), poDesigned, true, CenterWindowClamped},
                     "Export Events"),
      FStore(store) {
    // The Build steps come first because the menu, the storage and MethodChanged use the widgets
    // BuildControls and BuildSettings create; the settings file is read later, on the first
    // showing.
    setObjectName(QStringLiteral("EventsWnd"));
    setWindowTitle(QStringLiteral("Velmora Events"));
    BuildControls();
    BuildMenu();
    BuildStorage();
    MethodChanged();
    EventsChanged();
}

TEventsWnd::~TEventsWnd() {
    // The block is no longer this window's: the boxes repaint whatever
    // they show.
    if (FBoxes) {
        // Removing the painter keeps the boxer from calling back into this window once it is gone;
        // the repaint then clears its marks, skipped while the boxer is mid-update or empty.
        FBoxes->RemoveCellPainter(this);
        if (!FBoxes->IsUpdating() && !FBoxes->IsEmpty())
            FBoxes->Paint();
    }
}

void TEventsWnd::MarkInBoxes(TCustomViewer* viewer) {
    // Only a boxer viewer gets marks; for any other, FBoxes stays null and every boxer step is
    // skipped.
    FBoxes = qobject_cast<TBoxer*>(viewer);
    if (!FBoxes)
        return;
    FBoxes->AddCellPainter(this, [this](TBoxer& boxer, QPainter& painter, int index, QPoint origin) {
        // The boxer may show another block later; the painter stays but draws only while the
        // blocks match.
        if (boxer.Block() == TT->Block())
            DrawMarks(painter, boxer, index, origin);
    });
    RepaintBoxes();
}

void TEventsWnd::RepaintBoxes() {
    // Repaints only when the boxer shows this window's block, so changes here never repaint an
    // unrelated block.
    if (FBoxes && TT->Block() && FBoxes->Block() == TT->Block() && !FBoxes->IsUpdating())
        FBoxes->Paint();
}

// ---------------------------------------------------------------------------
// Building

QWidget* TEventsWnd::BuildSettings(QWidget* parent) {
    auto* side = new QWidget(parent);
    side->setObjectName(QStringLiteral("SettingsPanel"));
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(6, 6, 6, 6);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const auto combo = [this, side](const char* name, const QStringList& items) {
        auto* box = new QComboBox(side);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        return box;
    };
    const auto edit = [side](const char* name, const QString& tip) {
        auto* box = new QLineEdit(side);
        box->setObjectName(QString::fromLatin1(name));
        box->setToolTip(tip);
        return box;
    };
    // The items' order is the TEventMethod order that MethodChanged and Search cast the index to.
    MethodBox = combo("MethodBox", {"Template matching", "Deconvolution", "Threshold"});
    connect(MethodBox, &QComboBox::currentIndexChanged, this, [this] { MethodChanged(); });
    form->addRow(QStringLiteral("Method"), MethodBox);
    ScoreBox = combo("ScoreBox", {"Scale / error", "Correlation"});
    ScoreBox->setToolTip(QStringLiteral("What the template's fit to each window scores: its scale over "
                                        "the fit's standard error (Clements and Bekkers), or the "
                                        "correlation of template and window (Jonas et al.)"));
    form->addRow(QStringLiteral("Score"), ScoreBox);
    // The scores run on different scales: a threshold that cannot be met
    // on the new one gives way to its usual value.
    connect(ScoreBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Example: 4 typed under Scale / error becomes 0.8 on switching to Correlation, and 0.8
        // becomes the search's default threshold on switching back; a threshold already in the new
        // scale's range stays.
        const std::optional<double> threshold = Typed(ThresholdEdit);
        if (index == 1 && (!threshold || *threshold >= 1))
            ThresholdEdit->setText(Field(0.8));
        else if (index == 0 && (!threshold || *threshold < 1))
            ThresholdEdit->setText(Field(TEventSearch{}.Threshold));
    });
    RiseEdit = edit("RiseEdit", QStringLiteral("The template's rise time constant"));
    form->addRow(QStringLiteral("Rise τ (ms)"), RiseEdit);
    DecayEdit = edit("DecayEdit", QStringLiteral("The template's decay time constant"));
    form->addRow(QStringLiteral("Decay τ (ms)"), DecayEdit);
    ThresholdLabel = new QLabel(QStringLiteral("Threshold"), side);
    ThresholdEdit = edit("ThresholdEdit", {});
    form->addRow(ThresholdLabel, ThresholdEdit);
    DirectionBox = combo("DirectionBox", {"Downward", "Upward"});
    form->addRow(QStringLiteral("Events"), DirectionBox);
    IntervalEdit = edit("IntervalEdit", QStringLiteral("Of two events closer than this, only the larger"));
    form->addRow(QStringLiteral("Min. interval (ms)"), IntervalEdit);
    ScopeBox = combo("ScopeBox", {"All traces", "Marked traces"});
    form->addRow(QStringLiteral("Search"), ScopeBox);
    auto* range = new QHBoxLayout;
    FromEdit = edit("FromEdit", QStringLiteral("The part of each trace searched, in ms; both empty: "
                                               "the whole trace"));
    ToEdit = edit("ToEdit", FromEdit->toolTip());
    range->addWidget(FromEdit);
    range->addWidget(new QLabel(QStringLiteral("to"), side));
    range->addWidget(ToEdit);
    form->addRow(QStringLiteral("From (ms)"), range);
    column->addLayout(form);
    FindButton = new QPushButton(QStringLiteral("&Find Events"), side);
    FindButton->setObjectName(QStringLiteral("FindButton"));
    FindButton->setDefault(true);
    connect(FindButton, &QPushButton::clicked, this, [this] { Guarded([this] { FindEvents(); }); });
    column->addWidget(FindButton);
    Status = new QLabel(side);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setWordWrap(true);
    column->addWidget(Status);
    Summary = new QLabel(side);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(Summary);
    AmplitudePlot = new TCumulativePlot(QStringLiteral("Amplitude, cumulative"), side);
    AmplitudePlot->setObjectName(QStringLiteral("AmplitudePlot"));
    column->addWidget(AmplitudePlot, 1);
    IntervalPlot = new TCumulativePlot(QStringLiteral("Interval, cumulative"), side);
    IntervalPlot->setObjectName(QStringLiteral("IntervalPlot"));
    column->addWidget(IntervalPlot, 1);
    AveragePlot = new TAveragePlot(side);
    AveragePlot->setObjectName(QStringLiteral("AveragePlot"));
    column->addWidget(AveragePlot, 1);
    AddAverageButton = new QPushButton(QStringLiteral("&Add Average as Block"), side);
    AddAverageButton->setObjectName(QStringLiteral("AddAverageButton"));
    AddAverageButton->setToolTip(QStringLiteral("Append the average event to the block list, to save "
                                                "with the others"));
    connect(AddAverageButton, &QPushButton::clicked, this, [this] { Guarded([this] { AddAverageBlock(); }); });
    TemplateButton = new QPushButton(QStringLiteral("&Template from Chosen Events"), side);
    TemplateButton->setObjectName(QStringLiteral("TemplateButton"));
    TemplateButton->setToolTip(QStringLiteral("Average the events chosen in the table (all when at most "
                                              "one is chosen), fit it, and search with its rise and decay"));
    connect(TemplateButton, &QPushButton::clicked, this, [this] { Guarded([this] { TemplateFromChosen(); }); });
    column->addWidget(AddAverageButton);
    column->addWidget(TemplateButton);
    // A starting width for the left-aligned panel, which the splitter beside it can change.
    side->resize(300, side->height());
    return side;
}

void TEventsWnd::BuildControls() {
    auto* layout = new TAlignLayout(this);
    layout->AddWidget(BuildSettings(this), alLeft);
    layout->AddWidget(new TSplitter(this, 2), alLeft);

    auto* right = new QWidget(this);
    auto* rightLayout = new TAlignLayout(right);
    Table = new TResultsGrid(right);
    Table->setObjectName(QStringLiteral("EventTable"));
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows are chosen, as RejectSelected and TemplateFromChosen read the selected rows.
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Table->verticalHeader()->setVisible(false);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->setWordWrap(false);
    Table->setToolTip(QStringLiteral("Choose an event to see it; Delete rejects the chosen events"));
    Table->OnCopy = [this] { Copy(); };
    // The filter catches the Delete key for RejectSelected.
    Table->installEventFilter(this);
    connect(Table, &QTableWidget::currentCellChanged, this, [this](int row) {
        // FFilling is set while the table is refilled and while ShowEvent moves the current cell
        // itself, so neither calls ShowEvent back; a row of −1 comes with an empty table.
        if (!FFilling && row >= 0)
            ShowEvent(row);
    });
    Table->resize(Table->width(), 220);
    rightLayout->AddWidget(Table, alBottom);
    rightLayout->AddWidget(new TSplitter(right, 2), alBottom);
    BuildTraceView(right, rightLayout);
    TT->setToolTip(QStringLiteral("Shift and a click on an event the search missed adds it"));
    TT->OnChange = [this](TCustomViewer*, TBlockViewerChange what) {
        // Only a change of the shown trace retitles the window, the trace's number counted from 1.
        if (what != bvcItemIndex || !TT->Block())
            return;
        setWindowTitle(QString::fromStdString(
            Format("Events, Block \"%s\" Trace #%d", TT->Block()->Name, TT->ItemIndex + 1)));
    };
    // After each paint of the tracer, the event marks and the chosen event's curve are drawn over
    // its image.
    TT->OnPaint = [this](TCustomViewer*) { PaintEvents(); };
    layout->AddWidget(right, alClient);
}

void TEventsWnd::BuildMenu() {
    Menu = std::make_unique<TMainMenu>(this);
    TMenuItem* parent = AddMenuItem(Menu->Items(), "miEvents", "&Events");
    // Ctrl+Return finds and Ctrl+E exports; the other items have no short cut.
    AddMenuItem(parent, "miFind", "&Find Events", Qt::CTRL | Qt::Key_Return,
                [this](TMenuItem*) { FindEvents(); });
    AddMenuItem(parent, "miReject", "&Reject Chosen Events", QKeyCombination(),
                [this](TMenuItem*) { RejectSelected(); });
    AddMenuItem(parent, "miAddAverage", "&Add Average as Block", QKeyCombination(),
                [this](TMenuItem*) { AddAverageBlock(); });
    AddMenuItem(parent, "miTemplate", "&Template from Chosen Events", QKeyCombination(),
                [this](TMenuItem*) { TemplateFromChosen(); });
    AddMenuItem(parent, "miExport", "&Export Events...", Qt::CTRL | Qt::Key_E,
                [this](TMenuItem*) { miExportClick(); });
}

TMenuItem* TEventsWnd::MenuItem(const std::string& name) const {
    // Items are found by the names BuildMenu gives them, such as "miFind".
    return Menu->ItemByName(name);
}

void TEventsWnd::BuildStorage() {
    // Texts are kept as typed, so a field that does not read as a number is saved and restored as
    // it is and refused only by Search.
    const auto text = [this](const char* entry, QLineEdit* edit) {
        Storage.AddString(
            entry, [edit] { return edit->text().toStdString(); },
            [edit](const std::string& v) { edit->setText(QString::fromStdString(v)); });
    };
    const auto choice = [this](const char* entry, QComboBox* box) {
        Storage.AddInteger(
            entry, [box] { return box->currentIndex(); },
            [box](std::int32_t v) {
                // An index out of the box's range, as from a list of another length, leaves the
                // box as it is.
                if (v >= 0 && v < box->count())
                    box->setCurrentIndex(v);
            });
    };
    choice("Method", MethodBox);
    choice("Score", ScoreBox);
    text("Rise", RiseEdit);
    text("Decay", DecayEdit);
    text("Threshold", ThresholdEdit);
    choice("Direction", DirectionBox);
    text("MinInterval", IntervalEdit);
    choice("Scope", ScopeBox);
    text("From", FromEdit);
    text("To", ToEdit);
    // The defaults, until the settings file says otherwise.
    const TEventSearch defaults;
    // Restore runs at the first showing, after this, so saved texts replace these defaults.
    RiseEdit->setText(Field(defaults.Kinetics.RiseMs));
    DecayEdit->setText(Field(defaults.Kinetics.DecayMs));
    ThresholdEdit->setText(Field(defaults.Threshold));
    IntervalEdit->setText(Field(defaults.MinIntervalMs));
}

void TEventsWnd::SetBlock(TBlock* block, bool onlyMarked) {
    ShowBlock(block, onlyMarked);
    // This only turns the scope to marked traces; otherwise the box keeps its choice.
    if (onlyMarked)
        ScopeBox->setCurrentIndex(1);
    EventsChanged();
}

void TEventsWnd::MethodChanged() {
    const auto method = static_cast<TEventMethod>(MethodBox->currentIndex());
    // The score matters only to template matching, so the box is off for the other methods.
    ScoreBox->setEnabled(method == TEventMethod::Template);
    // The level's label carries the block's Y units, empty while no block is shown; Shown calls
    // this again after the block is set.
    const std::string units = TT && TT->Block() ? TT->Block()->YUnits : std::string();
    switch (method) {
    case TEventMethod::Template:
        ThresholdLabel->setText(QStringLiteral("Threshold"));
        ThresholdEdit->setToolTip(QStringLiteral("The criterion an event passes: 4 for the scale over "
                                                 "its error; 0.6 to 0.9 for the correlation"));
        break;
    case TEventMethod::Deconvolution:
        ThresholdLabel->setText(QStringLiteral("Threshold (SD)"));
        ThresholdEdit->setToolTip(QStringLiteral("How many SDs of its own noise the deconvolved trace "
                                                 "rises for an event"));
        break;
    case TEventMethod::Threshold:
        ThresholdLabel->setText(units.empty() ? QStringLiteral("Level")
                                              : QString::fromStdString("Level (" + units + ")"));
        ThresholdEdit->setToolTip(QStringLiteral("How far past the running baseline (the 10 ms "
                                                 "before) an event goes; re-armed at half"));
        break;
    }
}

// ---------------------------------------------------------------------------
// Finding

std::optional<TEventSearch> TEventsWnd::Search() {
    TEventSearch search;
    search.Method = static_cast<TEventMethod>(MethodBox->currentIndex());
    search.Score = ScoreBox->currentIndex() == 1 ? TMatchScore::Correlation : TMatchScore::ScaleOverError;
    search.Direction = DirectionBox->currentIndex() == 1 ? TEventDirection::Up : TEventDirection::Down;
    // Each failure puts its reason in Status and gives no search.
    const auto fail = [this](const QString& why) {
        Status->setText(why);
        return std::nullopt;
    };
    const std::optional<double> rise = Typed(RiseEdit), decay = Typed(DecayEdit),
                                threshold = Typed(ThresholdEdit), interval = Typed(IntervalEdit);
    // Typed already refused non-numbers and infinities; these tests keep the times above 0 and the
    // decay slower than the rise: rise 0.5 and decay 3 pass, 3 and 3 do not.
    if (!rise || !(*rise > 0) || !decay || !(*decay > 0))
        return fail(QStringLiteral("The rise and decay τ are times in ms above 0."));
    if (!(*decay > *rise))
        return fail(QStringLiteral("The decay must be slower than the rise."));
    if (!threshold || !(*threshold > 0))
        return fail(QStringLiteral("The threshold is a number above 0."));
    if (!interval || *interval < 0)
        return fail(QStringLiteral("The minimum interval is a time in ms, 0 or more."));
    search.Kinetics = {*rise, *decay};
    search.Threshold = *threshold;
    search.MinIntervalMs = *interval;
    // Both range fields empty leaves FromMs and ToMs at the search's defaults; one empty and one
    // filled is refused.
    const bool noRange = Trim(FromEdit->text().toStdString()).empty() && Trim(ToEdit->text().toStdString()).empty();
    if (!noRange) {
        const std::optional<double> from = Typed(FromEdit), to = Typed(ToEdit);
        if (!from || !to)
            return fail(QStringLiteral("The searched part is two times in ms, or both fields empty for "
                                       "the whole trace."));
        search.FromMs = *from;
        search.ToMs = *to;
    }
    return search;
}

std::vector<std::int32_t> TEventsWnd::SearchedTraces() const {
    // Traces come in the tracer's list order, so with only marked traces shown the unlisted ones
    // are never searched; the Marked scope then keeps only the marked ones among them.
    std::vector<std::int32_t> traces;
    if (!TT->Block())
        return traces;
    const bool marked = ScopeBox->currentIndex() == 1;
    for (int pos = 0; pos < TT->ListCount(); ++pos) {
        const int index = TT->ListedTrace(pos);
        if (!marked || TT->Block()->Items(index)->Marked)
            traces.push_back(index);
    }
    return traces;
}

// Nothing happens without a block; a refused setting or no trace to search leaves FEvents as it
// was.
void TEventsWnd::FindEvents() {
    if (!TT->Block())
        return;
    const std::optional<TEventSearch> search = Search();
    if (!search)
        return;
    const std::vector<std::int32_t> traces = SearchedTraces();
    if (traces.empty()) {
        Status->setText(QStringLiteral("No trace is marked: mark traces in the main window, or search "
                                       "all traces."));
        return;
    }
    // Tenths of each trace: a single long recording moves the bar too.
    constexpr int Steps = 10;
    // Example: with three traces the bar runs to 30; FindTraceEvents reporting half of the third
    // trace moves it to 20 + 5 = 25.
    TQELProgress progress("Finding events", 0, static_cast<int>(traces.size()) * Steps, this);
    std::vector<TFoundEvent> found;
    double searched = 0;
    for (std::size_t k = 0; k < traces.size(); ++k) {
        const TTrace& trace = *TT->Block()->Items(traces[k]);
        const auto stepTo = [&](double fraction) {
            const int target = static_cast<int>(k) * Steps + static_cast<int>(fraction * Steps);
            // The bar only moves forward, so a fraction reported lower than before leaves it where
            // it is.
            while (progress.Position() < target)
                progress.StepProgress();
        };
        // Each event keeps its trace's block index; Added is false for the events the search
        // found.
        for (const TEventMeasure& m : FindTraceEvents(trace, *search, stepTo))
            found.push_back({traces[k], m, false});
        // The searched time adds up over the traces, for the summary's frequency.
        searched += SearchedMs(trace, *search);
        stepTo(1);
    }
    progress.EndProgress();
    // FEvents is replaced only after every trace was searched, so a search stopped by an exception
    // leaves the earlier events.
    FEvents = std::move(found);
    SortEvents(FEvents);
    // The search kept here gives the average, the template and ShowEvent's view width their
    // kinetics and direction, whatever the fields say by then.
    FSearched = *search;
    FSearchedMs = searched;
    // Indexes into the old list mean nothing now, so no event is chosen.
    FChosen = -1;
    std::int32_t unfitted = 0;
    for (const TFoundEvent& e : FEvents)
        unfitted += !e.Measure.Fitted;
    // Example: 12 events in 3 traces over 180000 ms read "12 events in 3 traces (180 s searched)."
    QString text = QStringLiteral("%1 %2 in %3 %4 (%5 s searched).")
                       .arg(FEvents.size())
                       .arg(FEvents.size() == 1 ? "event" : "events")
                       .arg(traces.size())
                       .arg(traces.size() == 1 ? "trace" : "traces")
                       .arg(Readable(searched / 1000));
    if (unfitted > 0)
        text += QStringLiteral(" %1 could not be fitted: their row is empty, their mark shows where "
                               "they were found.")
                    .arg(unfitted);
    Status->setText(text);
    EventsChanged();
}

void TEventsWnd::EventsChanged() {
    // FFilling keeps the refill's cell changes from showing events.
    FFilling = true;
    if (TT->Block())
        Table->ShowTable(EventTable(*TT->Block(), FEvents));
    else
        Table->setRowCount(0);
    FFilling = false;
    // The summary gets the time searched by the last search, which rejects and additions do not
    // change.
    const TEventSummary summary = SummarizeEvents(FEvents, FSearchedMs);
    const std::string units = TT->Block() ? TT->Block()->YUnits : std::string();
    const QString unit = QString::fromStdString(units);
    Summary->setText(QStringLiteral("Events: %1\nFrequency: %2 Hz\nAmplitude: mean %3, median %4 %5")
                         .arg(summary.Count)
                         .arg(Readable(summary.FrequencyHz), Readable(summary.MeanAmplitude),
                              Readable(summary.MedianAmplitude), unit));
    AmplitudePlot->SetValues(SortedAmplitudes(FEvents), unit);
    IntervalPlot->SetValues(SortedIntervals(FEvents), QStringLiteral("ms"));
    TEventMeasureSettings settings;
    settings.Kinetics = FSearched.Kinetics;
    // The average uses the last search's kinetics and direction; without a block it is empty.
    FAverage = TT->Block() ? AverageEvents(*TT->Block(), FEvents, FSearched.Direction, settings) : TEventAverage{};
    QString caption;
    if (FAverage.Count > 0 && FAverage.Fit.Fitted)
        caption = QStringLiteral("n = %1, rise %2 ms, τ %3 ms")
                      .arg(FAverage.Count)
                      .arg(Readable(FAverage.Fit.RiseMs), Readable(FAverage.Fit.DecayMs));
    else if (FAverage.Count > 0)
        caption = QStringLiteral("n = %1, not fitted").arg(FAverage.Count);
    const TEventMeasure fit = FAverage.Fit;
    // The lambda copies the fit, so the plot keeps drawing it after FAverage changes.
    AveragePlot->SetAverage(FAverage.Values, FAverage.IntervalMs,
                            [fit](double t) { return EventCurve(fit, t); }, caption);
    // Adding a block needs an average of at least one event.
    AddAverageButton->setEnabled(FAverage.Count > 0);
    if (TT->Block() && !TT->IsUpdating())
        TT->Paint();
    RepaintBoxes();
}

// ---------------------------------------------------------------------------
// The events and the view

void TEventsWnd::ShowEvent(int k) {
    // Out-of-range rows and a missing block are ignored.
    if (k < 0 || k >= static_cast<int>(FEvents.size()) || !TT->Block())
        return;
    FChosen = k;
    const TFoundEvent& event = FEvents[static_cast<std::size_t>(k)];
    const TTrace& trace = *TT->Block()->Items(event.Trace);
    const double last = trace.Count() > 0 ? static_cast<double>(trace.IndexToTime(trace.Count() - 1)) : 0;
    // Updating and Updated bracket the trace and view changes, so they paint once.
    TT->Updating();
    // An event on a trace the tracer does not list leaves the shown trace as it is.
    if (TT->ListPosOf(event.Trace) >= 0)
        TT->SetItemIndex(event.Trace);
    // The event a quarter into a view twelve decays wide (at least 20 ms),
    // and in the modes that show values as they are, the values of that
    // view filling four fifths of the cell's height.
    const double width = std::max(12 * FSearched.Kinetics.DecayMs, 20.0);
    // Traces no longer than the width, and view mode 1, keep their view. Example: decay 3 ms gives
    // width 36 ms; an event marked at 500 ms in a 10000 ms trace gives a view of 491 to 527 ms,
    // with X scale 10000/36 and shift −491/36, so 491 ms lands on the cell's left edge and 527 ms
    // on its right.
    if (last > width && TT->ViewMode != 1) {
        const double from = EventMarkMs(event) - width / 4;
        float scaleY = TT->ViewScale.Y, shiftY = TT->ViewShift.Y;
        std::int32_t lo = 0, hi = 0;
        WindowRange(trace, from, from + width, lo, hi);
        const std::vector<double> stored = StoredValues(trace, lo, hi);
        const double range = static_cast<double>(TT->Block()->YMax - TT->Block()->YMin);
        // The height is fitted only in view mode 0, from the stored samples in the window and the
        // block's YMin to YMax range; a flat window, or no range, keeps the old height.
        if (TT->ViewMode == 0 && !stored.empty() && range > 0) {
            const auto [low, high] = std::minmax_element(stored.begin(), stored.end());
            if (*high > *low) {
                const double mid = static_cast<double>(TT->Block()->YMax + TT->Block()->YMin) / 2;
                const double sign = trace.Scale < 0 ? -1 : 1;
                // Example: range 2000 and stored samples from 100 to 300 give scale 0.8 × 2000 /
                // 200 = 8; the clamp keeps the scale between 1e-4 and 1e8.
                scaleY = static_cast<float>(std::clamp(0.8 * range / (*high - *low), 1e-4, 1e8));
                // The shift centres the window's samples on the range's middle, its sign turned
                // for a negative trace Scale.
                shiftY = static_cast<float>(-scaleY * sign * ((*low + *high) / 2 - mid) / range);
            }
        }
        TT->SetView(static_cast<float>(last / width), scaleY, static_cast<float>(-from / width), shiftY);
    }
    TT->Updated();
    if (Table->currentRow() != k) {
        // Moving the table's current cell would call ShowEvent back; FFilling stops that.
        FFilling = true;
        Table->setCurrentCell(k, 0);
        FFilling = false;
    }
}

void TEventsWnd::RejectSelected() {
    std::set<int> rows;
    for (const QModelIndex& index : Table->selectionModel()->selectedRows())
        rows.insert(index.row());
    // Without selected rows, the current row alone is rejected.
    if (rows.empty() && Table->currentRow() >= 0)
        rows.insert(Table->currentRow());
    if (rows.empty())
        return;
    std::vector<TFoundEvent> kept;
    for (std::size_t i = 0; i < FEvents.size(); ++i)
        if (!rows.count(static_cast<int>(i)))
            kept.push_back(FEvents[i]);
    FEvents = std::move(kept);
    SortEvents(FEvents);
    // The event that now sits at the first rejected row is shown next: rejecting rows 3 and 4 of
    // 10 shows row 3 of the 8 left, once row 5; with none left, −1 shows nothing.
    const int next = std::min(*rows.begin(), static_cast<int>(FEvents.size()) - 1);
    FChosen = -1;
    Status->setText(QStringLiteral("%1 rejected; %2 events left.").arg(rows.size()).arg(FEvents.size()));
    // The table is refilled before ShowEvent selects a row in it.
    EventsChanged();
    if (next >= 0)
        ShowEvent(next);
}

bool TEventsWnd::AddEventAt(double ms) {
    if (!TT->Block() || TT->IsEmpty())
        return false;
    // The click is measured with the fields' current settings, not the last search's.
    const std::optional<TEventSearch> search = Search();
    if (!search)
        return false;
    const std::optional<TEventMeasure> m = MeasureEventNear(*TT->Block()->Items(TT->ItemIndex), ms, *search);
    if (!m) {
        Status->setText(QStringLiteral("No event fits at %1 ms.").arg(Readable(ms)));
        return false;
    }
    // With no events yet, this search becomes the one the average and the views use.
    if (FEvents.empty())
        FSearched = *search;
    FEvents.push_back({TT->ItemIndex, *m, true});
    SortEvents(FEvents);
    int row = 0;
    // The new event's row is found after sorting by its trace, onset and Added flag; row 0 when
    // nothing matches.
    for (std::size_t i = 0; i < FEvents.size(); ++i)
        if (FEvents[i].Added && FEvents[i].Trace == TT->ItemIndex && FEvents[i].Measure.OnsetMs == m->OnsetMs)
            row = static_cast<int>(i);
    Status->setText(QStringLiteral("Added the event at %1 ms.").arg(Readable(m->OnsetMs)));
    EventsChanged();
    ShowEvent(row);
    return true;
}

void TEventsWnd::AddAverageBlock() {
    if (!TT->Block() || !FStore)
        return;
    // The block holds FAverage as EventsChanged last computed it.
    FStore->Blocks.Add(EventAverageBlock(*TT->Block(), FAverage));
    // The host shows the last block when its store reports a change.
    if (FStore->OnChange)
        FStore->OnChange(FStore);
}

bool TEventsWnd::TemplateFromChosen() {
    if (!TT->Block())
        return false;
    std::vector<TFoundEvent> picked;
    const QModelIndexList rows = Table->selectionModel()->selectedRows();
    // One chosen row, or none, averages every event.
    if (rows.size() > 1) {
        for (const QModelIndex& index : rows)
            if (index.row() < static_cast<int>(FEvents.size()))
                picked.push_back(FEvents[static_cast<std::size_t>(index.row())]);
    } else {
        picked = FEvents;
    }
    TEventMeasureSettings settings;
    settings.Kinetics = FSearched.Kinetics;
    const TEventAverage average = AverageEvents(*TT->Block(), picked, FSearched.Direction, settings);
    // The fit must give a decay slower than its rise τ, the rule Search keeps, so the new fields
    // pass it; otherwise the fields stay as they were.
    if (average.Count == 0 || !average.Fit.Fitted || !(average.Fit.DecayMs > average.Fit.RiseTauMs)) {
        Status->setText(average.Count == 0 ? QString::fromStdString(average.Problem)
                                           : QStringLiteral("The average of the chosen events could not be "
                                                            "fitted: the template stays."));
        return false;
    }
    // Only the fields change; the events found stay until Find Events runs again.
    RiseEdit->setText(Field(average.Fit.RiseTauMs));
    DecayEdit->setText(Field(average.Fit.DecayMs));
    Status->setText(QStringLiteral("The template is the fit to the average of %1 events: rise τ %2 ms, "
                                   "decay τ %3 ms. Find Events searches with it.")
                        .arg(average.Count)
                        .arg(Readable(average.Fit.RiseTauMs), Readable(average.Fit.DecayMs)));
    return true;
}

namespace {

// The times (ms) a box of trace shows under the viewer's view; all of
// them in the Linearised mode, where times do not lie evenly across.
std::pair<double, double> ShownTimes(const TCustomViewer& viewer, const TTrace& trace) {
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    const double last = trace.Count() > 0 ? static_cast<double>(trace.IndexToTime(trace.Count() - 1)) : 0;
    const double scale = viewer.ViewScale.X, shift = viewer.ViewShift.X;
    if (viewer.ViewMode == 1 || trace.TimeCount() == 0 || !(last > 0) || !(scale > 0))
        return {-Infinity, Infinity};
    // Example: last sample at 1000 ms, ViewScale.X 4 and ViewShift.X −0.5 give 125 to 375 ms.
    return {-shift / scale * last, (1 - shift) / scale * last};
}

// Maps times and values to the box at origin as the viewer draws trace
// index; false when there is nothing to draw.
bool Place(TCustomViewer& viewer, int index, QPoint origin, std::vector<double>& ms,
           std::vector<double>& values, std::vector<double>& xs, std::vector<double>& ys) {
    xs.resize(ms.size());
    ys.resize(ms.size());
    // Without the host's PointsProc, or with no points, nothing is placed; otherwise it fills xs
    // and ys for each time and value.
    return !ms.empty() && PointsProc() &&
           PointsProc()(&viewer, index, origin.x(), origin.y(), static_cast<int>(ms.size()), ms.data(),
                        values.data(), xs.data(), ys.data());
}

QPointF Clamped(double x, double y) {
    // Points of a far-zoomed view are pulled to within 1e5 pixels, keeping coordinates in a range
    // the painter draws.
    return {std::clamp(x, -1e5, 1e5), std::clamp(y, -1e5, 1e5)};
}

} // namespace

void TEventsWnd::DrawMarks(QPainter& painter, TCustomViewer& viewer, int index, QPoint origin) const {
    const TBlock* block = viewer.Block();
    if (!block || index < 0 || index >= block->Count())
        return;
    // Onset at its baseline, peak at its fitted top (an unfitted event
    // only where it was found).
    const auto [first, last] = ShownTimes(viewer, *block->Items(index));
    std::vector<double> ms, values;
    std::vector<QColor> colors;
    for (std::size_t i = 0; i < FEvents.size(); ++i) {
        const TFoundEvent& e = FEvents[i];
        const double at = EventMarkMs(e);
        // A millisecond's margin keeps marks at the view's edges.
        if (e.Trace != index || at < first - 1 || at > last + 1)
            continue;
        const bool chosen = static_cast<int>(i) == FChosen;
        ms.push_back(at);
        // Onset at the baseline; ms, values and colors stay parallel, one entry per mark.
        values.push_back(e.Measure.Baseline);
        colors.push_back(chosen ? ChosenColor : OnsetColor);
        if (e.Measure.Fitted) {
            ms.push_back(e.Measure.PeakMs);
            values.push_back(e.Measure.Baseline + e.Measure.Amplitude);
            colors.push_back(chosen ? ChosenColor : PeakColor);
        }
    }
    std::vector<double> xs, ys;
    if (!Place(viewer, index, origin, ms, values, xs, ys))
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    // A dot with a pale rim stands out of a noisy trace; where the marks
    // crowd (a long trace seen whole), short strokes leave the trace seen.
    const double width = viewer.CellWidth > 0 ? viewer.CellWidth : 1;
    // Example: 40 marks take 40 × 4 × 4 = 640 pixels, more than a 600-pixel cell, so they are
    // drawn as strokes.
    const bool crowded = double(xs.size()) * 4 * MarkRadius > width;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Points the host could not place as finite numbers are skipped.
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            continue;
        const QPointF at = Clamped(xs[i], ys[i]);
        if (crowded) {
            painter.setPen(QPen(colors[i], 1));
            painter.drawLine(at - QPointF(0, MarkRadius), at + QPointF(0, MarkRadius));
        } else {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(colors[i]);
            painter.drawEllipse(at, MarkRadius, MarkRadius);
        }
    }
}

void TEventsWnd::PaintEvents() {
    if (!TT->Block() || TT->IsEmpty() || TT->CellWidth <= 0 || TT->CellHeight <= 0)
        return;
    // The marks are drawn into the tracer's canvas image after it painted, clipped to its one
    // cell.
    QImage* image = TT->Canvas().Image();
    if (!image)
        return;
    QPainter painter(image);
    painter.setClipRect(TracerCell(*TT));
    const QPoint origin(TT->CellGap, TT->CellGap);
    DrawMarks(painter, *TT, TT->ItemIndex, origin);
    // The chosen event's fitted curve.
    if (FChosen < 0 || FChosen >= static_cast<int>(FEvents.size()))
        return;
    const TFoundEvent& chosen = FEvents[static_cast<std::size_t>(FChosen)];
    if (chosen.Trace != TT->ItemIndex || !chosen.Measure.Fitted)
        return;
    std::vector<double> t, v, xs, ys;
    // The curve runs from 1 ms before its start to five decays after, in 201 points: start 100 ms
    // and decay 3 ms give 99 to 115 ms.
    const double from = chosen.Measure.StartMs - 1, to = chosen.Measure.StartMs + 5 * chosen.Measure.DecayMs;
    for (int k = 0; k <= 200; ++k) {
        t.push_back(from + (to - from) * k / 200);
        v.push_back(EventCurve(chosen.Measure, t.back()));
    }
    if (!Place(*TT, TT->ItemIndex, origin, t, v, xs, ys))
        return;
    QPainterPath path;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (i == 0)
            path.moveTo(Clamped(xs[i], ys[i]));
        else
            path.lineTo(Clamped(xs[i], ys[i]));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ChosenColor, 2));
    painter.drawPath(path);
}

bool TEventsWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TT && TT->Block() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Exactly Shift with the left button adds an event at the clicked time, not snapped to a
        // sample; the press goes no further.
        if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::ShiftModifier) {
            Guarded([&] { AddEventAt(static_cast<double>(XToTime(*TT, mouse->position().x()))); });
            return true;
        }
    }
    // Delete in the table rejects the chosen events instead of reaching the table.
    if (watched == Table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        RejectSelected();
        return true;
    }
    return TPlaceForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The clipboard and files

void TEventsWnd::Copy() {
    if (!TT->Block())
        return;
    // The table is built anew from FEvents, so the clipboard gets every digit, not the grid's
    // rounded text.
    QApplication::clipboard()->setText(QString::fromStdString(Table->SelectionText(EventTable(*TT->Block(), FEvents))));
}

void TEventsWnd::miExportClick() {
    if (TT->Block())
        ExportTable(EventTable(*TT->Block(), FEvents));
}

// ---------------------------------------------------------------------------
// The window's life

void TEventsWnd::Shown() {
    // After the first showing restored the settings, the labels and tips follow the restored
    // method and the block's units.
    MethodChanged();
}

} // namespace velmora::events
