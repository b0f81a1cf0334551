// File > Export Figure: what the boxer shows, drawn for a paper.
#include "uMain.h"
#include "uFigureDialog.h"

#include "FigureFile.h"
#include "qelHooks.h"
#include "qelSysUtils.h"

#include <QLabel>

#include <exception>

namespace velmora::host {

namespace {

// A box of the boxer's stacked channels: each channel's panel of the trace
// (or its overlay with its mean, kept alive in means) under the boxer's
// time view and the channel's own value view, as the screen shows them.
TFigure StackedFigure(const TBoxer& boxer, bool overlay, QSize size,
                      std::vector<TOverlay>& means) {
    TFigure figure;
    figure.Size = size;
    TFigureBox box{QRect(QPoint(0, 0), size), {}};
    const int trace = std::max(boxer.ItemIndex, 0);
    for (TBlock* channel : boxer.StackedChannels()) {
        TBlockViewState state = channel == boxer.Block() ? TBlockViewState(boxer)
                                                         : channel->ViewState();
        state.ViewScale.X = boxer.ViewScale.X;
        state.ViewShift.X = boxer.ViewShift.X;
        state.ViewMode = boxer.ViewMode;
        const TFigureView view = FigureViewOf(*channel, state);
        if (overlay) {
            means.push_back(BuildOverlay(*channel, trace, view));
            box.Panels.push_back(means.back().Panel);
        } else {
            box.Panels.push_back(TracePanel(*channel, trace, view));
        }
        box.Panels.back().Label = channel->Name + ": " + box.Panels.back().Label;
    }
    figure.Boxes.push_back(std::move(box));
    return figure;
}

} // namespace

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
    std::vector<TOverlay> stackedMeans;
    const TFigure figure =
        Boxer->StackedChannels().size() > 1 && choice.Kind != TFigureKind::Page
            ? StackedFigure(*Boxer, choice.Kind == TFigureKind::Overlay, choice.Size, stackedMeans)
            : BlockFigure(block, choice.Kind, std::max(Boxer->ItemIndex, 0), Boxer->TopIndex,
                          Boxer->ColCount(), Boxer->RowCount(), view, choice.Size, overlay);
    if (!stackedMeans.empty())
        overlay = std::move(stackedMeans.front());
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
