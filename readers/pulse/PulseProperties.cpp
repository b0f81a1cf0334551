/*
 * Builds the Pulse reader's properties dialog over the caller's settings: a General tab whose two
 * radio buttons store their id in DataFactorNum as soon as one is clicked, and a page holding the
 * parameter grid built from ReadParams. FormLayout then sizes that grid and checks the button for
 * the stored choice.
 */
#include "PulseProperties.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velmora::pulse {

THEKAProperties::THEKAProperties(TPulseSettings& settings, QWidget* owner)
    : TReaderPropsForm("THEKAProperties", "PageControl1", "Button1", owner), FSettings(settings),
      FPGrid(NewParamGrid(ParamNames, settings.ReadParams)), FDataFactor(new QButtonGroup(this)) {
    auto* general = new QWidget;
    general->setObjectName(QStringLiteral("tbGeneral"));
    auto* group = new QGroupBox(QStringLiteral("Use DataFactor for ordinate"), general);
    group->setObjectName(QStringLiteral("rgDataFactorNum"));
    auto* items = new QVBoxLayout(group);
    const char* captions[] = {"Amperes/ADC-unit", "Volts/ADC-unit"};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(QString::fromLatin1(captions[i]), group);
        // The button id is the stored DataFactorNum value: 0 picks amperes, 1 picks volts.
        FDataFactor->addButton(item, i);
        items->addWidget(item);
    }
    QObject::connect(FDataFactor, &QButtonGroup::idClicked, this,
                     [this](int id) { FSettings.DataFactorNum = static_cast<std::uint8_t>(id); });
    auto* layout = new QVBoxLayout(general);
    layout->addWidget(group);
    layout->addStretch();
    Pages()->addTab(general, QStringLiteral("General"));
    AddLabelledPage("ReadParams", "Necessity of Parameters", "&Mark necessary parameters", FPGrid);
    Pages()->setCurrentIndex(0);
    BindLayout();
}

void THEKAProperties::FormLayout() {
    LayoutParamGrid(FPGrid, ParamCount);
    // Masking with 1 keeps the id at 0 or 1, so a stored 3 checks the volts button.
    if (QAbstractButton* item = FDataFactor->button(FSettings.DataFactorNum & 1))
        item->setChecked(true);
}

} // namespace velmora::pulse
