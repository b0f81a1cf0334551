// The properties dialog of the HEKA Pulse reader: which DataFactor scales
// the ordinate, and which sweep parameters every trace keeps.
#pragma once

#include "PulseReader.h"
#include "ReaderForms.h"

class QButtonGroup;

namespace velmora::pulse {

class THEKAProperties : public TReaderPropsForm {
public:
    // Edits settings in place while it is open.
    THEKAProperties(TPulseSettings& settings, QWidget* owner);

    TDrawGrid* PGrid() const { return FPGrid; }

protected:
    void FormLayout() override;

private:
    TPulseSettings& FSettings;
    TDrawGrid* FPGrid;
    QButtonGroup* FDataFactor;
};

} // namespace velmora::pulse
