// How Qt-free code talks to the user. The desktop program installs message
// boxes and event processing here; the command line prints to stderr; tests
// install recorders and assert on the texts.
#pragma once

#include "qelcore_export.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace velmora {

// Message box flags and results, with the values the system's callers use.
enum : unsigned {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONWARNING = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    MB_TASKMODAL = 0x2000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct TMessageBoxRequest {
    void* Owner = nullptr; // the owner window, or none
    std::string Text;
    std::string Caption;
    unsigned Flags = MB_OK;
    // The file the message is about (FileMessageBox), or empty. The text
    // then begins with its name, so a front end that prints one line needs
    // no caption to say what the message is about.
    std::string File;
};

using TMessageBoxHook = std::function<int(const TMessageBoxRequest&)>;

// Installs the message-box handler and returns the one it replaces. Without
// one, the text goes to stderr as "Caption: Text" and the first button is
// the answer.
QELCORE_EXPORT TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook);
QELCORE_EXPORT int MessageBox(void* owner, const std::string& text, const std::string& caption,
                              unsigned flags);
// A message about a file, in the one form every such message takes:
// "NAME: text", NAME the file as it was named (a name that is no UTF-8 read
// as Latin-1). Without a name, the text alone.
QELCORE_EXPORT std::string FileMessageText(const std::string& fileName, const std::string& text);
// Shows FileMessageText in a message box, the request naming the file.
QELCORE_EXPORT int FileMessageBox(void* owner, const std::string& fileName, const std::string& text,
                                  const std::string& caption, unsigned flags);
// How many message boxes the process has shown: the data store tells by it
// whether a reader has said why it failed.
QELCORE_EXPORT std::int64_t MessageBoxCount();

// The application: its main window handle (opaque), title ("Velmora" unless
// set), how to bring it to the front and how to process pending events.
QELCORE_EXPORT void* ApplicationHandle();
QELCORE_EXPORT void SetApplicationHandle(void* handle);
QELCORE_EXPORT const std::string& ApplicationTitle();
QELCORE_EXPORT void SetApplicationTitle(const std::string& title);
QELCORE_EXPORT void SetBringToFrontHook(std::function<void()> hook);
QELCORE_EXPORT void BringApplicationToFront();
// Processes pending events without user input (paints, timers), so no
// command runs inside the work that calls it.
QELCORE_EXPORT void SetProcessMessagesHook(std::function<void()> hook);
QELCORE_EXPORT void ProcessMessages();

// Shows what was thrown in a message box captioned with the application
// title, as the program does for an exception that escapes a handler.
QELCORE_EXPORT void ShowException(const std::exception_ptr& error);

// Runs f and shows anything it throws; true when it finished normally. The
// catch-all of every dispatch: nothing escapes into the event loop.
template <class F> bool Guarded(F&& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

} // namespace velmora
