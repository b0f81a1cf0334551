/*
 * Implements the main-window fixture and its helpers: writing ABF recordings into the test's
 * temporary folder, starting and closing a TMainForm, and sending keys, clicks and drags to it.
 * SetUp points the program folder at the build's binaries and erases the saved settings before
 * each test. Start must run before any helper that touches Form. TearDown closes the window before
 * it clears the program folder, and Close also drops the message recorder and the host hooks, so
 * the next test begins without them.
 */
#include "MainWindowFixture.h"

#include "../abf/AbfFixtures.h"

#include "qelHooks.h"
#include "qelMenus.h"
#include "qelModule.h"
#include "qelQtHooks.h"
#include "qelSaver.h"
#include "qelTools.h"

#include <QLabel>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <utility>

namespace velmora::test {

using host::TMainForm;

std::string WriteRecording(const TempDir& dir, const std::string& file, const std::string& channel,
                           int episodes, int samples) {
    abf::TAbfSpec layout = OneChannelSpec(episodes, samples);
    layout.Channels[0].Name = channel;
    return WriteAbfFixture(dir, file, layout);
}

// Six episodes of 400 samples over two channels; each sample is a sine making 1 to 3 cycles per
// 400 samples by episode % 3, shifted by position radians, with its amplitude growing 20% per
// episode. For example, episode 4 gives 4 % 3 = 1, so two cycles at 1.8 times the amplitude of
// episode 0.
std::string WriteSineRecording(const TempDir& dir, const std::string& file) {
    abf::TAbfSpec layout = OneChannelSpec(6, 400);
    layout.Sequence = {0, 1};
    layout.Channels[1].Name = "Im";
    layout.Channels[1].Units = "nA";
    return WriteAbfFixture(dir, file, layout, [](int episode, int position, std::int64_t index) {
        const double phase =
            static_cast<double>(index) / 400.0 * 2 * 3.14159265358979 * (1 + episode % 3);
        return std::round(8000 * std::sin(phase + position) * (1 + 0.2 * episode));
    });
}

Names Paths(const TStringList& list) {
    Names items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.Strings(i));
    return items;
}

std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

void MainWindow::SetUp() {
    SetProgramFolder(BinDir());
    // Skips the test when rdabf.dlr or the saver is missing from the binary folder, so the
    // settings are only erased for a test that will run.
    if (!std::filesystem::exists(BinDir() + "/rdabf.dlr") ||
        !std::filesystem::exists(BinDir() + "/" + SaverFileName()))
        GTEST_SKIP() << "the reader plug-ins or the saver are not built";
    EraseSettings();
    SetApplicationTitle("Velmora");
    InstallShortCutDispatch();
}

void MainWindow::TearDown() {
    // Close returns at once when Start was never called, so a skipped test tears down without a
    // window.
    Close();
    SetProgramFolder("");
}

void MainWindow::EraseSettings() {
    auto ini = OpenPlacementIni();
    for (const char* section : SettingsSections)
        ini->EraseSection(section);
}

void MainWindow::Start(Names params) {
    Form = std::make_unique<TMainForm>(std::move(params));
    InstallQtHooks(Form.get());
    Messages = std::make_unique<MessageRecorder>();
    Form->show();
    Form->activateWindow();
    // Waits first for the window to become active and then for Form->Started(), so the test's
    // first key or click reaches a window that has finished starting.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Started(); }));
}

void MainWindow::Close() {
    if (!Form)
        return;
    // The window is closed before it is freed so its close handling runs; the hooks it installed
    // are cleared only once it is gone.
    Form->close();
    Form.reset();
    Messages.reset();
    ClearHostHooks();
}

void MainWindow::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(Form.get(), key, modifiers);
}

// For example, with a 20-pixel header row, a cell whose grid rectangle has its centre at y = 30
// lands at y = 10 in the viewport.
QPoint MainWindow::CellCentre(int col, int row) const {
    // Grid coordinates start above the header; the viewport's below it.
    return Form->Grid->CellRect(col, row).center() -
           QPoint(0, Form->Grid->CellRect(0, 0).height());
}

void MainWindow::ClickCell(int col, int row) {
    QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, CellCentre(col, row));
}

void MainWindow::FocusOn(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->hasFocus(); }));
}

void MainWindow::MarkDrag(QPoint fromCell, QPoint toCell) {
    TBoxer* boxer = Form->Boxer;
    // Each point lies 5 pixels inside its cell's top-left corner, so the press and the release
    // land inside the cells rather than on their borders.
    const QPoint from = boxer->CellOrigin(fromCell.x(), fromCell.y()) + QPoint(5, 5);
    const QPoint to = boxer->CellOrigin(toCell.x(), toCell.y()) + QPoint(5, 5);
    QTest::mousePress(boxer, Qt::RightButton, {}, from);
    QTest::mouseMove(boxer, to);
    QTest::mouseRelease(boxer, Qt::RightButton, {}, to);
}

Names MainWindow::Blocks() const {
    Names names;
    for (int i = 0; i < Form->DataStore.Count(); ++i)
        names.push_back(Form->DataStore.Items(i)->Name);
    return names;
}

} // namespace velmora::test
