// Loading libraries at run time and the program folder. Only absolute paths
// are ever handed to the system loader: a relative path is taken from the
// program folder, never from the working directory.
#pragma once

#include "qelcore_export.h"

#include <string>

namespace velmora {

using TModuleHandle = void*;

// The folder of the running executable, with a trailing '/'. Tests move it
// with SetProgramFolder (an empty text returns to the real one).
QELCORE_EXPORT std::string ProgramFolder();
QELCORE_EXPORT void SetProgramFolder(const std::string& folder);
// An absolute path for a library entry: absolute paths stay, others are
// taken relative to the program folder.
QELCORE_EXPORT std::string ResolveModulePath(const std::string& path);

// The identifier of this build; modules export theirs as `VelmoraAbi`.
QELCORE_EXPORT const char* BuildAbi();

// Loads a library (every load counts; FreeModule undoes one). The build
// identifier is read from the file first: a library without one, or from
// another build, is never handed to the system loader. A library that
// cannot be loaded, or whose `VelmoraAbi` then answers differently, gives
// nullptr too; the reason is in LastModuleError().
QELCORE_EXPORT TModuleHandle LoadModule(const std::string& path);
QELCORE_EXPORT void FreeModule(TModuleHandle module);
QELCORE_EXPORT void* GetProcAddress(TModuleHandle module, const char* name);
QELCORE_EXPORT std::string LastModuleError();
// The file a loaded module came from.
QELCORE_EXPORT std::string ModuleFileName(TModuleHandle module);
// The handle of the loaded module that holds an address (a module finds its
// own handle from one of its functions); no extra load is kept.
QELCORE_EXPORT TModuleHandle ModuleOfAddress(const void* address);
// The identifier a library file carries (its exported `VelmoraAbiId`),
// read from the file without loading it; "" when it has none or is no
// library of this platform.
QELCORE_EXPORT std::string ReadModuleAbi(const std::string& path);
// Whether the module is loaded right now (by anyone).
QELCORE_EXPORT bool IsModuleLoaded(const std::string& path);

} // namespace velmora
