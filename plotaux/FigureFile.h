// A figure written as PNG, SVG or PDF, the format chosen by the file's
// suffix, through the safe write: an existing file is replaced only by a
// complete new one.
#pragma once

#include "Figure.h"
#include "plotaux_export.h"

#include <QByteArray>

#include <string>

namespace velmora {

enum class TFigureFormat { Unknown, Png, Svg, Pdf };

// By the suffix, in any case: ".png", ".svg", ".pdf".
PLOTAUX_EXPORT TFigureFormat FigureFormatOf(const std::string& fileName);

// The figure's file as bytes: a PNG of figure.Size pixels, an SVG whose
// view box is figure.Size, a one-page PDF of figure.Size at 96 pixels an
// inch. Empty for Unknown.
PLOTAUX_EXPORT QByteArray RenderFigure(const TFigure& figure, TFigureFormat format);

// Renders and writes the file. Raises Exception: "NAME: Unknown figure
// format (use .png, .svg or .pdf)" before anything is written, the safe
// write's "Cannot write NAME: reason", or "NAME: The figure could not be
// rendered".
PLOTAUX_EXPORT void SaveFigure(const TFigure& figure, const std::string& fileName);

} // namespace velmora
