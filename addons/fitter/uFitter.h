// The fitter window: the traces of one block listed in a one-cell viewer,
// and beside it a model fitted over a time window of the current trace.
// The window is typed above the viewer or dragged on it with Shift and the
// left button; the fitted curve is drawn over the trace in red, the window
// shaded. The parameter table takes start values and fixed parameters and
// shows each fitted value with its standard error. "Fit All Traces" fits
// the same window on every listed trace into a result table, for the
// clipboard and CSV.
#pragma once

#include "TraceFit.h"
#include "qelAlign.h"
#include "qelDialogs.h"
#include "qelFormStorage.h"
#include "qelForms.h"
#include "qelMenus.h"
#include "qelTracer.h"
#include "uResultsWnd.h"
#include "uTraceAddonWnd.h"
#include "uTraceWindows.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace velmora::fitter {

// The parameter table's columns.
enum TParamCol { pcName, pcStart, pcFixed, pcValue, pcSE, pcCount };

class TFitterWnd : public TTraceAddonWnd {
public:
    // A parentless window that frees itself when it closes.
    TFitterWnd();

    // Shows block (its listed traces those the viewer shows).
    void SetBlock(TBlock* block, bool onlyMarked);

    QComboBox* ModelBox = nullptr;
    QLineEdit* FromEdit = nullptr;
    QLineEdit* ToEdit = nullptr;
    // The offset held at the trace's baseline mean (the block's window).
    QCheckBox* FixOffsetBox = nullptr;
    TResultsGrid* ParamGrid = nullptr;
    // The residual, the iterations and why the search stopped.
    QLabel* FitStatus = nullptr;
    TResultsWnd* ResultsWnd = nullptr;
    std::unique_ptr<TMainMenu> Menu;

    TMenuItem* MenuItem(const std::string& name) const;
    std::string Model() const;
    // The fit window (ms, in either order; time 0 is the smaller bound).
    TDPoint FitRange() const { return FRange; }
    void SetFitRange(TDPoint range);
    // The request the controls make, or none with why not in FitStatus.
    std::optional<TTraceFitRequest> Request();
    // Fits the current trace and shows the result.
    void Refit();
    const std::optional<TTraceFit>& CurrentFit() const { return FFit; }
    // The fitted curve over the window: times (ms, as the trace's samples)
    // and physical values, at most `points` of them.
    void CurvePoints(int points, std::vector<double>& ms, std::vector<double>& values) const;

    void miFitAllClick();
    void miExportClick();
    // The parameter table's text: "parameter\tvalue\tse" lines.
    std::string ParametersText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void Shown() override;

private:
    void BuildControls();
    QWidget* BuildFitPanel(QWidget* parent);
    void BuildMenu();
    void BuildStorage();
    void ModelChanged();
    void RangeEdited();
    void ShowRange();
    void ShowFit();
    void PaintFit();
    std::vector<std::int32_t> ListedTraces() const;
    // A parameter table row's value and SE (NaN where there is none).
    std::pair<double, double> RowValues(int row) const;

    TDPoint FRange;
    std::optional<TTraceFit> FFit;
    std::string FFitModel; // the model of FFit
    TWindowDrag FDrag;
    bool FFilling = false; // the parameter table is being rebuilt
};

} // namespace velmora::fitter
