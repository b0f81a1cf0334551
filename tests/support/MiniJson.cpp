/*
 * Parses JSON text into a JsonValue tree by recursive descent. ParseJson builds a Parser over the
 * caller's text, and Document reads one value, then requires that only whitespace follows. Every
 * helper moves one shared cursor, FAt. Value looks at the first non-space character and hands off
 * to objects, arrays, strings, literals or strtod numbers, recursing for members and items.
 * Malformed input throws std::runtime_error with the cursor's byte offset. Lookups by key or index
 * return one shared static Null value when the part is absent, so chained lookups on missing parts
 * go on yielding Null.
 */
#include "MiniJson.h"

#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace velmora::test {

namespace {

// A function-local static built once, so the lookup operators can hand out a reference that
// outlives every call.
const JsonValue& NullValue() {
    static const JsonValue null;
    return null;
}

class Parser {
public:
    // The text is held by reference and must outlive the Parser; ParseJson keeps it alive for the
    // whole parse.
    explicit Parser(const std::string& text) : FText(text) {}

    JsonValue Document() {
        JsonValue v = Value();
        Space();
        // A second value after the first is refused: "1 2" fails here at offset 2.
        if (FAt != FText.size())
            Fail("text after the document");
        return v;
    }

private:
    [[noreturn]] void Fail(const std::string& why) {
        throw std::runtime_error("JSON: " + why + " at " + std::to_string(FAt));
    }
    void Space() {
        while (FAt < FText.size() && std::isspace(static_cast<unsigned char>(FText[FAt])))
            ++FAt;
    }
    // Whitespace is skipped before the test, so callers need not call Space first.
    bool Take(char c) {
        Space();
        if (FAt < FText.size() && FText[FAt] == c) {
            ++FAt;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Take(c))
            Fail(std::string("expected ") + c);
    }
    // No whitespace is skipped and the following character is not checked, so "truex" matches
    // "true" and the leftover "x" then fails in the caller.
    bool Word(const char* word) {
        const std::string w = word;
        if (FText.compare(FAt, w.size(), w) == 0) {
            FAt += w.size();
            return true;
        }
        return false;
    }

    std::string StringText() {
        Expect('"');
        std::string s;
        // An escaped quote is consumed inside the escape branch, so only an unescaped quote ends
        // the loop.
        while (FAt < FText.size() && FText[FAt] != '"') {
            char c = FText[FAt++];
            if (c == '\\' && FAt < FText.size()) {
                c = FText[FAt++];
                switch (c) {
                case 'n': s += '\n'; break;
                case 't': s += '\t'; break;
                case 'r': s += '\r'; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'u': {
                    const unsigned code = std::stoul(FText.substr(FAt, 4), nullptr, 16);
                    FAt += 4;
                    if (code < 0x80) {
                        s += static_cast<char>(code);
                    } else if (code < 0x800) {
                        s += static_cast<char>(0xC0 | (code >> 6));
                        s += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        s += static_cast<char>(0xE0 | (code >> 12));
                        s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        s += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: s += c;
                }
            } else {
                s += c;
            }
        }
        Expect('"');
        return s;
    }

    JsonValue Value() {
        Space();
        if (FAt >= FText.size())
            Fail("unexpected end");
        JsonValue v;
        const char c = FText[FAt];
        if (c == '{') {
            ++FAt;
            v.Type = JsonValue::Object;
            // An empty object returns at once, so the member loop always starts at a key.
            if (Take('}'))
                return v;
            do {
                Space();
                std::string key = StringText();
                Expect(':');
                // A repeated key overwrites the earlier member, so the last one wins.
                v.Members[key] = Value();
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            ++FAt;
            v.Type = JsonValue::Array;
            if (Take(']'))
                return v;
            do
                v.Items.push_back(Value());
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            v.Type = JsonValue::String;
            v.StringValue = StringText();
        } else if (Word("true")) {
            v.Type = JsonValue::Bool;
            v.BoolValue = true;
        } else if (Word("false")) {
            // BoolValue keeps its default false; a "null" literal likewise leaves the default Null
            // value untouched.
            v.Type = JsonValue::Bool;
        } else if (Word("null")) {
        } else if (Word("NaN")) {
            // Accepted as a number, although standard JSON has no such literal.
            v.Type = JsonValue::Number;
            v.NumberValue = std::numeric_limits<double>::quiet_NaN();
        } else {
            const char* start = FText.c_str() + FAt;
            char* end = nullptr;
            v.Type = JsonValue::Number;
            // Anything strtod accepts counts as a number: "-1.5e3" gives -1500 and moves the
            // cursor 6 characters.
            v.NumberValue = std::strtod(start, &end);
            if (end == start)
                Fail("unexpected character");
            FAt += static_cast<std::size_t>(end - start);
        }
        return v;
    }

    const std::string& FText;
    std::size_t FAt = 0;
};

} // namespace

// A missing key yields the shared Null value rather than inserting a member, which keeps this
// lookup const.
const JsonValue& JsonValue::operator[](const std::string& key) const {
    const auto it = Members.find(key);
    return it == Members.end() ? NullValue() : it->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    return index < Items.size() ? Items[index] : NullValue();
}

JsonValue ParseJson(const std::string& text) { return Parser(text).Document(); }

} // namespace velmora::test
