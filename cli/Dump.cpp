// velmora-cli dump: the samples of a file as times and physical values.
#include "CliStore.h"
#include "Commands.h"
#include "Output.h"

#include "qelHooks.h"
#include "qelSysUtils.h"

#include <cstdio>

namespace velmora::cli {

namespace {

// In text mode a header gives the block's name and units; CSV rows carry the block and trace
// numbers on every line instead.
void DumpTrace(const TBlock& block, int blockNumber, const TTrace& trace, int traceNumber, bool csv) {
    if (!csv)
        PrintOut("# block %d \"%s\", trace %d: %d samples\n# %-22s %s\n", blockNumber,
                 block.Name.c_str(), traceNumber, trace.Count(),
                 ("time (" + block.XUnits + ")").c_str(), ("value (" + block.YUnits + ")").c_str());
    for (std::int32_t i = 0; i < trace.Count(); ++i) {
        const auto time = static_cast<double>(trace.IndexToTime(i));
        // The physical value is the stored sample times the trace's Scale, and the time comes from
        // the trace's own time base.
        const auto value = static_cast<double>(trace.Get(i) * trace.Scale);
        // %.17g writes enough digits for each double to read back exactly.
        if (csv)
            PrintOut("%d,%d,%.17g,%.17g\n", blockNumber, traceNumber, time, value);
        else
            PrintOut("  %-22.17g %.17g\n", time, value);
    }
}

} // namespace

int DumpCommand(const std::string& file, int block, int trace, bool csv) {
    TCliStore cli;
    const auto opened = cli.Open({file});
    if (!opened.front().Ok)
        return ExitFileError;
    const TDataStore& store = cli.Store();
    const int blocks = opened.front().BlockCount;
    // Block 0 means all, so only numbers past the file's block count are rejected.
    if (block > blocks) {
        MessageBox(nullptr, Format("There is no block %d: the file has %d.", block, blocks), ApplicationTitle(), MB_OK);
        return ExitUsage;
    }
    if (csv)
        PrintOut("block,trace,time_ms,value\n");
    // Blocks are numbered from 1 within this file; store index FirstBlock + b - 1 maps the number
    // back.
    for (int b = 1; b <= blocks; ++b) {
        if (block != 0 && b != block)
            continue;
        const TBlock& current = *store.Items(opened.front().FirstBlock + b - 1);
        // Checked per block, because blocks can hold different numbers of traces. Rows already
        // printed for earlier blocks remain when a later block fails this check.
        if (trace > current.Count()) {
            MessageBox(nullptr, Format("There is no trace %d in block %d: it has %d.", trace, b, current.Count()),
                       ApplicationTitle(), MB_OK);
            return ExitUsage;
        }
        for (int t = 1; t <= current.Count(); ++t)
            if (trace == 0 || t == trace)
                DumpTrace(current, b, *current.Items(t - 1), t, csv);
    }
    // What a truncated file held is printed; the status says it was not all.
    return opened.front().Truncated ? ExitFileError : ExitOk;
}

} // namespace velmora::cli
