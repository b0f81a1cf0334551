#include "CliStore.h"

#include "qelHooks.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <cstdio>

namespace velmora::cli {

void InstallConsoleMessages() {
    SetMessageBoxHook([](const TMessageBoxRequest& request) {
        if (request.Caption.empty() || request.Caption == ApplicationTitle())
            std::fprintf(stderr, "velmora-cli: %s\n", request.Text.c_str());
        else
            std::fprintf(stderr, "velmora-cli: %s: %s\n", request.Caption.c_str(), request.Text.c_str());
        return (request.Flags & 0x0F) == MB_YESNO || (request.Flags & 0x0F) == MB_YESNOCANCEL ? IDYES : IDOK;
    });
}

TCliStore::TCliStore() : FStore(std::make_unique<TDataStore>()) {
    FStore->LoadReaderSettings(*OpenPlacementIni());
}

std::vector<TOpenedFile> TCliStore::Open(const std::vector<std::string>& files) {
    std::vector<TOpenedFile> opened;
    const bool rename = files.size() > 1;
    for (const std::string& file : files) {
        TOpenedFile entry;
        entry.FileName = file;
        entry.FirstBlock = FStore->Count();
        const bool exists = FileExists(file);
        const bool handled = FStore->ReadDataFile(file, rename, 0);
        if (exists && !handled)
            MessageBox(nullptr, "Unknown data format or file corrupted!", ApplicationTitle(), MB_OK | MB_ICONERROR);
        entry.Ok = exists && handled;
        entry.BlockCount = FStore->Count() - entry.FirstBlock;
        opened.push_back(entry);
    }
    return opened;
}

} // namespace velmora::cli
