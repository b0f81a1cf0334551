// The result table: every trace against every frame, the same values the
// frames compute, and its text for the clipboard and for a CSV file.
#include "Results.h"
#include "FramesTestHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

class ResultTable : public ::testing::Test {
protected:
    ResultTable() {
        // 2, 4, 6, 8 at Scale 0.5 and 10, 30, 20, 0 at Scale 2, at 1 ms.
        Block.Add(SegmentTrace({2, 4, 6, 8}, 1000, 0.5));
        Block.Add(SegmentTrace({10, 30, 20, 0}, 1000, 2));
        Block.Items(1)->Time = 46000 + (1.0 + 2.0 / 60 + 3.25 / 3600) / 24; // 01:02:03.250
        Block.YUnits = "mV";
        Frames.Block = &Block;
        // Mean 1..3 ms, Area 1..3 ms inverted, Peak 0..3 ms.
        AddFrames(Frames, {{0, 1, 3, 0, 0, -1}, {3, 1, 3, 1, 0, -1}, {4, 0, 3, 0, 0, -1}});
    }
    TBlock Block;
    TFrames Frames;
};

TEST_F(ResultTable, RowsAreTracesColumnsAreFramesWithTheFramesValues) {
    const TResultTable table = MeasureTable(Block, Frames, {1, 0}, {0, 0});
    EXPECT_EQ(table.Columns,
              (std::vector<std::string>{"Trace", "Time", "F1 Mean 1-3 ms (mV)",
                                        "F2 Area 1-3 ms inverted (mV\u00b7ms)", "F3 Peak 0-3 ms (mV)"}));
    ASSERT_EQ(table.Rows.size(), 2u);
    // Trace 2, baseline 10, Scale 2: mean 50 / 3 - 10; trapezoids of 20,
    // 10, -10 (15) inverted; peak 30 - 10, larger than -10.
    EXPECT_EQ(table.Rows[0].Trace, 1);
    EXPECT_EQ(table.Rows[0].Values[1], -30);
    EXPECT_EQ(table.Rows[0].Values[2], 40);
    // Trace 1, baseline 2: 2, -4, 3 as the frames compute them.
    EXPECT_EQ(table.Rows[1].Values, (std::vector<std::optional<Extended>>{2, -4, 3}));
    for (std::int32_t row = 0; row < 2; ++row)
        for (std::int32_t f = 0; f < Frames.Count(); ++f) {
            Frames.PrepareBaseline(table.Rows[static_cast<std::size_t>(row)].Trace);
            EXPECT_EQ(table.Rows[static_cast<std::size_t>(row)].Values[static_cast<std::size_t>(f)],
                      Frames.Compute(table.Rows[static_cast<std::size_t>(row)].Trace, f));
        }
}

TEST_F(ResultTable, ClipboardAndCsvText) {
    const TResultTable table = MeasureTable(Block, Frames, {0, 1}, {0, 0});
    EXPECT_EQ(TableText(table, '\t', false),
              "Trace\tTime\tF1 Mean 1-3 ms (mV)\tF2 Area 1-3 ms inverted (mV\u00b7ms)\tF3 Peak 0-3 ms (mV)\n"
              "1\t00:00:00.000\t2\t-4\t3\n"
              "2\t01:02:03.250\t13.333333333333334\t-30\t40\n");
    // A selection: its rows and columns, with their headers.
    EXPECT_EQ(TableText(table, '\t', false, {1}, {0, 3}),
              "Trace\tF2 Area 1-3 ms inverted (mV\u00b7ms)\n2\t-30\n");
    EXPECT_EQ(TableText(table, ',', true, {0}),
              "Trace,Time,F1 Mean 1-3 ms (mV),F2 Area 1-3 ms inverted (mV\u00b7ms),F3 Peak 0-3 ms (mV)\r\n"
              "1,00:00:00.000,2,-4,3\r\n");
    // On the screen the values are rounded for reading; the text keeps them.
    EXPECT_EQ(CellText(table, 1, 2), "13.333333333333334");
    EXPECT_EQ(ReadableCellText(table, 1, 2), "13.3333");
    EXPECT_EQ(ReadableCellText(table, 1, 1), "01:02:03.250");
}

TEST(ResultText, CsvFieldsAndValues) {
    const struct {
        const char* Text;
        char Separator;
        const char* Field;
    } cases[] = {
        {"plain", ',', "plain"},
        {"a,b", ',', "\"a,b\""},
        {"say \"hi\"", ',', "\"say \"\"hi\"\"\""},
        {"two\nlines", ',', "\"two\nlines\""},
        {"a,b", '\t', "a,b"},
        {"a\tb", '\t', "\"a\tb\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvField(c.Text, c.Separator), c.Field) << c.Text;
    EXPECT_EQ(ValueText(1.0L / 3), "0.33333333333333331");
    EXPECT_EQ(ValueText(-4), "-4");
    DecimalSeparator comma(',');
    EXPECT_EQ(ValueText(0.5L), "0.5");
    EXPECT_EQ(BoundText(0.1L), "0.1");
}

TEST_F(ResultTable, ExportWritesTheCsvSafely) {
    TempDir dir;
    const TResultTable table = MeasureTable(Block, Frames, {0}, {0, 0});
    SaveResultsCsv(dir.File("r.csv"), table);
    EXPECT_EQ(ReadFileText(dir.File("r.csv")), TableText(table, ',', true));
    // Only a regular file is replaced.
    EXPECT_THROW(SaveResultsCsv("/dev/null", table), Exception);
    EXPECT_THROW(SaveResultsCsv(dir.File("none/r.csv"), table), Exception);
}

} // namespace
