/*
 * Keeps the process-wide means of talking to the user in one function-local static: the
 * message-box handler, the bring-to-front and event-processing callables, the window handle and
 * the title. Every message goes through Show, which counts it and then either calls the installed
 * handler or prints "Caption: Text" to stderr and returns a default answer. The other hooks run
 * only when set; unset ones do nothing.
 */
#include "qelHooks.h"

#include "qelReadLimits.h"
#include "qelSysUtils.h"

#include <cstdio>

namespace velmora {

namespace {

struct THooks {
    TMessageBoxHook MessageBox;
    std::function<void()> BringToFront;
    std::function<void()> ProcessMessages;
    void* ApplicationHandle = nullptr;
    std::string Title = "Velmora";
};

THooks& Hooks() {
    static THooks hooks;
    return hooks;
}

int DefaultAnswer(unsigned flags) {
    // The low four bits hold the button set; Yes/No kinds answer IDYES and every other set,
    // OK/Cancel included, answers IDOK, the first button.
    switch (flags & 0x0F) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    default:
        return IDOK;
    }
}

} // namespace

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook) {
    // Moving the old handler out lets a caller, such as a test recorder, put it back afterwards.
    auto previous = std::move(Hooks().MessageBox);
    Hooks().MessageBox = std::move(hook);
    return previous;
}

namespace {
std::int64_t MessagesShown = 0;
}

std::int64_t MessageBoxCount() { return MessagesShown; }

namespace {

int Show(const TMessageBoxRequest& request) {
    // Counted before the handler runs, so a message counts even if the handler throws.
    ++MessagesShown;
    if (Hooks().MessageBox)
        return Hooks().MessageBox(request);
    std::fprintf(stderr, "%s: %s\n", request.Caption.c_str(), request.Text.c_str());
    return DefaultAnswer(request.Flags);
}

} // namespace

int MessageBox(void* owner, const std::string& text, const std::string& caption, unsigned flags) {
    return Show(TMessageBoxRequest{owner, text, caption, flags, {}});
}

std::string FileMessageText(const std::string& fileName, const std::string& text) {
    return fileName.empty() ? text : TextFromFile(fileName) + ": " + text;
}

int FileMessageBox(void* owner, const std::string& fileName, const std::string& text,
                   const std::string& caption, unsigned flags) {
    return Show(
        TMessageBoxRequest{owner, FileMessageText(fileName, text), caption, flags, fileName});
}

void* ApplicationHandle() { return Hooks().ApplicationHandle; }
void SetApplicationHandle(void* handle) { Hooks().ApplicationHandle = handle; }
const std::string& ApplicationTitle() { return Hooks().Title; }
void SetApplicationTitle(const std::string& title) { Hooks().Title = title; }
void SetBringToFrontHook(std::function<void()> hook) { Hooks().BringToFront = std::move(hook); }

void BringApplicationToFront() {
    if (Hooks().BringToFront)
        Hooks().BringToFront();
}

void SetProcessMessagesHook(std::function<void()> hook) { Hooks().ProcessMessages = std::move(hook); }

void ProcessMessages() {
    if (Hooks().ProcessMessages)
        Hooks().ProcessMessages();
}

void ShowException(const std::exception_ptr& error) {
    try {
        MessageBox(ApplicationHandle(), ExceptionMessage(error), ApplicationTitle(), MB_OK | MB_ICONERROR);
    } catch (...) {
        // A failing message box must not turn one error into a crash.
    }
}

} // namespace velmora
