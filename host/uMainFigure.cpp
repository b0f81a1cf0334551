// File > Export Figure: what the boxer shows, drawn for a paper.
#include "uMain.h"
#include "uFigureDialog.h"

#include "FigureFile.h"
#include "qelHooks.h"
#include "qelSysUtils.h"

#include <QLabel>

#include <exception>

namespace velmora::host {

void TMainForm::miExportFigureClick() {
    if (Boxer->IsEmpty())
        return;
    TFigureChoice choice = StoredFigureChoice();
    if (!ExecuteFigureDialog(this, choice))
        return;
    StoreFigureChoice(choice);
    const TBlock& block = *Boxer->Block();
    // The boxer's own view: the block's record of it is only brought up to
    // date when the boxer leaves the block or the file is saved.
    const TFigureView view = FigureViewOf(block, *Boxer);
    TOverlay overlay;
    const TFigure figure =
        BlockFigure(block, choice.Kind, std::max(Boxer->ItemIndex, 0), Boxer->TopIndex,
                    Boxer->ColCount(), Boxer->RowCount(), view, choice.Size, overlay);
    try {
        SaveFigure(figure, choice.FileName);
    } catch (const std::exception& error) {
        MessageBox(this, "Couldn't export the figure to " + choice.FileName + "\n" + error.what(),
                   ApplicationTitle(), MB_OK | MB_ICONERROR);
        SBMessage->setText(QStringLiteral("Not exported"));
        return;
    }
    QString said = QString::fromStdString("Exported " + ExtractFileName(choice.FileName));
    if (choice.Kind == TFigureKind::Overlay && !overlay.Mean)
        said += QString::fromStdString(" without a mean: " + overlay.MeanProblem);
    SBMessage->setText(said);
}

} // namespace velmora::host
