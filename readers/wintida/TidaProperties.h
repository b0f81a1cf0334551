// The properties dialog of the WinTida reader: the file-name mask offered
// in the open dialog (built from a prefix, day, month, year and number, each
// fixed or left open), the header fields left out of the comments, and the
// units of each channel.
#pragma once

#include "ReaderForms.h"
#include "TidaReader.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace velmora::tida {

class TWinTida264 : public TReaderPropsForm {
public:
    // Edits settings in place while it is open.
    TWinTida264(TTidaSettings& settings, QWidget* owner);

protected:
    void FormLayout() override;

private:
    QWidget* NewGeneralPage();
    // Builds the mask from the controls and shows it.
    void BuildMask();
    // A spin edit's value changed: its check box follows, then the mask.
    void SpinChanged(int tag);
    // Sets the controls from the stored mask, each firing its handler.
    void ShowStoredMask();

    TTidaSettings& FSettings;
    TDrawGrid* FMUGrid;
    QLineEdit* FMask = nullptr;
    std::array<QCheckBox*, 5> FFixed{}; // c0 .. c4
    QLineEdit* FPrefix = nullptr;       // cr0
    std::array<QSpinBox*, 4> FValues{}; // cr1 .. cr4: day, month, year, number
    std::array<QCheckBox*, 4> FRemove{};
};

} // namespace velmora::tida
