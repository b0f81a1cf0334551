// The settings file, with private-profile semantics: every read sees the
// file as it is now, and every write re-reads it, changes one key and
// replaces the file atomically, so modules that each hold a TIniFile never
// overwrite each other's sections. Reads come from one parse of the file,
// shared by every TIniFile of the process and made again only when the file
// is another version: another file (inode), another size, or another
// modification or status-change time. A read so costs one stat, not a parse
// of the whole file. (An edit in place by another program that keeps the
// size within one tick of the file system's clock is seen at the file's
// next change.) A write never starts from the kept parse. Keys are written
// "key=value"; Booleans "True"/"False", read case-blind (a number reads as
// nonzero = True).
// A settings file that exists but cannot be read, or a path that is not a
// regular file, is said once, read as empty and never written; it is read
// without blocking, so a FIFO never stalls the program. Writes replace the
// file through the safe-write routine (qelSafeWrite.h).
#pragma once

#include "qelcore_export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Off: every write to any settings file is dropped. The command line turns
// writes off, so reading commands never change the settings.
QELCORE_EXPORT void SetSettingsWritable(bool writable);

// How many times a settings file has been parsed in this process, by reads
// and writes together: what the tests count to show that reads share one
// parse.
QELCORE_EXPORT std::int64_t SettingsParseCount();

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

// Holds back the writes to one settings file, by any TIniFile of it, while
// it lives, and writes them in one replacement at Commit (or when it goes):
// many keys written at close cost one rewrite of the file instead of one
// each. The file is re-read before the batch is applied, so keys that other
// processes wrote meanwhile are kept; reads see the held-back writes.
// Batches on the same file nest: the outermost one writes.
class QELCORE_EXPORT TIniBatch {
public:
    explicit TIniBatch(std::string fileName);
    // Commits; an error then is dropped (call Commit to see it).
    ~TIniBatch();
    TIniBatch(const TIniBatch&) = delete;
    TIniBatch& operator=(const TIniBatch&) = delete;

    // Raises EWriteError when the file cannot be replaced.
    void Commit();

private:
    std::string FFileName;
    bool FDone = false;
};

} // namespace velmora
