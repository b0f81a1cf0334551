/*
 * Sends the command line's messages to stderr and opens files into one data store, so each command
 * sees what the desktop program would load. TCliStore loads reader settings from the placement
 * settings file once, at construction. Open appends each file's blocks to that store and records
 * where they landed. ForEachBlock opens one file at a time, passes each of its blocks to a
 * callback under a single progress, and clears the store before the next file, so at most one
 * recording is held at once.
 */
#include "CliStore.h"
#include "Commands.h"

#include "Results.h"

#include "qelHooks.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <cstdio>

namespace velmora::cli {

void InstallConsoleMessages() {
    SetMessageBoxHook([](const TMessageBoxRequest& request) {
        // One line a message: the lines of a box's text are joined.
        std::string text = request.Text;
        // Each line break becomes ": ", so a multi-line box prints as one stderr line.
        ReplaceAll("\n", ": ", text);
        // A message about a file begins with the file's name, which says
        // all a caption would: "velmora-cli: NAME: message".
        if (!request.File.empty() || request.Caption.empty() ||
            request.Caption == ApplicationTitle())
            std::fprintf(stderr, "velmora-cli: %s\n", text.c_str());
        else
            std::fprintf(stderr, "velmora-cli: %s: %s\n", request.Caption.c_str(), text.c_str());
        // The low four bits of Flags select the buttons; a yes/no or yes/no/cancel box is answered
        // Yes and any other box OK, so no message ever waits for input.
        return (request.Flags & 0x0F) == MB_YESNO || (request.Flags & 0x0F) == MB_YESNOCANCEL ? IDYES : IDOK;
    });
}

TCliStore::TCliStore() : FStore(std::make_unique<TDataStore>()) {
    // Readers are set up before any Open, so every read goes through the configured readers.
    FStore->LoadReaderSettings(*OpenPlacementIni());
}

std::vector<TOpenedFile> TCliStore::Open(const std::vector<std::string>& files) {
    std::vector<TOpenedFile> opened;
    // Renaming happens only when one call opens several files; ForEachBlock opens them one by one,
    // so its blocks keep their own names.
    const bool rename = files.size() > 1;
    for (const std::string& file : files) {
        TOpenedFile entry;
        entry.FileName = file;
        // The store's count before the read is where this file's blocks begin, and the growth
        // after it is their number: with 3 blocks already loaded and 2 added, FirstBlock is 3 and
        // BlockCount 2.
        entry.FirstBlock = FStore->Count();
        entry.Ok = FStore->ReadDataFile(file, rename, 0);
        entry.Truncated = FStore->Truncated(file);
        entry.BlockCount = FStore->Count() - entry.FirstBlock;
        opened.push_back(entry);
    }
    return opened;
}

int ForEachBlock(const std::vector<std::string>& files, const std::string& doing, const std::string& done,
                 const std::function<void(const std::string& fileField, int block, const TBlock&,
                                          TQELProgress&)>& work) {
    TCliStore cli;
    int status = ExitOk;
    for (const std::string& file : files) {
        const TOpenedFile opened = cli.Open({file}).front();
        if (!opened.Ok) {
            // The store said why; this says which file, among many.
            std::fprintf(stderr, "velmora-cli: %s was not %s\n", file.c_str(), done.c_str());
            status = ExitFileError;
            // The store is cleared on failure as well, so blocks from a file that failed never
            // stay behind for the next file.
            cli.Store().Clear();
            continue;
        }
        // The progress total is the sum of the traces in every block of the file; the work
        // callback is expected to step once per trace.
        int traces = 0;
        for (int b = 0; b < opened.BlockCount; ++b)
            traces += cli.Store().Items(opened.FirstBlock + b)->Count();
        TQELProgress progress(doing + " " + ExtractFileName(file), 0, traces, nullptr);
        const std::string fileField = CsvField(file);
        for (int b = 0; b < opened.BlockCount; ++b)
            work(fileField, b + 1, *cli.Store().Items(opened.FirstBlock + b), progress);
        progress.EndProgress();
        // A truncated file is still worked on in full, but it leaves the status at ExitFileError;
        // once set, the status never returns to ExitOk.
        if (opened.Truncated)
            status = ExitFileError;
        cli.Store().Clear();
    }
    return status;
}

} // namespace velmora::cli
