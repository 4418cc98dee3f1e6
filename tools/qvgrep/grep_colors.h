// The colours of qvgrep's output (--color) and their setting from the environment as GNU grep
// 3.8 reads it: GREP_COLORS' capabilities (mt ms mc sl cx fn ln bn se rv ne) and the older
// GREP_COLOR, which still sets the match colours but draws a warning.
#pragma once

#include <string>

namespace qv::grep_command {

struct GrepColors {
    // SGR parameters ("01;31"); empty: that part is printed without colour.
    std::string selectedMatch = "01;31";  // ms: a match in a selected line
    std::string contextMatch = "01;31";   // mc: a match in a context line (under -v, the lines with one)
    std::string selectedLine;             // sl: the rest of a selected line
    std::string contextLine;              // cx: the rest of a context line
    std::string fileName = "35";          // fn
    std::string lineNumber = "32";        // ln
    std::string byteOffset = "32";        // bn
    std::string separator = "36";         // se: ':', '-', '=' after prefixes and the group separator
    bool reverse = false;                 // rv: under -v, sl and cx swap the lines they colour
    bool noErase = false;                 // ne: no "erase to the end of the line" after each SGR

    // What starts and ends text in colour `sgr`; both empty when sgr is empty.
    std::string Start(const std::string& sgr) const;
    std::string End(const std::string& sgr) const;
};

// Applies a GREP_COLORS value to colors: "name=value" and boolean "name" items separated by ':'.
// As in grep, unknown names are passed over, and the reading stops (keeping what was applied)
// at an item that is not well formed or a value holding anything but digits and ';'.
void ParseGrepColors(const std::string& value, GrepColors& colors);

// The colours from the environment's GREP_COLOR and GREP_COLORS (null: unset), GREP_COLORS
// winning. Returns grep's warning (without "qvgrep: ") when GREP_COLOR still sets a match
// colour, else an empty string.
std::string ColorsFromEnvironment(const char* grepColor, const char* grepColors, GrepColors& colors);

}  // namespace qv::grep_command
