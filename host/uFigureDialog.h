// The Export Figure dialog: what to draw (the current box, the block's
// overlay or the page of boxes), its size in pixels and the file, whose
// suffix picks PNG, SVG or PDF.
#pragma once

#include "FigureCommand.h"

#include <QSize>

#include <functional>
#include <string>

class QWidget;

namespace velmora::host {

struct TFigureChoice {
    TFigureKind Kind = TFigureKind::CurrentBox;
    QSize Size{1200, 800};
    std::string FileName;
    bool operator==(const TFigureChoice&) const = default;
};

// The last choice, kept in the settings file; the defaults without one.
TFigureChoice StoredFigureChoice();
void StoreFigureChoice(const TFigureChoice& choice);

// Shows the dialog on choice; on OK choice holds what was chosen. False when
// cancelled.
bool ExecuteFigureDialog(QWidget* owner, TFigureChoice& choice);

// The hook answers every ExecuteFigureDialog while it is installed (tests
// answer the dialog through it); returns the one it replaces.
using TFigureDialogHook = std::function<bool(TFigureChoice& choice)>;
TFigureDialogHook SetFigureDialogHook(TFigureDialogHook hook);

} // namespace velmora::host
