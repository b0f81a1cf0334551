// Running velmora-cli as a user runs it: exit status, stdout and stderr.
#pragma once

#include "TestSupport.h"

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace velmora::test {

struct CliRun {
    int Exit = -1;
    std::string Out, Err;
};

inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The command line of one run; nothing may hang: it is ended after a minute.
inline std::string CliCommand(const std::vector<std::string>& args) {
    std::string command = "timeout -s KILL 60 " + Quote(BinDir() + "/velmora-cli");
    for (const auto& a : args)
        command += " " + Quote(a);
    return command;
}

// Runs a shell command line (a pipeline, say); its stderr, and its stdout
// unless the line redirects it, are kept in files of `dir`.
inline CliRun RunShell(const TempDir& dir, const std::string& commandLine, bool captureOut = true) {
    std::string command = "{ " + commandLine + " ; }";
    if (captureOut)
        command += " >" + Quote(dir.File("out.txt"));
    command += " 2>" + Quote(dir.File("err.txt")) + " </dev/null";
    const int status = std::system(command.c_str());
    CliRun run;
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = captureOut ? ReadFileText(dir.File("out.txt")) : "";
    run.Err = ReadFileText(dir.File("err.txt"));
    return run;
}

inline CliRun RunCli(const TempDir& dir, const std::vector<std::string>& args) {
    return RunShell(dir, CliCommand(args));
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace velmora::test
