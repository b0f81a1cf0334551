// TQELProgress: the progress of long work. Its display is either a bar the
// caller attaches or a window of its own, which the front end supplies
// through the progress hook (the desktop program a floating tool window,
// the command line a bar on the terminal, nothing at all by default).
#pragma once

#include "qelClasses.h"
#include "qelcore_export.h"

#include <functional>
#include <memory>
#include <string>

namespace velmora {

// What shows a position in a range.
class QELCORE_EXPORT IProgressDisplay {
public:
    virtual ~IProgressDisplay();
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetRange(int min, int max) = 0;
    virtual void SetPosition(int position) = 0;
};

// Makes the private display of a progress that has no bar attached; parent
// is the window it is centred over (none: the screen).
using TProgressDisplayFactory = std::function<std::unique_ptr<IProgressDisplay>(void* parent)>;
QELCORE_EXPORT TProgressDisplayFactory SetProgressDisplayFactory(TProgressDisplayFactory factory);

class QELCORE_EXPORT TQELProgress : public TComponent {
public:
    TQELProgress();
    // Without an owner, then StartProgress with the same values.
    TQELProgress(const std::string& caption, int min, int max, void* parent);
    ~TQELProgress() override;

    // Uses the attached bar, or makes the private display if there is none
    // yet; then range min..max, position min, step 1.
    void StartProgress(const std::string& caption, int min, int max, void* parent);
    // Lets pending events run, then advances by the step.
    void StepProgress();
    // Resets an attached bar to its minimum, or frees the private display.
    void EndProgress();

    IProgressDisplay* ProgressBar() const { return FBar; }
    // Attaching a bar ends a private display first; the owner of the bar
    // attaches nullptr before it frees the bar.
    void SetProgressBar(IProgressDisplay* bar);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    bool HasOwnDisplay() const { return FOwnDisplay != nullptr; }

private:
    IProgressDisplay* Display() const { return FBar ? FBar : FOwnDisplay.get(); }
    IProgressDisplay* FBar = nullptr;
    std::unique_ptr<IProgressDisplay> FOwnDisplay;
    int FMin = 0, FMax = 100, FPosition = 0, FStep = 1;
};

} // namespace velmora
