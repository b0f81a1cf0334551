// Figures from the program: `velmora FILE --figure OUT` run as a user runs
// it (success and every failure's status), and File > Export Figure with
// its dialog answered.
#include "MainWindowFixture.h"
#include "uFigureDialog.h"

#include "qelMenus.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;

namespace {

// Runs the built program as a separate process through the shell. VELMORA_INI is set to a file in
// the test's own folder, so the run uses that settings file.
class FigureCommand : public MainWindow {
protected:
    struct TRun {
        int Status = -1;
        std::string Out, Err;
    };
    // The arguments are pasted into the command unquoted, so callers single-quote any path
    // themselves. Standard output and standard error go to files in Dir that are read back after
    // the run. Standard input comes from /dev/null, so any read of it gets end of file at once.
    TRun Run(const std::string& arguments) {
        const std::string program = BinDir() + "/velmora";
        const std::string command = "VELMORA_INI='" + Dir.File("velmora.INI") + "' '" + program + "' " +
                                    arguments + " >'" + Dir.File("out.txt") + "' 2>'" +
                                    Dir.File("err.txt") + "' </dev/null";
        const int status = std::system(command.c_str());
        TRun run;
        // std::system returns a wait status. When the program died from a signal, WIFEXITED is
        // false and Status stays -1, which no case expects, so a crash fails the check instead of
        // passing as a code.
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadFileText(Dir.File("out.txt"));
        run.Err = ReadFileText(Dir.File("err.txt"));
        return run;
    }
};

TEST_F(FigureCommand, WritesEachFormatAndSaysWhere) {
    // Skipping keeps a build without the program from failing these tests.
    if (!std::filesystem::exists(BinDir() + "/velmora"))
        GTEST_SKIP() << "the program is not built";
    const std::string recording = WriteSineRecording(Dir, "demo.abf");
    // Each case gives an output name whose extension chooses the format, extra options, and the
    // first bytes that format's file must begin with.
    const struct {
        const char* File;
        const char* Options;
        const char* Starts;
    } cases[] = {{"one.svg", "--trace 2", "<?xml"},
                 {"over.pdf", "--overlay --block 1", "%PDF-"},
                 {"one.png", "", "\x89PNG"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string out = Dir.File(c.File);
        // Without a display: the command needs none.
        const TRun run = Run("'" + recording + "' --figure '" + out + "' " + c.Options);
        EXPECT_EQ(run.Status, 0) << run.Err;
        // On success, standard output holds just the written path and a newline.
        EXPECT_EQ(run.Out, out + "\n");
        // rfind(Starts, 0) gives 0 only when the file begins with Starts, and npos otherwise.
        EXPECT_EQ(ReadFileText(out).rfind(c.Starts, 0), 0u);
    }
    const std::string svg = ReadFileText(Dir.File("one.svg"));
    // one.svg was asked for with --trace 2, so its text must name that trace.
    EXPECT_NE(svg.find("Trace 2 of "), std::string::npos);
    EXPECT_NE(svg.find("<polyline"), std::string::npos);
    const QImage png(QString::fromStdString(Dir.File("one.png")));
    // No size option was given for one.png, so this checks the size the program uses by default.
    EXPECT_EQ(png.size(), QSize(1200, 800));
}

TEST_F(FigureCommand, FailuresSayWhyAndWriteNothing) {
    if (!std::filesystem::exists(BinDir() + "/velmora"))
        GTEST_SKIP() << "the program is not built";
    // The paths are quoted once here, so the case strings below can simply join them.
    const std::string recording = "'" + WriteSineRecording(Dir, "demo.abf") + "'";
    const std::string out = "'" + Dir.File("f.svg") + "'";
    const struct {
        std::string Arguments;
        int Status;
        const char* Says;
    } cases[] = {
        {recording + " --figure " + out + " --trace 999", 1, "has no trace 999"},
        {recording + " --figure " + out + " --block 7", 1, "has no block 7"},
        {"'" + Dir.File("missing.abf") + "' --figure " + out, 1, "missing.abf"},
        {recording + " --figure '" + Dir.File("no/folder/f.svg") + "'", 1, "Cannot write"},
        {recording + " --figure '" + Dir.File("f.jpg") + "'", 1, "Unknown figure format"},
        {recording + " --figure " + out + " --trace 0", 2, "usage: velmora"},
        {recording + " --figure " + out + " --block x", 2, "usage: velmora"},
        {recording + " --overlay", 2, "usage: velmora"},
        {"--figure " + out, 2, "usage: velmora"},
        {recording + " " + recording + " --figure " + out, 2, "usage: velmora"},
        {recording + " --figure", 2, "usage: velmora"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments);
        const TRun run = Run(c.Arguments);
        // Status 1 covers a well-formed command that fails (a trace, block, input, folder or
        // format that isn't there). Status 2 with the usage text covers a malformed command line:
        // trace 0, a block that is no number, no --figure, no recording, two recordings, or
        // --figure without a path.
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
        // Every case names f.svg or f.jpg, so a file left by any case would fail this and each
        // later case.
        EXPECT_FALSE(std::filesystem::exists(Dir.File("f.svg")));
        EXPECT_FALSE(std::filesystem::exists(Dir.File("f.jpg")));
    }
}

// Replaces the figure dialog with a hook that stores what it was offered in Offered, overwrites
// the choice with Answer, and returns true. TearDown puts the previous hook back, so later tests
// don't inherit this one.
class ExportFigure : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        Previous = SetFigureDialogHook([this](TFigureChoice& choice) {
            Offered = choice;
            choice = Answer;
            return true;
        });
    }
    void TearDown() override {
        SetFigureDialogHook(Previous);
        MainWindow::TearDown();
    }
    TFigureDialogHook Previous;
    TFigureChoice Offered, Answer;
};

TEST_F(ExportFigure, ThePageAsTheBoxerShowsItAndTheChoiceIsRemembered) {
    Start();
    // Export stays disabled until a recording is open.
    EXPECT_FALSE(Form->MenuItem("miExportFigure")->Enabled());
    const Names files{WriteSineRecording(Dir, "demo.abf")};
    Form->OpenFiles(&files, 0, false);
    ASSERT_TRUE(Form->MenuItem("miExportFigure")->Enabled());
    Answer = {TFigureKind::Page, QSize(600, 400), Dir.File("page.png")};
    Form->MenuItem("miExportFigure")->Click();
    // The first export offers a default-constructed choice.
    EXPECT_EQ(Offered, TFigureChoice{}); // the defaults at first
    const QImage page(QString::fromStdString(Answer.FileName));
    ASSERT_EQ(page.size(), QSize(600, 400));
    // A trace in each of the boxer's boxes: blue in every cell of the grid.
    const int cols = Form->Boxer->ColCount(), rows = Form->Boxer->RowCount();
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            // Cells come from integer division of the 600 by 400 page. For example, 2 columns and
            // 2 rows give 300 by 200 cells at x 0 or 300 and y 0 or 200.
            const QRect cell(600 * col / cols, 400 * row / rows, 600 / cols, 400 / rows);
            int blue = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    blue += page.pixel(x, y) == QColor(0x1f, 0x3a, 0x93).rgb();
            // More than 20 pixels of exactly the trace blue in a cell means a trace was drawn in
            // that box.
            EXPECT_GT(blue, 20) << col << "," << row;
        }
    EXPECT_EQ(Text(Form->SBMessage), "Exported page.png");
    Form->MenuItem("miExportFigure")->Click();
    // The second export offers the previous answer, so the choice is remembered.
    EXPECT_EQ(Offered, Answer);
}

TEST_F(ExportFigure, AFailureIsSaidAndWritesNothing) {
    Start({WriteSineRecording(Dir, "demo.abf")});
    // .gif is not one of the formats, so the export fails before a file is made.
    Answer = {TFigureKind::Overlay, QSize(300, 200), Dir.File("figure.gif")};
    Form->MenuItem("miExportFigure")->Click();
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0], "Couldn't export the figure to " + Answer.FileName + "\n" +
                                     Answer.FileName + ": Unknown figure format (use .png, .svg or .pdf)");
    EXPECT_FALSE(std::filesystem::exists(Answer.FileName));
    EXPECT_EQ(Text(Form->SBMessage), "Not exported");
}

// With channels together the box's figure stacks every channel, each
// with its name and units, as the screen does.
TEST_F(ExportFigure, StackedChannelsAreExportedTogether) {
    Start({WriteSineRecording(Dir, "demo.abf")});
    Key(Qt::Key_F5);
    // F5 has to leave exactly the fixture recording's two channels stacked.
    ASSERT_EQ(Form->Boxer->StackedChannels().size(), 2u);
    for (const TFigureKind kind : {TFigureKind::CurrentBox, TFigureKind::Overlay}) {
        // Both kinds write the same file. Each pass reads it afresh after its own export.
        Answer = {kind, QSize(800, 600), Dir.File("stack.svg")};
        Form->MenuItem("miExportFigure")->Click();
        std::ifstream in(Answer.FileName);
        const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const TBlock* channel : Form->Boxer->StackedChannels()) {
            EXPECT_NE(svg.find(channel->Name + ": "), std::string::npos) << channel->Name;
            // The units are looked for with a space before them and a '<' after them, so they must
            // end a text element.
            EXPECT_NE(svg.find(" " + channel->YUnits + "<"), std::string::npos) << channel->YUnits;
        }
    }
}

} // namespace
