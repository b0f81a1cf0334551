// The framer as a user works with it: the real framer.so loaded by the add-on
// host into a main window that shows a recording, opened with F8, frames
// added and typed into through its grid, the traces stepped through in its
// list. Every Framer*Test.cpp and the averager's tests build on this fixture.
#pragma once

#include "HostTestSupport.h"
#include "TestSupport.h"

#include "../../addons/framer/uFramer.h"
#include "uMain.h"

#include "qelMenus.h"

#include <QPoint>
#include <Qt>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QWidget;

namespace velmora::test {

using Names = std::vector<std::string>;

// A native recording of one block, "cell", in mV and ms: a trace of the
// samples given per entry, one every intervalUs, each with that Scale; the
// block's value range yMin..yMax is in stored units.
std::string WriteNativeRecording(const TempDir& dir, const std::string& file,
                                 const std::vector<std::vector<std::int16_t>>& traces, std::int32_t intervalUs,
                                 float scale, double yMin = -100, double yMax = 100);

// A native recording of one block, "cell": trace k (0-based) holds the
// samples 2, 4, 6, 8 times k + 1, one every 1000 µs, Scale 0.5, and the
// block's baseline window is (0, 0). Over 1..3 ms trace k thus gives Mean
// 2 (k + 1), Maximum 3 (k + 1), Minimum k + 1.
std::string WriteScaledRecording(const TempDir& dir, const std::string& file, int traces = 4);

// The framer windows on the screen.
std::vector<framer::TRangerWnd*> Framers();

// A frame's "Invert" and "Store" check boxes, as the grid draws them.
bool Inverted(const framer::TRangerWnd* window, int frame);
bool Stored(const framer::TRangerWnd* window, int frame);

// The framer's own recent-files menu.
TMenuItem* RecentMenu(const framer::TRangerWnd* window);
// A direct item of a menu by its caption.
TMenuItem* FindCaption(TMenuItem* menu, const std::string& caption);

// Runs act on the modal dialog once it is up; whatever act leaves open is
// closed, so a failing check cannot hang the test.
void WhenModal(std::function<void(QWidget* dialog)> act, int tries = 50);
QPushButton* ButtonOf(QWidget* dialog, const QString& text);

class Framer : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void EraseSettings();

    // The program as it starts: the main window, the add-ons of folder, the
    // window shown and the command line's files read. Without a folder the
    // framer is the only add-on, whatever else the program folder holds.
    void Start(Names params = {}, const std::string& folder = {});
    // The end of the program: the main window closes (and with it the
    // add-on windows), then the add-ons go, then the window is freed.
    void Close();

    void ActivateMain();
    // F8 with the main window in front; the framer window it opened.
    framer::TRangerWnd* OpenFramer();

    // The Windows menu's entries after miCtrlTab, and the windows they bring.
    Names WindowEntries() const;
    std::vector<QWidget*> WindowEntryTags() const;

    Names MessageTexts() const { return Messages->Texts(); }

    // A folder holding copies of the named add-ons of the program folder.
    std::string AddonFolder(const Names& addons);

    TempDir Dir;
    TempDir Addons;
    std::unique_ptr<host::TMainForm> Form;
    std::unique_ptr<MessageRecorder> Messages;
    TDialogAnswers Dialogs;
    std::vector<TDialogAnswers::TAnswer>& Answers = Dialogs.Answers;
    std::vector<TDialogAnswers::TAsked>& Asked = Dialogs.Asked;
};

// A framer window opened on the four-trace recording, with its own keys.
class FramerWindow : public Framer {
protected:
    void SetUp() override;

    // A key pressed in the framer's grid, where the user works.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    QPoint CellCentre(int col, int row) const;
    void ClickCell(int col, int row);
    // Click a cell, Enter, type, Enter.
    void TypeInto(int col, int row, const std::string& text);
    // A frame's window: its Left Bound and Right Bound cells typed into.
    void TypeWindow(int row, const std::string& from, const std::string& to);
    void AddFrames(int count);
    // The current trace moved in the framer's list, as the arrow keys do.
    void ListDown();

    Names Column(int col);
    Names Results() { return Column(ResultCol); }
    std::string Title() const { return W->windowTitle().toStdString(); }

    framer::TRangerWnd* W = nullptr;
    TDrawGrid* G = nullptr;
};

} // namespace velmora::test
