// framer.so: "Calculate functions on frames of trace". An add-on that puts
// "&Functions" (F8) under the program's Tools menu; the command opens a
// framer window on the block of the viewer in front.
#include "plotaux.h"
#include "qelAbi.h"
#include "qelAddon.h"
#include "qelForms.h"
#include "qelMyViewer.h"
#include "qelReader.h"
#include "uFramer.h"

#include <QApplication>

#include <string>

using namespace velmora;
using namespace velmora::framer;

VELMORA_DEFINE_MODULE_ABI()

namespace {

TRegisterMenuProc RegisterProc = nullptr;

TMenuItem* Register(const std::string& caption, TAddonClickProc click,
                    std::initializer_list<std::int32_t> groups) {
    unsigned char text[ShortStringBytes];
    StoreShortString(caption.substr(0, 255), text);
    return RegisterProc(text, click, groups.begin(), static_cast<std::int32_t>(groups.size()) - 1);
}

// A Windows-menu entry brings its window to the front.
void ActivateFramer(TMenuItem* sender, TCustomViewer*, TDataStore*) {
    auto* window = reinterpret_cast<QWidget*>(sender->Tag);
    if (!window || !QApplication::topLevelWidgets().contains(window))
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

void OpenFramer(TMenuItem*, TCustomViewer* viewer, TDataStore*) {
    if (!viewer || viewer->IsEmpty())
        return;
    EnsureHostForm();
    auto* window = new TRangerWnd();
    TBlocker* tt = window->TT;
    tt->AssignSettings(*viewer);
    tt->SetShowOnlySelected(viewer->CountMarked() > 0);
    tt->SetBlock(viewer->Block());
    window->Frames->Block = viewer->Block();
    window->FramePanel->SetBorderWidth(tt->CellGap);
    tt->LoadViewState(viewer->Block());
    window->WindowItem = Register(window->windowTitle().toStdString(), &ActivateFramer, {9, 90});
    if (window->WindowItem)
        window->WindowItem->Tag = reinterpret_cast<std::intptr_t>(static_cast<QWidget*>(window));
    if (tt->ListCount() > 0)
        tt->SetMarked(tt->ListedTrace(0), true);
    window->show();
}

} // namespace

VELMORA_EXPORT bool InitAddon(void* /*appHandle*/, TRegisterMenuProc registerProc) {
    try {
        RegisterProc = registerProc;
        // The viewers of this module draw traces with the auxiliary library.
        DrawProc() = reinterpret_cast<TDrawProc>(AddrDrawProc(0));
        Register("-", nullptr, {7, 10});
        TMenuItem* command = Register("&Functions", &OpenFramer, {7, 10});
        if (command)
            command->SetShortCut(QKeyCombination(Qt::Key_F8));
        return command != nullptr;
    } catch (...) {
        return false;
    }
}

static_assert(std::is_same_v<decltype(&InitAddon), TInitAddonProc>);
