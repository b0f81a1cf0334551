/*
 * Saves and restores a form's settings in one section of the placement ini file. Each Add call
 * registers a property as a pair of closures, a getter that writes text and a setter that reads it
 * back. Named values are kept as optional text. Save calls OnSavePlacement, writes the version,
 * then every property and every set value. Restore reads properties and values only when the
 * stored version matches, but calls OnRestorePlacement in every case.
 */
#include "qelFormStorage.h"

#include "qelGrids.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

namespace velmora {

namespace {

// The readings of a stored text; false when it is no value of the type.
bool TextToBool(const std::string& text, bool& value) {
    // Example: " 2 " is not True or False but parses as an integer, so it reads as true.
    const std::string trimmed = Trim(text);
    std::int32_t number = 0;
    if (SameText(trimmed, "True"))
        value = true;
    else if (SameText(trimmed, "False"))
        value = false;
    else if (TryStrToInt(trimmed, number))
        value = number != 0;
    else
        return false;
    return true;
}

bool TextToInteger(const std::string& text, std::int32_t& value) {
    return TryStrToInt(Trim(text), value);
}

bool TextToFloat(const std::string& text, double& value) {
    // Extended may be wider than double, so a finite value beyond double's range is rejected
    // rather than cast.
    Extended parsed = 0;
    // Infinities and NaN are no sizes or settings anyone meant to keep.
    if (!TryStrToFloat(text, parsed) || !std::isfinite(parsed) ||
        std::fabs(parsed) > std::numeric_limits<double>::max())
        return false;
    value = static_cast<double>(parsed);
    return true;
}

std::string BoolText(bool value) {
    return value ? "True" : "False";
}

// The shortest text that reads back as the same double, with a point
// whatever the locale, so a file moves between machines.
std::string FloatText(double value) {
    char buffer[32];
    // std::to_chars without a precision gives the shortest round-trip form, independent of the
    // locale; 32 bytes holds any double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

constexpr const char* CountKey = "Count";

std::string ItemKey(int index) {
    // Keys run Item0, Item1, and so on.
    return Format("Item%d", index);
}

} // namespace

TFormStorage::TFormStorage(std::string section) : FSection(std::move(section)) {}

std::string TFormStorage::KeyOf(const std::string& entry) {
    std::string key = entry;
    // Example: "Grid.Widths" becomes the key "Grid_Widths".
    std::replace(key.begin(), key.end(), '.', '_');
    return key;
}

// ---------------------------------------------------------------------------
// The stored-properties list

void TFormStorage::AddProp(const std::string& entry, std::function<std::string()> text,
                           std::function<void(const std::string&)> apply) {
    const std::string key = KeyOf(entry);
    TProp prop;
    prop.Entry = entry;
    prop.Write = [this, key, text = std::move(text)](TIniFile& ini) {
        // The text is written every time, even when it equals what the file already holds.
        ini.WriteString(FSection, key, text());
    };
    prop.Read = [this, key, apply = std::move(apply)](const TIniFile& ini) {
        // A missing key leaves the property as it is; only a present one reaches apply.
        if (ini.ValueExists(FSection, key))
            apply(ini.ReadString(FSection, key, ""));
    };
    FProps.push_back(std::move(prop));
}

void TFormStorage::AddBool(const std::string& entry, std::function<bool()> get,
                           std::function<void(bool)> set) {
    AddProp(
        entry, [get] { return BoolText(get()); },
        [set](const std::string& text) {
            bool value = false;
            // Unreadable text leaves the property unchanged; the same holds in the integer and
            // float readers below.
            if (TextToBool(text, value))
                set(value);
        });
}

void TFormStorage::AddInteger(const std::string& entry, std::function<std::int32_t()> get,
                              std::function<void(std::int32_t)> set) {
    AddProp(
        entry, [get] { return IntToStr(get()); },
        [set](const std::string& text) {
            std::int32_t value = 0;
            if (TextToInteger(text, value))
                set(value);
        });
}

void TFormStorage::AddFloat(const std::string& entry, std::function<double()> get,
                            std::function<void(double)> set) {
    AddProp(
        entry, [get] { return FloatText(get()); },
        [set](const std::string& text) {
            double value = 0;
            if (TextToFloat(text, value))
                set(value);
        });
}

void TFormStorage::AddString(const std::string& entry, std::function<std::string()> get,
                             std::function<void(const std::string&)> set) {
    AddProp(entry, std::move(get), std::move(set));
}

void TFormStorage::AddStrings(const std::string& entry,
                              std::function<std::vector<std::string>()> get,
                              std::function<void(const std::vector<std::string>&)> set) {
    // Lists get their own section, named section, dot and key: entry "Recent" in "Main" uses
    // "Main.Recent".
    const std::string listSection = FSection + "." + KeyOf(entry);
    TProp prop;
    prop.Entry = entry;
    prop.Write = [listSection, get = std::move(get)](TIniFile& ini) {
        const std::vector<std::string> items = get();
        // A shorter list must not leave the old tail behind to be read back.
        if (ini.SectionExists(listSection))
            ini.EraseSection(listSection);
        // An empty list leaves neither the section nor Count, so Restore then keeps whatever list
        // the form holds.
        if (items.empty())
            return;
        ini.WriteInteger(listSection, CountKey, static_cast<std::int32_t>(items.size()));
        for (std::size_t i = 0; i < items.size(); ++i)
            ini.WriteString(listSection, ItemKey(static_cast<int>(i)), items[i]);
    };
    prop.Read = [listSection, set = std::move(set)](const TIniFile& ini) {
        std::int32_t count = 0;
        // A missing, unreadable or negative Count restores nothing. A Count of 0 in the file
        // restores an empty list.
        if (!TextToInteger(ini.ReadString(listSection, CountKey, ""), count) || count < 0)
            return;
        // A missing item makes the whole list garbage; that also ends a
        // count far beyond the keys there are at the first gap.
        const std::vector<std::string> keys = ini.ReadSection(listSection);
        std::vector<std::string> items;
        // Every Item key up to Count must be present, or set is never called.
        for (int i = 0; i < count; ++i) {
            const std::string key = ItemKey(i);
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                return;
            items.push_back(ini.ReadString(listSection, key, ""));
        }
        set(items);
    };
    FProps.push_back(std::move(prop));
}

std::vector<std::string> TFormStorage::StoredProps() const {
    std::vector<std::string> entries;
    for (const TProp& prop : FProps)
        entries.push_back(prop.Entry);
    return entries;
}

// ---------------------------------------------------------------------------
// Named values

std::optional<std::string>* TFormStorage::FindValue(const std::string& name) {
    // A linear search in order of definition; the first match wins.
    for (auto& [valueName, value] : FValues)
        if (valueName == name)
            return &value;
    return nullptr;
}

const std::optional<std::string>* TFormStorage::FindValue(const std::string& name) const {
    // The non-const overload changes nothing, so the cast only shares its code.
    return const_cast<TFormStorage*>(this)->FindValue(name);
}

void TFormStorage::DefineValue(const std::string& name) {
    if (!FindValue(name))
        FValues.emplace_back(name, std::nullopt);
}

bool TFormStorage::HasValue(const std::string& name) const {
    const auto* value = FindValue(name);
    return value && value->has_value();
}

std::string TFormStorage::StoredString(const std::string& name,
                                       const std::string& defaultValue) const {
    const auto* value = FindValue(name);
    // A name that is defined but never set reads as the default, the same as an unknown name.
    return value && value->has_value() ? **value : defaultValue;
}

std::int32_t TFormStorage::StoredInteger(const std::string& name, std::int32_t defaultValue) const {
    std::int32_t value = defaultValue;
    // Stored text that does not parse also gives the default.
    return HasValue(name) && TextToInteger(**FindValue(name), value) ? value : defaultValue;
}

bool TFormStorage::StoredBool(const std::string& name, bool defaultValue) const {
    bool value = defaultValue;
    return HasValue(name) && TextToBool(**FindValue(name), value) ? value : defaultValue;
}

double TFormStorage::StoredFloat(const std::string& name, double defaultValue) const {
    double value = defaultValue;
    return HasValue(name) && TextToFloat(**FindValue(name), value) ? value : defaultValue;
}

void TFormStorage::SetStoredString(const std::string& name, const std::string& value) {
    // DefineValue guarantees the entry exists, so the lookup below cannot be null.
    DefineValue(name);
    *FindValue(name) = value;
}

void TFormStorage::SetStoredInteger(const std::string& name, std::int32_t value) {
    SetStoredString(name, IntToStr(value));
}

void TFormStorage::SetStoredBool(const std::string& name, bool value) {
    SetStoredString(name, BoolText(value));
}

void TFormStorage::SetStoredFloat(const std::string& name, double value) {
    SetStoredString(name, FloatText(value));
}

// ---------------------------------------------------------------------------
// Save and Restore

void TFormStorage::Save() {
    if (OnSavePlacement)
        OnSavePlacement();
    const std::unique_ptr<TIniFile> ini = OpenPlacementIni();
    // The version is written before the properties so Restore can check it before reading them.
    ini->WriteInteger(FSection, VersionKey, FVersion);
    for (const TProp& prop : FProps)
        prop.Write(*ini);
    for (const auto& [name, value] : FValues)
        if (value)
            ini->WriteString(FSection, name, *value);
}

void TFormStorage::Restore() {
    const std::unique_ptr<TIniFile> ini = OpenPlacementIni();
    std::int32_t stored = 0;
    const bool otherVersion =
        TextToInteger(ini->ReadString(FSection, VersionKey, ""), stored) && stored != FVersion;
    if (!otherVersion) {
        // Reads run in the order of the Add calls.
        for (const TProp& prop : FProps) {
            try {
                prop.Read(*ini);
            } catch (const Exception&) {
                // The owner refused the value; the next property still gets its own.
            }
        }
        // Only defined names are read; other keys in the section are ignored.
        for (auto& [name, value] : FValues)
            if (ini->ValueExists(FSection, name))
                value = ini->ReadString(FSection, name, "");
    }
    // Raised even when the version differed and nothing was read.
    if (OnRestorePlacement)
        OnRestorePlacement();
}

void TFormStorage::AddColWidths(const std::string& entry, TDrawGrid* grid) {
    const auto widths = [grid] {
        std::vector<std::int32_t> values;
        for (int col = 0; col < grid->ColCount(); ++col)
            values.push_back(grid->ColWidths(col));
        return values;
    };
    AddString(entry, [widths] { return IntsToText(widths()); }, [grid, widths](const std::string& text) {
        // Parsing starts from the grid's current widths, so columns the text leaves out keep
        // theirs. A grid without columns restores nothing.
        std::vector<std::int32_t> values = widths();
        if (values.empty())
            return;
        TextToInts(text, values, static_cast<int>(values.size()) - 1);
        // Only widths from 1 to 2000 are applied; others leave that column as it is.
        for (int col = 0; col < static_cast<int>(values.size()); ++col)
            if (values[static_cast<std::size_t>(col)] > 0 && values[static_cast<std::size_t>(col)] <= 2000)
                grid->SetColWidths(col, values[static_cast<std::size_t>(col)]);
    });
}

} // namespace velmora
