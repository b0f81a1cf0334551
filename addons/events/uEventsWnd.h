// The Events window: the synaptic events of one block found by template
// matching, deconvolution or a threshold, over its traces, the marked ones
// or a time range of them. The current trace is shown in a one-cell viewer
// with a mark at each event's onset (green) and peak (red) and the chosen
// event's fitted curve; the event table below lists every event, linked to
// the view (choosing a row shows that event; Delete rejects the chosen
// events; Shift and a click on the trace adds one the detector missed).
// Beside them: the settings, the summary, the cumulative distributions of
// amplitude and interval, and the average of the accepted events aligned
// at their onsets with its fitted rise and decay, which can be added to the
// block list and saved.
#pragma once

#include "EventList.h"
#include "qelAlign.h"
#include "qelBoxer.h"
#include "qelMenus.h"
#include "uEventPlots.h"
#include "uResultsWnd.h"
#include "uTraceAddonWnd.h"
#include "uTraceWindows.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {
class TDataStore;
}

namespace velmora::events {

class TEventsWnd : public TTraceAddonWnd {
public:
    // A parentless window that frees itself when it closes; an average it
    // adds goes to store's block list.
    explicit TEventsWnd(TDataStore* store);
    ~TEventsWnd() override;

    // Marks the events in the boxes of viewer too (when it is a boxer),
    // whenever it shows this window's block, until the window goes.
    void MarkInBoxes(TCustomViewer* viewer);

    // Shows block (its listed traces those the viewer shows).
    void SetBlock(TBlock* block, bool onlyMarked);

    QComboBox* MethodBox = nullptr;
    QComboBox* ScoreBox = nullptr;
    QLineEdit* RiseEdit = nullptr;
    QLineEdit* DecayEdit = nullptr;
    QLineEdit* ThresholdEdit = nullptr;
    QLabel* ThresholdLabel = nullptr;
    QComboBox* DirectionBox = nullptr;
    QLineEdit* IntervalEdit = nullptr;
    QComboBox* ScopeBox = nullptr; // all listed traces, or the marked ones
    QLineEdit* FromEdit = nullptr;
    QLineEdit* ToEdit = nullptr;
    QPushButton* FindButton = nullptr;
    QLabel* Status = nullptr;
    QLabel* Summary = nullptr;
    TResultsGrid* Table = nullptr;
    TCumulativePlot* AmplitudePlot = nullptr;
    TCumulativePlot* IntervalPlot = nullptr;
    TAveragePlot* AveragePlot = nullptr;
    QPushButton* AddAverageButton = nullptr;
    QPushButton* TemplateButton = nullptr;
    std::unique_ptr<TMainMenu> Menu;

    TMenuItem* MenuItem(const std::string& name) const;
    // The search the controls describe, or none with why not in Status.
    std::optional<TEventSearch> Search();
    // Finds the events of every trace searched, with progress.
    void FindEvents();
    const std::vector<TFoundEvent>& Events() const { return FEvents; }
    const TEventAverage& Average() const { return FAverage; }
    // Shows event k (its trace, zoomed about it) and chooses its row.
    void ShowEvent(int k);
    // The chosen event, -1 for none.
    int ChosenEvent() const { return FChosen; }
    // Rejects the events of the table's selected rows.
    void RejectSelected();
    // Adds an event near time ms of the current trace: the fit starts at
    // the extreme within a template's rise of ms. False when none fits.
    bool AddEventAt(double ms);
    // Appends the average to the block list.
    void AddAverageBlock();
    // The template from events the user picks: the chosen rows' events
    // (all of them when at most one row is chosen) averaged at their
    // onsets and fitted, and the fit's rise and decay constants put into
    // the template's fields. False, with why in Status, when none fits.
    bool TemplateFromChosen();
    void Copy();
    void miExportClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Shown() override;

private:
    QWidget* BuildSettings(QWidget* parent);
    void BuildControls();
    void BuildMenu();
    void BuildStorage();
    void MethodChanged();
    std::vector<std::int32_t> SearchedTraces() const;
    // The table, summary, plots and average after the events changed.
    void EventsChanged();
    void PaintEvents();
    // Dots at the onsets (green) and peaks (red) of the events of trace
    // index that lie within the times shown, in the box at origin.
    void DrawMarks(QPainter& painter, TCustomViewer& viewer, int index, QPoint origin) const;
    void RepaintBoxes();

    TDataStore* FStore = nullptr;
    QPointer<TBoxer> FBoxes;
    std::vector<TFoundEvent> FEvents;
    TEventSearch FSearched; // the settings the events were found with
    double FSearchedMs = 0;
    TEventAverage FAverage;
    int FChosen = -1;
    bool FFilling = false;
};

} // namespace velmora::events
