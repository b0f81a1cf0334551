/*
 * Builds the AK Screen properties dialog from two pages: a grid of parameter check marks bound to
 * ReadParams and a grid of channel units bound to MeasureUnits, opening on the first page.
 */
#include "ScreenProperties.h"

namespace velmora::screen {

TScreenProperties::TScreenProperties(TScreenSettings& settings, QWidget* owner)
    : TReaderPropsForm("TScreenProperties", "PageControl1", "Button1", owner),
      FPGrid(NewParamGrid(ParamNames, settings.ReadParams)),
      FMUGrid(NewUnitsGrid(settings.MeasureUnits)) {
    AddLabelledPage("ReadParams", "Necessity of Parameters", "&Mark necessary parameters", FPGrid);
    AddLabelledPage("MU", "Measure Units", "&Enter measure units for channels", FMUGrid);
    Pages()->setCurrentIndex(0);
    BindLayout();
}

void TScreenProperties::FormLayout() {
    LayoutParamGrid(FPGrid, ParamCount);
    LayoutUnitsGrid(FMUGrid);
}

} // namespace velmora::screen
