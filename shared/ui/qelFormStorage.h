// A form's settings in the one settings file: the owner lists the properties
// of its controls that are kept ("Grid.Width", "Boxer.ColCount") with how to
// read and set each, and keeps free named values ("Compress") in the storage;
// Save writes them all, Restore reads them back.
#pragma once

#include "qelQtHooks.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class TDrawGrid;
class TIniFile;

// Values live in the owner's section (the form's class name, "TMainForm"),
// one key per listed property: the entry with its point replaced by an
// underscore ("Boxer.ColCount" is kept as Boxer_ColCount). Integers are
// written as decimal text, Booleans as True or False (read case-blind; a
// number reads as nonzero = True, as TIniFile reads them), floating values
// in their shortest exact text, strings as they are. A string list goes to
// a section of its own, "<section>.<key>", as Count and Item0, Item1, ...;
// each save replaces that section, and an empty list leaves none.
//
// Restoring never fails on what the file holds: a key that is missing, or
// holds a text that is no value of the property's type, leaves the property
// as it is, and a setter that refuses a value by raising an Exception only
// costs that property. Writing raises the settings file's EWriteError.
class QEL_EXPORT TFormStorage {
public:
    // Kept in the section beside the properties.
    static constexpr const char* VersionKey = "StorageVersion";

    explicit TFormStorage(std::string section);
    TFormStorage(const TFormStorage&) = delete;
    TFormStorage& operator=(const TFormStorage&) = delete;

    const std::string& Section() const { return FSection; }
    // "Boxer.ColCount" -> "Boxer_ColCount".
    static std::string KeyOf(const std::string& entry);

    // The layout of the stored settings. Save writes it; Restore leaves the
    // properties and values alone when the file holds another version (the
    // settings of another layout), and reads them when it holds none.
    int Version() const { return FVersion; }
    void SetVersion(int version) { FVersion = version; }

    // The stored-properties list, in the order Save and Restore walk it.
    void AddBool(const std::string& entry, std::function<bool()> get,
                 std::function<void(bool)> set);
    void AddInteger(const std::string& entry, std::function<std::int32_t()> get,
                    std::function<void(std::int32_t)> set);
    void AddFloat(const std::string& entry, std::function<double()> get,
                  std::function<void(double)> set);
    void AddString(const std::string& entry, std::function<std::string()> get,
                   std::function<void(const std::string&)> set);
    void AddStrings(const std::string& entry, std::function<std::vector<std::string>()> get,
                    std::function<void(const std::vector<std::string>&)> set);
    // The widths of a grid's columns as one integer list; a width out of
    // range (a damaged file) keeps its column as it is.
    void AddColWidths(const std::string& entry, TDrawGrid* grid);
    std::vector<std::string> StoredProps() const;

    // Named values without a control of their own, kept as the file spells
    // them. Defining one makes Restore read it; setting one defines it. A
    // value that is missing or not of the asked type reads as the default.
    void DefineValue(const std::string& name);
    bool HasValue(const std::string& name) const;
    std::string StoredString(const std::string& name, const std::string& defaultValue) const;
    std::int32_t StoredInteger(const std::string& name, std::int32_t defaultValue) const;
    bool StoredBool(const std::string& name, bool defaultValue) const;
    double StoredFloat(const std::string& name, double defaultValue) const;
    void SetStoredString(const std::string& name, const std::string& value);
    void SetStoredInteger(const std::string& name, std::int32_t value);
    void SetStoredBool(const std::string& name, bool value);
    void SetStoredFloat(const std::string& name, double value);

    // Writes the version, the listed properties and the values that hold
    // something. OnSavePlacement runs first, so the owner can write what
    // the list cannot express.
    void Save();
    // Reads the listed properties and the defined values; then
    // OnRestorePlacement runs, so the owner can finish from them.
    void Restore();

    std::function<void()> OnSavePlacement;
    std::function<void()> OnRestorePlacement;

private:
    struct TProp {
        std::string Entry;
        std::function<void(TIniFile& ini)> Write;
        std::function<void(const TIniFile& ini)> Read;
    };
    void AddProp(const std::string& entry, std::function<std::string()> text,
                 std::function<void(const std::string&)> apply);
    std::optional<std::string>* FindValue(const std::string& name);
    const std::optional<std::string>* FindValue(const std::string& name) const;

    std::string FSection;
    int FVersion = 0;
    std::vector<TProp> FProps;
    // In the order they were defined; nullopt: defined, no value yet.
    std::vector<std::pair<std::string, std::optional<std::string>>> FValues;
};

} // namespace velmora
