// What the host's tests share: reading a grid cell as the user sees it,
// and answering the program's file dialogs as the user would.
#pragma once

#include "qelDialogs.h"
#include "qelGrids.h"
#include "qelHooks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// Takes away the hooks a main window installed, once the test's window is
// gone, so the next test starts without them.
inline void ClearHostHooks() {
    SetMessageBoxHook(nullptr);
    SetProcessMessagesHook(nullptr);
    SetBringToFrontHook(nullptr);
    SetApplicationHandle(nullptr);
}

// What a cell's draw handler writes: a paint device that keeps the text
// drawn on it and nothing else, so a test reads a cell as the user sees it.
class TextRecorder : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &FEngine; }
    std::string Text() const { return FEngine.Text.toStdString(); }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return 400;
        case PdmHeight:
            return 100;
        case PdmWidthMM:
            return 106;
        case PdmHeightMM:
            return 26;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class TEngine : public QPaintEngine {
    public:
        TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { Text += item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QString Text;
    };
    mutable TEngine FEngine;
};

// The mouse moved to at with no button held, as the system tells it.
inline void SendMouseMove(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

inline std::string CellText(TDrawGrid* grid, int col, int row) {
    TextRecorder recorder;
    {
        QPainter painter(&recorder);
        grid->OnDrawCell(col, row, painter, QRect(0, 0, 300, 20), 0);
    }
    return recorder.Text();
}

// Answers the file dialogs in turn while it lives, and keeps what each
// dialog showed. An answer holds the chosen files (the first is also the
// file name), or nothing for a cancelled dialog; Before runs in the dialog,
// after the user chose.
class TDialogAnswers {
public:
    struct TAnswer {
        std::optional<std::vector<std::string>> Files;
        std::function<void()> Before = {};
    };
    struct TAsked {
        std::string Title;
        std::string FileName; // as the dialog suggested it
        std::string InitialDir;
        std::string Filter;
        TFileDialog::TKind Kind;
    };

    TDialogAnswers()
        : FPrevious(
              TFileDialog::SetExecuteHook([this](TFileDialog& dialog) { return Answer(dialog); })) {
    }
    ~TDialogAnswers() { TFileDialog::SetExecuteHook(std::move(FPrevious)); }
    TDialogAnswers(const TDialogAnswers&) = delete;
    TDialogAnswers& operator=(const TDialogAnswers&) = delete;

    std::vector<TAnswer> Answers;
    std::vector<TAsked> Asked;

private:
    bool Answer(TFileDialog& dialog) {
        Asked.push_back(
            {dialog.Title, dialog.FileName, dialog.InitialDir, dialog.Filter, dialog.Kind});
        if (Answers.empty()) {
            ADD_FAILURE() << "a dialog \"" << dialog.Title << "\" that the test did not expect";
            return false;
        }
        const TAnswer answer = Answers.front();
        Answers.erase(Answers.begin());
        if (!answer.Files)
            return false;
        dialog.Files = *answer.Files;
        dialog.FileName = answer.Files->empty() ? std::string() : answer.Files->front();
        if (answer.Before)
            answer.Before();
        return true;
    }

    TFileDialog::THook FPrevious;
};

} // namespace velmora::test
