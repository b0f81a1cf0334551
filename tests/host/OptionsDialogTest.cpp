// The options dialog's own pages: what it opens with, every control's name,
// caption and range, the General and Colors pages applied, cancelled and
// stored, and the Debug page's switches.
#include "OptionsDialogFixture.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;
using namespace velmora::test::options;

namespace {

// ---------------------------------------------------------------------------
// Opening

TEST_F(OptionsDialog, OpensWithTheMainWindowsCurrentStateOnTheGeneralPage) {
    // Both plug-ins are copied into this test's plug-in folder through Plugin, and the dialog's
    // reader list must show them in this same order.
    const Paths readers{Plugin("tr_accept.dlr"), Plugin("tr_refuse.dlr")};
    Main->DataStore.SetSaveMemory(true);
    SetReaders(readers);
    // Each main-window setting gets a known value before the dialog opens, so every field below
    // can be compared with it: a 4 by 5 grid, the left button only, '#' as the mark, 1234 points
    // and seven recent files.
    Main->Boxer->SetGrid(4, 5);
    Main->Boxer->MarkBtns = ssLeft;
    Main->Boxer->MarkChar = '#';
    Main->Boxer->SpeedPoints = 1234;
    Main->RecentManager.SetCapacity(7);
    Main->Storage.SetStoredBool("Compress", false);

    // The lambda runs while the dialog is modal and before any input, so these checks read only
    // what the dialog copied in when it opened.
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Options");
        EXPECT_EQ(dialog.PageControl->currentWidget(), dialog.GgPage);
        // The Debug tab starts hidden; only a Ctrl double click on the dialog brings it up, as the
        // Debug page test shows.
        EXPECT_FALSE(
            dialog.PageControl->isTabVisible(dialog.PageControl->indexOf(dialog.DebugPage)));
        EXPECT_EQ(dialog.BxCols->value(), 4);
        EXPECT_EQ(dialog.BxRows->value(), 5);
        EXPECT_TRUE(dialog.BxLeft->isChecked());
        EXPECT_FALSE(dialog.BxRight->isChecked());
        EXPECT_EQ(dialog.BxMark->text(), "#");
        EXPECT_EQ(dialog.GgSMPoints->value(), 1234);
        EXPECT_EQ(dialog.RecentFilesCount->value(), 7);
        EXPECT_FALSE(dialog.Compress->isChecked());
        EXPECT_TRUE(dialog.RRSaveMemory->isChecked());
        EXPECT_EQ(Items(dialog.RR), readers);
        // With readers listed, the first row is current, which is why Remove is enabled on
        // opening.
        EXPECT_EQ(dialog.RR->currentRow(), 0);
        EXPECT_TRUE(dialog.RRRemove->isEnabled());
        // Apply starts disabled because opening the dialog changes nothing.
        EXPECT_FALSE(dialog.BtnApply->isEnabled());
        // Filling the fields is no change: the boxer still paints.
        EXPECT_FALSE(Main->Boxer->IsUpdating());
    });
}

// Controls are looked up by object name, so a renamed control fails with its name in the message
// instead of dereferencing null.
TEST_F(OptionsDialog, ControlsCarryTheirNamesCaptionsAndRanges) {
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        // The '&' marks each mnemonic letter and is part of the text() being compared.
        const std::pair<const char*, const char*> captions[] = {
            {"BxLeft", "&Left mouse button"},
            {"BxRight", "&Right mouse button"},
            {"Compress", "Compress files"},
            {"RRAdd", "&Add..."},
            {"RRProps", "&Properties"},
            {"RRRemove", "&Remove"},
            {"RRSaveMemory", "&Unload Reader from memory after using (Save Memory)"},
            {"zzzShowCtrlTab", "zzzShowCtrlTab"},
            {"zzzShowActiveControlOnCtrlShiftAltF1", "zzzShowActiveControlOnCtrlShiftAltF1"},
            {"BtnOk", "Ok"},
            {"BtnCancel", "Cancel"},
            {"BtnApply", "&Apply"},
        };
        for (const auto& [name, caption] : captions) {
            auto* button = dialog.findChild<QAbstractButton*>(QString::fromLatin1(name));
            // An ASSERT leaves only the lambda; WithOptions still closes the dialog afterwards.
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->text().toStdString(), caption) << name;
        }
        // The minimum and maximum of each spin box; RecentFilesCount may reach 0, which a later
        // test uses to hide the recent-files submenu.
        const std::tuple<const char*, int, int> ranges[] = {{"BxCols", 1, 30},
                                                            {"BxRows", 1, 30},
                                                            {"GgSMPoints", 10, 10000},
                                                            {"RecentFilesCount", 0, 30}};
        for (const auto& [name, min, max] : ranges) {
            auto* spin = dialog.findChild<QSpinBox*>(QString::fromLatin1(name));
            ASSERT_NE(spin, nullptr) << name;
            EXPECT_EQ(spin->minimum(), min) << name;
            EXPECT_EQ(spin->maximum(), max) << name;
        }
        // Tabs are checked by index (General 0, Colors 1, Readers 2, Debug 3), and the hidden
        // Debug tab keeps its text.
        const QStringList pages{"General", "Colors", "Readers", "Debug"};
        for (int i = 0; i < pages.size(); ++i)
            EXPECT_EQ(dialog.PageControl->tabText(i), pages.at(i));
        EXPECT_EQ(dialog.BxMark->maxLength(), 1);
        // Being the default button, Ok is the one pressed by Enter in the dialog.
        EXPECT_TRUE(dialog.BtnOk->isDefault());
    });
}

// The dialog is as large as its controls need with the platform's fonts:
// no caption on any page is cut or runs past the dialog's edge.
TEST_F(OptionsDialog, EveryCaptionShowsWhole) {
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        for (int page = 0; page < dialog.PageControl->count(); ++page) {
            // Each page is made current in turn so that its widgets get laid out before they are
            // measured.
            dialog.PageControl->setCurrentIndex(page);
            // Pending layout events are handled before any size is read.
            QCoreApplication::processEvents();
            for (QAbstractButton* button :
                 dialog.PageControl->widget(page)->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(&dialog) || button->text().isEmpty())
                    continue;
                SCOPED_TRACE(button->text().toStdString());
                // A width below the size hint means the caption is clipped or elided.
                EXPECT_GE(button->width(), button->sizeHint().width());
                // The button's rectangle, mapped into dialog coordinates, must lie wholly inside
                // the dialog.
                const QRect onDialog(button->mapTo(&dialog, QPoint(0, 0)), button->size());
                EXPECT_TRUE(dialog.rect().contains(onDialog));
            }
        }
    });
}

// ---------------------------------------------------------------------------
// General and Colors pages

TEST_F(OptionsDialog, OkAppliesTheTypedSettingsAndTheBoxerPaintsOnceAtTheEnd) {
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        // Values are entered as keystrokes, so the dialog handles them exactly as it would a
        // user's edits.
        TypeNumber(dialog.BxCols, 5);
        TypeNumber(dialog.BxRows, 4);
        TypeNumber(dialog.GgSMPoints, 1500);
        // Nothing is applied yet, and the boxer waits to paint.
        EXPECT_TRUE(dialog.BtnApply->isEnabled());
        // After the first edit the boxer is held from painting, and the column count is still 3
        // because nothing is applied until Ok or Apply.
        EXPECT_TRUE(Main->Boxer->IsUpdating());
        EXPECT_EQ(Main->Boxer->ColCount(), 3);
        // This click flips Compress; the checks after Ok expect it off, so it must start ticked in
        // a fresh main window.
        ClickBox(dialog.Compress);
        // RRSaveMemory lives on the Readers page, so that tab is shown before the box is clicked.
        ShowPage(dialog, dialog.RRPage);
        ClickBox(dialog.RRSaveMemory);
        Press(dialog.BtnOk);
    });
    // After Ok, every typed value is applied in one go and the boxer paints again.
    EXPECT_FALSE(Main->Boxer->IsUpdating());
    EXPECT_EQ(Main->Boxer->ColCount(), 5);
    EXPECT_EQ(Main->Boxer->RowCount(), 4);
    EXPECT_EQ(Main->Boxer->SpeedPoints, 1500);
    EXPECT_TRUE(Main->DataStore.SaveMemory());
    EXPECT_FALSE(Main->CompressChoice());
    // The first Stored call closes the main window, which writes the settings file; the later
    // calls only read that file again.
    EXPECT_EQ(Stored("Compress"), "False");
    EXPECT_EQ(Stored("Boxer_ColCount"), "5");
    EXPECT_EQ(Stored("Boxer_RowCount"), "4");
    EXPECT_EQ(Stored("DataStore_SaveMemory"), "True");
}

TEST_F(OptionsDialog, CancelAfterApplyKeepsWhatWasApplied) {
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        EXPECT_FALSE(dialog.BtnApply->isEnabled());
        TypeNumber(dialog.BxCols, 6);
        ClickBox(dialog.Compress);
        // Apply commits the edits straight away and disables itself until the next change.
        Press(dialog.BtnApply);
        EXPECT_EQ(Main->Boxer->ColCount(), 6);
        EXPECT_FALSE(Main->CompressChoice());
        EXPECT_FALSE(dialog.BtnApply->isEnabled());
        // A second edit followed by Cancel has to be dropped, leaving the applied 6 columns and
        // the unticked Compress in place.
        TypeNumber(dialog.BxCols, 7);
        ClickBox(dialog.Compress);
        Press(dialog.BtnCancel);
    });
    EXPECT_EQ(Main->Boxer->ColCount(), 6);
    EXPECT_FALSE(Main->CompressChoice());
    EXPECT_FALSE(Main->Boxer->IsUpdating());
    // Reopening shows the applied values, not the ones that were cancelled.
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        EXPECT_EQ(dialog.BxCols->value(), 6);
        EXPECT_FALSE(dialog.Compress->isChecked());
    });
}

// One case: which boxes end up ticked and the mark-button set expected after Ok.
struct MarkButtonsCase {
    const char* Name;
    bool Left;
    bool Right;
    TShiftState Expected;
};

class OptionsMarkButtons : public OptionsDialog,
                           public ::testing::WithParamInterface<MarkButtonsCase> {};

TEST_P(OptionsMarkButtons, TheTickedButtonsAndNoOthersMarkTraces) {
    const MarkButtonsCase& c = GetParam();
    // Ctrl is put in the set first; since no expected value contains ssCtrl, Ok must replace the
    // whole set rather than only the two ticked bits.
    Main->Boxer->MarkBtns = ssLeft | ssRight | ssCtrl;
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        // SetTick clicks only when the state differs, so every case finishes with exactly the
        // ticks it names, whatever the start was.
        SetTick(dialog.BxLeft, c.Left);
        SetTick(dialog.BxRight, c.Right);
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Main->Boxer->MarkBtns, c.Expected);
}

// "None" expects the empty set 0, meaning no button marks traces.
INSTANTIATE_TEST_SUITE_P(Ticks, OptionsMarkButtons,
                         ::testing::Values(MarkButtonsCase{"Both", true, true,
                                                           TShiftState(ssLeft | ssRight)},
                                           MarkButtonsCase{"LeftOnly", true, false, ssLeft},
                                           MarkButtonsCase{"RightOnly", false, true, ssRight},
                                           MarkButtonsCase{"None", false, false, 0}),
                         CaseName<MarkButtonsCase>);

// The text typed into the mark field and the one character expected after Ok.
struct MarkSymbolCase {
    const char* Name;
    const char* Typed;
    char Expected;
};

class OptionsMarkSymbol : public OptionsDialog,
                          public ::testing::WithParamInterface<MarkSymbolCase> {};

TEST_P(OptionsMarkSymbol, IsAppliedAndStoredAsOneCharacter) {
    const MarkSymbolCase& c = GetParam();
    Main->Boxer->MarkChar = '*';
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        // The mark field is on the Colors page (CcPage).
        ShowPage(dialog, dialog.CcPage);
        EXPECT_EQ(dialog.BxMark->text(), "*");
        // TypeText clears the field with select-all and Backspace before typing, so an empty Typed
        // leaves the field empty.
        TypeText(dialog.BxMark, QString::fromLatin1(c.Typed));
        // Editing the mark holds the boxer's painting, just as the grid edits do.
        EXPECT_TRUE(Main->Boxer->IsUpdating());
        EXPECT_TRUE(dialog.BtnApply->isEnabled());
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Main->Boxer->MarkChar, c.Expected);
    // Closing the main window writes the settings, which are then read straight from the file.
    Main->close();
    // Stored as one character, a blank included, and read back so.
    EXPECT_EQ(OpenPlacementIni()->ReadString("TMainForm", "Boxer_MarkChar", "?"), std::string(1, c.Expected));
    // A fresh main window reads the stored character back; it is destroyed at the end of the test,
    // before TearDown resets Main.
    TMainForm again;
    again.show();
    EXPECT_EQ(again.Boxer->MarkChar, c.Expected);
}

// Traced: "" gives ' ', "x" gives 'x', and "+-" gives '+' because the field's maximum length of 1
// refuses the '-'.
INSTANTIATE_TEST_SUITE_P(Symbols, OptionsMarkSymbol,
                         ::testing::Values(MarkSymbolCase{"EmptyIsABlank", "", ' '},
                                           MarkSymbolCase{"Letter", "x", 'x'},
                                           // One character at most.
                                           MarkSymbolCase{"SecondCharacterRefused", "+-", '+'}),
                         CaseName<MarkSymbolCase>);

struct RecentShownCase {
    const char* Name;
    int Capacity;
    bool MenuVisible;
    int Shown;
};

class OptionsRecentShown : public OptionsDialog,
                           public ::testing::WithParamInterface<RecentShownCase> {};

// Even with a capacity of 8, the dialog shows 0 whenever the recent-files submenu is hidden.
TEST_P(OptionsRecentShown, CountIsZeroWhileTheSubmenuIsHidden) {
    const RecentShownCase& c = GetParam();
    Main->RecentManager.SetCapacity(c.Capacity);
    Main->MenuItem("RecentFilesMenu")->SetVisible(c.MenuVisible);
    WithOptions(*Main,
                [&](TToolsDlg& dialog) { EXPECT_EQ(dialog.RecentFilesCount->value(), c.Shown); });
}

INSTANTIATE_TEST_SUITE_P(Menu, OptionsRecentShown,
                         ::testing::Values(RecentShownCase{"Shown", 8, true, 8},
                                           RecentShownCase{"HiddenShowsZero", 8, false, 0},
                                           RecentShownCase{"ZeroCapacity", 0, true, 0}),
                         CaseName<RecentShownCase>);

TEST_F(OptionsDialog, RecentCountZeroHidesTheSubmenuWithItsSeparatorAndReopensAsZero) {
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        // Changing only the recent count enables Apply, but unlike the grid and mark edits it
        // leaves the boxer painting.
        TypeNumber(dialog.RecentFilesCount, 0);
        EXPECT_TRUE(dialog.BtnApply->isEnabled());
        EXPECT_FALSE(Main->Boxer->IsUpdating());
        Press(dialog.BtnOk);
    });
    EXPECT_EQ(Main->RecentManager.Capacity(), 0);
    EXPECT_FALSE(Main->MenuItem("RecentFilesMenu")->Visible());
    // The separator is hidden together with the submenu.
    EXPECT_FALSE(Main->MenuItem("RecentSep")->Visible());
    // Reopened, the field shows 0, as the hidden-submenu rule above requires.
    WithOptions(*Main, [&](TToolsDlg& dialog) { EXPECT_EQ(dialog.RecentFilesCount->value(), 0); });

    // Raising the count to 3 and applying shows both menu items again; setting 0 and pressing Ok
    // then hides them once more.
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        TypeNumber(dialog.RecentFilesCount, 3);
        Press(dialog.BtnApply);
        EXPECT_TRUE(Main->MenuItem("RecentFilesMenu")->Visible());
        EXPECT_TRUE(Main->MenuItem("RecentSep")->Visible());
        TypeNumber(dialog.RecentFilesCount, 0);
        Press(dialog.BtnOk);
    });
    // The submenu's visibility is stored alongside the capacity.
    EXPECT_EQ(Stored("RecentFilesMenu_Visible"), "False");
    EXPECT_EQ(Stored("RecentManager_Capacity"), "0");
}

// ---------------------------------------------------------------------------
// Debug page

struct DebugPageCase {
    // One case: the modifiers held during the double click and whether the Debug tab should then
    // be visible.
    const char* Name;
    Qt::KeyboardModifiers Modifiers;
    bool TabShown;
};

class OptionsDebugPage : public OptionsDialog,
                         public ::testing::WithParamInterface<DebugPageCase> {};

TEST_P(OptionsDebugPage, DoubleClickWithCtrlShowsItAndTheBoxesSetTheSwitchesAtOnce) {
    const DebugPageCase& c = GetParam();
    // ShowCtrlTab starts true, so its box opens ticked and the later click turns it off.
    Main->Debug.ShowCtrlTab = true;
    WithOptions(*Main, [&](TToolsDlg& dialog) {
        // The dialog's own background, below the pages and left of the buttons.
        QTest::mouseDClick(&dialog, Qt::LeftButton, c.Modifiers, QPoint(2, dialog.height() - 2));
        // The click lands on the dialog's background, and only the Ctrl variant should reveal the
        // tab.
        const int tab = dialog.PageControl->indexOf(dialog.DebugPage);
        EXPECT_EQ(dialog.PageControl->isTabVisible(tab), c.TabShown);
        // The Debug boxes mirror the main window's switches even while their tab is hidden.
        EXPECT_TRUE(dialog.zzzShowCtrlTab->isChecked());
        EXPECT_FALSE(dialog.zzzShowActiveControlOnCtrlShiftAltF1->isChecked());
        // Without Ctrl the page cannot be reached, so the switches keep their starting values
        // (false and true).
        if (!c.TabShown)
            return;
        ShowPage(dialog, dialog.DebugPage);
        // These boxes write the switches at once: Apply stays disabled and the Cancel below does
        // not undo them.
        ClickBox(dialog.zzzShowActiveControlOnCtrlShiftAltF1);
        ClickBox(dialog.zzzShowCtrlTab);
        EXPECT_TRUE(Main->Debug.ShowActiveControlOnCtrlShiftAltF1);
        EXPECT_FALSE(Main->Debug.ShowCtrlTab);
        EXPECT_FALSE(dialog.BtnApply->isEnabled());
        Press(dialog.BtnCancel);
    });
    // With the tab shown, both switches were flipped and survived Cancel; without it, they are
    // unchanged.
    EXPECT_EQ(Main->Debug.ShowActiveControlOnCtrlShiftAltF1, c.TabShown);
    EXPECT_EQ(Main->Debug.ShowCtrlTab, !c.TabShown);
}

INSTANTIATE_TEST_SUITE_P(Modifiers, OptionsDebugPage,
                         ::testing::Values(DebugPageCase{"WithCtrl", Qt::ControlModifier, true},
                                           DebugPageCase{"WithoutCtrl", Qt::NoModifier, false}),
                         CaseName<DebugPageCase>);

} // namespace
