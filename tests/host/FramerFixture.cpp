/*
 * Builds the recordings and the program setup that the framer tests share. Recordings are written
 * byte by byte in the native format, and framer windows are found among the visible top-level
 * widgets. Modal dialogs are driven from timers, and the main window runs with add-ons copied into
 * a temporary folder. Framer::SetUp clears the settings sections and skips when framer.so or
 * rdnative.dlr is missing. Start then builds the form, hooks and add-ons and waits until the form
 * reports Started, and Close undoes this in reverse. FramerWindow adds a four-trace recording, a
 * framer opened with F8, and helpers that click, key and type into its grid.
 */
#include "FramerFixture.h"

#include "../native/NativeFixtures.h"

#include "uCOM.h"
#include "uSplash.h"

#include "qelIni.h"
#include "qelModule.h"
#include "qelQtHooks.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace velmora::test {

using framer::TRangerWnd;
using host::TMainForm;
namespace fs = std::filesystem;

namespace {

// The settings sections the main window and the framer keep; each test
// starts without them.
const char* const FramerSettingsSections[] = {
    "TMainForm",  "TMainForm.DataStore_Readers", "TMainForm.RecentManager", "Windows Placement",
    "TRangerWnd", "TRangerWnd.MRUManager"};

} // namespace

// The bytes go in a fixed order: a format tag, the block header (name, value range, units), the
// trace count, one record per trace, and then the view state.
std::string WriteNativeRecording(const TempDir& dir, const std::string& file,
                                 const std::vector<std::vector<std::int16_t>>& traces, std::int32_t intervalUs,
                                 float scale, double yMin, double yMax) {
    NativeBytes bytes;
    bytes.Raw("RDT2").Byte('1').Int32(1);
    bytes.String("cell").Ext(yMin).Ext(yMax).String("mV").String("ms").String("");
    bytes.Int32(static_cast<std::int32_t>(traces.size()));
    for (const std::vector<std::int16_t>& samples : traces) {
        bytes.Double(0).String("").Byte(0).Single(scale);
        // Each trace's samples sit between its per-trace header (time, name, a byte, Scale) and
        // its interval and sample count.
        bytes.SmallInts(samples);
        bytes.Int32(1).Int32(intervalUs).Int32(static_cast<std::int32_t>(samples.size())).EmptyParams();
    }
    bytes.Int32(0).Int32(0);   // top and current trace
    bytes.Single(0).Single(0); // shift
    bytes.Single(1).Single(1); // scale
    bytes.Single(0).Single(0); // baseline window
    bytes.Single(0).Single(0); // reserved
    bytes.Byte(0).Byte(0);     // view mode, save mark
    // The whole file is written at once, and the path is returned so that it can go straight into
    // Start.
    WriteFileBytes(dir.File(file), bytes.Bytes);
    return dir.File(file);
}

std::string WriteScaledRecording(const TempDir& dir, const std::string& file, int traces) {
    std::vector<std::vector<std::int16_t>> samples;
    for (int k = 0; k < traces; ++k) {
        // f = k + 1. For example, k = 1 gives stored samples 4, 8, 12, 16, which Scale 0.5 turns
        // into 2, 4, 6, 8 mV, one per ms because the interval is 1000 µs.
        const auto f = static_cast<std::int16_t>(k + 1);
        samples.push_back({static_cast<std::int16_t>(2 * f), static_cast<std::int16_t>(4 * f),
                           static_cast<std::int16_t>(6 * f), static_cast<std::int16_t>(8 * f)});
    }
    return WriteNativeRecording(dir, file, samples, 1000, 0.5f);
}

std::vector<TRangerWnd*> Framers() {
    // Windows waiting on deleteLater are destroyed first, so the list holds only windows that are
    // still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<TRangerWnd*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("RangerWnd") && widget->isVisible())
            found.push_back(static_cast<TRangerWnd*>(widget));
    return found;
}

bool Inverted(const TRangerWnd* window, int frame) {
    // The flag is read from the frame's Params, not from the grid's drawing.
    return window->Frames->Items(frame)->Params.GetFlag(fsInvert);
}
bool Stored(const TRangerWnd* window, int frame) {
    return window->Frames->Items(frame)->Marked;
}

TMenuItem* RecentMenu(const TRangerWnd* window) {
    return window->Menu->ItemByName("miRecent");
}

// Only direct items are searched. It returns the first match, or nullptr when there is none.
TMenuItem* FindCaption(TMenuItem* menu, const std::string& caption) {
    for (int i = 0; i < menu->Count(); ++i)
        if (menu->Items(i)->Caption() == caption)
            return menu->Items(i);
    return nullptr;
}

void WhenModal(std::function<void(QWidget* dialog)> act, int tries) {
    // A zero-delay timer runs act from the event loop, after the caller has entered the dialog's
    // own loop. When no modal widget is up yet, it posts itself again up to tries times and then
    // records a failure instead of waiting forever.
    QTimer::singleShot(0, [act = std::move(act), tries] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            if (tries > 0)
                WhenModal(act, tries - 1);
            else
                ADD_FAILURE() << "no modal dialog";
            return;
        }
        act(dialog);
        // Closing whatever act left open ends the modal loop, so the test can go on.
        if (dialog->isVisible())
            dialog->close();
    });
}

QPushButton* ButtonOf(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Framer

void Framer::SetUp() {
    SetProgramFolder(BinDir());
    if (!fs::exists(BinDir() + "/framer.so") || !fs::exists(BinDir() + "/rdnative.dlr"))
        GTEST_SKIP() << "the framer or the native reader is not built";
    EraseSettings();
    SetApplicationTitle("Velmora");
    InstallShortCutDispatch();
    // The add-on count is reset so each test counts only the add-ons it loads.
    host::LoadedAddonCount() = 0;
}

void Framer::TearDown() {
    Close();
    // Erasing after Close also removes anything written to these sections while closing.
    EraseSettings();
    SetProgramFolder("");
}

void Framer::EraseSettings() {
    auto ini = OpenPlacementIni();
    for (const char* section : FramerSettingsSections)
        ini->EraseSection(section);
}

void Framer::Start(Names params, const std::string& folder) {
    Form = std::make_unique<TMainForm>(std::move(params));
    InstallQtHooks(Form.get());
    Messages = std::make_unique<MessageRecorder>();
    // With no folder given, a fresh folder holding only framer.so is used.
    host::LoadAddons(*Form, folder.empty() ? AddonFolder({"framer.so"}) : folder);
    Form->show();
    ActivateMain();
    // The ASSERT returns only from Start. A test that goes on after a failed start will also fail
    // its later checks.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Started(); }));
}

void Framer::Close() {
    // Close does nothing without a form, so TearDown works after a skip or a failed Start.
    if (!Form)
        return;
    // What a test changed (a baseline window, an average) is dropped.
    Messages->Answer = IDNO;
    Form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (TRangerWnd* left : Framers()) {
        ADD_FAILURE() << "a framer window outlived the main window";
        // A surviving framer window is deleted so that it can't leak into the next test.
        delete left;
    }
    // Add-ons are unloaded only after their windows are gone and before the form is freed.
    host::UnloadAddons();
    Form.reset();
    Messages.reset();
    ClearHostHooks();
}

void Framer::ActivateMain() {
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
}

TRangerWnd* Framer::OpenFramer() {
    ActivateMain();
    // Windows that were open before F8 are left out, so only the window this press opened is
    // counted. Anything other than exactly one gives a failure and nullptr.
    const std::vector<TRangerWnd*> before = Framers();
    QTest::keyClick(Form.get(), Qt::Key_F8);
    std::vector<TRangerWnd*> opened;
    for (TRangerWnd* window : Framers())
        if (std::find(before.begin(), before.end(), window) == before.end())
            opened.push_back(window);
    if (opened.size() != 1) {
        ADD_FAILURE() << "F8 opened " << opened.size() << " framer windows";
        return nullptr;
    }
    TRangerWnd* window = opened.front();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return window;
}

Names Framer::WindowEntries() const {
    const TMenuItem* windows = Form->MenuItem("miWindows");
    Names entries;
    for (int i = windows->IndexOf(Form->MenuItem("miCtrlTab")) + 1; i < windows->Count(); ++i)
        entries.push_back(windows->Items(i)->Caption());
    return entries;
}

std::vector<QWidget*> Framer::WindowEntryTags() const {
    const TMenuItem* windows = Form->MenuItem("miWindows");
    std::vector<QWidget*> tags;
    for (int i = windows->IndexOf(Form->MenuItem("miCtrlTab")) + 1; i < windows->Count(); ++i)
        tags.push_back(reinterpret_cast<QWidget*>(windows->Items(i)->Tag));
    return tags;
}

std::string Framer::AddonFolder(const Names& addons) {
    for (const std::string& name : addons)
        if (!fs::exists(Addons.File(name)))
            fs::copy_file(BinDir() + "/" + name, Addons.File(name));
    return Addons.Path();
}

// ---------------------------------------------------------------------------
// FramerWindow

void FramerWindow::SetUp() {
    Framer::SetUp();
    // GTEST_SKIP in Framer::SetUp returns only from that function, so this SetUp has to check for
    // the skip itself.
    if (IsSkipped())
        return;
    Start({WriteScaledRecording(Dir, "cell.vmr")});
    ASSERT_EQ(Form->DataStore.Count(), 1);
    W = OpenFramer();
    ASSERT_NE(W, nullptr);
    G = W->Grid;
}

void FramerWindow::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(G, key, modifiers);
}

QPoint FramerWindow::CellCentre(int col, int row) const {
    // Grid coordinates start above the header; the viewport's below it.
    return G->CellRect(col, row).center() - QPoint(0, G->CellRect(0, 0).height());
}

void FramerWindow::ClickCell(int col, int row) {
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, CellCentre(col, row));
}

void FramerWindow::TypeInto(int col, int row, const std::string& text) {
    ClickCell(col, row);
    // The click must have made that cell current. These ASSERTs return from TypeInto only.
    ASSERT_EQ(G->Col(), col);
    ASSERT_EQ(G->Row(), row);
    Key(Qt::Key_Return);
    QLineEdit* editor = G->InplaceEditor();
    ASSERT_NE(editor, nullptr) << "no editor on cell " << col << ", " << row;
    // Selecting all first makes the typed text replace the cell's old text.
    editor->selectAll();
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    // The item view closes its editor from the event loop.
    QCoreApplication::processEvents();
    EXPECT_FALSE(G->EditorMode());
}

void FramerWindow::TypeWindow(int row, const std::string& from, const std::string& to) {
    // Setting columns start at FirstSettingCol, and each bound's setting index is added to it.
    TypeInto(FirstSettingCol + fsLeftBound, row, from);
    TypeInto(FirstSettingCol + fsRightBound, row, to);
}

void FramerWindow::AddFrames(int count) {
    for (int i = 0; i < count; ++i)
        Key(Qt::Key_N, Qt::ControlModifier);
}

// A list with no current line yet takes Home to the first (the trace
// already current) before Down moves on.
void FramerWindow::ListDown() {
    QListWidget* list = W->TT->TraceList();
    if (list->currentRow() < 0)
        QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down);
}

Names FramerWindow::Column(int col) {
    Names texts;
    // Row 1 is the first row read, so the header row is left out and there is one text per frame.
    for (int row = 1; row < G->RowCount(); ++row)
        texts.push_back(CellText(G, col, row));
    return texts;
}

} // namespace velmora::test
