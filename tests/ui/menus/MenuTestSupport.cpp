/*
 * Builds TMenuItem trees for the menu tests from TItemDesign values, lays out the main window's
 * menu with click recorders, finds items by Name, reads back the captions a Qt widget shows, and
 * inserts items by a path of group indexes. NewItem is the one place that turns a design into an
 * item, and AddItem and InsertByGroups both go through it. BuildMainMenu uses AddItem for menus,
 * separators and disabled or hidden entries, and a local command helper for every entry that
 * records clicks. The clicks vector is captured by pointer, so it must outlive every item built
 * here.
 */
#include "MenuTestSupport.h"

#include <QAction>
#include <QWidget>

namespace velmora::test {

// Caption, shortcut and group index go through the item's setters, while Tag and Name are assigned
// as plain fields. The caller owns the result.
std::unique_ptr<TMenuItem> NewItem(const TItemDesign& design) {
    auto item = std::make_unique<TMenuItem>();
    item->SetCaption(design.Caption);
    item->SetShortCut(design.ShortCut);
    item->SetGroupIndex(design.GroupIndex);
    item->Tag = design.Tag;
    item->Name = design.Name;
    return item;
}

// Add receives the unique_ptr, so the parent holds the item. The returned pointer is only for
// further set-up, such as SetEnabled or OnClick.
TMenuItem* AddItem(TMenuItem* parent, const TItemDesign& design) {
    return parent->Add(NewItem(design));
}

void BuildMainMenu(TMainMenu& menu, std::vector<std::string>* clicks) {
    TMenuItem* root = menu.Items();
    // Adds an item whose click pushes the sender's Name onto *clicks. The static_cast relies on
    // the sender being the clicked TMenuItem.
    auto command = [clicks](TMenuItem* parent, const TItemDesign& design) {
        TMenuItem* item = AddItem(parent, design);
        item->OnClick = [clicks](TObject* sender) {
            clicks->push_back(static_cast<TMenuItem*>(sender)->Name);
        };
        return item;
    };
    // Top-level menus take the odd group indexes 1, 3, 5, 7, 9 and 11 in bar order, which leaves
    // even values free between them.
    TMenuItem* file = AddItem(root, {"&File", {}, 1, 0, "mmFile"});
    command(file, {"&Open", Qt::CTRL | Qt::Key_O, 1, 0, "miFileOpen"});
    command(file, {"&Reopen", Qt::CTRL | Qt::Key_R, 1, 0, "miFileReopen"});
    command(file, {"Appen&d", Qt::CTRL | Qt::Key_D, 1, 0, "miFileAppend"});
    command(file, {"&Next in List", Qt::CTRL | Qt::Key_L, 1, 0, "miFileNext"});
    command(file, {"&Close", {}, 1, 0, "miFileClose"});
    // A separator is an item captioned "-", with its own Name like any other item.
    AddItem(file, {"-", {}, 1, 0, "RecentSep"});
    AddItem(file, {"Recent &Files", {}, 1, 0, "RecentFilesMenu"})->SetEnabled(false);
    AddItem(file, {"-", {}, 1, 0, "N1"});
    command(file, {"&Save", Qt::CTRL | Qt::Key_S, 1, 0, "miSave"});
    command(file, {"Save &As", {}, 1, 0, "miSaveAs"});

    AddItem(root, {"&Edit", {}, 3, 0, "miEdit"});

    TMenuItem* view = AddItem(root, {"&View", {}, 5, 0, "miView"});
    // The four view modes get F9 to F12 (Key_F9 + i) and tags 11 to 14, and are radio items. The
    // first, miViewReal, starts checked.
    const char* modes[] = {"&Real", "&Linearised", "&Positive Norma", "&Negative Norma"};
    const char* modeNames[] = {"miViewReal", "miViewLine", "miViewNorP", "miViewNorN"};
    for (int i = 0; i < 4; ++i) {
        TMenuItem* mode =
            command(view, {modes[i], Qt::Key(Qt::Key_F9 + i), 1, 11 + i, modeNames[i]});
        mode->SetRadioItem(true);
    }
    view->Items(0)->SetChecked(true);
    // The remaining View items use group indexes 2 and 3, after the group-1 mode items.
    AddItem(view, {"-", {}, 2, 0, "N4"});
    TMenuItem* scale = AddItem(view, {"&Scale", {}, 2, 0, "miScale"});
    command(scale, {"I&ncrease Y", Qt::CTRL | Qt::Key_Up, 1, 0, "miScaleIncY"});
    command(scale, {"D&ecrease Y", Qt::CTRL | Qt::Key_Down, 1, 1, "miScaleDecY"});
    AddItem(scale, {"-", {}, 1, 0, "N7"});
    command(scale, {"Shift &Up", Qt::ALT | Qt::Key_Up, 1, 4, "miScaleShiftUp"});
    command(scale, {"&No Scaling", Qt::ALT | Qt::Key_X, 1, 8, "miScaleNon"});
    command(view, {"Speed &Mode", Qt::CTRL | Qt::Key_M, 2, 10, "miSpeedMode"})->SetChecked(true);
    AddItem(view, {"-", {}, 3, 0, "N5"});
    command(view, {"&Time", {}, 3, 1, "miBlock_Time"});
    command(view, {"&Comment", Qt::CTRL | Qt::Key_E, 3, 2, "miBlock_Comment"});

    TMenuItem* tools = AddItem(root, {"&Tools", {}, 7, 0, "miTools"});
    command(tools, {"&Settings", Qt::Key_F2, 0, 99, "miSetOptions"});

    TMenuItem* windows = AddItem(root, {"&Windows", {}, 9, 0, "miWindows"});
    AddItem(windows, {"&Cascade", {}, 1, 0, "miWindowsCascade"})->SetVisible(false);
    command(windows, {"Cl&ose All", Qt::CTRL | Qt::Key_F4, 1, 0, "miWindowsCloseAll"});
    // miCtrlTab is a command with the separator caption "-" that still carries Ctrl+` and a click
    // recorder, so the shortcut tests can fire it by key.
    command(windows, {"-", Qt::CTRL | Qt::Key_QuoteLeft, 1, 0, "miCtrlTab"});

    TMenuItem* help = AddItem(root, {"&Help", {}, 11, 0, "miHelp"});
    command(help, {"&Splash Screen", {}, 0, 1, "SplashScreen1"});
    command(help, {"&About...", Qt::Key_F1, 1, 0, "miHelpAbout"});
}

// Depth-first and pre-order: each child is compared before its own subtree is searched, so with
// duplicate names the first in menu order wins. root itself is never compared.
TMenuItem* FindByName(TMenuItem* root, const std::string& name) {
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (item->Name == name)
            return item;
        if (TMenuItem* found = FindByName(item, name))
            return found;
    }
    return nullptr;
}

// Follows the order of QWidget::actions(). Only the text before the first tab is kept, so
// "&Open\tCtrl+O" gives "&Open", and text without a tab is kept whole.
std::vector<std::string> Shown(const QWidget* container) {
    std::vector<std::string> shown;
    for (const QAction* action : container->actions())
        shown.push_back(action->isSeparator()
                            ? "-"
                            : action->text().section(QLatin1Char('\t'), 0, 0).toStdString());
    return shown;
}

// Example: groups {5, 2} starts at the bar, takes the item just before the end of group 5 (View),
// then inserts a group-2 item at View's GroupEnd(2). groups must not be empty, because back() is
// read without a check.
TMenuItem* InsertByGroups(TMainMenu& menu, const std::vector<int>& groups,
                          const std::string& caption) {
    TMenuItem* parent = menu.Items();
    // Each index but the last descends one level. Writing the bound as level + 1 < size avoids
    // computing size() - 1 on an unsigned value.
    for (std::size_t level = 0; level + 1 < groups.size(); ++level)
        parent = parent->Items(parent->GroupEnd(groups[level]) - 1);
    const int group = groups.back();
    // The new item gets only the caption and the last group index: no shortcut, tag or name.
    return parent->Insert(parent->GroupEnd(group), NewItem({caption, {}, group}));
}

} // namespace velmora::test
