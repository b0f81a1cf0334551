// The properties dialog of the AK Screen reader: which record parameters
// every trace keeps, and the units of each channel.
#pragma once

#include "ReaderForms.h"
#include "ScreenReader.h"

namespace velmora::screen {

class TScreenProperties : public TReaderPropsForm {
public:
    // Edits settings in place while it is open.
    TScreenProperties(TScreenSettings& settings, QWidget* owner);

protected:
    void FormLayout() override;

private:
    TDrawGrid* FPGrid;
    TDrawGrid* FMUGrid;
};

} // namespace velmora::screen
