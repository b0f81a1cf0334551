// The fitter as a user works with it: the real fitter.so loaded by the
// add-on host, opened with F7 on a recording of exponential decays, the
// fit window typed or dragged, start values and fixed parameters typed into
// its table, and every trace fitted into a table that copies and exports.
#include "FramerFixture.h"

#include "../../addons/fitter/uFitter.h"

#include "qelIni.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <cmath>
#include <filesystem>

namespace velmora::test {

using fitter::TFitterWnd;
namespace fs = std::filesystem;

namespace {

// Trace k (k = 0..3): 1 + a e^(−t/2 ms) mV with a = −10 (k + 1) mV, 200
// samples 0.1 ms apart (0 to 19.9 ms), stored in 0.01 mV steps.
constexpr double Tau = 2;
double Decay(int k, double ms) {
    return 1 - 10.0 * (k + 1) * std::exp(-ms / Tau);
}

std::string WriteDecayRecording(const TempDir& dir) {
    std::vector<std::vector<std::int16_t>> traces(4);
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 200; ++i)
            traces[static_cast<std::size_t>(k)].push_back(
                static_cast<std::int16_t>(std::lround(Decay(k, i * 0.1) / 0.01)));
    // The value range -45..5 mV: the traces fill the cell.
    return WriteNativeRecording(dir, "decay.vmr", traces, 100, 0.01f, -4500, 500);
}

TFitterWnd* OpenedFitter() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("FitterWnd") && widget->isVisible())
            return static_cast<TFitterWnd*>(widget);
    return nullptr;
}

void TypeInto(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Return);
}

// Pixels of the fitted curve's red in the viewer's picture.
int CurvePixels(const TFitterWnd* window, QRect area = {}) {
    const QImage image = window->TT->Canvas().Image()->copy();
    if (area.isNull())
        area = image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 150 && c.green() < 90 && c.blue() < 90;
        }
    return count;
}

} // namespace

class FitterWindow : public Framer {
protected:
    void SetUp() override {
        Framer::SetUp();
        if (IsSkipped())
            return;
        if (!fs::exists(BinDir() + "/fitter.so"))
            GTEST_SKIP() << "the fitter is not built";
        EraseFitterSettings();
        Start({WriteDecayRecording(Dir)}, AddonFolder({"fitter.so"}));
        ASSERT_EQ(Form->DataStore.Count(), 1);
        ActivateMain();
        QTest::keyClick(Form.get(), Qt::Key_F7);
        W = OpenedFitter();
        ASSERT_NE(W, nullptr) << "F7 opened no fitter";
        W->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(W));
    }
    void TearDown() override {
        Framer::TearDown();
        EraseFitterSettings();
    }
    static void EraseFitterSettings() { OpenPlacementIni()->EraseSection("TFitterWnd"); }

    // The text of the parameter table's cell of a parameter.
    std::string Cell(const std::string& parameter, int col) const {
        for (int r = 0; r < W->ParamGrid->rowCount(); ++r)
            if (W->ParamGrid->item(r, fitter::pcName)->text().toStdString() == parameter)
                return W->ParamGrid->item(r, col)->text().toStdString();
        ADD_FAILURE() << "no parameter " << parameter;
        return {};
    }
    double Value(const std::string& parameter) const {
        const std::string text = Cell(parameter, fitter::pcValue);
        return text.empty() ? NAN : std::stod(text);
    }
    QTableWidgetItem* Item(const std::string& parameter, int col) const {
        for (int r = 0; r < W->ParamGrid->rowCount(); ++r)
            if (W->ParamGrid->item(r, fitter::pcName)->text().toStdString() == parameter)
                return W->ParamGrid->item(r, col);
        return nullptr;
    }
    void TypeWindow(const std::string& from, const std::string& to) {
        TypeInto(W->FromEdit, from);
        TypeInto(W->ToEdit, to);
    }
    // The current trace moved on in the viewer's list.
    void ListDown() {
        QListWidget* list = W->TT->TraceList();
        if (list->currentRow() < 0)
            QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Down);
    }
    // The x in the viewer of a time on the 0..19.9 ms traces.
    int TimeX(double ms) const {
        const TBlocker* tt = W->TT;
        return static_cast<int>(
            std::lround(tt->CellGap + tt->CellWidth * (tt->ViewShift.X + tt->ViewScale.X * ms / 19.9)));
    }

    TFitterWnd* W = nullptr;
};

TEST_F(FitterWindow, FitsTheCurrentTraceAndDrawsTheCurveOverIt) {
    EXPECT_EQ(W->ModelBox->currentText().toStdString(), "exp1");
    // A new window has no fit window yet and says how to give one.
    EXPECT_FALSE(W->CurrentFit());
    EXPECT_EQ(W->FitStatus->text().toStdString(),
              "Type the fit window above the trace, or drag it on the trace with Shift and the left button.");
    TypeWindow("0", "19.9");
    ASSERT_TRUE(W->CurrentFit() && W->CurrentFit()->Result.Converged) << W->FitStatus->text().toStdString();
    EXPECT_NEAR(Value("tau1"), Tau, 2e-3);
    EXPECT_NEAR(Value("a1"), -10, 2e-3);
    EXPECT_NEAR(Value("offset"), 1, 2e-3);
    EXPECT_FALSE(Cell("tau1", fitter::pcSE).empty());
    EXPECT_NE(W->FitStatus->text().toStdString().find("converged after"), std::string::npos);
    EXPECT_NE(W->FitStatus->text().toStdString().find("mV²"), std::string::npos);

    // The curve lies on the trace: at 2 ms its red is drawn where the
    // trace's value there is, and nowhere left of the window.
    TypeWindow("1", "19.9");
    ASSERT_TRUE(W->CurrentFit() && W->CurrentFit()->Result.Converged);
    const TBlocker* tt = W->TT;
    const double y2 = tt->CellGap + tt->CellHeight * (0.5 - (Decay(0, 2) + 20) / 50);
    EXPECT_GT(CurvePixels(W, QRect(TimeX(2) - 2, static_cast<int>(y2) - 4, 5, 9)), 0);
    EXPECT_EQ(CurvePixels(W, QRect(tt->CellGap, tt->CellGap, TimeX(0.8) - tt->CellGap, tt->CellHeight)), 0);

    // Another trace is fitted as it becomes current.
    ListDown();
    EXPECT_EQ(W->TT->ItemIndex, 1);
    EXPECT_NEAR(Value("a1"), -20 * std::exp(-1 / Tau), 2e-3);
    EXPECT_NEAR(Value("tau1"), Tau, 2e-3);

    // A window beside the trace fits nothing and draws no curve.
    TypeWindow("30", "40");
    EXPECT_FALSE(W->CurrentFit());
    EXPECT_EQ(Cell("tau1", fitter::pcValue), "");
    EXPECT_EQ(W->FitStatus->text().toStdString(), "The fit window lies beside the trace.");
    EXPECT_EQ(CurvePixels(W), 0);
}

TEST_F(FitterWindow, ShiftDragSetsTheWindowOnSamples) {
    QTest::mousePress(W->TT, Qt::LeftButton, Qt::ShiftModifier, QPoint(TimeX(5), 50));
    QTest::mouseMove(W->TT, QPoint(TimeX(12), 50));
    QTest::mouseRelease(W->TT, Qt::LeftButton, Qt::ShiftModifier, QPoint(TimeX(12), 50));
    const TDPoint range = W->FitRange();
    // Each bound is a sample's time, within a sample of where it was let go.
    EXPECT_NEAR(range.X, 5, 0.1);
    EXPECT_NEAR(range.Y, 12, 0.1);
    EXPECT_NEAR(std::remainder(range.X, 0.1), 0, 1e-9);
    EXPECT_EQ(W->FromEdit->text().toDouble(), range.X);
    ASSERT_TRUE(W->CurrentFit() && W->CurrentFit()->Result.Converged);
    EXPECT_NEAR(Value("tau1"), Tau, 5e-3);
}

TEST_F(FitterWindow, StartValuesAndFixedParametersSteerTheFit) {
    TypeWindow("0", "19.9");
    // tau1 held at 3: it stays there, with no standard error, and the
    // others make up for it.
    Item("tau1", fitter::pcStart)->setText("3");
    Item("tau1", fitter::pcFixed)->setCheckState(Qt::Checked);
    ASSERT_TRUE(W->CurrentFit() && W->CurrentFit()->Result.Converged);
    EXPECT_EQ(Value("tau1"), 3);
    EXPECT_EQ(Cell("tau1", fitter::pcSE), "");
    EXPECT_GT(W->CurrentFit()->Result.RSS, 1);

    // A start that is no number fits nothing and says which.
    Item("tau1", fitter::pcStart)->setText("abc");
    EXPECT_FALSE(W->CurrentFit());
    EXPECT_EQ(W->FitStatus->text().toStdString(), "The start of tau1, \"abc\", is not a number.");
    EXPECT_EQ(Cell("tau1", fitter::pcValue), "");

    // The offset at the baseline: the mean of the block's window, held.
    Item("tau1", fitter::pcStart)->setText("");
    Item("tau1", fitter::pcFixed)->setCheckState(Qt::Unchecked);
    Form->DataStore.Items(0)->BaseRange = {19.5, 19.9};
    W->FixOffsetBox->setChecked(true);
    ASSERT_TRUE(W->CurrentFit() && W->CurrentFit()->Result.Converged);
    double mean = 0;
    for (int i = 195; i < 200; ++i)
        mean += std::lround(Decay(0, i * 0.1) / 0.01) * 0.01f / 5.0;
    EXPECT_NEAR(Value("offset"), mean, 1e-5);
    EXPECT_EQ(Cell("offset", fitter::pcSE), "");
    EXPECT_NEAR(Value("tau1"), Tau, 0.01);

    // exp2 adds its weighted time constant, a value of its own.
    W->ModelBox->setCurrentText("exp2");
    EXPECT_EQ(W->ParamGrid->rowCount(), 6);
    EXPECT_EQ(W->ParamGrid->item(5, fitter::pcName)->text().toStdString(), "tau_w");
    EXPECT_FALSE(W->ParamGrid->item(5, fitter::pcStart)->flags() & Qt::ItemIsEditable);
}

TEST_F(FitterWindow, FitAllTracesFillsATableThatCopiesAndExports) {
    TypeWindow("0", "19.9");
    QTest::keyClick(W, Qt::Key_T, Qt::ControlModifier);
    ASSERT_NE(W->ResultsWnd, nullptr);
    EXPECT_TRUE(W->ResultsWnd->isVisible());
    const TResultTable& table = W->ResultsWnd->Table();
    ASSERT_EQ(table.Rows.size(), 4u);
    EXPECT_EQ(table.Columns, (std::vector<std::string>{"Trace", "Time", "offset", "offset SE", "a1", "a1 SE",
                                                       "tau1", "tau1 SE", "RSS", "Converged"}));
    for (int k = 0; k < 4; ++k) {
        const TResultRow& row = table.Rows[static_cast<std::size_t>(k)];
        EXPECT_EQ(row.Trace, k);
        EXPECT_NEAR(static_cast<double>(*row.Values[2]), -10.0 * (k + 1), 2e-3) << "trace " << k;
        EXPECT_NEAR(static_cast<double>(*row.Values[4]), Tau, 2e-3) << "trace " << k;
        EXPECT_EQ(*row.Values[7], 1);
    }
    // The current trace's own fit is the table's row.
    EXPECT_EQ(CellText(table, 0, 6), ValueText(W->CurrentFit()->Result.Values[2]));

    QApplication::clipboard()->clear();
    QTest::keyClick(W->ResultsWnd->Grid, Qt::Key_C, Qt::ControlModifier);
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied.substr(0, copied.find('\n')),
              "Trace\tTime\toffset\toffset SE\ta1\ta1 SE\ttau1\ttau1 SE\tRSS\tConverged");
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 5);

    const std::string csv = Dir.File("fits.csv");
    Answers.push_back({Names{csv}});
    QTest::keyClick(W, Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Title, "Export Fits");
    std::string expected = copied;
    ReplaceAll("\t", ",", expected);
    ReplaceAll("\n", "\r\n", expected);
    EXPECT_EQ(ReadFileText(csv), expected);

    // The parameter table copies its values with every digit.
    W->ParamGrid->setFocus();
    QTest::keyClick(W->ParamGrid, Qt::Key_C, Qt::ControlModifier);
    const std::string params = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(params.substr(0, params.find('\n')), "parameter\tvalue\tse");
    EXPECT_NE(params.find("tau1\t" + ValueText(W->CurrentFit()->Result.Values[2]) + "\t"), std::string::npos);
}

TEST_F(FitterWindow, TheWindowHasAnEntryInTheWindowsMenuAndKeepsItsSettings) {
    ASSERT_EQ(WindowEntries().size(), 1u);
    EXPECT_EQ(WindowEntryTags().front(), W);
    W->ModelBox->setCurrentText("alpha");
    TypeWindow("2", "8");
    W->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(WindowEntries().empty());
    ActivateMain();
    QTest::keyClick(Form.get(), Qt::Key_F7);
    W = OpenedFitter();
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->ModelBox->currentText().toStdString(), "alpha");
    EXPECT_EQ(W->FitRange(), (TDPoint{2, 8}));
    EXPECT_EQ(W->FromEdit->text().toStdString(), "2");
}

} // namespace velmora::test
