/*
 * Draws a one-line progress bar on stderr. InstallTerminalProgress registers a factory making a
 * TTerminalBar only when stderr is a terminal, and each bar redraws in place with a carriage
 * return and erases its line when destroyed.
 */
#include "TerminalProgress.h"

#include "qelProgress.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace velmora::cli {

namespace {

class TTerminalBar : public IProgressDisplay {
public:
    ~TTerminalBar() override {
        if (FShown)
            std::fprintf(stderr, "\r\033[K");
    }
    void SetCaption(const std::string& caption) override { FCaption = caption; }
    void SetRange(int min, int max) override {
        FMin = min;
        FMax = max;
        FPercent = -1;
    }
    void SetPosition(int position) override {
        if (FMax <= FMin)
            return;
        // For example, range 0..200 at position 50 gives 25 percent and 7 of the 30 cells filled.
        // The 64-bit product keeps 100 times a large position from overflowing.
        const int percent = static_cast<int>(100LL * (position - FMin) / (FMax - FMin));
        if (percent == FPercent)
            return; // redraw only when the figure changes
        FPercent = percent;
        const int filled = percent * Width / 100;
        std::fprintf(stderr, "\r%s [%s%s] %3d%%", FCaption.c_str(), std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(Width - filled), ' ').c_str(), percent);
        std::fflush(stderr);
        FShown = true;
    }

private:
    static constexpr int Width = 30;
    std::string FCaption;
    int FMin = 0, FMax = 0, FPercent = -1;
    bool FShown = false;
};

} // namespace

void InstallTerminalProgress() {
    if (!::isatty(STDERR_FILENO))
        return;
    SetProgressDisplayFactory([](void*) { return std::make_unique<TTerminalBar>(); });
}

} // namespace velmora::cli
