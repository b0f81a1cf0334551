// A small JSON reader for tests: the reference files of the recordings and
// the command line's --json output.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test {

struct JsonValue {
    enum Kind { Null, Bool, Number, String, Array, Object } Type = Null;
    bool BoolValue = false;
    double NumberValue = 0;
    std::string StringValue;
    std::vector<JsonValue> Items;
    std::map<std::string, JsonValue> Members;

    bool Has(const std::string& key) const { return Members.count(key) != 0; }
    // The member or an element; a missing one is a Null value.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](std::size_t index) const;
    std::size_t Size() const { return Type == Array ? Items.size() : Members.size(); }
};

// Parses a whole document; throws std::runtime_error on malformed text.
JsonValue ParseJson(const std::string& text);

} // namespace velmora::test
