// Matches of expressions that end at a line end, found backwards: from each line end the
// expression read in reverse walks towards the line's head, so a search costs one walk per
// line instead of one walk per start position (5,000 '.' then '$' stays linear).
#pragma once

#include <cstddef>
#include <memory>

#include "regexp/budget.h"
#include "regexp/lazy_dfa.h"

// Counts the walk steps of a forward search against the characters it reads: Over once
// the walks cost more than kPerChar steps a character, beyond kFree steps. An expression
// that ends at line ends is then better searched backwards.
class TRE_StepMeter {
public:
    static constexpr std::size_t kFree = std::size_t{1} << 16;
    static constexpr std::size_t kPerChar = 16;
    // One character read with walks alive.
    bool Over(std::size_t walks) noexcept { return (FSteps += walks) > kFree + kPerChar * ++FChars; }

private:
    std::size_t FSteps = 0;
    std::size_t FChars = 0;
};

class TRE_TailScanner {
public:
    // reversed comes from TRE_Program::ReversedFromTails.
    TRE_TailScanner(std::shared_ptr<const TRE_Program> reversed, const TRE_Budget &budget);

    // Leftmost-longest match in the zero-terminated text, with the match core's rules for
    // expressions with a line-tail anchor: a match ends before a lineEnd character or at
    // the terminator. pStart is null when nothing matches.
    void Search(const char *text, int lineEnd, const char *&pStart, const char *&pEnd);
    // Whether a match ends at the end of the line [begin, end), which holds no line end
    // (a lead byte at its end is a character of its own).
    bool LineHasMatch(const char *begin, const char *end);

private:
    // The leftmost start in [head, tail] of a match ending at tail, read backwards from
    // tail; null when there is none. head begins a character; a lead byte just before tail
    // is a character of its own.
    const char *Leftmost(const char *head, const char *tail);

    std::shared_ptr<const TRE_Program> FProgram;
    TRE_LazyDFA FDFA;
};
