#include "qelMenus.h"

#include "qelHooks.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVariant>

#include <algorithm>

namespace velmora {

EMenuError::~EMenuError() = default;

namespace {

// Where the item of an action is kept, so that code holding only the QAction
// (a test, a debugging aid) finds its way back into the tree.
constexpr const char* ItemProperty = "velmoraMenuItem";

// The key left of "1" (Windows virtual key 0xC0 on a US keyboard), by scan
// code: the evdev code 41 is xkb keycode 49 under X11 and Wayland.
#if defined(Q_OS_WIN)
constexpr quint32 GraveKeyScanCode = 0x29;
#else
constexpr quint32 GraveKeyScanCode = 49;
#endif

QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}

std::vector<TMainMenu*>& LiveMainMenus() {
    static std::vector<TMainMenu*> menus;
    return menus;
}

// Depth first in menu order; hidden items and whatever lies under them are
// not looked at, disabled ones are.
TMenuItem* FindShortCutItem(const TMenuItem* parent, const QKeyEvent* event) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* child = parent->Items(i);
        if (!child->Visible())
            continue;
        if (IsShortCutKey(child->ShortCut(), event))
            return child;
        if (TMenuItem* found = FindShortCutItem(child, event))
            return found;
    }
    return nullptr;
}

class TShortCutFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A key press reaches the filter once for its window's QWindow (no
        // widget yet) and then for the focus widget and each parent that
        // leaves it alone; a key no menu took the first time stays untaken.
        if (event->type() == QEvent::KeyPress && watched->isWidgetType())
            return DispatchShortCut(static_cast<QKeyEvent*>(event), watched);
        return false;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Texts and keys

std::string ShortCutToText(TShortCut shortCut) {
    if (!HasShortCut(shortCut))
        return {};
    return QKeySequence(shortCut).toString(QKeySequence::PortableText).toStdString();
}

TShortCut TextToShortCut(const std::string& text) {
    const QKeySequence sequence = QKeySequence::fromString(ToQ(text), QKeySequence::PortableText);
    return sequence.isEmpty() ? TShortCut() : sequence[0];
}

bool IsShortCutKey(TShortCut shortCut, const QKeyEvent* event) {
    if (!event || !HasShortCut(shortCut))
        return false;
    constexpr Qt::KeyboardModifiers Counted =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((event->modifiers() & Counted) != (shortCut.keyboardModifiers() & Counted))
        return false;
    if (event->key() == shortCut.key())
        return true;
    return shortCut.key() == Qt::Key_QuoteLeft && event->nativeScanCode() == GraveKeyScanCode;
}

std::string StripHotkey(const std::string& caption) {
    std::string result;
    result.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                result += caption[++i];
            continue;
        }
        result += caption[i];
    }
    return result;
}

std::string AccelPrefix(int n) {
    if (n >= 1 && n <= 9)
        return std::string{'&', static_cast<char>('0' + n), ' '};
    if (n >= 10 && n <= 35)
        return std::string{'&', static_cast<char>(n + 55), ' '};
    return {};
}

std::string EscapeHotkeys(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c == '&')
            result += '&';
        result += c;
    }
    return result;
}

// ---------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), FAction(std::make_unique<QAction>()) {
    FAction->setProperty(ItemProperty, QVariant::fromValue(static_cast<void*>(this)));
    QObject::connect(FAction.get(), &QAction::triggered, FAction.get(),
                     [this] { ActionTriggered(); });
}

TMenuItem::~TMenuItem() {
    Destroying();
    if (FParent)
        FParent->DetachChild(this);
    Clear();
    if (FMenu)
        FAction->setMenu(nullptr);
    FAction->setActionGroup(nullptr);
}

void TMenuItem::SetCaption(const std::string& caption) {
    FCaption = caption;
    SyncText();
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
    FShortCut = shortCut;
    SyncText();
}

void TMenuItem::SetGroupIndex(int groupIndex) {
    // A byte, as the system keeps it.
    FGroupIndex = static_cast<std::uint8_t>(groupIndex);
    if (FChecked && FRadioItem)
        TurnSiblingsOff();
}

void TMenuItem::SetVisible(bool visible) {
    FVisible = visible;
    FAction->setVisible(visible);
}

void TMenuItem::SetEnabled(bool enabled) {
    FEnabled = enabled;
    FAction->setEnabled(enabled);
}

void TMenuItem::SetChecked(bool checked) {
    FChecked = checked;
    if (checked && FRadioItem)
        TurnSiblingsOff();
    SyncCheck();
}

void TMenuItem::SetRadioItem(bool radioItem) {
    FRadioItem = radioItem;
    if (FChecked && FRadioItem)
        TurnSiblingsOff();
    SyncCheck();
}

void TMenuItem::Click() {
    if (!FEnabled || !OnClick)
        return;
    // A copy: the handler may free this item and with it OnClick.
    const TNotifyEvent handler = OnClick;
    handler(this);
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count())
        ListIndexError(index);
    return FItems[static_cast<std::size_t>(index)].get();
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

TMenuItem* TMenuItem::Insert(int index, std::unique_ptr<TMenuItem>&& item) {
    if (!item)
        throw EMenuError("No menu item to insert");
    if (item->FParent)
        throw EMenuError("Menu inserted twice");
    for (const TMenuItem* above = this; above; above = above->FParent)
        if (above == item.get())
            throw EMenuError("Menu inserted twice");
    if (index < 0 || index > Count())
        ListIndexError(index);

    TMenuItem* child = item.get();
    QAction* before = index < Count() ? Items(index)->Action() : nullptr;
    FItems.insert(FItems.begin() + index, std::move(item));
    child->FParent = this;
    if (QWidget* container = ChildContainer())
        container->insertAction(before, child->Action());
    child->SyncText(); // an entry of the menu bar shows no shortcut text
    return child;
}

std::unique_ptr<TMenuItem> TMenuItem::Remove(TMenuItem* item) {
    if (IndexOf(item) < 0)
        throw EMenuError("Sub-menu is not in menu");
    DetachChild(item);
    return std::unique_ptr<TMenuItem>(item);
}

void TMenuItem::Delete(int index) {
    std::unique_ptr<TMenuItem> owned = Remove(Items(index));
}

void TMenuItem::Clear() {
    // Nothing here throws: the destructor frees the children this way.
    while (!FItems.empty()) {
        TMenuItem* last = FItems.back().get();
        DetachChild(last);
        delete last;
    }
}

TMenuItem* TMenuItem::Find(const std::string& caption) const {
    const QString wanted = ToQ(StripHotkey(caption));
    for (const auto& item : FItems)
        if (ToQ(StripHotkey(item->FCaption)).compare(wanted, Qt::CaseInsensitive) == 0)
            return item.get();
    return nullptr;
}

int TMenuItem::GroupEnd(int groupIndex) const {
    const auto after = std::find_if(FItems.begin(), FItems.end(), [groupIndex](const auto& item) {
        return item->FGroupIndex > groupIndex;
    });
    return static_cast<int>(after - FItems.begin());
}

bool TMenuItem::IsVisibleInMenu() const {
    for (const TMenuItem* item = this; item; item = item->FParent)
        if (!item->FVisible)
            return false;
    return true;
}

bool TMenuItem::IsEnabledInMenu() const {
    for (const TMenuItem* item = this; item; item = item->FParent)
        if (!item->FEnabled)
            return false;
    return true;
}

QMenu* TMenuItem::SubMenu() const {
    return FItems.empty() ? nullptr : FMenu.get();
}

TMenuItem* TMenuItem::ItemOfAction(const QAction* action) {
    if (!action)
        return nullptr;
    return static_cast<TMenuItem*>(action->property(ItemProperty).value<void*>());
}

void TMenuItem::AttachBar(QMenuBar* bar) {
    FBar = bar;
    FIsBarRoot = true;
}

QWidget* TMenuItem::ChildContainer() {
    if (FIsBarRoot)
        return FBar.data(); // null once the window has freed its bar
    if (!FMenu) {
        FMenu = std::make_unique<QMenu>();
        FMenu->setTitle(ToQ(FCaption));
        QObject::connect(FMenu.get(), &QMenu::aboutToShow, FMenu.get(),
                         [this] { SubMenuAboutToShow(); });
    }
    if (FAction->menu() != FMenu.get())
        FAction->setMenu(FMenu.get());
    return FMenu.get();
}

void TMenuItem::DetachChild(TMenuItem* item) {
    const auto found = std::find_if(FItems.begin(), FItems.end(),
                                    [item](const auto& owned) { return owned.get() == item; });
    if (found == FItems.end())
        return;
    QWidget* container = FIsBarRoot ? static_cast<QWidget*>(FBar.data()) : FMenu.get();
    if (container)
        container->removeAction(item->Action());
    // The caller owns the item now (or is its destructor).
    static_cast<void>(found->release());
    FItems.erase(found);
    item->FParent = nullptr;
    // Without children the item is a command again, as in the system.
    if (FItems.empty() && FMenu)
        FAction->setMenu(nullptr);
}

void TMenuItem::SyncText() {
    FAction->setSeparator(IsLine());
    // A separator with a text is drawn as a section heading that shows it;
    // the "-" only says that the item is a line.
    QString text = IsLine() ? QString() : ToQ(FCaption);
    const bool onMenuBar = FParent && FParent->FIsBarRoot;
    // Shown in the menu's shortcut column only: the layer dispatches the
    // keys itself, so Qt is never told of them.
    if (HasShortCut(FShortCut) && !onMenuBar && !IsLine())
        text += QLatin1Char('\t') + QKeySequence(FShortCut).toString(QKeySequence::NativeText);
    FAction->setText(text);
    if (FMenu)
        FMenu->setTitle(ToQ(FCaption));
}

void TMenuItem::SyncCheck() {
    // An exclusive group of its own makes Qt draw a bullet and never lets a
    // trigger clear the mark; exclusivity among siblings is the layer's.
    if (FRadioItem && !FRadioGroup) {
        FRadioGroup = std::make_unique<QActionGroup>(nullptr);
        FRadioGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    }
    QActionGroup* group = FRadioItem ? FRadioGroup.get() : nullptr;
    if (FAction->actionGroup() != group)
        FAction->setActionGroup(group);
    // Only a checked item is checkable: an unchecked checkable action shows
    // an empty box in some styles, which the system's menus never do.
    if (FChecked) {
        FAction->setCheckable(true);
        FAction->setChecked(true);
    } else {
        FAction->setChecked(false);
        FAction->setCheckable(false);
    }
}

void TMenuItem::TurnSiblingsOff() {
    if (!FParent)
        return;
    for (const auto& sibling : FParent->FItems) {
        if (sibling.get() != this && sibling->FRadioItem && sibling->FChecked &&
            sibling->FGroupIndex == FGroupIndex) {
            sibling->FChecked = false;
            sibling->SyncCheck();
        }
    }
}

void TMenuItem::ActionTriggered() {
    // Qt has just flipped a checkable action; the mark is the item's.
    SyncCheck();
    if (!IsVisibleInMenu() || !IsEnabledInMenu())
        return;
    Guarded([this] { Click(); });
}

void TMenuItem::SubMenuAboutToShow() {
    // The system clicks an item as its submenu opens; handlers use it to
    // bring the entries up to date.
    Guarded([this] { Click(); });
}

// ---------------------------------------------------------------------------
// TMainMenu

TMainMenu::TMainMenu(QWidget* window, TComponent* owner)
    : TComponent(owner), FWindow(window), FItems(std::make_unique<TMenuItem>(this)) {
    auto* bar = new QMenuBar(window);
    FBar = bar;
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window))
        mainWindow->setMenuBar(bar);
    else if (window && window->layout())
        window->layout()->setMenuBar(bar);
    FItems->AttachBar(bar);
    LiveMainMenus().push_back(this);
    InstallShortCutDispatch();
}

TMainMenu::~TMainMenu() {
    Destroying();
    auto& menus = LiveMainMenus();
    menus.erase(std::remove(menus.begin(), menus.end(), this), menus.end());
    FItems.reset();
    delete FBar.data();
}

QMenuBar* TMainMenu::MenuBar() const {
    return FBar.data();
}

QWidget* TMainMenu::Window() const {
    return FWindow.data();
}

bool TMainMenu::IsShortCut(const QKeyEvent* event) {
    TMenuItem* item = FindShortCutItem(FItems.get(), event);
    if (!item)
        return false;
    if (!item->IsEnabledInMenu())
        return true;
    // Outermost first. A handler may free items of the path (or the whole
    // menu), so each is checked through its action before it is clicked.
    std::vector<QPointer<QAction>> path;
    for (TMenuItem* step = item; step && step != FItems.get(); step = step->Parent())
        path.emplace_back(step->Action());
    for (auto step = path.rbegin(); step != path.rend(); ++step) {
        if (TMenuItem* alive = TMenuItem::ItemOfAction(step->data()))
            Guarded([alive] { alive->Click(); });
        else
            break;
    }
    return true;
}

namespace {

TMenuItem* FindByName(TMenuItem* item, const std::string& name) {
    if (item->Name == name)
        return item;
    for (int i = 0; i < item->Count(); ++i)
        if (TMenuItem* found = FindByName(item->Items(i), name))
            return found;
    return nullptr;
}

} // namespace

TMenuItem* TMainMenu::ItemByName(const std::string& name) const {
    if (TMenuItem* item = FindByName(FItems.get(), name))
        return item;
    throw EMenuError("No menu item " + name);
}

TMenuItem* AddMenuItem(TMenuItem* parent, const std::string& name, const std::string& caption, TShortCut shortCut,
                       std::function<void(TMenuItem*)> onClick, std::intptr_t tag, int groupIndex) {
    auto item = std::make_unique<TMenuItem>();
    item->Name = name;
    item->SetCaption(caption);
    item->SetShortCut(shortCut);
    item->Tag = tag;
    item->SetGroupIndex(groupIndex);
    if (onClick)
        item->OnClick = [handler = std::move(onClick)](TObject* sender) { handler(static_cast<TMenuItem*>(sender)); };
    return parent->Add(std::move(item));
}

TMainMenu* TMainMenu::MenuOfWindow(const QWidget* window) {
    if (!window)
        return nullptr;
    const auto& menus = LiveMainMenus();
    // The newest first: a window that replaced its menu uses the new one.
    for (auto menu = menus.rbegin(); menu != menus.rend(); ++menu)
        if ((*menu)->Window() == window)
            return *menu;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Dispatch

bool DispatchShortCut(QKeyEvent* event, QObject* receiver) {
    if (!event || event->type() != QEvent::KeyPress)
        return false;
    // An open menu handles its own keys; the system's menus do the same.
    if (QApplication::activePopupWidget())
        return false;
    QWidget* target = receiver && receiver->isWidgetType()
                          ? static_cast<QWidget*>(receiver)->window()
                          : QApplication::activeWindow();
    if (TMainMenu* own = TMainMenu::MenuOfWindow(target); own && own->IsShortCut(event)) {
        event->accept();
        return true;
    }
    QWidget* mainWindow = WidgetOfHandle(ApplicationHandle());
    if (!mainWindow || mainWindow == target || !mainWindow->isEnabled())
        return false;
    // A modal window in front blocks the main window, its commands included.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != mainWindow)
        return false;
    if (TMainMenu* mainMenu = TMainMenu::MenuOfWindow(mainWindow);
        mainMenu && mainMenu->IsShortCut(event)) {
        event->accept();
        return true;
    }
    return false;
}

void InstallShortCutDispatch() {
    // Dies with the application; a later application gets a filter of its own.
    static QPointer<QObject> filter;
    QCoreApplication* application = QCoreApplication::instance();
    if (filter || !application)
        return;
    filter = new TShortCutFilter(application);
    application->installEventFilter(filter);
}

} // namespace velmora
