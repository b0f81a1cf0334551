// The main window's view commands and status bar: view modes, zoom and
// shift, speed mode, comments, marking by Space, the readout under the
// mouse, Fit to Data, and the view a recording opens with.
#include "MainWindowFixture.h"
#include "../abf/AbfFixtures.h"

#include "TraceDrawing.h"

#include "qelMenus.h"
#include "qelTypes.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;

namespace {

// ---------------------------------------------------------------------------
// View commands and the status bar

struct TModeCase {
    Qt::Key Key;
    int Mode;
    const char* Letter;
};

TEST_F(MainWindow, FunctionKeysChangeTheViewModeWithOrWithoutABlock) {
    const TModeCase cases[] = {{Qt::Key_F10, 1, "Linearised"},
                               {Qt::Key_F11, 2, "Normalised +"},
                               {Qt::Key_F12, 3, "Normalised -"},
                               {Qt::Key_F9, 0, "Real"}};
    for (bool withBlock : {false, true}) {
        SCOPED_TRACE(withBlock ? "with a block" : "without a block");
        Start(withBlock ? Names{WriteRecording(Dir, "mode.abf", "Mode")} : Names{});
        ASSERT_EQ(Form->DataStore.Count(), withBlock ? 1 : 0);
        for (const TModeCase& c : cases) {
            Key(c.Key);
            EXPECT_EQ(Form->Boxer->ViewMode, c.Mode);
            EXPECT_EQ(Text(Form->SBView), c.Letter);
        }
        // The radio mark of the menu stays where it was.
        EXPECT_TRUE(Form->MenuItem("miViewReal")->Checked());
        Close();
    }
}

struct TScaleCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Scale;
    const char* Shift;
};

TEST_F(MainWindow, ScaleAndShiftKeysShowTheirPairs) {
    Start({WriteRecording(Dir, "scale.abf", "Scale")});
    EXPECT_EQ(Text(Form->SBScale), "Zoom: time ×1.00, value ×1.00");
    EXPECT_EQ(Text(Form->SBShift), "Shift: time 0.00, value 0.00");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    const TScaleCase steps[] = {
        {Qt::Key_Up, ctrl, "Zoom: time ×1.00, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Right, ctrl, "Zoom: time ×2.00, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Up, ctrl, "Zoom: time ×2.00, value ×4.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Down, ctrl, "Zoom: time ×2.00, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Left, ctrl, "Zoom: time ×1.00, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Left, ctrl, "Zoom: time ×0.50, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Up, alt, "Zoom: time ×0.50, value ×2.00", "Shift: time 0.00, value 0.10"},
        {Qt::Key_Right, alt, "Zoom: time ×0.50, value ×2.00", "Shift: time 0.10, value 0.10"},
        {Qt::Key_Down, alt, "Zoom: time ×0.50, value ×2.00", "Shift: time 0.10, value 0.00"},
        {Qt::Key_Left, alt, "Zoom: time ×0.50, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Left, alt, "Zoom: time ×0.50, value ×2.00", "Shift: time -0.10, value 0.00"},
        {Qt::Key_X, alt, "Zoom: time ×1.00, value ×1.00", "Shift: time 0.00, value 0.00"},
    };
    for (const TScaleCase& s : steps) {
        SCOPED_TRACE(QKeySequence(s.Key | s.Modifiers).toString().toStdString());
        Key(s.Key, s.Modifiers);
        EXPECT_EQ(Text(Form->SBScale), s.Scale);
        EXPECT_EQ(Text(Form->SBShift), s.Shift);
    }
    EXPECT_FLOAT_EQ(Form->Boxer->ViewScale.X, 1);
    EXPECT_FLOAT_EQ(Form->Boxer->ViewShift.X, 0);
}

// The zoom and shift panels hold their texts whole, from the start and when
// the numbers grow, whatever the font.
TEST_F(MainWindow, TheStatusPanelsAreWideEnoughForTheirTexts) {
    Start({WriteRecording(Dir, "scale.abf", "Scale")});
    for (const auto& [scale, shift] : {std::pair{1.0f, 0.0f}, {1000.0f, -0.6f}, {123456.0f, 25.25f}}) {
        SCOPED_TRACE(scale);
        Form->Boxer->SetView(1, scale, -0.6f, shift);
        for (QLabel* panel : {Form->SBScale, Form->SBShift}) {
            SCOPED_TRACE(Text(panel));
            EXPECT_GE(panel->width(), PanelWidthFor(panel, panel->text()));
            EXPECT_GE(panel->contentsRect().width(),
                      panel->fontMetrics().horizontalAdvance(panel->text()));
        }
    }
    EXPECT_EQ(Text(Form->SBScale), "Zoom: time \u00d71.00, value \u00d7123456.00");
}

TEST_F(MainWindow, WithoutABlockScaleAndSpeedModeDoNothing) {
    Start();
    const bool speed = Form->Boxer->SpeedMode;
    const std::string speedText = Text(Form->SBSpeedMode);
    Key(Qt::Key_Up, Qt::ControlModifier);
    Key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_FLOAT_EQ(Form->Boxer->ViewScale.Y, 1);
    EXPECT_FLOAT_EQ(Form->Boxer->ViewShift.Y, 0);
    EXPECT_EQ(Text(Form->SBScale), "");
    Key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(Form->Boxer->SpeedMode, speed);
    EXPECT_EQ(Text(Form->SBSpeedMode), speedText);
    EXPECT_EQ(Form->MenuItem("miSpeedMode")->Checked(), speed);
}

TEST_F(MainWindow, SpeedModeAndCommentToggle) {
    Start({WriteRecording(Dir, "speed.abf", "Speed")});
    const bool speed = Form->Boxer->SpeedMode;
    EXPECT_EQ(Text(Form->SBSpeedMode), speed ? "Speed mode" : "");
    for (int press = 1; press <= 2; ++press) {
        Key(Qt::Key_M, Qt::ControlModifier);
        const bool on = press % 2 == 1 ? !speed : speed;
        EXPECT_EQ(Form->Boxer->SpeedMode, on);
        EXPECT_EQ(Text(Form->SBSpeedMode), on ? "Speed mode" : "");
        EXPECT_EQ(Form->MenuItem("miSpeedMode")->Checked(), on);
    }
    const bool comment = Form->Boxer->ShowComment;
    EXPECT_EQ(Form->MenuItem("miBlock_Comment")->Checked(), comment);
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Form->Boxer->ShowComment, !comment);
    EXPECT_EQ(Form->MenuItem("miBlock_Comment")->Checked(), !comment);
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Form->Boxer->ShowComment, comment);
    // Comment display works without a block too: it is the boxer's own switch.
    Form->MenuItem("miFileClose")->Click();
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Form->Boxer->ShowComment, !comment);
}

TEST_F(MainWindow, SpaceMarksTheCurrentTraceOnlyInTheBoxer) {
    Start({WriteRecording(Dir, "space.abf", "Space", 6)});
    TBlock* block = Form->DataStore.Items(0);
    FocusOn(Form->Grid);
    QTest::keyClick(Form->Grid, Qt::Key_Space);
    EXPECT_EQ(MarkedCount(block), 0);

    FocusOn(Form->Boxer);
    QTest::keyClick(Form->Boxer, Qt::Key_Down); // the boxer's own key: next trace
    ASSERT_EQ(Form->Boxer->ItemIndex, 1);
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_TRUE(block->Items(1)->Marked);
    EXPECT_EQ(MarkedCount(block), 1);
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_EQ(MarkedCount(block), 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Reading values: the readout under the mouse, fitting the view

namespace {

// Three sweeps of 200 samples at 100 µs, a ramp with a different slope
// each, so every sample has its own value.
std::string WriteRampRecording(const TempDir& dir, const std::string& file,
                               float displayAmplification = 1, float displayOffset = 0) {
    abf::TAbfSpec layout = OneChannelSpec(3, 200, 100);
    layout.Channels[0].DisplayAmplification = displayAmplification;
    layout.Channels[0].DisplayOffset = displayOffset;
    return WriteAbfFixture(dir, file, layout, [](int episode, int, std::int64_t index) {
        return static_cast<double>((index % 200) * (episode + 1) * 20 - 2000);
    });
}

TDrawParams BoxerParams(const TBoxer& boxer, QPoint origin) {
    TDrawParams params;
    params.Left = origin.x();
    params.Top = origin.y();
    params.CellWidth = boxer.CellWidth;
    params.CellHeight = boxer.CellHeight;
    params.ViewScale = boxer.ViewScale;
    params.ViewShift = boxer.ViewShift;
    params.ViewMode = boxer.ViewMode;
    params.YMin = boxer.Block()->YMin;
    params.YMax = boxer.Block()->YMax;
    return params;
}

} // namespace

// Over a box the status bar names the trace, and the time and value of its
// sample nearest the pointer, with units; elsewhere the block's facts.
TEST_F(MainWindow, TheStatusBarReadsTheSampleUnderTheMouse) {
    Start({WriteRampRecording(Dir, "ramp.abf")});
    TBoxer* boxer = Form->Boxer;
    ASSERT_NE(boxer->Block(), nullptr);
    const TBlock& block = *boxer->Block();
    EXPECT_EQ(Text(Form->SBMouse), "3 traces \u00d7 200 samples, 10 kHz, pA");
    ASSERT_EQ(boxer->ViewScale.X, 1);
    ASSERT_EQ(boxer->ViewShift.X, 0);
    struct TCase {
        int Col, Row;
        double Fraction; // of the box's width
    };
    for (const TCase& c : {TCase{0, 0, 0.0}, TCase{1, 0, 0.5}, TCase{2, 0, 0.9}}) {
        SCOPED_TRACE(c.Col);
        const QPoint o = boxer->CellOrigin(c.Col, c.Row);
        const int dx = static_cast<int>(c.Fraction * (boxer->CellWidth - 1));
        SendMouseMove(boxer, o + QPoint(dx, boxer->CellHeight / 2));
        const int trace = c.Row * boxer->ColCount() + c.Col;
        const TTrace& t = *block.Items(trace);
        // 200 samples across the box: sample i at i / 199 of its width.
        const std::int32_t i =
            static_cast<std::int32_t>(std::lround(double(dx) / boxer->CellWidth * (t.Count() - 1)));
        const double value = static_cast<double>(t.Get(i) * t.Scale);
        EXPECT_EQ(Text(Form->SBMouse), QStringLiteral("Trace %1: %2 ms, %3 pA")
                                           .arg(trace + 1)
                                           .arg(QString::number(i * 0.1, 'g', 6))
                                           .arg(QString::number(value, 'g', 5))
                                           .toStdString());
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(boxer, &leave);
    EXPECT_EQ(Text(Form->SBMouse), "3 traces \u00d7 200 samples, 10 kHz, pA");
}

// In a window too narrow for every panel, the panels on the right cover
// the readout's end cleanly: no panel's text shows through another's.
TEST_F(MainWindow, ANarrowStatusBarShowsNoTextThroughAnotherPanel) {
    Start({WriteRampRecording(Dir, "narrow.abf")});
    Form->resize(720, Form->height());
    QCoreApplication::processEvents();
    const QString readout = QString::fromStdString(Text(Form->SBMouse));
    ASSERT_FALSE(readout.isEmpty());
    const int readoutEnd =
        Form->SBMouse->x() + Form->SBMouse->fontMetrics().horizontalAdvance(readout);
    // The zoom panel is the nearest to the readout on its right.
    QLabel* panel = Form->SBScale;
    ASSERT_LT(panel->x(), readoutEnd) << "no panel lies over the readout at this width";
    const QImage bar = Form->SB->grab().toImage();
    const QImage alone = panel->grab().toImage().convertToFormat(bar.format());
    EXPECT_TRUE(bar.copy(panel->geometry()) == alone) << "the readout shows through";
}

// Fit to Data (Ctrl+F) brings every trace of the block wholly into its box,
// below its label and above its time axis's numbers, and fills the height
// between, in every mode, and the block keeps that view.
TEST_F(MainWindow, FitToDataPutsTheTracesInsideTheirBoxes) {
    Start({WriteRampRecording(Dir, "fit.abf")});
    TBoxer* boxer = Form->Boxer;
    ASSERT_NE(boxer->Block(), nullptr);
    for (Qt::Key mode : {Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_F12}) {
        SCOPED_TRACE(QKeySequence(mode).toString().toStdString());
        Key(mode);
        boxer->SetView(0.2f, 40, 0.7f, 6); // far off
        Key(Qt::Key_F, Qt::ControlModifier);
        const TBlock& block = *boxer->Block();
        double lowest = 1e9, highest = -1e9;
        int freeHeight = 0;
        for (int t = 0; t < block.Count(); ++t) {
            int x = 0, y = 0;
            ASSERT_TRUE(boxer->IndexToCell(t, x, y));
            // Clear of the label lines above and the time axis below.
            const QRect free = boxer->PlotArea(t, x, y);
            ASSERT_GT(free.top(), y);
            freeHeight = free.height();
            const TTraceMapping map(*block.Items(t), BoxerParams(*boxer, QPoint(x, y)));
            ASSERT_TRUE(map.Valid());
            for (std::int32_t i = 0; i < block.Items(t)->Count(); ++i) {
                const QPoint p = map.Point(i);
                EXPECT_GE(p.y(), free.top());
                EXPECT_LE(p.y(), free.bottom());
                EXPECT_GE(p.x(), x);
                EXPECT_LE(p.x(), x + boxer->CellWidth);
                lowest = std::min<double>(lowest, p.y() - y);
                highest = std::max<double>(highest, p.y() - y);
            }
        }
        EXPECT_GE(highest - lowest, 0.85 * freeHeight);
        EXPECT_EQ(block.ViewState().ViewScale, boxer->ViewScale);
        EXPECT_EQ(block.ViewState().ViewShift, boxer->ViewShift);
    }
    EXPECT_EQ(Form->MenuItem("miFitToData")->ShortCut(), QKeyCombination(Qt::CTRL | Qt::Key_F));
}

// A recording opens with the view it carries when that view shows any part
// of its traces; a view that would leave the boxes empty is fitted, whether
// the file comes from the command line or from Next in List.
TEST_F(MainWindow, ARecordingNeverOpensAsEmptyBoxes) {
    struct TCase {
        const char* Name;
        float Amplification, Offset;
        bool Kept;
    };
    for (const bool stepping : {false, true})
        for (const TCase& c :
             {TCase{"Plain", 1, 0, true}, TCase{"Amplified", 4, 0, true},
              TCase{"FarOffset", 200, 30000, false}, TCase{"FarBelow", 200, -30000, false}}) {
            SCOPED_TRACE(std::string(c.Name) + (stepping ? ", Next in List" : ", command line"));
            const std::string file =
                WriteRampRecording(Dir, std::string(c.Name) + ".abf", c.Amplification, c.Offset);
            if (stepping) {
                Start();
                Answers.push_back({Names{file}});
                Key(Qt::Key_L, Qt::ControlModifier);
            } else {
                Start({file});
            }
            TBoxer* boxer = Form->Boxer;
            ASSERT_NE(boxer->Block(), nullptr);
            const TBlock& block = *boxer->Block();
            TDrawParams params = BoxerParams(*boxer, QPoint(0, 0));
            EXPECT_TRUE(DrawsInside(block, params));
            if (c.Kept) {
                EXPECT_FLOAT_EQ(boxer->ViewScale.Y, c.Amplification);
            } else {
                // The view Fit to Data gives: asked for again, it stays.
                const TFPoint scale = boxer->ViewScale, shift = boxer->ViewShift;
                Key(Qt::Key_F, Qt::ControlModifier);
                EXPECT_EQ(boxer->ViewScale, scale);
                EXPECT_EQ(boxer->ViewShift, shift);
            }
            EXPECT_EQ(block.ViewState().ViewScale, boxer->ViewScale);
            EXPECT_FALSE(Form->Modified());
            Close();
        }
}
