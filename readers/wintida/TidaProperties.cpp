/*
 * Builds the WinTida properties dialog and keeps the stored file-name mask in step with its
 * controls. Every fixed box and the prefix call BuildMask, which writes FSettings.FileNameMask and
 * shows it; a spin box goes through SpinChanged, which first sets its fixed box. FormLayout sets
 * the removal boxes from the settings, then ShowStoredMask parses the stored mask back into the
 * controls, and each control it sets fires these handlers in turn. The removal boxes write
 * RemoveFromComs directly.
 */
#include "TidaProperties.h"

#include "qelSysUtils.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmora::tida {

namespace {

// A part of the name read as a number; fallback when it is none.
int PartValue(const std::string& mask, std::size_t at, std::size_t length, int fallback) {
    std::int32_t value = fallback;
    // The bound check comes first because substr throws for an offset beyond the string; the year
    // at offset 6 of "*.*" thus gives the fallback.
    if (at >= mask.size() || !TryStrToInt(mask.substr(at, length), value))
        return fallback;
    return value;
}

} // namespace

TWinTida264::TWinTida264(TTidaSettings& settings, QWidget* owner)
    : TReaderPropsForm("TWinTida264", "WndPageControl", "BtnCancel", owner), FSettings(settings),
      FMUGrid(NewUnitsGrid(settings.MeasureUnits)) {
    Pages()->addTab(NewGeneralPage(), QStringLiteral("General"));
    AddLabelledPage("MU_", "Measure Units", "&Enter measure units for channels", FMUGrid);
    Pages()->setCurrentIndex(0);
    BindLayout();
    // A single-border form: the user does not resize it.
    SetSizeable(false);
}

QWidget* TWinTida264::NewGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("c_"));

    auto* maskBox = new QGroupBox(QStringLiteral("&Filename mask"), page);
    maskBox->setObjectName(QStringLiteral("MaskGroupBox"));
    auto* maskGrid = new QGridLayout(maskBox);
    FMask = new QLineEdit(maskBox);
    FMask->setObjectName(QStringLiteral("Mask"));
    FMask->setReadOnly(true);
    FMask->setFocusPolicy(Qt::NoFocus);
    QFont bold = FMask->font();
    bold.setBold(true);
    FMask->setFont(bold);
    auto* preview = new QLabel(QStringLiteral("&Preview"), maskBox);
    preview->setBuddy(FMask);
    maskGrid->addWidget(preview, 0, 0);
    maskGrid->addWidget(FMask, 0, 1, 1, 4);

    FPrefix = new QLineEdit(maskBox);
    FPrefix->setObjectName(QStringLiteral("cr0"));
    FPrefix->setMaxLength(2);
    // These are the maxima of the day, month, year and number spins; column 0 holds the prefix
    // edit instead, so FValues is indexed one behind FFixed.
    const int maxima[] = {31, 12, 99, 999};
    for (int i = 0; i < 5; ++i) {
        FFixed[i] = new QCheckBox(maskBox);
        FFixed[i]->setObjectName(QStringLiteral("c%1").arg(i));
        maskGrid->addWidget(FFixed[i], 1, i, Qt::AlignHCenter);
        QObject::connect(FFixed[i], &QCheckBox::toggled, this, [this] { BuildMask(); });
        if (i == 0) {
            maskGrid->addWidget(FPrefix, 2, 0);
            continue;
        }
        QSpinBox* value = FValues[i - 1] = new QSpinBox(maskBox);
        value->setObjectName(QStringLiteral("cr%1").arg(i));
        value->setRange(0, maxima[i - 1]);
        value->setAlignment(Qt::AlignRight);
        // The down button at the minimum gives the maximum, the up button
        // at the maximum the minimum.
        value->setWrapping(true);
        QObject::connect(value, &QSpinBox::valueChanged, this,
                         [this, tag = i - 1] { SpinChanged(tag); });
        maskGrid->addWidget(value, 2, i);
    }
    QObject::connect(FPrefix, &QLineEdit::textChanged, this, [this] { BuildMask(); });

    auto* removeBox = new QGroupBox(QStringLiteral("&Remove from comments"), page);
    removeBox->setObjectName(QStringLiteral("RemoveGroupBox"));
    auto* removeLayout = new QVBoxLayout(removeBox);
    const char* names[] = {"RemoveCalFile", "RemoveSecondPar", "RemoveTimeStart",
                           "RemoveTimeLength"};
    const char* captions[] = {"Calibration Filename", "???", "Time of Experiment Start",
                              "Time of Experiment Length"};
    for (int tag = 0; tag < 4; ++tag) {
        FRemove[tag] = new QCheckBox(QString::fromLatin1(captions[tag]), removeBox);
        FRemove[tag]->setObjectName(QString::fromLatin1(names[tag]));
        QObject::connect(FRemove[tag], &QCheckBox::toggled, this, [this, tag](bool checked) {
            FSettings.RemoveFromComs[tag] = checked ? 1 : 0;
        });
        removeLayout->addWidget(FRemove[tag]);
    }

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(maskBox);
    layout->addWidget(removeBox);
    layout->addStretch();
    return page;
}

void TWinTida264::FormLayout() {
    LayoutUnitsGrid(FMUGrid);
    for (int tag = 0; tag < 4; ++tag)
        FRemove[tag]->setChecked(FSettings.RemoveFromComs[tag] != 0);
    ShowStoredMask();
}

void TWinTida264::BuildMask() {
    std::string name;
    const std::string prefix = FPrefix->text().toStdString();
    if (!FFixed[0]->isChecked() || prefix.empty())
        name = "??";
    else if (prefix.size() == 1)
        name = prefix + "?";
    else
        name = prefix.substr(0, 2);
    for (int i = 1; i <= 3; ++i)
        name += FFixed[i]->isChecked() ? Format("%.2d", FValues[i - 1]->value()) : "??";
    // A name made only of wildcards collapses to "*": with only the number fixed at 7, the mask is
    // "*.007".
    std::string mask = name.find_first_not_of('?') == std::string::npos ? "*" : name;
    mask += FFixed[4]->isChecked() ? Format(".%.3d", FValues[3]->value()) : ".*";
    FSettings.FileNameMask = mask;
    FMask->setText(QString::fromStdString(mask));
}

void TWinTida264::SpinChanged(int tag) {
    const int value = FValues[tag]->value();
    // The year counts as fixed whatever its value: 00 is a year.
    FFixed[tag + 1]->setChecked(tag == 2 || value > 0);
    BuildMask();
}

void TWinTida264::ShowStoredMask() {
    // The mask is copied first, because each control set below fires BuildMask, which rewrites
    // FSettings.FileNameMask from the half-set controls.
    const std::string mask = FSettings.FileNameMask;
    FValues[2]->setValue(QDate::currentDate().year() % 100);
    // Setting the year has just fired SpinChanged, which always checks the year box. It is cleared
    // here until the stored mask holds a year.
    FFixed[3]->setChecked(false);
    if (mask.empty() || mask[0] != '*') {
        if (mask.substr(0, 2) != "??") {
            FPrefix->setText(QString::fromStdString(mask.substr(0, 2)));
            FFixed[0]->setChecked(true);
        }
        for (int i = 0; i < 2; ++i) {
            const int value = PartValue(mask, 2 + 2 * static_cast<std::size_t>(i), 2, 0);
            if (value != 0)
                FValues[i]->setValue(value);
            FFixed[i + 1]->setChecked(value != 0);
        }
        // The fallback is -1 rather than 0 because year 00 is a real year.
        const int year = PartValue(mask, 6, 2, -1);
        if (year >= 0)
            FValues[2]->setValue(year);
        FFixed[3]->setChecked(year >= 0);
    }
    const std::size_t dot = mask.find('.');
    // Without a dot, the number is sought at the start of the mask. The "*" of ".*" leaves the
    // number spin as it was.
    const std::string number =
        dot == std::string::npos ? mask.substr(0, 3) : mask.substr(dot + 1, 3);
    if (number != "*")
        FValues[3]->setValue(PartValue(number, 0, 3, 0));
    // The number box follows the spin, so a stored number of 000 reads back as open.
    FFixed[4]->setChecked(FValues[3]->value() != 0);
    FMask->setText(QString::fromStdString(mask));
}

} // namespace velmora::tida
