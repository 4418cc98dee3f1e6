// Literals for the block scanner: byte strings one of which every match of an expression
// starts with (read off the DFA) or holds somewhere (read off the parse tree).
#pragma once

#include <string>
#include <vector>

#include "regexp/chars.h"
#include "regexp/dfa.h"

// Calls f(range, target) for each move of DFA state s.
template <typename F>
void GrepForEachMove(RE_pDFAState_t s, F f) {
    for (const RE_DFAStateSub_t *t = s->Next; t != nullptr; t = t->Next)
        if (t->TransitTo != nullptr) f(t->CharClass, t->TransitTo);
}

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
