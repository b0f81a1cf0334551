// The Events window as a user works with it: the real events.so loaded by
// the add-on host, opened with F3 on a recording of two traces with
// synaptic currents at known times, the events found, shown, rejected and
// added by hand, their average added to the block list, the table copied,
// and the settings kept.
#include "FramerFixture.h"

#include "../../addons/events/uEventsWnd.h"

#include "qelIni.h"
#include "qelTools.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <random>

namespace velmora::test {

using events::TEventsWnd;
namespace fs = std::filesystem;

namespace {

// Two traces of 1 s at 20 kHz in mV, stored in 0.01 mV steps: downward
// events of -20 mV (rise τ 0.5 ms, decay τ 3 ms) starting at the times
// below, on white noise of SD 0.5 mV from a fixed seed.
constexpr double RiseTau = 0.5, DecayTau = 3, Amplitude = -20;
const std::vector<std::vector<double>> Onsets = {{100, 300, 550, 800}, {200, 600}};

double EventShape(double u) {
    if (u <= 0)
        return 0;
    const double tp = DecayTau * RiseTau / (DecayTau - RiseTau) * std::log(DecayTau / RiseTau);
    const double top = std::exp(-tp / DecayTau) - std::exp(-tp / RiseTau);
    return (std::exp(-u / DecayTau) - std::exp(-u / RiseTau)) / top;
}

std::string WriteEventRecording(const TempDir& dir) {
    std::vector<std::vector<std::int16_t>> traces;
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.5);
    for (const std::vector<double>& onsets : Onsets) {
        std::vector<std::int16_t> samples;
        for (int i = 0; i < 20000; ++i) {
            const double t = i * 0.05;
            double v = noise(random);
            for (const double onset : onsets)
                v += Amplitude * EventShape(t - onset);
            samples.push_back(static_cast<std::int16_t>(std::lround(v / 0.01)));
        }
        traces.push_back(std::move(samples));
    }
    // A value range of -300..300 mV, as an amplifier's full scale: the events
    // are small in it until a view zooms on them.
    return WriteNativeRecording(dir, "events.vmr", traces, 50, 0.01f, -30000, 30000);
}

TEventsWnd* OpenedEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("EventsWnd") && widget->isVisible())
            return static_cast<TEventsWnd*>(widget);
    return nullptr;
}

// Pixels of a colour (within a few levels) in a viewer's picture.
int PixelsOf(TCustomViewer* viewer, QColor colour) {
    const QImage image = viewer->Canvas().Image()->copy();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - colour.red()) < 30 && std::abs(c.green() - colour.green()) < 30 &&
                     std::abs(c.blue() - colour.blue()) < 30;
        }
    return count;
}

} // namespace

class EventsWindow : public Framer {
protected:
    void SetUp() override {
        Framer::SetUp();
        if (IsSkipped())
            return;
        if (!fs::exists(BinDir() + "/events.so"))
            GTEST_SKIP() << "the events add-on is not built";
        EraseEventsSettings();
        Start({WriteEventRecording(Dir)}, AddonFolder({"events.so"}));
        ASSERT_EQ(Form->DataStore.Count(), 1);
        Open();
    }
    void TearDown() override {
        Framer::TearDown();
        EraseEventsSettings();
    }
    static void EraseEventsSettings() { OpenPlacementIni()->EraseSection("TEventsWnd"); }

    void Open() {
        ActivateMain();
        QTest::keyClick(Form.get(), Qt::Key_F3);
        W = OpenedEvents();
        ASSERT_NE(W, nullptr) << "F3 opened no Events window";
        W->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(W));
    }
    void Find() { QTest::mouseClick(W->FindButton, Qt::LeftButton); }
    // The table's rows as (trace, onset).
    std::vector<std::pair<int, double>> Rows() const {
        std::vector<std::pair<int, double>> rows;
        for (int r = 0; r < W->Table->rowCount(); ++r)
            rows.emplace_back(W->Table->item(r, 0)->text().toInt(), W->Table->item(r, 3)->text().toDouble());
        return rows;
    }
    void ExpectTrueOnsets(const std::vector<std::pair<int, double>>& rows) const {
        std::vector<std::pair<int, double>> truth;
        for (std::size_t t = 0; t < Onsets.size(); ++t)
            for (const double onset : Onsets[t])
                truth.emplace_back(int(t) + 1, onset);
        ASSERT_EQ(rows.size(), truth.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].first, truth[i].first) << "row " << i;
            // The 20-80 % line of the fitted rise crosses the baseline a
            // sample before the curve's own start.
            EXPECT_NEAR(rows[i].second, truth[i].second - 0.05, 0.1) << "row " << i;
        }
    }

    // The x in the viewer of a time on the 0..999.95 ms traces, and the
    // cell's left and right edges.
    double TimeX(double ms) const {
        const TBlocker* tt = W->TT;
        return tt->CellGap + tt->CellWidth * (tt->ViewShift.X + tt->ViewScale.X * ms / 999.95);
    }
    int CellLeft() const { return W->TT->CellGap; }
    int CellRight() const { return W->TT->CellGap + W->TT->CellWidth; }

    TEventsWnd* W = nullptr;
};

TEST_F(EventsWindow, FindsEveryEventWithTheDefaultsAndMarksItOnTheTrace) {
    const int before = PixelsOf(W->TT, QColor(0, 150, 0));
    Find();
    ExpectTrueOnsets(Rows());
    for (int r = 0; r < W->Table->rowCount(); ++r) {
        EXPECT_NEAR(W->Table->item(r, 5)->text().toDouble(), Amplitude, 0.5) << "amplitude, row " << r;
        EXPECT_NEAR(W->Table->item(r, 8)->text().toDouble(), DecayTau, 0.15) << "decay, row " << r;
    }
    const std::string summary = W->Summary->text().toStdString();
    EXPECT_NE(summary.find("Events: 6"), std::string::npos) << summary;
    // Six events in two seconds searched.
    EXPECT_NE(summary.find("Frequency: 3 Hz"), std::string::npos) << summary;
    EXPECT_EQ(W->AmplitudePlot->Values().size(), 6u);
    // Intervals on each trace: three on the first, one on the second.
    EXPECT_EQ(W->IntervalPlot->Values().size(), 4u);
    // The first trace's four onsets are marked with green dots.
    EXPECT_GT(PixelsOf(W->TT, QColor(0, 150, 0)), before + 4 * 20);
}

TEST_F(EventsWindow, TheMainWindowsBoxesShowTheMarksWhileTheWindowIsOpen) {
    TCustomViewer* boxes = Form->Boxer;
    const int before = PixelsOf(boxes, QColor(0, 150, 0)), beforeRed = PixelsOf(boxes, QColor(220, 0, 0));
    Find();
    // Six onsets and six peaks in the two traces' boxes (small boxes:
    // strokes rather than dots).
    EXPECT_GT(PixelsOf(boxes, QColor(0, 150, 0)), before + 6 * 6);
    EXPECT_GT(PixelsOf(boxes, QColor(220, 0, 0)), beforeRed + 6 * 6);
    W->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_LE(PixelsOf(boxes, QColor(0, 150, 0)), before);
    // The boxes paint on without the window.
    boxes->Paint();
    EXPECT_LE(PixelsOf(boxes, QColor(0, 150, 0)), before);
}

TEST_F(EventsWindow, ChoosingARowShowsThatEventAndDeleteRejectsIt) {
    Find();
    ASSERT_EQ(W->Table->rowCount(), 6);
    // The fifth row is the second trace's first event, at 200 ms.
    QTest::mouseClick(W->Table->viewport(), Qt::LeftButton, {},
                      W->Table->visualRect(W->Table->model()->index(4, 3)).center());
    EXPECT_EQ(W->TT->ItemIndex, 1);
    EXPECT_EQ(W->ChosenEvent(), 4);
    const double x = TimeX(200.1);
    EXPECT_GT(x, CellLeft());
    EXPECT_LT(x, (CellLeft() + CellRight()) / 2) << "the event lies in the view's first half";
    // Zoomed in: 1 s of trace no longer fits.
    EXPECT_GT(TimeX(600), CellRight());
    // Its fitted curve is drawn in orange, the values zoomed so the event
    // stands tall in the cell.
    EXPECT_GT(PixelsOf(W->TT, QColor(255, 120, 0)), 50);
    const QImage image = W->TT->Canvas().Image()->copy();
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 225 && std::abs(c.green() - 120) < 30 && c.blue() < 30) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    EXPECT_GT(bottom - top, W->TT->CellHeight / 3);

    QTest::keyClick(W->Table, Qt::Key_Delete);
    EXPECT_EQ(W->Table->rowCount(), 5);
    const auto rows = Rows();
    EXPECT_EQ(rows[4].first, 2);
    EXPECT_NEAR(rows[4].second, 599.95, 0.1);
    EXPECT_NE(W->Summary->text().toStdString().find("Events: 5"), std::string::npos);
}

TEST_F(EventsWindow, ShiftClickAddsTheEventUnderTheMouse) {
    Find();
    QTest::mouseClick(W->Table->viewport(), Qt::LeftButton, {},
                      W->Table->visualRect(W->Table->model()->index(1, 3)).center());
    QTest::keyClick(W->Table, Qt::Key_Delete);
    ASSERT_EQ(W->Table->rowCount(), 5);
    // The view shows the next event; the user goes back to 290-326 ms
    // and clicks the rejected event's peak.
    W->TT->SetView(999.95f / 36, W->TT->ViewScale.Y, -290.0f / 36, W->TT->ViewShift.Y);
    const double peak = 300 + DecayTau * RiseTau / (DecayTau - RiseTau) * std::log(DecayTau / RiseTau);
    const int x = static_cast<int>(std::lround(TimeX(peak)));
    ASSERT_GT(x, CellLeft());
    ASSERT_LT(x, CellRight());
    QTest::mouseClick(W->TT, Qt::LeftButton, Qt::ShiftModifier, QPoint(x, W->TT->height() / 2));
    ExpectTrueOnsets(Rows());
    EXPECT_TRUE(W->Events()[1].Added);
    EXPECT_EQ(W->ChosenEvent(), 1);
}

TEST_F(EventsWindow, TheAverageHasTheEventsKineticsAndBecomesABlock) {
    Find();
    const TEventAverage& average = W->Average();
    EXPECT_EQ(average.Count, 6);
    ASSERT_TRUE(average.Fit.Fitted);
    EXPECT_NEAR(average.Fit.Amplitude, Amplitude, 0.2);
    EXPECT_NEAR(average.Fit.DecayMs, DecayTau, 0.05);
    EXPECT_NEAR(average.Fit.RiseTauMs, RiseTau, 0.05);
    ASSERT_TRUE(W->AddAverageButton->isEnabled());
    QTest::mouseClick(W->AddAverageButton, Qt::LeftButton);
    ASSERT_EQ(Form->DataStore.Count(), 2);
    const TBlock& block = *Form->DataStore.Blocks.Items(1);
    EXPECT_EQ(block.Name, "Events of cell (average of 6)");
    EXPECT_EQ(block.YUnits, "mV");
    ASSERT_EQ(block.Count(), 1);
    const TTrace& trace = *block.Items(0);
    double low = 0;
    for (int i = 0; i < trace.Count(); ++i)
        low = std::min(low, static_cast<double>(trace.Get(i) * trace.Scale));
    EXPECT_NEAR(low, Amplitude, 0.6);
}

TEST_F(EventsWindow, TheTemplateComesFromTheEventsTheUserPicks) {
    // A template too slow for these events still finds them.
    W->RiseEdit->setText("1");
    W->DecayEdit->setText("6");
    Find();
    ASSERT_EQ(W->Table->rowCount(), 6);
    // Two rows picked: their average's fit becomes the template.
    W->Table->selectRow(0);
    W->Table->selectionModel()->select(W->Table->model()->index(4, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(W->TemplateButton, Qt::LeftButton);
    EXPECT_NE(W->Status->text().toStdString().find("average of 2 events"), std::string::npos)
        << W->Status->text().toStdString();
    EXPECT_NEAR(W->RiseEdit->text().toDouble(), RiseTau, 0.1);
    EXPECT_NEAR(W->DecayEdit->text().toDouble(), DecayTau, 0.2);
    // Every event when no more than one row is chosen.
    W->Table->clearSelection();
    QTest::mouseClick(W->TemplateButton, Qt::LeftButton);
    EXPECT_NE(W->Status->text().toStdString().find("average of 6 events"), std::string::npos);
    Find();
    ExpectTrueOnsets(Rows());
}

TEST_F(EventsWindow, TheTableCopiesEveryDigitWithItsHeader) {
    Find();
    W->Table->setFocus();
    W->Table->clearSelection();
    QTest::keySequence(W->Table, QKeySequence::Copy);
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0].toStdString(), "Trace\tTime\tEvent\tOnset (ms)\tPeak (ms)\tAmplitude (mV)\tRise 10-90 "
                                      "(ms)\tHalf-width (ms)\tDecay tau (ms)\tArea (mV·ms)\tInterval (ms)");
    const QStringList first = lines[1].split('\t');
    ASSERT_EQ(first.size(), 11);
    EXPECT_EQ(first[2], "1");
    EXPECT_GT(first[3].size(), 8) << "every digit: " << first[3].toStdString();
    EXPECT_TRUE(first[10].isEmpty()) << "a trace's first event has no interval";
}

TEST_F(EventsWindow, BadSettingsSayWhyAndTheSettingsAreKept) {
    W->DecayEdit->setText("0.2");
    Find();
    EXPECT_EQ(W->Status->text(), "The decay must be slower than the rise.");
    EXPECT_EQ(W->Table->rowCount(), 0);
    W->DecayEdit->setText("3");
    W->MethodBox->setCurrentIndex(1);
    W->ThresholdEdit->setText("5");
    W->FromEdit->setText("0");
    W->ToEdit->setText("500");
    Find();
    // Deconvolution over the first half second: the three events there.
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].first, 2);
    EXPECT_NE(W->Summary->text().toStdString().find("Frequency: 3 Hz"), std::string::npos)
        << W->Summary->text().toStdString();
    W->close();
    Open();
    EXPECT_EQ(W->MethodBox->currentIndex(), 1);
    EXPECT_EQ(W->ThresholdEdit->text(), "5");
    // The correlation cannot pass 5: its usual threshold takes the place.
    W->MethodBox->setCurrentIndex(0);
    W->ScoreBox->setCurrentIndex(1);
    EXPECT_EQ(W->ThresholdEdit->text(), "0.8");
    W->ScoreBox->setCurrentIndex(0);
    EXPECT_EQ(W->ThresholdEdit->text(), "4");
    W->MethodBox->setCurrentIndex(1);
    EXPECT_EQ(W->ToEdit->text(), "500");
    EXPECT_EQ(W->ThresholdLabel->text(), "Threshold (SD)");
}

} // namespace velmora::test
