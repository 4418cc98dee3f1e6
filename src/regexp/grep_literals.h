// What the block scanner of the line search reads off an expression: whether its attempts stay
// inside one line, and byte strings one of which every match starts with (read off the DFA) or
// holds somewhere (read off the parse tree).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "regexp/chars.h"
#include "regexp/dfa.h"

class TRE_Program;

// Calls f(range, target) for each move of DFA state s.
template <typename F>
void GrepForEachMove(RE_pDFAState_t s, F f) {
    for (const RE_DFAStateSub_t *t = s->Next; t != nullptr; t = t->Next)
        if (t->TransitTo != nullptr) f(t->CharClass, t->TransitTo);
}

// How the match attempts of an expression meet the line feeds around a line.
struct TGrepLineBound {
    // No attempt reads past the line feed that ends its line other than as its last
    // character: whether a line holds a match depends on that line alone.
    bool WithinLine = false;
    // Only the line feed before a line can start a match.
    bool HeadOnly = false;
};
// Read off the whole DFA (its initial state and its number of states) ...
TGrepLineBound GrepLineBoundOfDFA(RE_pDFAState_t initial, std::size_t states);
// ... or off the program of an expression whose DFA states are made on demand.
TGrepLineBound GrepLineBoundOfProgram(const TRE_Program &program);

// Whether a text whose line ends all follow complete characters can yield code c as a
// character other than a line feed.
bool GrepProducible(WChar_t c);

// Strings every match starts with, a line feed read first adding no byte and a later one
// ending the string. Empty when unknown; nothingMatches when no text can match at all.
// allProducible is left false when a path was dropped for a code that only a line end
// after a dangling lead byte can yield.
std::vector<std::string> GrepLiteralStarts(RE_pDFAState_t initial, bool &nothingMatches, bool &allProducible);

// Strings one of which every match of the (preprocessed) expression holds; empty when
// unknown. allProducible as for GrepLiteralStarts.
std::vector<std::string> GrepRequiredLiterals(const std::string &processedRegExp, bool &allProducible);

// Sorts v and drops each string that starts with another of v.
void GrepNormaliseLiterals(std::vector<std::string> &v);

// Whether literal set a narrows a search more than b.
bool GrepBetterLiterals(const std::vector<std::string> &a, const std::vector<std::string> &b);
