// Menus as the system builds them: a tree of TMenuItem objects (captions with
// "&" accelerators, shortcuts, tags, group indexes, check and radio marks,
// "-" separators) that owns the QMenuBar, QMenu and QAction objects showing
// it, and TMainMenu, the tree a top-level window carries, whose shortcuts
// work the way the system's do: the active window's menu first, then the
// main window's.
#pragma once

#include "qelClasses.h"
#include "qelQtHooks.h"

#include <QKeySequence>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QObject;
class QWidget;

namespace velmora {

// A key with its modifiers, e.g. Qt::CTRL | Qt::Key_O, or Qt::Key_F8. The
// default value is no shortcut.
using TShortCut = QKeyCombination;

inline bool HasShortCut(TShortCut shortCut) {
    return shortCut.key() != Qt::Key_unknown && shortCut.key() != 0;
}
// "Ctrl+O", "F8", "Ctrl+`"; empty for none.
QEL_EXPORT std::string ShortCutToText(TShortCut shortCut);
// The first key of a text such as "Ctrl+O"; none when the text names no key.
QEL_EXPORT TShortCut TextToShortCut(const std::string& text);
// Whether a key press is that shortcut. Keypad and group-switch states do not
// count. Ctrl+` also matches the key left of "1" by its scan code, whatever
// character the keyboard layout puts there.
QEL_EXPORT bool IsShortCutKey(TShortCut shortCut, const QKeyEvent* event);

// The caption without accelerator marks ("&&" stands for one "&").
QEL_EXPORT std::string StripHotkey(const std::string& caption);
// The accelerator that numbers the nth entry of a list shown in a menu: "&1 "
// to "&9 ", then "&A " to "&Z " for 10 to 35, nothing from 36 on.
QEL_EXPORT std::string AccelPrefix(int n);
// A text shown as it is, its "&" doubled so that none becomes an accelerator.
QEL_EXPORT std::string EscapeHotkeys(const std::string& text);

class QEL_EXPORT EMenuError : public Exception {
public:
    using Exception::Exception;
    ~EMenuError() override;
};

// One menu entry, and the menu of its children when it has any.
//
// A parent owns its children: Add and Insert take them, Delete frees one,
// Remove hands one back, and freeing an item with delete takes it out of its
// parent first, so an add-on may free an item it registered. Each item owns
// its QAction; an item with children also owns the QMenu they show in.
//
// The item, not Qt, decides the check mark: a QAction never toggles itself
// when it is triggered, the OnClick handler leaves the mark alone or changes
// it through SetChecked. Radio items with the same group index under one
// parent are exclusive when one is checked through SetChecked. A checked radio
// item shows a bullet, any other checked item a check mark.
//
// Click runs when the user chooses the item, when its shortcut is pressed
// (after its ancestors' Click, as the system does) and, for an item with
// children, when its submenu opens. Anything the handler throws is shown by
// the message hook; nothing escapes into Qt.
class QEL_EXPORT TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner = nullptr);
    ~TMenuItem() override;
    TMenuItem(const TMenuItem&) = delete;
    TMenuItem& operator=(const TMenuItem&) = delete;

    // Caption "-" makes the item a separator; it keeps its shortcut.
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& caption);
    bool IsLine() const { return FCaption == "-"; }
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut shortCut);
    // A byte (other values wrap), as the system keeps it. Add-on items are
    // placed by it, and radio items of one group under one parent are
    // exclusive.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int groupIndex);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    bool Checked() const { return FChecked; }
    void SetChecked(bool checked);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool radioItem);
    // Free for the owner: a command code, a window key, a file position.
    std::intptr_t Tag = 0;
    TNotifyEvent OnClick;

    // Runs OnClick when the item is enabled. A subclass that adds behaviour
    // to a click overrides it and calls this first.
    virtual void Click();

    TMenuItem* Parent() const { return FParent; }
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises EListError for an index out of range.
    TMenuItem* Items(int index) const;
    TMenuItem* operator[](int index) const { return Items(index); }
    int IndexOf(const TMenuItem* item) const; // -1 when it is no child
    int MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

    // Takes the item and shows it at index (0 ... Count). Raises EMenuError
    // for an item that already has a parent or would hold this one, and
    // EListError for an index out of range; the caller then still owns it.
    TMenuItem* Insert(int index, std::unique_ptr<TMenuItem>&& item);
    TMenuItem* Add(std::unique_ptr<TMenuItem>&& item) { return Insert(Count(), std::move(item)); }
    // Takes the child out and hands it back; EMenuError when it is none.
    std::unique_ptr<TMenuItem> Remove(TMenuItem* item);
    // Frees the child at index; EListError for an index out of range.
    void Delete(int index);
    // Frees every child, last to first.
    void Clear();
    // The first child whose caption is this one, accelerators and case aside.
    TMenuItem* Find(const std::string& caption) const;
    // The position of the first child whose group index is greater (Count
    // when none is): where an item joins the end of its group, so that add-on
    // items keep the menus ordered by group.
    int GroupEnd(int groupIndex) const;

    // Visible and enabled, and so is every parent up to the root.
    bool IsVisibleInMenu() const;
    bool IsEnabledInMenu() const;

    QAction* Action() const { return FAction.get(); }
    // The menu the children show in; null while there are none.
    QMenu* SubMenu() const;
    // The item a QAction of the tree belongs to, or null.
    static TMenuItem* ItemOfAction(const QAction* action);

private:
    friend class TMainMenu;
    void AttachBar(QMenuBar* bar);
    QWidget* ChildContainer();
    void DetachChild(TMenuItem* item);
    void SyncText();
    void SyncCheck();
    void TurnSiblingsOff();
    void ActionTriggered();
    void SubMenuAboutToShow();

    std::string FCaption;
    TShortCut FShortCut;
    int FGroupIndex = 0;
    bool FVisible = true;
    bool FEnabled = true;
    bool FChecked = false;
    bool FRadioItem = false;

    TMenuItem* FParent = nullptr; // owns this item
    std::vector<std::unique_ptr<TMenuItem>> FItems;
    std::unique_ptr<QAction> FAction;
    // Kept once made, also while there are no children: a handler may empty
    // and refill the submenu while the menu is being shown.
    std::unique_ptr<QMenu> FMenu;
    std::unique_ptr<QActionGroup> FRadioGroup; // makes Qt draw a bullet
    // The root of a TMainMenu shows its children in the window's bar.
    bool FIsBarRoot = false;
    QPointer<QMenuBar> FBar;
};

// The menu of a top-level window: the root item's children are the menus of
// the window's menu bar.
//
// The bar goes into the window as it is made: a QMainWindow gets it as its
// menu bar, a window with a layout as the layout's menu bar; a window that
// gets its layout later passes MenuBar() to QLayout::setMenuBar itself. The
// bar is a child of the window; the menu is freed before the window or after
// it, as the owner likes.
//
// Making the first TMainMenu installs the application-wide shortcut dispatch.
class QEL_EXPORT TMainMenu : public TComponent {
public:
    explicit TMainMenu(QWidget* window, TComponent* owner = nullptr);
    ~TMainMenu() override;
    TMainMenu(const TMainMenu&) = delete;
    TMainMenu& operator=(const TMainMenu&) = delete;

    TMenuItem* Items() const { return FItems.get(); }
    // The item of that Name anywhere in the menu; raises EMenuError when
    // there is none.
    TMenuItem* ItemByName(const std::string& name) const;
    QMenuBar* MenuBar() const; // null once the window has freed it
    QWidget* Window() const;

    // Looks for the first visible item (depth first, in menu order) whose
    // shortcut the key is. When every item on its way is enabled, the
    // ancestors' Click and then its own run. True when such an item exists,
    // also when it is disabled: a window's own disabled command keeps the key
    // from the main window's menu, as in the system.
    bool IsShortCut(const QKeyEvent* event);

    // The menu of a top-level window, or null.
    static TMainMenu* MenuOfWindow(const QWidget* window);

private:
    QPointer<QWidget> FWindow;
    QPointer<QMenuBar> FBar; // a child of the window, which may free it first
    std::unique_ptr<TMenuItem> FItems;
};

// Offers a key press to the menus as the system does: first to the menu of
// the window it goes to (receiver's window, or the active window), then to
// the main window's menu (ApplicationHandle), unless a modal window other
// than the main window is open. Nothing happens while a popup menu is open.
// True when a menu took the key.
// Appends a new item to parent, as forms build their menus, and returns it.
QEL_EXPORT TMenuItem* AddMenuItem(TMenuItem* parent, const std::string& name, const std::string& caption,
                                  TShortCut shortCut = {}, std::function<void(TMenuItem*)> onClick = {},
                                  std::intptr_t tag = 0, int groupIndex = 0);

QEL_EXPORT bool DispatchShortCut(QKeyEvent* event, QObject* receiver = nullptr);
// Installs an application event filter that calls DispatchShortCut for every
// key press; once per application, later calls do nothing.
QEL_EXPORT void InstallShortCutDispatch();

} // namespace velmora
