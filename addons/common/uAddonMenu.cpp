/*
 * Registers an add-on's commands with the host through the routine kept in Proc, and gives a
 * window an entry in the host's Windows menu whose Tag holds the window's pointer, so that
 * choosing the entry finds the window and brings it forward.
 */
#include "uAddonMenu.h"

#include "qelMenus.h"
#include "qelReader.h"

#include <QApplication>
#include <QWidget>

namespace velmora {

namespace {

// A Windows-menu entry brings its window to the front.
void ActivateTaggedWindow(TMenuItem* sender, TCustomViewer*, TDataStore*) {
    auto* window = reinterpret_cast<QWidget*>(sender->Tag);
    if (!window || !QApplication::topLevelWidgets().contains(window))
        return;
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

TMenuItem* TAddonMenu::Register(const std::string& caption, TAddonClickProc click,
                                std::initializer_list<std::int32_t> groups) const {
    if (!Proc)
        return nullptr;
    unsigned char text[ShortStringBytes];
    StoreShortString(caption.substr(0, 255), text);
    // The routine gets the last group's index, not the count: {7, 10} goes as 1, as the averager
    // passes it.
    return Proc(text, click, groups.begin(), static_cast<std::int32_t>(groups.size()) - 1);
}

TMenuItem* TAddonMenu::RegisterWindow(QWidget* window) const {
    TMenuItem* item = Register(window->windowTitle().toStdString(), &ActivateTaggedWindow, {9, 90});
    if (item)
        item->Tag = reinterpret_cast<std::intptr_t>(window);
    return item;
}

} // namespace velmora
