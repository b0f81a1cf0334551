/*
 * Turns a figure into PNG, SVG or PDF bytes in memory, painting it with PaintFigure onto an image,
 * an SVG generator or a PDF writer that all write into one QBuffer. SaveFigure picks the format
 * from the file's suffix, renders, and passes the bytes to SafeWriteFile only when rendering gave
 * some; empty bytes stand for failure throughout.
 */
#include "FigureFile.h"

#include "qelSafeWrite.h"
#include "qelSysUtils.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <string_view>

namespace velmora {

TFigureFormat FigureFormatOf(const std::string& fileName) {
    const QString name = QString::fromStdString(fileName);
    // The name must be longer than the suffix, so a bare ".png" gives Unknown.
    for (const auto& [suffix, format] : {std::pair{".png", TFigureFormat::Png},
                                         {".svg", TFigureFormat::Svg},
                                         {".pdf", TFigureFormat::Pdf}})
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive) &&
            name.size() > static_cast<qsizetype>(std::string_view(suffix).size()))
            return format;
    return TFigureFormat::Unknown;
}

QByteArray RenderFigure(const TFigure& figure, TFigureFormat format) {
    QByteArray bytes;
    // An empty size gives empty bytes, which SaveFigure reports as a render failure.
    if (figure.Size.isEmpty())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (format) {
    case TFigureFormat::Png: {
        QImage image(figure.Size, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            PaintFigure(painter, figure);
        }
        // A failed encoding clears what was written, so the caller sees failure.
        if (!image.save(&buffer, "PNG"))
            bytes.clear();
        break;
    }
    case TFigureFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(figure.Size);
        // The view box equals the figure size, so one painter unit is one figure pixel.
        svg.setViewBox(QRect(QPoint(0, 0), figure.Size));
        svg.setResolution(96);
        svg.setTitle(QStringLiteral("Velmora figure"));
        QPainter painter;
        if (painter.begin(&svg)) {
            PaintFigure(painter, figure);
            painter.end();
        }
        break;
    }
    case TFigureFormat::Pdf: {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Velmora"));
        pdf.setResolution(96);
        // At 96 pixels an inch and 72 points an inch, a 1200 x 800 figure becomes a 900 x 600
        // point page.
        const QSizeF points(figure.Size.width() * 72.0 / 96, figure.Size.height() * 72.0 / 96);
        // ExactMatch keeps this size instead of snapping it to a standard page.
        pdf.setPageSize(QPageSize(points, QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (painter.begin(&pdf)) {
            // The page holds the figure's pixels at 96 an inch; what the
            // page's rounding leaves over is scaled away.
            painter.scale(pdf.width() / double(figure.Size.width()),
                          pdf.height() / double(figure.Size.height()));
            PaintFigure(painter, figure);
            painter.end();
        }
        break;
    }
    case TFigureFormat::Unknown:
        break;
    }
    return bytes;
}

void SaveFigure(const TFigure& figure, const std::string& fileName) {
    const TFigureFormat format = FigureFormatOf(fileName);
    // Checked before rendering, so nothing is written for an unknown suffix.
    if (format == TFigureFormat::Unknown)
        throw Exception(fileName + ": Unknown figure format (use .png, .svg or .pdf)");
    const QByteArray bytes = RenderFigure(figure, format);
    if (bytes.isEmpty())
        throw Exception(fileName + ": The figure could not be rendered");
    SafeWriteFile(fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace velmora
