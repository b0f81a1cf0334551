// Channels together: each box stacks its sweep of every channel of one
// recording in panels. The time view is the viewer's and so shared; each
// channel keeps its own value view, the block shown in the viewer's state
// and every other channel in its own block's.
#include "qelBoxer.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr int PanelGap = 4; // pixels between stacked panels

} // namespace

// No repaint here: what it would tell may be gone already.
TBoxer::~TBoxer() {
    for (TBlock* channel : FChannels)
        if (channel != Block())
            channel->RemoveViewer(this);
}

void TBoxer::SetChannels(std::vector<TBlock*> channels) {
    // Every channel but the block shown is told to this viewer too, so a
    // channel freed first leaves the stack rather than a dangling panel.
    for (TBlock* old : FChannels)
        if (old != Block())
            old->RemoveViewer(this);
    for (TBlock* now : channels)
        if (now != Block())
            now->AddViewer(this);
    FChannels = std::move(channels);
    FMeans.clear();
    PaintUnlessUpdating();
}

// Another block is no channel of the old recording until told so: the
// channels go, and only the block shown stays known to this viewer. Those
// told of the new block may name its channels; the block and its channels
// are painted once, together.
void TBoxer::SetBlock(TBlock* block) {
    for (TBlock* channel : FChannels)
        if (channel != Block())
            channel->RemoveViewer(this);
    FChannels.clear();
    FMeans.clear();
    Updating();
    TScrollViewer::SetBlock(block);
    Updated();
}

void TBoxer::BlockDestroyed(TBlock* block) {
    const auto it = std::find(FChannels.begin(), FChannels.end(), block);
    std::erase_if(FMeans, [block](const TMean& mean) { return mean.Block == block; });
    if (it != FChannels.end() && block != Block()) {
        FChannels.erase(it);
        return;
    }
    TScrollViewer::BlockDestroyed(block);
}

void TBoxer::SetChannelsTogether(bool on) {
    if (on == FChannelsTogether)
        return;
    FChannelsTogether = on;
    Change(bvcViewMode);
    PaintUnlessUpdating();
}

std::vector<TBlock*> TBoxer::StackedChannels() const {
    if (!Block())
        return {};
    if (!FChannelsTogether || FChannels.size() < 2 ||
        std::find(FChannels.begin(), FChannels.end(), Block()) == FChannels.end())
        return {Block()};
    // A channel with fewer sweeps than the block shown is no channel of it.
    std::vector<TBlock*> stacked;
    for (TBlock* channel : FChannels)
        if (channel->Count() == Block()->Count())
            stacked.push_back(channel);
    return stacked;
}

// The panels share what the label lines and the time axis leave of the box.
QRect TBoxer::PanelRect(int index, int channel, int x, int y) {
    const QRect free = PlotArea(index, x, y);
    const int count = std::max(static_cast<int>(StackedChannels().size()), 1);
    const int height = std::max((free.height() - (count - 1) * PanelGap) / count, 1);
    return {free.left(), free.top() + channel * (height + PanelGap), free.width(), height};
}

TDrawTarget TBoxer::PanelTarget(int channel, const QRect& panel) const {
    const std::vector<TBlock*> stacked = StackedChannels();
    TDrawTarget target = DrawTarget();
    if (channel < 0 || channel >= static_cast<int>(stacked.size()))
        return target;
    const TBlock* block = stacked[static_cast<std::size_t>(channel)];
    target.Block = block;
    target.Height = panel.height();
    if (block != Block()) {
        target.Scale.Y = block->ViewState().ViewScale.Y;
        target.Shift.Y = block->ViewState().ViewShift.Y;
    }
    return target;
}

int TBoxer::ChannelAt(int index, QPoint point, QPoint origin) {
    const int count = static_cast<int>(StackedChannels().size());
    for (int c = 0; c < count; ++c) {
        const QRect panel = PanelRect(index, c, origin.x(), origin.y());
        // The gap below a panel counts as the panel, so none is dead.
        if (point.y() < panel.bottom() + 1 + PanelGap || c == count - 1)
            return point.y() >= origin.y() ? c : -1;
    }
    return -1;
}

// Each panel: its sweep of the channel in the data colour, the channel's
// name at its top right, its value axis; the time axis under the last.
void TBoxer::DrawPanels(int index, int x, int y) {
    const std::vector<TBlock*> stacked = StackedChannels();
    const int count = static_cast<int>(stacked.size());
    for (int c = 0; c < count; ++c) {
        const QRect panel = PanelRect(index, c, x, y);
        const TDrawTarget target = PanelTarget(c, panel);
        const TPanelScope scope(*this, target);
        if (c > 0) {
            Canvas().Pen.Color = Colors[1];
            Canvas().MoveTo(x, panel.top() - PanelGap / 2);
            Canvas().LineTo(x + CellWidth, panel.top() - PanelGap / 2);
        }
        std::string name = count > 1 ? stacked[static_cast<std::size_t>(c)]->Name : std::string();
        if (TDrawProc draw = DrawProc(); draw && FOverlay) {
            TBlock& block = *stacked[static_cast<std::size_t>(c)];
            const std::vector<std::int32_t> traces = OverlayTraces(block);
            Canvas().Pen.Color = PaleColor();
            for (const std::int32_t t : traces)
                if (t != index)
                    draw(this, t, x, panel.top());
            Canvas().Pen.Color = Colors[3];
            draw(this, index, x, panel.top());
            if (const TTrace* mean = OverlayMean(block)) {
                TDrawTarget meanTarget = target;
                meanTarget.Trace = mean;
                const TPanelScope meanScope(*this, meanTarget);
                Canvas().Pen.Color = Colors[4];
                draw(this, index, x, panel.top());
                name += (name.empty() ? "Mean of " : ", mean of ") + std::to_string(traces.size());
            }
        } else if (draw) {
            Canvas().Pen.Color = Colors[GetMarked(index) ? 4 : 3];
            draw(this, index, x, panel.top());
        }
        const int width = Canvas().TextWidth(name) + 2;
        Canvas().Font.Color = Colors[FOverlay ? 4 : 3];
        Canvas().Brush.Color = Colors[0];
        const QRect nameRect(x + CellWidth - width - CellGap, panel.top(), width,
                             Canvas().TextHeight("W"));
        Canvas().FillRect(nameRect);
        Canvas().TextRect(nameRect, nameRect.left() + 1, nameRect.top(), name);
        if (HasAxes(index))
            DrawAxesIn(index, {x, y}, panel.top(), panel.top(), panel.bottom() + 1, c == count - 1);
    }
}

void TBoxer::SetChannelY(int channel, float scale, float shift) {
    const std::vector<TBlock*> stacked = StackedChannels();
    if (channel < 0 || channel >= static_cast<int>(stacked.size()))
        return;
    TBlock* block = stacked[static_cast<std::size_t>(channel)];
    if (block == Block()) {
        SetView(ViewScale.X, scale, ViewShift.X, shift);
        return;
    }
    block->ViewState().ViewScale.Y = scale;
    block->ViewState().ViewShift.Y = shift;
    Change(bvcView);
    PaintUnlessUpdating();
}

void TBoxer::ZoomChannel(int channel, float atY, float k) {
    const std::vector<TBlock*> stacked = StackedChannels();
    if (channel < 0 || channel >= static_cast<int>(stacked.size()))
        return;
    const TBlock* block = stacked[static_cast<std::size_t>(channel)];
    const TFPoint scale = block == Block() ? ViewScale : block->ViewState().ViewScale;
    const TFPoint shift = block == Block() ? ViewShift : block->ViewState().ViewShift;
    k = ZoomFactor(scale.Y, k);
    SetChannelY(channel, scale.Y * k, ZoomedShift({0.5f, atY}, shift, 1, k).Y);
}

void TBoxer::ShiftChannel(int channel, float from, float dy) {
    const std::vector<TBlock*> stacked = StackedChannels();
    if (channel < 0 || channel >= static_cast<int>(stacked.size()))
        return;
    const TBlock* block = stacked[static_cast<std::size_t>(channel)];
    SetChannelY(channel, block == Block() ? ViewScale.Y : block->ViewState().ViewScale.Y, from + dy);
}

void TBoxer::SetOverlay(bool on) {
    if (on == FOverlay || (on && IsEmpty()))
        return;
    if (!on) {
        EndSingleSweep();
        return;
    }
    FOverlay = true;
    if (!FSingle)
        ShowSingleSweep(ItemIndex);
    else
        PaintUnlessUpdating();
    Change(bvcViewMode);
}

std::vector<std::int32_t> TBoxer::OverlayTraces(const TBlock& block) {
    std::vector<std::int32_t> traces;
    for (int t = 0; t < block.Count(); ++t)
        if (block.Items(t)->Marked)
            traces.push_back(t);
    if (traces.empty())
        for (int t = 0; t < block.Count(); ++t)
            traces.push_back(t);
    return traces;
}

const TTrace* TBoxer::OverlayMean(const TBlock& block) {
    if (!MeanOf)
        return nullptr;
    std::vector<std::int32_t> traces = OverlayTraces(block);
    for (const TMean& mean : FMeans)
        if (mean.Block == &block && mean.Traces == traces)
            return mean.Mean.get();
    std::erase_if(FMeans, [&block](const TMean& mean) { return mean.Block == &block; });
    FMeans.push_back({&block, std::move(traces), nullptr});
    FMeans.back().Mean = MeanOf(block, FMeans.back().Traces);
    return FMeans.back().Mean.get();
}

// The data colour a quarter strong on the box's colour.
TColor TBoxer::PaleColor() const {
    const QColor data = ToQColor(Colors[3]), box = ToQColor(Colors[0]);
    const auto mix = [](int a, int b) { return static_cast<TColor>((a + 3 * b) / 4); };
    return mix(data.red(), box.red()) | mix(data.green(), box.green()) << 8 |
           mix(data.blue(), box.blue()) << 16;
}

} // namespace velmora
