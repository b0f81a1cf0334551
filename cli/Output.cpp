#include "Output.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace velmora::cli {

namespace {

// errno is read at once: the failed write set it, and anything run later
// (closing a file, freeing a block) may change it.
void CheckWritten() {
    if (!std::ferror(stdout))
        return;
    const int error = errno != 0 ? errno : EIO;
    throw EOutputError(std::string("Cannot write the output: ") + std::strerror(error));
}

} // namespace

void PrepareOutput() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

void PrintOut(const char* format, ...) {
    errno = 0;
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    CheckWritten();
}

void WriteOut(std::string_view text) {
    errno = 0;
    std::fwrite(text.data(), 1, text.size(), stdout);
    CheckWritten();
}

void FlushOut() {
    errno = 0;
    std::fflush(stdout);
    CheckWritten();
}

} // namespace velmora::cli
