// The main window at start-up: empty or with files on its command line, the
// size and labels a new user first sees, and the traces it shows on screen
// and in the program's own screenshot.
#include "MainWindowFixture.h"

#include "../abf/AbfFixtures.h"

#include "qelGrids.h"
#include "qelProgress.h"
#include "qelSysUtils.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;

namespace {

// ---------------------------------------------------------------------------
// Start-up

TEST_F(MainWindow, StartsEmptyWithTheProgramCaption) {
    Start();
    EXPECT_EQ(Caption(), " Velmora 4.1");
    EXPECT_EQ(Form->DataStore.Count(), 0);
    EXPECT_EQ(Text(Form->BlockPanel), "No Blocks");
    EXPECT_EQ(Text(Form->SBView), "Real");
    EXPECT_EQ(Text(Form->SBScale), "");
    EXPECT_EQ(Text(Form->SBShift), "");
    // Two rows: the header row 0 and one blank row 1, which is present even with no blocks.
    EXPECT_EQ(Form->Grid->RowCount(), 2);
    // CellText takes the column first and the row second.
    EXPECT_EQ(CellText(Form->Grid, 1, 0), "Block Name");
    EXPECT_EQ(CellText(Form->Grid, 2, 0), "Traces Count");
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "");
    // The readers of the program folder were found, and the open dialog
    // offers their files.
    EXPECT_GE(Form->DataStore.Readers().Count(), 5);
    EXPECT_NE(Form->DlgOpen.Filter.find("*.abf"), std::string::npos) << Form->DlgOpen.Filter;

    // Clicks and keys on the blank row of an empty list do nothing.
    ClickCell(0, 1);
    FocusOn(Form->Grid);
    QTest::keyClick(Form->Grid, Qt::Key_Space);
    QTest::keyClick(Form->Grid, Qt::Key_Return);
    // Return on the blank row does not open the name editor.
    EXPECT_FALSE(Form->Grid->EditorMode());
    EXPECT_EQ(Form->DataStore.Count(), 0);
    EXPECT_TRUE(MessageTexts().empty());
}

// One command-line case: the files given, the block names they should produce and the name the
// store should get.
struct TCommandLineCase {
    const char* Title;
    Names Files;          // file names in the test folder, in command-line order
    Names Expected;       // block names
    const char* FileName; // the store's file name, inside the test folder
};
// Lets gtest print a case by its title instead of dumping its bytes.
void PrintTo(const TCommandLineCase& c, std::ostream* os) {
    *os << c.Title;
}

class CommandLine : public MainWindow, public ::testing::WithParamInterface<TCommandLineCase> {};

// Writes each file of the case, starts the window with them on its command line, and checks
// blocks, caption, list, boxer and open dialog.
TEST_P(CommandLine, ReadsTheFilesInTheOrderGiven) {
    const TCommandLineCase& c = GetParam();
    Names paths;
    for (const std::string& file : c.Files)
        paths.push_back(WriteRecording(Dir, file, ChangeFileExt(file, "") == "zeta" ? "Z" : "A"));
    Start(paths);
    EXPECT_EQ(Blocks(), c.Expected);
    // A single file names the store after itself. Two files name it COLLECTION in the same folder.
    EXPECT_EQ(Form->DataStore.FileName, Dir.File(c.FileName));
    EXPECT_EQ(Caption(), "Velmora - " + Dir.File(c.FileName));
    EXPECT_EQ(Text(Form->BlockPanel), "Block: " + c.Expected.front());
    // The boxer shows the first block of the store.
    EXPECT_EQ(Form->Boxer->Block(), Form->DataStore.Items(0));
    // One list row per block, plus the header row.
    EXPECT_EQ(Form->Grid->RowCount(), static_cast<int>(c.Expected.size()) + 1);
    EXPECT_EQ(Form->Grid->Row(), 1);
    EXPECT_EQ(Form->Grid->Col(), 1);
    EXPECT_EQ(CellText(Form->Grid, 1, 1), c.Expected.front());
    // The count cell reads "marked : total"; WriteRecording's default of three episodes gives
    // three traces, none marked.
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "0 : 3");
    // The open dialog keeps the command-line order, unsorted, as its current file list.
    EXPECT_EQ(Form->DlgOpen.Files, paths);
    EXPECT_TRUE(MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, CommandLine,
                         ::testing::Values(TCommandLineCase{"OneFileKeepsTheReadersNames",
                                                            {"zeta.abf"},
                                                            {"Z"},
                                                            "zeta.abf"},
                                           TCommandLineCase{"TwoFilesUnsortedWithTheirPrefixes",
                                                            {"zeta.abf", "alpha.abf"},
                                                            {"zeta.Z", "alpha.A"},
                                                            "COLLECTION"}),
                         [](const auto& info) { return std::string(info.param.Title); });

// ---------------------------------------------------------------------------
// What the window looks like

int DistinctColours(const QImage& image, const QRect& area) {
    // The alpha byte is masked off, so two pixels that differ only in alpha count as one colour.
    // Both edges of the area are included.
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y) & 0xffffff);
    return static_cast<int>(colours.size());
}

// Counts the pixels of the area whose colour, alpha ignored, equals the given one.
int PixelsOf(const QImage& image, const QRect& area, QRgb colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff) ? 1 : 0;
    return n;
}

// The files of the command line are read in a window already on the screen
// and painted, never in a black one behind the splash, and a long read
// moves its progress (which lets the window repaint) as it goes.
TEST_F(MainWindow, TheFilesOfTheCommandLineAreReadInAPaintedWindow) {
    // Counts paint events sent to the form. Returning false lets every event still reach the form.
    struct TPaintCounter : QObject {
        int Paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            Paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // A progress display that only records each position it is given.
    struct TSteps : IProgressDisplay {
        std::vector<int>* Positions;
        explicit TSteps(std::vector<int>* positions) : Positions(positions) {}
        void SetCaption(const std::string&) override {}
        void SetRange(int, int) override {}
        void SetPosition(int position) override { Positions->push_back(position); }
    };
    // -1 means no progress display has been asked for yet, so the first request records how many
    // paints came before it.
    int paintsBeforeReading = -1;
    std::vector<int> positions;
    // Six sweeps of a million samples on two channels: 24 MB of data to
    // read (a channel recorded alone would stay where it lies in the file).
    abf::TAbfSpec layout = OneChannelSpec(6, 1000000);
    layout.Sequence = {0, 1};
    layout.Channels[0].Name = "Long";
    layout.Channels[1].Name = "Other";
    const std::string recording = WriteAbfFixture(Dir, "long.abf", layout);
    // The window is built by hand instead of through Start, so the paint counter and the progress
    // factory are in place before it is shown.
    Form = std::make_unique<TMainForm>(Names{recording});
    InstallQtHooks(Form.get());
    Messages = std::make_unique<MessageRecorder>();
    const TProgressDisplayFactory previous =
        SetProgressDisplayFactory([&](void*) -> std::unique_ptr<IProgressDisplay> {
            if (paintsBeforeReading < 0)
                paintsBeforeReading = counter.Paints;
            return std::make_unique<TSteps>(&positions);
        });
    // The filter goes in before show, so the first paint is counted.
    Form->installEventFilter(&counter);
    Form->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Started(); }));
    // The previous factory comes back before any assertion can end the test, so later tests get
    // the normal progress display.
    SetProgressDisplayFactory(previous);
    Form->removeEventFilter(&counter);
    ASSERT_EQ(Blocks(), (Names{"Long", "Other"}));
    // More than zero paints before the first progress display means the form was painted before
    // reading.
    EXPECT_GT(paintsBeforeReading, 0);
    // At least three positions show that the read reported its progress more than once along the
    // way.
    EXPECT_GE(positions.size(), 3u) << "the read moved its progress " << positions.size() << " times";
}

TEST_F(MainWindow, TheWindowShowsTheTraces) {
    Start({WriteSineRecording(Dir, "demo.abf")});
    ASSERT_EQ(Form->Boxer->Block()->Count(), 6);
    const QImage shot = Form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The boxer's rectangle is mapped into form coordinates, because grab() renders the whole
    // form.
    const QRect boxer(Form->Boxer->mapTo(Form.get(), QPoint(0, 0)), Form->Boxer->size());
    ASSERT_TRUE(shot.rect().contains(boxer));
    // Four or more colours means more than background and frame were drawn.
    EXPECT_GE(DistinctColours(shot, boxer), 4);
    // Unmarked traces are blue, and there are many such pixels: six sines.
    EXPECT_GT(PixelsOf(shot, boxer, qRgb(0, 0, 255)), 300);
    EXPECT_EQ(PixelsOf(shot, boxer, qRgb(255, 0, 0)), 0);

    // A marked trace turns red.
    MarkDrag({0, 0}, {0, 0});
    const QImage marked = Form->grab().toImage();
    EXPECT_GT(PixelsOf(marked, boxer, qRgb(255, 0, 0)), 50);
}

// Runs the built program as a child process on the offscreen platform, with its own settings file
// in the test folder. It checks the screenshot it writes and the line it prints. Every path is
// single-quoted for the shell, and stdin comes from /dev/null so the program cannot wait for
// input.
TEST_F(MainWindow, TheProgramWritesAScreenshot) {
    const std::string program = BinDir() + "/velmora";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << "the program is not built";
    const std::string recording = WriteSineRecording(Dir, "demo.abf");
    const std::string picture = Dir.File("shot.png");
    const std::string command = "QT_QPA_PLATFORM=offscreen VELMORA_INI='" +
                                Dir.File("velmora.INI") + "' '" + program + "' '" + recording +
                                "' --screenshot '" + picture + "' >'" + Dir.File("out.txt") +
                                "' 2>'" + Dir.File("err.txt") + "' </dev/null";
    const int status = std::system(command.c_str());
    // WIFEXITED is false when the child died from a signal, which would make the exit status
    // meaningless.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileText(Dir.File("err.txt"));
    // The program prints the picture's path and a newline to its standard output, which is
    // redirected to out.txt.
    EXPECT_EQ(ReadFileText(Dir.File("out.txt")), picture + "\n");
    QImage shot;
    ASSERT_TRUE(shot.load(QString::fromStdString(picture)));
    EXPECT_GE(shot.width(), 300);
    EXPECT_GE(shot.height(), 200);
    EXPECT_GE(DistinctColours(shot, shot.rect()), 6);
    EXPECT_GT(PixelsOf(shot, shot.rect(), qRgb(0, 0, 255)), 300);
    // The program kept its settings where it was told to.
    EXPECT_TRUE(std::filesystem::exists(Dir.File("velmora.INI")));
}

// ---------------------------------------------------------------------------
// The first window a new user sees

TEST(MainWindowSize, AtLeast1000By650OrMostOfASmallerScreen) {
    // The expected sizes are three quarters of the screen, raised to at least 1000×650 and kept
    // within nine tenths of it. For a 1024×768 screen: three quarters gives 768×576; raising gives
    // 1000×650; the width is then cut to 921, nine tenths of 1024 (921.6) truncated. The height of
    // 650 already fits under 691.
    const struct {
        QSize Screen, Expected;
    } cases[] = {{{1600, 1000}, {1200, 750}}, {{1920, 1200}, {1440, 900}},
                 {{1280, 800}, {1000, 650}},  {{1024, 768}, {921, 650}},
                 {{800, 600}, {720, 540}},    {{3840, 2160}, {2880, 1620}}};
    for (const auto& c : cases)
        EXPECT_EQ(DefaultMainFormSize(c.Screen), c.Expected) << c.Screen.width();
}

// The window must open at the size DefaultMainFormSize gives for the primary screen. Each header
// must fit its column, and all three columns must fit the list's viewport.
TEST_F(MainWindow, OpensAtTheDefaultSizeWithHeadersThatFit) {
    Start();
    EXPECT_EQ(Form->size(),
              DefaultMainFormSize(QGuiApplication::primaryScreen()->availableGeometry().size()));
    int columns = 0;
    for (int col = 0; col < 3; ++col) {
        const std::string header = CellText(Form->Grid, col, 0);
        // The text is measured in both the grid's font and the header's font, and the wider one is
        // used, so the check holds whichever font draws the header.
        const int text = std::max(
            QFontMetrics(Form->Grid->font()).horizontalAdvance(QString::fromStdString(header)),
            QFontMetrics(Form->Grid->horizontalHeader()->font())
                .horizontalAdvance(QString::fromStdString(header)));
        // Padding is counted on both sides of the text.
        EXPECT_LE(text + 2 * TDrawGrid::CellTextPadding, Form->Grid->ColWidths(col)) << header;
        columns += Form->Grid->ColWidths(col);
    }
    // A column total wider than the viewport would push the last header partly out of view.
    EXPECT_LE(columns, Form->Grid->viewport()->width()) << "the last header is cut by the list";
}

TEST_F(MainWindow, AnOpenedFileHasTheKeyboardOnTheBoxerAndLabelsThatFit) {
    // Twelve traces, so Page Down and End have somewhere to go.
    const std::string recording = WriteRecording(Dir, "cell.abf", "Cell", 12, 200);
    Start({recording});
    // Focus reaches the boxer after the read, so the test waits for it instead of checking once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Boxer->hasFocus(); }));
    const int top = Form->Boxer->TopIndex;
    // Keys go where the keyboard is, as the window system sends them.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_GT(Form->Boxer->TopIndex, top) << "Page Down went elsewhere";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    // End moves to the last trace: index 11 of 12.
    EXPECT_EQ(Form->Boxer->ItemIndex, 11);
    // Every label line of a page shows whole: no "..." where there is room.
    const QFontMetrics metrics(Form->Boxer->Canvas().Font.Font);
    // Label lines are separated by '\r'. The loop runs while start is at most the size, so a line
    // after a trailing '\r' is checked too. min() turns npos into the end of the label.
    for (const std::string& line : {Form->Boxer->TraceLabel(0, true)}) {
        std::size_t start = 0;
        while (start <= line.size()) {
            const auto end = std::min(line.find('\r', start), line.size());
            const QString piece = QString::fromStdString(line.substr(start, end - start));
            EXPECT_LE(metrics.horizontalAdvance(piece), Form->Boxer->CellWidth) << line;
            start = end + 1;
        }
    }
    // The two labels the boxer gives for the first trace, with its flag false and true, are the
    // same text.
    EXPECT_EQ(Form->Boxer->TraceLabel(0, false), Form->Boxer->TraceLabel(0, true));

    // The same file is opened again with the list focused; the focus must move back to the boxer
    // afterwards.
    Answers.push_back({Names{recording}});
    FocusOn(Form->Grid);
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Form->Boxer->hasFocus(); }));
}

// Starts the window with a path relative to the current folder. The folder is put back right after
// Start, so the rest of the test and later tests run in the original one. The store and the dialog
// must hold the absolute path.
TEST_F(MainWindow, AFileNamedRelativeOnTheCommandLineIsKeptByItsAbsolutePath) {
    const std::string recording = WriteRecording(Dir, "cell.abf", "Cell");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(Dir.Path());
    Start({"./cell.abf"});
    std::filesystem::current_path(before);
    EXPECT_EQ(Blocks(), Names{"Cell"});
    EXPECT_EQ(Form->DataStore.FileName, recording);
    EXPECT_EQ(Form->DlgOpen.Files, Names{recording});
    // The open dialog's folder ends with a separator.
    EXPECT_EQ(Form->DlgOpen.InitialDir, Dir.Path() + "/");
}

TEST_F(MainWindow, AFreshSettingsFileMarksWithAStar) {
    Start();
    EXPECT_EQ(Form->Boxer->MarkChar, '*');
}

} // namespace
