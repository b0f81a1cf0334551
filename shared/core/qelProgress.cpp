/*
 * Drives a progress through either an attached bar or a private display made by the process-wide
 * factory, and Display() prefers the bar. StartProgress makes the private display only when there
 * is no bar, no display yet, and a factory is set. EndProgress resets the bar or frees the private
 * display, and attaching another bar ends a private display first.
 */
#include "qelProgress.h"

#include "qelHooks.h"

#include <algorithm>

namespace velmora {

IProgressDisplay::~IProgressDisplay() = default;

namespace {
TProgressDisplayFactory& Factory() {
    static TProgressDisplayFactory factory;
    return factory;
}
} // namespace

TProgressDisplayFactory SetProgressDisplayFactory(TProgressDisplayFactory factory) {
    // The old factory is handed back so that a caller can put it in place again.
    auto previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

TQELProgress::TQELProgress() = default;

TQELProgress::TQELProgress(const std::string& caption, int min, int max, void* parent) {
    StartProgress(caption, min, max, parent);
}

TQELProgress::~TQELProgress() { Destroying(); }

void TQELProgress::StartProgress(const std::string& caption, int min, int max, void* parent) {
    if (!FBar && !FOwnDisplay && Factory())
        FOwnDisplay = Factory()(parent);
    FMax = max;
    FMin = min;
    FPosition = min;
    FStep = 1;
    if (IProgressDisplay* display = Display()) {
        // An attached bar keeps its own caption.
        if (!FBar)
            display->SetCaption(caption);
        display->SetRange(min, max);
        display->SetPosition(min);
    }
}

void TQELProgress::StepProgress() {
    ProcessMessages();
    // A bar does not run past its maximum.
    FPosition = std::min(FPosition + FStep, std::max(FMax, FMin));
    if (IProgressDisplay* display = Display())
        display->SetPosition(FPosition);
}

void TQELProgress::EndProgress() {
    if (FBar) {
        FPosition = FMin;
        FBar->SetPosition(FMin);
    } else {
        FOwnDisplay.reset();
    }
}

void TQELProgress::SetProgressBar(IProgressDisplay* bar) {
    if (bar == FBar)
        return;
    if (FOwnDisplay)
        EndProgress();
    FBar = bar;
}

} // namespace velmora
