// The settings file, with private-profile semantics: every read sees the
// file as it is now, and every write re-reads it, changes one key and
// replaces the file atomically, so modules that each hold a TIniFile never
// overwrite each other's sections. Keys are written "key=value"; Booleans
// "True"/"False", read case-blind (a number reads as nonzero = True).
#pragma once

#include "qelcore_export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class QELCORE_EXPORT TIniFile {
public:
    explicit TIniFile(std::string fileName);
    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    std::int32_t ReadInteger(const std::string& section, const std::string& key,
                             std::int32_t defaultValue) const;
    bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // The keys of a section in file order.
    std::vector<std::string> ReadSection(const std::string& section) const;

    // Writes raise EWriteError when the file cannot be replaced.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

private:
    std::string FFileName;
};

} // namespace velmora
