// The regular-expression engine's entry point: TAWKStr compiles a CP932 expression and
// finds (Match), replaces (Sub, GSub) and splits at (Split) its leftmost-longest matches
// in strings, AWK style. The rest of the product includes this header and no stage header.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "regexp/chars.h"
#include "regexp/fuzzy_dictionary.h"
#include "regexp/matchcore.h"
#include "regexp/synonym_file.h"

class TAWKStr : public TMatchCORE {
public:
    // Adds the built-in equivalent-character dictionary (used once UseFuzzyCharDic is set).
    TAWKStr();

    // Compiles str (or reuses its cached DFA) and chooses the matching procedure for it.
    // On an error the procedure stays as it was and the error propagates.
    void SetRegExp(const std::string &str) override;

    // str with its backslash escapes decoded. Raises ERegExpParser for a malformed escape,
    // a backslash at the end, or a lead byte as the last byte.
    std::string ProcessEscSeq(const std::string &str) const;
    // The replacement for one match: '&' stands for matched, backslash '&' for '&', other
    // escapes as in ProcessEscSeq. Raises ERegExpParser for a malformed replacement.
    std::string Substitute_MatchStr_For_ANDChar(const std::string &repl, const std::string &matched) const;

    // 1-based position of the leftmost-longest match in str (up to its first zero byte),
    // or 0; start and len receive the position and the length in bytes (0 and 0 for none).
    int Match(const std::string &str, int &start, int &len) const;
    // The same for texts of any length: position and length as sizes (0 and 0 for none).
    std::size_t Match(const std::string &str, std::size_t &start, std::size_t &len) const;
    // Replaces the first match; false (str untouched) when there is none. str is left
    // unchanged when the replacement cannot be built.
    bool Sub(const std::string &repl, std::string &str) const;
    // Replaces every match from left to right; the number replaced. Bytes from the first
    // zero byte on are kept as they are. str is unchanged when an error is raised.
    int GSub(const std::string &repl, std::string &str) const;
    // The same, handing the whole result to `write` piece by piece (each piece ends on a
    // character boundary) instead of building it, so that a long text is not held twice;
    // str itself is not changed. A malformed replacement raises before anything is written.
    using TTextSink = std::function<void(const char *, std::size_t)>;
    int GSub(const std::string &repl, const std::string &str, const TTextSink &write) const;
    // Splits str at the matches into strings; the number of fields.
    int Split(const std::string &str, std::vector<std::string> &strings) const;
    // The same, handing each field to `field` as soon as it is found.
    int Split(const std::string &str, const std::function<void(std::string &&)> &field) const;

    // The procedure chosen for the current expression (MatchStd until one is set).
    TMatchCOREMatchProc MatchProc = &TMatchCORE::MatchStd;

private:
    void RunMatchProc(const char *pText, const char *&pStart, const char *&pEnd) const {
        (this->*MatchProc)(pText, pStart, pEnd);
    }
};
