/*
 * Builds JSON text in memory. JsonEscape quotes a string. TJsonWriter appends values to FText and
 * keeps one flag per open container in FFirst, so Separate puts a comma before every value but the
 * first. FAfterKey lets a value follow its key with no comma. Callers pair each Begin with its End
 * and call Key before each member's value.
 */
#include "Json.h"

#include "qelReadLimits.h"

#include <cmath>
#include <cstdio>

namespace velmora::cli {

std::string JsonEscape(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : TextFromFile(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// For example, BeginObject, Key "a", Integer 1, Key "b", Integer 2, EndObject gives {"a":1,"b":2}.
// Top-level values never get a comma, as FFirst is then empty.
void TJsonWriter::Separate() {
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (!FFirst.empty()) {
        if (!FFirst.back())
            FText += ',';
        FFirst.back() = false;
    }
}

void TJsonWriter::BeginObject() {
    Separate();
    FText += '{';
    FFirst.push_back(true);
}

void TJsonWriter::EndObject() {
    FFirst.pop_back();
    FText += '}';
}

void TJsonWriter::BeginArray() {
    Separate();
    FText += '[';
    FFirst.push_back(true);
}

void TJsonWriter::EndArray() {
    FFirst.pop_back();
    FText += ']';
}

void TJsonWriter::Key(const std::string& key) {
    Separate();
    FText += JsonEscape(key) + ':';
    FAfterKey = true;
}

void TJsonWriter::String(const std::string& value) {
    Separate();
    FText += JsonEscape(value);
}

void TJsonWriter::Number(double value) {
    Separate();
    if (!std::isfinite(value)) {
        FText += "null";
        return;
    }
    char buffer[40];
    // %.17g keeps enough digits for the double to read back the same: 0.1 gives
    // 0.10000000000000001.
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    FText += buffer;
}

void TJsonWriter::Integer(std::int64_t value) {
    Separate();
    FText += std::to_string(value);
}

void TJsonWriter::Bool(bool value) {
    Separate();
    FText += value ? "true" : "false";
}

void TJsonWriter::Null() {
    Separate();
    FText += "null";
}

} // namespace velmora::cli
