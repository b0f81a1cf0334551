// The averaging add-on, loaded by the host as the program loads it: the
// marked traces become a new block that is shown and saved, and traces that
// do not match are refused with a message.
#include "FramerFixture.h"

#include "../native/NativeFixtures.h"
#include "uCOM.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;
using velmora::framer::TRangerWnd;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// The averaging add-on, loaded by the host as the program loads it

namespace {

// A native recording whose second trace is one sample shorter.
std::string WriteUnevenRecording(const TempDir& dir, const std::string& file) {
    NativeBytes bytes;
    bytes.Raw("RDT2").Byte('1').Int32(1);
    bytes.String("uneven").Ext(-100).Ext(100).String("mV").String("ms").String("");
    bytes.Int32(2);
    for (const std::vector<std::int16_t>& samples :
         {std::vector<std::int16_t>{1, 2, 3, 4}, std::vector<std::int16_t>{1, 2, 3}}) {
        bytes.Double(0).String("").Byte(0).Single(1).SmallInts(samples);
        bytes.Int32(1).Int32(1000).Int32(static_cast<std::int32_t>(samples.size())).EmptyParams();
    }
    bytes.Int32(0).Int32(0).Single(0).Single(0).Single(1).Single(1);
    bytes.Single(0).Single(0).Single(0).Single(0).Byte(0).Byte(0);
    WriteFileBytes(dir.File(file), bytes.Bytes);
    return dir.File(file);
}

} // namespace

class Averager : public Framer {
protected:
    void SetUp() override {
        Framer::SetUp();
        if (!IsSkipped() && !fs::exists(BinDir() + "/averager.so"))
            GTEST_SKIP() << "the averager is not built";
    }
    void StartWith(const std::string& recording) {
        Start({recording}, AddonFolder({"averager.so"}));
    }
    // The command as the user chooses it, with the main window in front.
    void Average() {
        ActivateMain();
        TMenuItem* command = FindCaption(Form->MenuItem("miTools"), "&Average Marked Traces");
        ASSERT_NE(command, nullptr);
        command->Click();
    }
    std::vector<float> Samples(const TBlock* block) const {
        std::vector<float> samples;
        for (std::int32_t i = 0; i < block->Items(0)->Count(); ++i)
            samples.push_back(static_cast<float>(block->Items(0)->Get(i)));
        return samples;
    }
};

TEST_F(Averager, TheMarkedTracesBecomeANewBlockThatIsShownAndSaved) {
    StartWith(WriteScaledRecording(Dir, "cell.vmr"));
    ASSERT_EQ(LoadedAddons(), 1);
    // None marked: all four, (1 + 2 + 3 + 4) / 4 times 2, 4, 6, 8 at 0.5.
    Average();
    ASSERT_EQ(Form->DataStore.Count(), 2);
    TBlock* all = Form->DataStore.Items(1);
    EXPECT_EQ(all->Name, "Average of cell (4 traces)");
    EXPECT_EQ(all->YUnits, "mV");
    EXPECT_EQ(Form->Boxer->Block(), all);
    EXPECT_EQ(Samples(all), (std::vector<float>{2.5f, 5, 7.5f, 10}));
    EXPECT_EQ(all->Items(0)->Scale, 1);
    // The new block is in no file: closing the list asks first.
    Messages->Answer = IDCANCEL;
    Form->MenuItem("miFileClose")->Click();
    EXPECT_EQ(MessageTexts(), Names{"Save changes to cell.vmr?"});
    EXPECT_EQ(Form->DataStore.Count(), 2);
    Messages->Messages.clear();

    // Traces 2 and 4 marked in the source block: (2 + 4) / 2.
    TBlock* source = Form->DataStore.Items(0);
    source->Items(1)->Marked = true;
    source->Items(3)->Marked = true;
    Form->Boxer->SetBlock(source);
    Average();
    ASSERT_EQ(Form->DataStore.Count(), 3);
    TBlock* marked = Form->DataStore.Items(2);
    EXPECT_EQ(marked->Name, "Average of cell (2 traces)");
    EXPECT_EQ(Samples(marked), (std::vector<float>{3, 6, 9, 12}));
    EXPECT_TRUE(MessageTexts().empty());

    // Saved like any other block and read back the same.
    Form->miSaveClick(true);
    ASSERT_TRUE(MessageTexts().empty()) << MessageTexts().front();
    const std::vector<std::string> saved{Dir.File("cell.vmr")};
    Form->OpenFiles(&saved, 0, true);
    ASSERT_EQ(Form->DataStore.Count(), 6);
    // Appended blocks are named after their file.
    EXPECT_EQ(Form->DataStore.Items(5)->Name, "cell.Average of cell (2 traces)");
    EXPECT_EQ(Samples(Form->DataStore.Items(5)), (std::vector<float>{3, 6, 9, 12}));
}

// A save writes the blocks marked for saving: an average of a marked block
// gets the mark too, so it is not silently left out, and counts as a
// change until saved.
TEST_F(Averager, AnAverageIsSavedWithTheBlocksMarkedForSaving) {
    StartWith(WriteScaledRecording(Dir, "cell.vmr"));
    // The block's Save mark, as the user sets it in the block list.
    Form->Grid->setFocus();
    QTest::keyClick(Form->Grid, Qt::Key_Space);
    ASSERT_TRUE(Form->DataStore.Items(0)->Save);
    Form->miSaveClick(true);
    ASSERT_FALSE(Form->Modified());
    Average();
    ASSERT_EQ(Form->DataStore.Count(), 2);
    EXPECT_TRUE(Form->DataStore.Items(1)->Save);
    EXPECT_TRUE(Form->Modified());
    Form->miSaveClick(true);
    ASSERT_TRUE(MessageTexts().empty()) << MessageTexts().front();
    EXPECT_EQ(Form->SBMessage->text().toStdString(), "Saved cell.vmr");
    EXPECT_FALSE(Form->Modified());
    const std::vector<std::string> saved{Dir.File("cell.vmr")};
    Form->OpenFiles(&saved, 0, false);
    ASSERT_EQ(Form->DataStore.Count(), 2);
    EXPECT_EQ(Form->DataStore.Items(1)->Name, "Average of cell (4 traces)");
}

TEST_F(Averager, TracesOfDifferentLengthsAreRefusedWithAMessage) {
    StartWith(WriteUnevenRecording(Dir, "uneven.vmr"));
    Average();
    EXPECT_EQ(Form->DataStore.Count(), 1);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_NE(MessageTexts().front().find("Trace 2 has 3 samples and trace 1 has 4"),
              std::string::npos)
        << MessageTexts().front();
}


