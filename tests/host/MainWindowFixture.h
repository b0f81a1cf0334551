// The main window driven as a user drives it: started with files on its
// command line, shown on the offscreen platform, commands chosen by their
// shortcuts, the block list clicked and typed into, traces marked with the
// mouse. File dialogs are answered through the dialog hook, so the real
// command handlers run around them; the real reader plug-ins and the saver
// are loaded from the program folder. Every MainWindow*Test.cpp builds on
// this fixture.
#pragma once

#include "HostTestSupport.h"
#include "TestSupport.h"

#include "uMain.h"

#include "qelClasses.h"

#include <QPoint>
#include <Qt>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class QLabel;

namespace velmora::test {

using Names = std::vector<std::string>;

// The settings sections the main window keeps; each test starts without them.
inline constexpr const char* SettingsSections[] = {"TMainForm", "TMainForm.DataStore_Readers",
                                                   "TMainForm.RecentManager", "Windows Placement"};

// One channel named `channel`; the samples tell episode and index apart.
std::string WriteRecording(const TempDir& dir, const std::string& file, const std::string& channel,
                           int episodes = 3, int samples = 200);
// A recording that looks like the demo: two channels of sine sweeps.
std::string WriteSineRecording(const TempDir& dir, const std::string& file);

Names Paths(const TStringList& list);
std::string Text(const QLabel* label);

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void EraseSettings();

    // A new main window, shown and started as the program starts it.
    void Start(Names params = {});
    // Closes the window (which writes the settings) and frees it.
    void Close();

    // A shortcut pressed with the main window in front.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    QPoint CellCentre(int col, int row) const;
    void ClickCell(int col, int row);
    void FocusOn(QWidget* widget);
    // A right-button drag over the boxer's cells, from one to another.
    void MarkDrag(QPoint fromCell, QPoint toCell);

    Names Blocks() const;
    std::string Caption() const { return Form->windowTitle().toStdString(); }
    Names MessageTexts() const { return Messages->Texts(); }

    TempDir Dir;
    std::unique_ptr<host::TMainForm> Form;
    std::unique_ptr<MessageRecorder> Messages;
    TDialogAnswers Dialogs;
    std::vector<TDialogAnswers::TAnswer>& Answers = Dialogs.Answers;
    std::vector<TDialogAnswers::TAsked>& Asked = Dialogs.Asked;
};

} // namespace velmora::test
