/*
 * Keeps the Export Figure choice in the placement settings and asks the user for it.
 * StoredFigureChoice reads the choice back with every value clamped to a valid range.
 * StoreFigureChoice writes all four keys in one batch. ExecuteFigureDialog either hands the choice
 * to an installed hook or shows a modal dialog seeded from it. In both cases the choice is edited
 * in place and true means accepted.
 */
#include "uFigureDialog.h"

#include "qelDialogs.h"
#include "qelIni.h"
#include "qelTools.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace velmora::host {

namespace {

constexpr const char* Section = "ExportFigure";
// Bounds shared by the stored values and the spin boxes, so a value that was saved can always be
// shown again.
constexpr int MinSide = 100, MaxSide = 10000;

TFigureDialogHook& Hook() {
    static TFigureDialogHook hook;
    return hook;
}

} // namespace

TFigureChoice StoredFigureChoice() {
    const auto ini = OpenPlacementIni();
    TFigureChoice choice;
    // Clamping to 0..2 keeps the cast inside the three enum values. For example, a stored 7
    // becomes 2, which is Page.
    choice.Kind = static_cast<TFigureKind>(std::clamp(ini->ReadInteger(Section, "Kind", 0), 0, 2));
    // An out-of-range side is pulled into 100..10000. For example, a stored width of 50 becomes
    // 100.
    choice.Size = QSize(std::clamp(ini->ReadInteger(Section, "Width", 1200), MinSide, MaxSide),
                        std::clamp(ini->ReadInteger(Section, "Height", 800), MinSide, MaxSide));
    choice.FileName = ini->ReadString(Section, "FileName", "");
    return choice;
}

void StoreFigureChoice(const TFigureChoice& choice) {
    const auto ini = OpenPlacementIni();
    TIniBatch batch(ini->FileName()); // one rewrite of the file for the four keys
    ini->WriteInteger(Section, "Kind", static_cast<int>(choice.Kind));
    ini->WriteInteger(Section, "Width", choice.Size.width());
    ini->WriteInteger(Section, "Height", choice.Size.height());
    ini->WriteString(Section, "FileName", choice.FileName);
}

TFigureDialogHook SetFigureDialogHook(TFigureDialogHook hook) {
    // The previous hook is returned so the caller can put it back, and an empty hook restores the
    // dialog.
    std::swap(Hook(), hook);
    return hook;
}

bool ExecuteFigureDialog(QWidget* owner, TFigureChoice& choice) {
    // When a hook is set, no dialog is built: the hook alone decides the result and edits choice.
    if (Hook())
        return Hook()(choice);
    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("Export Figure"));
    // Every widget is parented to the dialog and is freed with it when the function returns.
    auto* form = new QFormLayout(&dialog);
    auto* kind = new QComboBox(&dialog);
    // The item order must stay CurrentBox, Overlay, Page, because the index is cast to and from
    // TFigureKind.
    kind->addItems({QStringLiteral("The current box"), QStringLiteral("The overlay of the block with its mean"),
                    QStringLiteral("The page of boxes")});
    kind->setCurrentIndex(static_cast<int>(choice.Kind));
    form->addRow(QStringLiteral("&What:"), kind);
    const auto side = [&dialog](int value) {
        auto* box = new QSpinBox(&dialog);
        box->setRange(MinSide, MaxSide);
        box->setSuffix(QStringLiteral(" px"));
        box->setValue(value);
        return box;
    };
    QSpinBox* width = side(choice.Size.width());
    QSpinBox* height = side(choice.Size.height());
    auto* size = new QHBoxLayout;
    size->addWidget(width);
    size->addWidget(height);
    form->addRow(QStringLiteral("&Size (width, height):"), size);
    auto* file = new QLineEdit(QString::fromStdString(choice.FileName), &dialog);
    file->setMinimumWidth(320);
    auto* browse = new QPushButton(QStringLiteral("..."), &dialog);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file);
    fileRow->addWidget(browse);
    form->addRow(QStringLiteral("&File (.svg, .pdf, .png):"), fileRow);
    // The capture of dialog by reference holds, since the button can only be clicked during
    // dialog.exec() below.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, file] {
        TFileDialog save(TFileDialog::dkSave);
        save.Title = "Export Figure";
        save.Filter = "SVG figures (*.svg)|*.svg|PDF figures (*.pdf)|*.pdf|PNG pictures (*.png)|*.png";
        save.DefaultExt = "svg";
        save.OverwritePrompt = true;
        save.FileName = file->text().toStdString();
        if (save.Execute(&dialog))
            file->setText(QString::fromStdString(save.FileName));
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // On Cancel the choice passed in is left exactly as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.Kind = static_cast<TFigureKind>(kind->currentIndex());
    choice.Size = QSize(width->value(), height->value());
    // Surrounding blanks are trimmed. The extension is not checked here.
    choice.FileName = file->text().trimmed().toStdString();
    return true;
}

} // namespace velmora::host
