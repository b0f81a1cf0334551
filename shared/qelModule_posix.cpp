// The one file that knows how this platform loads libraries and where the
// program lies.
#include "qelModule.h"

#include "qelAbi.h"
#include "qelSysUtils.h"

#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace velmora {

namespace {

// Empty unless SetProgramFolder set it; ProgramFolder then uses it instead of the executable's own
// folder.
std::string& ProgramFolderOverride() {
    static std::string folder;
    return folder;
}

// The reason the last LoadModule failed. A successful load clears it, and LastModuleError returns
// it.
std::string& ModuleError() {
    static std::string error;
    return error;
}

} // namespace

// readlink does not add a terminator, so the string is built from the returned length n. When the
// link cannot be read, the current folder "./" stands in.
std::string ProgramFolder() {
    if (!ProgramFolderOverride().empty())
        return IncludeTrailingPathDelimiter(ProgramFolderOverride());
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "./";
    return ExtractFilePath(std::string(path, static_cast<std::size_t>(n)));
}

void SetProgramFolder(const std::string& folder) { ProgramFolderOverride() = folder; }

std::string ResolveModulePath(const std::string& path) {
    // A relative name such as "saver.so" resolves to the program folder plus that name.
    return IsAbsolutePath(path) ? path : ProgramFolder() + path;
}

const char* BuildAbi() { return VELMORA_BUILD_ABI_ID; }

TModuleHandle LoadModule(const std::string& path) {
    const std::string full = ResolveModulePath(path);
    // RTLD_NOW resolves every symbol now, so a module with unresolved symbols fails here rather
    // than at its first call. RTLD_LOCAL keeps its symbols out of later lookups by other modules.
    void* module = ::dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        ModuleError() = why ? why : "cannot load " + full;
        return nullptr;
    }
    auto abi = reinterpret_cast<TVelmoraAbiProc>(::dlsym(module, "VelmoraAbi"));
    const char* id = abi ? abi() : nullptr;
    // The library must export VelmoraAbi returning the same id as this build. If it does not, it
    // is closed again, and the reason names the foreign id or the missing export.
    if (!id || std::strcmp(id, BuildAbi()) != 0) {
        ModuleError() = full + (id ? " comes from another build (" + std::string(id) + ")"
                                   : " is no module of this program (no VelmoraAbi)");
        ::dlclose(module);
        return nullptr;
    }
    ModuleError().clear();
    return module;
}

void FreeModule(TModuleHandle module) {
    if (module)
        ::dlclose(module);
}

void* GetProcAddress(TModuleHandle module, const char* name) {
    return module ? ::dlsym(module, name) : nullptr;
}

std::string LastModuleError() { return ModuleError(); }

std::string ModuleFileName(TModuleHandle module) {
    if (!module)
        return {};
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    // l_name is the path the dynamic loader recorded for the handle.
    return map->l_name;
}

TModuleHandle ModuleOfAddress(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return nullptr;
    // RTLD_NOLOAD gives a handle only when the library is already loaded, and that raises its
    // reference count. The dlclose right after drops the count back, so the caller owns no
    // reference.
    void* module = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (module)
        ::dlclose(module); // the module stays loaded by whoever loaded it
    return module;
}

bool IsModuleLoaded(const std::string& path) {
    void* module = ::dlopen(ResolveModulePath(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module)
        ::dlclose(module);
    return module != nullptr;
}

} // namespace velmora
