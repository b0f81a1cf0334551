// What the properties dialogs of the configurable readers share: the frame
// of a page control over the Ok/Cancel buttons, the "Necessity of
// Parameters" grid, the "Measure Units" grid, and the steps that show a
// dialog for the host.
#pragma once

#include "ReaderSettings.h"
#include "qelForms.h"
#include "qelGrids.h"
#include "qelTools.h"

#include <QTabWidget>

#include <cstdint>
#include <functional>
#include <span>

class QPushButton;
class QLabel;

namespace velmora {

// A dialog of tabbed pages over a bottom panel with "Ok" (default, result
// OK) and "Cancel" (result Cancel). The subclass builds its pages, then
// calls BindLayout, after which FormLayout runs now, whenever the form is
// resized and whenever another page is chosen.
class TReaderPropsForm : public TPlaceForm {
public:
    TReaderPropsForm(const char* className, const char* pagesName, const char* cancelName,
                     QWidget* owner);

    QTabWidget* Pages() const { return FPages; }
    QPushButton* BtnOk() const { return FOk; }
    QPushButton* BtnCancel() const { return FCancel; }

protected:
    // A page with a label above a control that fills the rest; the label's
    // accelerator focuses the control.
    QWidget* AddLabelledPage(const char* name, const char* caption, const char* label,
                             QWidget* control);
    void BindLayout();
    virtual void FormLayout() = 0;
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabWidget* FPages;
    QPushButton* FOk;
    QPushButton* FCancel;
    bool FBound = false;
};

// One row per parameter: its name, and a check box for its mark. A press
// on the check-box column or Space on the current row turns the mark over;
// only the name column can become current.
TDrawGrid* NewParamGrid(std::span<const char* const> names, std::span<std::int32_t> marks);
void LayoutParamGrid(TDrawGrid* grid, int rows);

// Sixteen rows " Chan #n" with the units entry, edited in place and cut to
// five characters with every change.
TDrawGrid* NewUnitsGrid(TMeasureUnits& units);
void LayoutUnitsGrid(TDrawGrid* grid);

// The mark after a toggle: the low byte with its lowest bit inverted.
std::int32_t ToggledMark(std::int32_t mark);

// Shows a properties dialog for the host: the form is owned by the host's
// window (or the module's hidden host form), captioned and shown modally.
// The form edits the live settings; OK writes them (a failed write raises to
// the caller), any other end puts back the settings as they were when the
// dialog opened. The form is released before this returns, which stores
// its placement.
void ShowSettingsDialog(void* appHandle, const char* caption,
                        const std::function<TPlaceForm*(QWidget* owner)>& createForm,
                        const std::function<void()>& confirmed,
                        const std::function<void()>& cancelled);

template <class TSettings>
void ShowReaderProps(void* appHandle, TModuleSettings<TSettings>& settings, const char* caption,
                     const std::function<TPlaceForm*(QWidget* owner)>& createForm) {
    const TSettings before = settings.Value;
    ShowSettingsDialog(
        appHandle, caption, createForm, [&] { settings.Save(); }, [&] { settings.Value = before; });
}

} // namespace velmora
