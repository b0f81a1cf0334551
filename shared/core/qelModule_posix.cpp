// The one file that knows how this platform loads libraries and where the
// program lies.
#include "qelModule.h"

#include "qelAbi.h"
#include "qelSysUtils.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <link.h>
#include <unistd.h>
#include <vector>

namespace velmora {

namespace {

// An empty text means no override, and ProgramFolder asks the system.
std::string& ProgramFolderOverride() {
    static std::string folder;
    return folder;
}

std::string& ModuleError() {
    static std::string error;
    return error;
}

} // namespace

std::string ProgramFolder() {
    if (!ProgramFolderOverride().empty())
        return IncludeTrailingPathDelimiter(ProgramFolderOverride());
    char path[PATH_MAX];
    // readlink does not end the text with a zero, so one byte is kept back and the string is built
    // from the length n; a failure or an empty answer gives "./".
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "./";
    return ExtractFilePath(std::string(path, static_cast<std::size_t>(n)));
}

void SetProgramFolder(const std::string& folder) { ProgramFolderOverride() = folder; }

std::string ResolveModulePath(const std::string& path) {
    // Example: with program folder "/opt/app/", "plugins/x.so" becomes "/opt/app/plugins/x.so",
    // while "/usr/lib/x.so" stays as it is.
    return IsAbsolutePath(path) ? path : ProgramFolder() + path;
}

const char* BuildAbi() { return VELMORA_BUILD_ABI_ID; }

namespace {

// Bounded reads of a file that may be anything.
class TElfFile {
public:
    explicit TElfFile(const std::string& path) : FIn(path, std::ios::binary) {
        if (FIn) {
            FIn.seekg(0, std::ios::end);
            FSize = static_cast<std::uint64_t>(FIn.tellg());
        }
    }
    bool Read(std::uint64_t offset, void* out, std::uint64_t size) {
        // Offset is checked first, so FSize - offset never goes below zero. Comparing size with
        // it, rather than offset + size with FSize, keeps a huge value from wrapping round. A file
        // that did not open has FSize 0 and fails every read.
        if (!FIn || offset > FSize || size > FSize - offset)
            return false;
        FIn.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(FIn.read(static_cast<char*>(out), static_cast<std::streamsize>(size)));
    }

private:
    std::ifstream FIn;
    std::uint64_t FSize = 0;
};

} // namespace

// The exported `VelmoraAbiId` of a 64-bit little-endian ELF library: found in
// the dynamic symbol table, read from the section that holds it.
std::string ReadModuleAbi(const std::string& path) {
    TElfFile file(ResolveModulePath(path));
    Elf64_Ehdr header{};
    // Only 64-bit little-endian ELF files with section headers of the expected size are read; the
    // limit of 4096 bounds the allocation below.
    if (!file.Read(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shnum > 4096)
        return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!file.Read(header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
        return {};
    // The sh_link of a dynamic symbol table names the string table that holds its symbol names.
    for (const Elf64_Shdr& symtab : sections) {
        if (symtab.sh_type != SHT_DYNSYM || symtab.sh_entsize != sizeof(Elf64_Sym) ||
            symtab.sh_link >= sections.size())
            continue;
        const Elf64_Shdr& strtab = sections[symtab.sh_link];
        const std::uint64_t count = symtab.sh_size / sizeof(Elf64_Sym);
        // At most a million symbols are read from one table, which bounds the work on a damaged
        // file.
        for (std::uint64_t i = 0; i < count && i < 1000000; ++i) {
            Elf64_Sym symbol{};
            if (!file.Read(symtab.sh_offset + i * sizeof symbol, &symbol, sizeof symbol))
                return {};
            // The buffer includes the terminating zero, so only "VelmoraAbiId" itself matches, not
            // a longer name that begins with it.
            char name[sizeof "VelmoraAbiId"] = {};
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= sections.size() ||
                symbol.st_name >= strtab.sh_size || !file.Read(strtab.sh_offset + symbol.st_name, name, sizeof name) ||
                std::memcmp(name, "VelmoraAbiId", sizeof name) != 0)
                continue;
            const Elf64_Shdr& holder = sections[symbol.st_shndx];
            // The symbol's file offset is its section's offset plus its distance from sh_addr,
            // which holds only when the address lies inside a section whose bytes are in the file.
            if (holder.sh_type != SHT_PROGBITS || symbol.st_value < holder.sh_addr ||
                symbol.st_value - holder.sh_addr >= holder.sh_size)
                return {};
            // At most 256 bytes are read, and a zero is kept after them, so the text always ends.
            std::vector<char> text(std::min<std::uint64_t>(symbol.st_size, 256) + 1, '\0');
            if (!file.Read(holder.sh_offset + (symbol.st_value - holder.sh_addr), text.data(), text.size() - 1))
                return {};
            return text.data();
        }
    }
    return {};
}

TModuleHandle LoadModule(const std::string& path) {
    const std::string full = ResolveModulePath(path);
    const std::string fileAbi = ReadModuleAbi(full);
    // The identifier is checked before dlopen, so a foreign library's initialisers never run.
    if (fileAbi != BuildAbi()) {
        ModuleError() = full + (!FileExists(full)     ? " not found"
                                : fileAbi.empty() ? " is no module of this program (no VelmoraAbiId)"
                                                  : " comes from another build (" + fileAbi + ")");
        return nullptr;
    }
    // RTLD_NOW makes a missing symbol fail here rather than at its first call.
    void* module = ::dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        ModuleError() = why ? why : "cannot load " + full;
        return nullptr;
    }
    // The identifier is asked again of the loaded code, and a mismatch unloads it.
    auto abi = reinterpret_cast<TVelmoraAbiProc>(::dlsym(module, "VelmoraAbi"));
    const char* id = abi ? abi() : nullptr;
    if (!id || std::strcmp(id, BuildAbi()) != 0) {
        ModuleError() = full + (id ? " comes from another build (" + std::string(id) + ")"
                                   : " is no module of this program (no VelmoraAbi)");
        ::dlclose(module);
        return nullptr;
    }
    // A success clears the old error, so LastModuleError speaks only of the latest load.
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
    return map->l_name;
}

TModuleHandle ModuleOfAddress(const void* address) {
    Dl_info info{};
    if (!::dladdr(address, &info) || !info.dli_fname)
        return nullptr;
    // RTLD_NOLOAD gives a handle only for a module already loaded, but it still counts one more
    // load, which dlclose gives back.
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
