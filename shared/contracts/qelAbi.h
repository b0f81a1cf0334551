// What every module loaded at run time exports besides its contract: the
// build identifier, which the loader compares with its own before it lets
// any code of the module run.
#pragma once

#include "velmoraAbiId.h"

// Exports a routine under its plain name with the default convention.
#define VELMORA_EXPORT extern "C" __attribute__((visibility("default")))

// A build may name itself differently (a test plug-in "from another build").
#ifndef VELMORA_ABI_ID
#define VELMORA_ABI_ID VELMORA_BUILD_ABI_ID
#endif

using TVelmoraAbiProc = const char* (*)();

// Defines the module's `VelmoraAbi` export and the identifier it returns as
// exported data (`VelmoraAbiId`), which the loader reads from the file
// before loading it, so not even a static constructor of a library from
// another build runs.
#define VELMORA_DEFINE_MODULE_ABI()                                                                \
    VELMORA_EXPORT const char VelmoraAbiId[] = VELMORA_ABI_ID;                                     \
    VELMORA_EXPORT const char* VelmoraAbi() { return VelmoraAbiId; }
