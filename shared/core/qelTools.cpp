/*
 * Holds small helpers that modules share: locating and opening the settings file, turning integer
 * arrays into comma text and back, replacing text, listing a folder's entries that match a
 * wildcard mask, showing a message box captioned with ApplicationTitle(), and storing text as a
 * length-prefixed byte string. The routines keep no state of their own and work only on their
 * arguments and the process environment.
 */
#include "qelTools.h"

#include "qelHooks.h"
#include "qelReader.h"
#include "qelSysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fnmatch.h>

namespace velmora {

std::string PlacementIniName() {
    // A set but empty VELMORA_INI is ignored like an unset one; with neither XDG_CONFIG_HOME nor
    // HOME set, the folder falls back to the current directory ".".
    if (const char* path = std::getenv("VELMORA_INI"); path && *path)
        return path;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::string(home) + "/.config";
    else
        config = ".";
    return IncludeTrailingPathDelimiter(config) + "velmora/velmora.INI";
}

std::unique_ptr<TIniFile> OpenPlacementIni() { return std::make_unique<TIniFile>(PlacementIniName()); }

std::string IntsToText(std::span<const std::int32_t> values) {
    std::string text;
    const std::size_t n = std::min<std::size_t>(values.size(), 256);
    for (std::size_t i = 0; i < n; ++i)
        text += std::to_string(values[i]) + ",";
    return text;
}

void TextToInts(std::string text, std::span<std::int32_t> values, int highIndex) {
    // The last index written is the smaller of highIndex and the array's last index, so a negative
    // highIndex or an empty array writes nothing.
    const int last = std::min(highIndex, static_cast<int>(values.size()) - 1);
    for (int i = 0; i <= last && !text.empty(); ++i) {
        const auto comma = text.find(',');
        std::string piece;
        if (comma == std::string::npos) {
            text.clear(); // no comma: the piece is empty, parsing stops
        } else {
            // Each piece is cut to 255 characters before parsing. Example: "120,80,x,5," into four
            // slots stores 120 and 80, then "x" fails and clears the rest, so slots 2 and 3 keep
            // their values; "1,2" stores only values[0].
            piece = text.substr(0, std::min<std::size_t>(comma, 255));
            text.erase(0, comma + 1);
        }
        std::int32_t value = 0;
        if (TryStrToInt(piece, value))
            values[static_cast<std::size_t>(i)] = value;
        else
            text.clear();
    }
}

void ReplaceAll(const std::string& search, const std::string& replacement, std::string& text) {
    if (search.empty())
        return;
    if (replacement.find(search) == std::string::npos) {
        // Searching from the start again each time, as the routine always
        // has: a replacement may complete a new occurrence to its left.
        for (auto at = text.find(search); at != std::string::npos; at = text.find(search))
            text.replace(at, search.size(), replacement);
        return;
    }
    // Single pass: the text before each match is copied, then the replacement, and the search
    // resumes after the match, so inserted text is never searched again. Example: search "a",
    // replacement "aa", text "aba" gives "aabaa".
    std::string out;
    std::size_t from = 0;
    for (auto at = text.find(search); at != std::string::npos; at = text.find(search, from)) {
        out.append(text, from, at - from).append(replacement);
        from = at + search.size();
    }
    text = out + text.substr(from);
}

bool FindFiles(const std::string& folder, std::string mask, TStringList& list) {
    if (folder.empty())
        return false;
    // Leading slashes and backslashes are stripped so the mask matches a bare entry name;
    // FNM_CASEFOLD is the GNU flag that makes fnmatch ignore case.
    while (!mask.empty() && (mask.front() == '/' || mask.front() == '\\'))
        mask.erase(0, 1);
    const std::string dir = IncludeTrailingPathDelimiter(folder);
    DIR* handle = ::opendir(dir.c_str());
    if (!handle)
        return false;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(handle)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            names.push_back(name);
    }
    ::closedir(handle);
    // Sorted by byte value, so the order is case-sensitive although matching is not: "B" comes
    // before "a".
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        list.Add(dir + name);
    return !names.empty();
}

int ShowMessageBox(void* owner, const std::string& text, unsigned flags) {
    return MessageBox(owner, text, ApplicationTitle(), flags);
}

// The buffer must hold 256 bytes: a count byte, then up to 255 characters; longer text is cut at
// 255.
void StoreShortString(const std::string& text, unsigned char* buffer) {
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    buffer[0] = static_cast<unsigned char>(n);
    std::copy_n(text.data(), n, buffer + 1);
}

std::string LoadShortString(const unsigned char* buffer) {
    // The length comes from the first byte alone, so the buffer must have the layout
    // StoreShortString writes.
    return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

} // namespace velmora
