// The catch-all and the hooks through which Qt-free code reaches the user.
#include "TestSupport.h"

#include "qelHooks.h"
#include "qelReadLimits.h"
#include "qelSysUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

using namespace velmora;
using namespace velmora::test;

// Checks Guarded, the catch-all that runs work and reports anything thrown as an error message
// before returning false, and the hooks that route message boxes, window raising, message pumping
// and the application handle to whatever handler is installed. Each test installs its handler
// through SetMessageBoxHook or a MessageRecorder and restores the previous one afterwards, so
// later tests see the original state. FileMessageBox and ReportTruncated put the file name in
// front of the text and pass it on separately in the request.
TEST(Hooks, GuardedShowsWhatEscapesAndGoesOn) {
    struct Case {
        std::function<void()> Work;
        std::string Message;
    } cases[] = {
        {[] { throw EConvertError("'x' is not a valid integer value"); }, "'x' is not a valid integer value"},
        {[] { IntDiv(1, 0); }, "Division by zero"},
        {[] { throw std::bad_alloc(); }, "Out of memory"},
        {[] { throw std::runtime_error("plain"); }, "plain"},
        {[] { throw 42; }, "Unknown error"},
    };
    // A fresh recorder for each case means the size check proves that exactly one message was
    // shown per failure.
    for (const Case& c : cases) {
        MessageRecorder messages;
        EXPECT_FALSE(Guarded(c.Work));
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Text, c.Message);
        EXPECT_EQ(messages.Messages[0].Caption, "Velmora");
        EXPECT_EQ(messages.Messages[0].Flags & MB_ICONERROR, static_cast<unsigned>(MB_ICONERROR));
    }
    MessageRecorder quiet;
    int runs = 0;
    // When the work finishes normally, Guarded returns true and shows nothing.
    EXPECT_TRUE(Guarded([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(quiet.Messages.empty());
}

// A message about a file names it first, in one form (a name that is no
// UTF-8 read as Latin-1), and the request says which file; the truncation
// report takes the same form and is counted.
TEST(Hooks, AMessageAboutAFileNamesItFirst) {
    MessageRecorder messages;
    FileMessageBox(nullptr, "/data/cell 1.abf", "No recorded channels!", "Reading Axon Binary data",
                   MB_OK | MB_ICONERROR);
    // The byte 0xE9 is not valid UTF-8, so the name is read as Latin-1 and shown as é.
    FileMessageBox(nullptr, "caf\xE9.abf", "Empty file", "Velmora", MB_OK);
    FileMessageBox(nullptr, "", "No file named", "Velmora", MB_OK);
    // TruncationReportCount keeps counting across tests, so only the increase from this one report
    // is checked.
    const std::int64_t reports = TruncationReportCount();
    ReportTruncated("/data/x.vmr", 1, 2, "blocks");
    EXPECT_EQ(TruncationReportCount(), reports + 1);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"/data/cell 1.abf: No recorded channels!",
                                        "caf\u00E9.abf: Empty file", "No file named",
                                        "/data/x.vmr: File is truncated: 1 of 2 blocks read."}));
    ASSERT_EQ(messages.Messages.size(), 4u);
    EXPECT_EQ(messages.Messages[0].File, "/data/cell 1.abf");
    EXPECT_EQ(messages.Messages[0].Caption, "Reading Axon Binary data");
    EXPECT_EQ(messages.Messages[2].File, "");
    EXPECT_EQ(messages.Messages[3].File, "/data/x.vmr");
    EXPECT_EQ(messages.Messages[3].Caption, "Velmora");
    // Masking with 0xF0 keeps only the icon bits of the flags, so the check ignores the buttons.
    EXPECT_EQ(messages.Messages[3].Flags & 0xF0u, unsigned(MB_ICONWARNING));
}

TEST(Hooks, AFailingMessageBoxDoesNotEscapeTheCatchAll) {
    // SetMessageBoxHook returns the handler it replaces so it can be put back. This handler throws
    // while Guarded is already reporting "first", and the second exception must not escape.
    auto previous = SetMessageBoxHook([](const TMessageBoxRequest&) -> int { throw std::runtime_error("no display"); });
    EXPECT_FALSE(Guarded([] { throw Exception("first"); }));
    SetMessageBoxHook(std::move(previous));
}

TEST(Hooks, WithoutAHandlerMessagesAnswerWithTheFirstButton) {
    // With no handler installed, each call returns the id of the first button of its style: OK,
    // Yes, OK.
    auto previous = SetMessageBoxHook(nullptr);
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", MB_OK), IDOK);
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", MB_OKCANCEL), IDOK);
    SetMessageBoxHook(std::move(previous));
}

TEST(Hooks, ApplicationHooksReachTheirHandlers) {
    int fronts = 0, pumps = 0;
    SetBringToFrontHook([&] { ++fronts; });
    SetProcessMessagesHook([&] { ++pumps; });
    BringApplicationToFront();
    ProcessMessages();
    ProcessMessages();
    // Clearing both hooks returns them to having no handler; the BringApplicationToFront call
    // after it must leave fronts at 1.
    SetBringToFrontHook(nullptr);
    SetProcessMessagesHook(nullptr);
    BringApplicationToFront(); // no handler: nothing happens
    EXPECT_EQ(fronts, 1);
    EXPECT_EQ(pumps, 2);
    int window = 0;
    // The handle is only stored and handed back; it is reset to nullptr so other tests start
    // without one.
    SetApplicationHandle(&window);
    EXPECT_EQ(ApplicationHandle(), &window);
    SetApplicationHandle(nullptr);
}
