// The catch-all and the hooks through which Qt-free code reaches the user.
#include "TestSupport.h"

#include "qelHooks.h"
#include "qelSysUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

using namespace velmora;
using namespace velmora::test;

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
    EXPECT_TRUE(Guarded([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(quiet.Messages.empty());
}

TEST(Hooks, AFailingMessageBoxDoesNotEscapeTheCatchAll) {
    auto previous = SetMessageBoxHook([](const TMessageBoxRequest&) -> int { throw std::runtime_error("no display"); });
    EXPECT_FALSE(Guarded([] { throw Exception("first"); }));
    SetMessageBoxHook(std::move(previous));
}

TEST(Hooks, WithoutAHandlerMessagesAnswerWithTheFirstButton) {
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
    SetBringToFrontHook(nullptr);
    SetProcessMessagesHook(nullptr);
    BringApplicationToFront(); // no handler: nothing happens
    EXPECT_EQ(fronts, 1);
    EXPECT_EQ(pumps, 2);
    int window = 0;
    SetApplicationHandle(&window);
    EXPECT_EQ(ApplicationHandle(), &window);
    SetApplicationHandle(nullptr);
}
