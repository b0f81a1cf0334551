// A small streaming JSON writer for the command line's --json output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::cli {

class TJsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(const std::string& key);
    void String(const std::string& value);
    void Number(double value); // non-finite numbers are written as null
    void Integer(std::int64_t value);
    void Bool(bool value);
    void Null();
    const std::string& Text() const { return FText; }

private:
    void Separate();
    std::string FText;
    std::vector<bool> FFirst; // per open container: nothing written yet
    bool FAfterKey = false;
};

// The text as a JSON string, which must be UTF-8: a text that is not (a
// file name in Latin-1, say) is read as Latin-1, as the program shows such
// names and texts everywhere (TextFromFile).
std::string JsonEscape(const std::string& text);

} // namespace velmora::cli
