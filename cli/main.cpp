// velmora-cli: the headless front end over the same data store and reader
// plug-ins as the desktop program.
#include "CliStore.h"
#include "Commands.h"
#include "Output.h"
#include "TerminalProgress.h"

#include "qelIni.h"
#include "qelModule.h"
#include "qelSysUtils.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::cli;

namespace {

// Printed for --help and after every usage error, and it names the exit codes 0, 1 and 2 that main
// and the commands return.
const char* const Usage =
    "Usage: velmora-cli COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  info FILE... [--json]      blocks, traces, units and sampling of each file\n"
    "  dump FILE [--block N] [--trace N] [--csv]\n"
    "                             times (ms) and physical values of the samples;\n"
    "                             blocks and traces count from 1\n"
    "  convert FILE... -o OUT.vmr [--no-compress] [--marked-only]\n"
    "                             save what the files hold as one native file,\n"
    "                             or as an NWB 2.7.0 file when OUT ends in .nwb;\n"
    "                             every block unless --marked-only (then the\n"
    "                             blocks the readers marked, or all if none)\n"
    "  measure FILE... --frames FRAMES.frs [--baseline FROM,TO] [--marked-traces]\n"
    "                             the framer's frames on every trace (or the\n"
    "                             marked ones) of every block, as CSV; the\n"
    "                             baseline window in ms, else each block's own\n"
    "  fit FILE... --model MODEL --window FROM,TO [--baseline FROM,TO] [--fix-offset]\n"
    "      [--start NAME=VALUE,...] [--marked-traces]\n"
    "                             a model fitted over the window (ms) of every\n"
    "                             trace, as CSV, a row per parameter; models:\n"
    "                             exp1 exp2 exp3 exp1d exp2d alpha boltzmann\n"
    "                             linear gauss power; --fix-offset holds the\n"
    "                             offset at the baseline's mean\n"
    "  events FILE... [--method template|deconvolution|threshold] [--rise MS]\n"
    "      [--decay MS] [--threshold X] [--direction down|up] [--marked-traces]\n"
    "                             synaptic events of every trace, found and\n"
    "                             measured from each event's fitted curve, as\n"
    "                             CSV, a row per event; template matching, a\n"
    "                             0.5 ms rise, a 3 ms decay and threshold 4 by\n"
    "                             default (the threshold method's is a level\n"
    "                             in the trace's units, and must be given)\n"
    "  demo OUT                   write the synthetic demo recording: native\n"
    "                             when OUT ends in .vmr, else an ABF file\n"
    "\n"
    "Options:\n"
    "  --                         what follows are files, even when they\n"
    "                             start with \"-\"\n"
    "  --help                     show this text\n"
    "  --version                  show the version\n"
    "\n"
    "Readers are the *.dlr libraries beside the program, or those the settings\n"
    "file lists (VELMORA_INI names the settings file). Exit status: 0 done,\n"
    "1 a file missing, of no known format or truncated (what it held is still\n"
    "printed or saved), 2 a usage error.\n";

// Reports a command-line mistake on stderr, followed by the usage text, and returns ExitUsage, so
// callers can write return UsageError(...).
int UsageError(const std::string& why) {
    std::fprintf(stderr, "velmora-cli: %s\n\n%s", why.c_str(), Usage);
    return ExitUsage;
}

// Accepts only whole numbers from 1 on, as blocks and traces count from 1. "0", "-3" or "x" fail
// and leave value unchanged, so the caller reports the error.
bool ParseNumber(const std::string& text, int& value) {
    std::int32_t parsed = 0;
    if (!TryStrToInt(text, parsed) || parsed < 1)
        return false;
    value = parsed;
    return true;
}

int Run(const std::vector<std::string>& args) {
    // The first argument is always the command, so "velmora-cli --json info" fails as the unknown
    // command --json.
    if (args.empty())
        return UsageError("no command given");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h") {
        WriteOut(Usage);
        return ExitOk;
    }
    if (command == "--version") {
        PrintOut("velmora-cli 4.1 (build %s)\n", BuildAbi());
        return ExitOk;
    }
    std::vector<std::string> files;
    bool optionsEnded = false;
    // Each option starts at its default: compression is on unless --no-compress. Block and trace
    // stay 0 when not given, a value ParseNumber never yields.
    bool json = false, csv = false, compress = true, markedOnly = false;
    std::string outFile, framesFile, baseline, model, window, start;
    bool markedTraces = false, fixOffset = false;
    TEventOptions events;
    int block = 0, trace = 0;
    // An option is recognised only for the command that takes it. For example, --json given to
    // dump falls to the unknown-option branch. Options and files may come in any order.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded) {
            files.push_back(a);
        } else if (a == "--") {
            optionsEnded = true; // what follows are files, whatever their names
        } else if (a == "--help") {
            WriteOut(Usage);
            return ExitOk;
        } else if (a == "--json" && command == "info") {
            json = true;
        } else if (a == "--csv" && command == "dump") {
            csv = true;
        } else if (a == "--no-compress" && command == "convert") {
            compress = false;
        } else if (a == "--marked-only" && command == "convert") {
            markedOnly = true;
        } else if (a == "-o" && command == "convert") {
            // An option with a value takes the next argument through ++i, and with none left it is
            // a usage error instead of a read past the end.
            if (i + 1 >= args.size())
                return UsageError("-o needs the output file");
            outFile = args[++i];
        } else if ((a == "--frames" || a == "--baseline") && command == "measure") {
            if (i + 1 >= args.size())
                return UsageError(a == "--frames" ? "--frames needs the frames file"
                                                  : "--baseline needs FROM,TO in ms");
            (a == "--frames" ? framesFile : baseline) = args[++i];
            if (a == "--baseline" && baseline.empty())
                return UsageError("--baseline needs FROM,TO in ms");
        } else if (a == "--marked-traces" &&
                   (command == "measure" || command == "fit" || command == "events")) {
            markedTraces = true;
        } else if ((a == "--method" || a == "--rise" || a == "--decay" || a == "--threshold" ||
                    a == "--direction") &&
                   command == "events") {
            if (i + 1 >= args.size())
                return UsageError(a + " needs a value");
            // Binds a reference to the TEventOptions field the option names, so one assignment
            // serves all five; the texts are stored as given, unparsed here.
            std::string& value = a == "--method"      ? events.Method
                                 : a == "--rise"      ? events.Rise
                                 : a == "--decay"     ? events.Decay
                                 : a == "--threshold" ? events.Threshold
                                                      : events.Direction;
            value = args[++i];
        } else if (a == "--baseline" && command == "fit") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return UsageError("--baseline needs FROM,TO in ms");
            baseline = args[++i];
        } else if ((a == "--model" || a == "--window" || a == "--start") && command == "fit") {
            if (i + 1 >= args.size())
                return UsageError(a + (a == "--model"    ? " needs a model's name"
                                       : a == "--window" ? " needs FROM,TO in ms"
                                                         : " needs NAME=VALUE,..."));
            (a == "--model" ? model : a == "--window" ? window : start) = args[++i];
        } else if (a == "--fix-offset" && command == "fit") {
            fixOffset = true;
        } else if ((a == "--block" || a == "--trace") && command == "dump") {
            // ParseNumber writes into block or trace by reference and runs before i moves on, so
            // "--block 0" or a missing value stops with a usage error.
            if (i + 1 >= args.size() || !ParseNumber(args[i + 1], a == "--block" ? block : trace))
                return UsageError(a + " needs a number from 1 on");
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            return UsageError("unknown option " + a + " for " + command);
        } else {
            files.push_back(a);
        }
    }
    // Each command checks its required inputs only after the whole line is read, so a missing -o,
    // --frames or --model is reported whatever the order of the arguments.
    if (command == "info") {
        if (files.empty())
            return UsageError("info needs at least one file");
        return InfoCommand(files, json);
    }
    if (command == "dump") {
        if (files.size() != 1)
            return UsageError("dump needs exactly one file");
        return DumpCommand(files[0], block, trace, csv);
    }
    if (command == "convert") {
        if (files.empty())
            return UsageError("convert needs at least one file");
        if (outFile.empty())
            return UsageError("convert needs -o OUT.vmr");
        return ConvertCommand(files, outFile, compress, markedOnly);
    }
    if (command == "measure") {
        if (files.empty())
            return UsageError("measure needs at least one file");
        if (framesFile.empty())
            return UsageError("measure needs --frames FRAMES.frs");
        return MeasureCommand(files, framesFile, baseline, markedTraces);
    }
    if (command == "fit") {
        if (files.empty())
            return UsageError("fit needs at least one file");
        if (model.empty())
            return UsageError("fit needs --model MODEL");
        if (window.empty())
            return UsageError("fit needs --window FROM,TO");
        return FitCommand(files, model, window, baseline, fixOffset, start, markedTraces);
    }
    if (command == "events") {
        if (files.empty())
            return UsageError("events needs at least one file");
        // --marked-traces is parsed into its own flag, shared with measure and fit, and copied
        // into the event options only here.
        events.MarkedTraces = markedTraces;
        return EventsCommand(files, events);
    }
    if (command == "demo") {
        if (files.size() != 1)
            return UsageError("demo needs exactly one output file");
        return DemoCommand(files[0]);
    }
    return UsageError("unknown command " + command);
}

} // namespace

// The output is part of the result: one that could not be written all (a
// full disk, a file-size limit) is an error, said with the system's reason
// where the write failed. A reader that went away (a closed pipe) ends the
// program through SIGPIPE, quietly, as Unix tools end.
int main(int argc, char** argv) {
    // SIGPIPE goes back to its default, so a closed pipe ends the program at once even if the
    // parent left it ignored.
    std::signal(SIGPIPE, SIG_DFL);
    // Both are set before Run, so the very first write already fails with a reason instead of a
    // signal.
    PrepareOutput();
    // Commands only read settings: not even a reader's section is written.
    SetSettingsWritable(false);
    InstallConsoleMessages();
    InstallTerminalProgress();
    // The status starts as a file error, so any exception from Run or from the final flush ends
    // with exit 1.
    int status = ExitFileError;
    try {
        status = Run(std::vector<std::string>(argv + 1, argv + argc));
        // The flush is inside the try: output that fails only when flushed still turns a
        // successful run into exit 1, with the system's reason.
        FlushOut();
    } catch (...) {
        // Every exception type is caught here, and ExceptionMessage turns it into one line on
        // stderr.
        std::fprintf(stderr, "velmora-cli: %s\n", ExceptionMessage(std::current_exception()).c_str());
        status = ExitFileError;
    }
    return status;
}
