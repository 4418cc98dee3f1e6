#include "grep_colors.h"

#include <cstddef>

namespace qv::grep_command {
namespace {

bool IsSgrChar(char c) { return c == ';' || (c >= '0' && c <= '9'); }

// Sets one capability; a name that is not known is passed over.
void Apply(const std::string& name, const std::string* value, GrepColors& c)
{
    struct Cap {
        const char* name;
        std::string GrepColors::*var;
    };
    static const Cap kCaps[] = {{"mt", &GrepColors::selectedMatch}, {"ms", &GrepColors::selectedMatch},
                                {"mc", &GrepColors::contextMatch},  {"fn", &GrepColors::fileName},
                                {"ln", &GrepColors::lineNumber},    {"bn", &GrepColors::byteOffset},
                                {"se", &GrepColors::separator},     {"sl", &GrepColors::selectedLine},
                                {"cx", &GrepColors::contextLine}};
    for (const Cap& cap : kCaps) {
        if (name != cap.name) continue;
        if (value != nullptr) c.*cap.var = *value;
        // mt sets both match colours; without a value it copies ms to mc, as grep does.
        if (name == "mt") c.contextMatch = c.selectedMatch;
        return;
    }
    // The booleans take effect with or without a value.
    if (name == "rv") c.reverse = true;
    else if (name == "ne") c.noErase = true;
}

}  // namespace

std::string GrepColors::Start(const std::string& sgr) const
{
    if (sgr.empty()) return {};
    return "\x1b[" + sgr + (noErase ? "m" : "m\x1b[K");
}

std::string GrepColors::End(const std::string& sgr) const
{
    if (sgr.empty()) return {};
    return noErase ? "\x1b[m" : "\x1b[m\x1b[K";
}

void ParseGrepColors(const std::string& value, GrepColors& colors)
{
    std::string name, val;
    bool hasValue = false;
    for (std::size_t i = 0;; ++i) {
        const char c = i < value.size() ? value[i] : '\0';
        if (c == ':' || c == '\0') {
            Apply(name, hasValue ? &val : nullptr, colors);
            if (i >= value.size()) return;
            name.clear();
            val.clear();
            hasValue = false;
        } else if (c == '=') {
            if (name.empty() || hasValue) return;
            hasValue = true;
        } else if (!hasValue) {
            name += c;
        } else if (IsSgrChar(c)) {
            val += c;  // only SGR parameters reach the terminal
        } else {
            return;
        }
    }
}

std::string ColorsFromEnvironment(const char* grepColor, const char* grepColors, GrepColors& colors)
{
    // GREP_COLOR counts only when it is all digits and ';'.
    std::string legacy = grepColor != nullptr ? grepColor : "";
    for (const char c : legacy)
        if (!IsSgrChar(c)) legacy.clear();
    bool selectedLegacy = false, contextLegacy = false;
    if (!legacy.empty()) {
        colors.selectedMatch = colors.contextMatch = legacy;
        selectedLegacy = contextLegacy = true;
    }
    if (grepColors != nullptr && *grepColors != '\0') {
        // Which match colours GREP_COLORS sets, found by applying it to marked colours.
        GrepColors marked = colors;
        marked.selectedMatch = "\x01";
        marked.contextMatch = "\x02";
        ParseGrepColors(grepColors, marked);
        ParseGrepColors(grepColors, colors);
        if (marked.selectedMatch != "\x01") selectedLegacy = false;
        if (marked.contextMatch != "\x02") contextLegacy = marked.contextMatch == "\x01" && selectedLegacy;
    }
    if (selectedLegacy || contextLegacy)
        return "warning: GREP_COLOR='" + legacy + "' is deprecated; use GREP_COLORS='mt=" + legacy + "'";
    return {};
}

}  // namespace qv::grep_command
