// Compiled expression: the cache's search, insertion and eviction rules, recovery after
// errors, options of the preprocessor, owner-chosen anchor codes, NextDFAState.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "regexp/fuzzy_dictionary.h"
#include "regexp/dfa.h"
#include "regexp/regexp.h"

namespace {

// The cache keys in list order; each key is the rewritten expression, which equals the source
// while both options are off.
std::vector<std::string> Keys(const TRegularExpression &re) {
    std::vector<std::string> keys;
    for (const auto &entry : re.RegExpList()) keys.push_back(entry.RegExpStr);
    return keys;
}

TEST(RegularExpression, StartsWithTheEmptyExpression) {
    TRegularExpression re;
    EXPECT_EQ(re.RegExp(), "");
    EXPECT_EQ(Keys(re), std::vector<std::string>{""});
    EXPECT_EQ(re.CurrentIndex(), 0);
    // Entry 0 accepts at once and has no transitions, so the empty expression matches the empty
    // string at any position.
    const RE_pDFAState_t s0 = re.GetpInitialDFAState();
    ASSERT_NE(s0, nullptr);
    EXPECT_NE(s0->Accepted, 0);
    EXPECT_EQ(s0->Next, nullptr);
    EXPECT_TRUE(re.GetRegExpIsSimple());
    EXPECT_FALSE(re.GetHasLHead());
    EXPECT_FALSE(re.GetHasLTail());
    EXPECT_FALSE(re.GetUseFuzzyCharDic());
    EXPECT_FALSE(re.GetUseSynonymDic());
}

TEST(RegularExpression, EmptyStringSelectsEntryZeroWithoutCompiling) {
    TRegularExpression re;
    TRE_DFA *empty = re.GetCurrentDFA();
    re.SetRegExp("a");
    // The empty string goes straight to entry 0; the entry for a stays cached behind it.
    re.SetRegExp("");
    EXPECT_EQ(re.CurrentIndex(), 0);
    EXPECT_EQ(re.GetCurrentDFA(), empty);
    EXPECT_EQ(Keys(re), (std::vector<std::string>{"", "a"}));
}

TEST(RegularExpression, CacheHitReusesTheDFAAndKeepsTheOrder) {
    TRegularExpression re;
    re.SetRegExp("a");
    TRE_DFA *a = re.GetCurrentDFA();
    re.SetRegExp("a");
    EXPECT_EQ(re.GetCurrentDFA(), a);
    re.SetRegExp("b");
    // A hit only changes the current index: the list keeps insertion order, so a stays after b at
    // index 2.
    re.SetRegExp("a");
    EXPECT_EQ(re.GetCurrentDFA(), a);
    EXPECT_EQ(re.CurrentIndex(), 2);
    EXPECT_EQ(Keys(re), (std::vector<std::string>{"", "b", "a"}));
    EXPECT_EQ(re.RegExp(), "a");
    EXPECT_EQ(re.GetProcessedRegExp(), "a");
}

TEST(RegularExpression, FullCacheEvictsTheOldestInsertion) {
    TRegularExpression re;
    std::vector<TRE_DFA *> dfas;
    for (int i = 0; i < 30; ++i) {
        re.SetRegExp("x" + std::to_string(i));
        dfas.push_back(re.GetCurrentDFA());
    }
    // The cache holds 30 entries counting entry 0. New entries go in at index 1 and the oldest sit
    // at the back, so inserting x29 pushed out x0, leaving x29 first and x1 last.
    const auto keys = Keys(re);
    ASSERT_EQ(keys.size(), 30u);
    EXPECT_EQ(keys[0], "");
    EXPECT_EQ(keys[1], "x29");
    EXPECT_EQ(keys[29], "x1");
    // Using an entry does not protect it: x1 is still the next to go.
    re.SetRegExp("x1");
    EXPECT_EQ(re.GetCurrentDFA(), dfas[1]);
    // Trace: the x1 hit reordered nothing, so the miss for x0 evicts x1 from the back and puts x0
    // at index 1, leaving x2 last and the count at 30.
    re.SetRegExp("x0");
    EXPECT_EQ(re.CurrentIndex(), 1);
    EXPECT_EQ(Keys(re).back(), "x2");
    EXPECT_EQ(Keys(re).size(), 30u);
    EXPECT_EQ(re.GetSimpleRegExp(), "x0");
}

// The memory budget evicts by the same rule as the entry count: the entries inserted
// longest ago go first, however recently they were used; the new entry and entry 0 stay.
TEST(RegularExpression, MemoryBudgetEvictsTheOldestInsertions) {
    TRegularExpression re;
    const char *exprs[] = {"[a-z]+@[a-z]+", "(ab|cd)*e", "x[0-9]*y", "[^q]+q"};
    for (const char *e : exprs) re.SetRegExp(e);
    ASSERT_EQ(Keys(re).size(), 5u);
    // The memory of the empty entry plus four compiled ones; a maximum one byte lower forces
    // eviction at the next insertion.
    const std::size_t fiveEntries = re.RegExpListMemory();
    // Room for about three of the four: the first one set goes.
    re.RegExpListMemoryMax = fiveEntries - 1;
    re.SetRegExp(exprs[0]);  // a hit changes nothing
    EXPECT_EQ(Keys(re).size(), 5u);
    // The miss for z evicts from the back until the list fits, and exprs[0], set first, goes first
    // even though it was just hit.
    re.SetRegExp("z");
    EXPECT_LE(re.RegExpListMemory(), re.RegExpListMemoryMax);
    const auto keys = Keys(re);
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys[1], "z");
    EXPECT_EQ(keys[2], exprs[3]);
    EXPECT_EQ(std::find(keys.begin(), keys.end(), exprs[0]), keys.end());
    // A budget nothing fits keeps the current entry and entry 0.
    re.RegExpListMemoryMax = 1;
    // Trace: with a maximum of 1 every older entry is evicted, down to entry 0 and the new one,
    // which still compiles and becomes current at index 1.
    re.SetRegExp("[b-y]+");
    EXPECT_EQ(Keys(re), (std::vector<std::string>{"", "[b-y]+"}));
    EXPECT_EQ(re.CurrentIndex(), 1);
    EXPECT_EQ(re.GetProcessedRegExp(), "[b-y]+");
}

// What only the construction needs is gone from a cached DFA; the automaton is whole.
TEST(RegularExpression, CachedDFAsKeepNoConstructionSets) {
    TRegularExpression re;
    re.SetRegExp("(ab|cd)*e");
    // Each state's construction set is released once the DFA is cached, yet walking abcde still
    // ends in an accepting state.
    for (const auto &state : re.GetCurrentDFA()->StateList()) EXPECT_EQ(state->StateSet, nullptr);
    EXPECT_FALSE(re.GetCurrentDFA()->HoldsConstructionData());
    RE_pDFAState_t s = re.GetpInitialDFAState();
    for (char c : std::string("abcde")) s = TRegularExpression::NextDFAState(s, static_cast<WChar_t>(c));
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->Accepted, 0);
}

TEST(RegularExpression, SyntaxErrorLeavesTheEmptyExpressionCurrent) {
    TRegularExpression re;
    re.SetRegExp("ab");
    // A parser error selects entry 0, whose DFA accepts the empty string, while the entry for ab
    // stays cached and is found again as a hit at index 1.
    EXPECT_THROW(re.SetRegExp("a)"), ERegExpParser);
    EXPECT_EQ(re.CurrentIndex(), 0);
    EXPECT_EQ(re.RegExp(), "");
    EXPECT_EQ(Keys(re), (std::vector<std::string>{"", "ab"}));
    EXPECT_NE(re.GetpInitialDFAState()->Accepted, 0);
    re.SetRegExp("ab");
    EXPECT_EQ(re.CurrentIndex(), 1);
    EXPECT_EQ(re.RegExp(), "ab");
}

TEST(RegularExpression, EvictionIsNotUndoneByAFailedCompile) {
    TRegularExpression re;
    for (int i = 0; i < 29; ++i) re.SetRegExp("y" + std::to_string(i));
    // With 30 entries in the list, y0 is evicted to make room before (( fails to compile; the
    // failure inserts nothing, so 29 entries remain and y1 is last.
    EXPECT_THROW(re.SetRegExp("(("), ERegExpParser);
    const auto keys = Keys(re);
    EXPECT_EQ(keys.size(), 29u);
    EXPECT_EQ(keys.back(), "y1");
}

TEST(RegularExpression, TooComplexExpressionIsRefusedAndTheObjectStaysUsable) {
    TRegularExpression re;
    re.Budget.NFAMaxStates = 4;  // the expression needs more NFA states
    re.SetRegExp("abc");
    const std::string expr = "(a|b)*a(a|b)(a|b)(a|b)(a|b)";
    try {
        re.SetRegExp(expr);
        FAIL() << "no error";
    } catch (const ERegExpParser &e) {
        // Exceeding the budget is reported as a parser error of kind TooComplex and leaves the
        // object just as a syntax error does: entry 0 current, earlier entries kept.
        EXPECT_EQ(e.Kind(), RE_ErrorKind::TooComplex);
    }
    EXPECT_EQ(re.CurrentIndex(), 0);
    EXPECT_EQ(re.RegExp(), "");
    EXPECT_EQ(Keys(re), (std::vector<std::string>{"", "abc"}));
    re.SetRegExp("abc");
    EXPECT_EQ(re.GetSimpleRegExp(), "abc");
}

TEST(RegularExpression, FuzzyOptionRecompilesAndSwitchingBackHitsTheCache) {
    TRegularExpression re;
    re.GetListOfFuzzyCharDic().push_back(RE_FuzzyCharDic());
    re.SetRegExp("a");
    TRE_DFA *plain = re.GetCurrentDFA();
    re.SetUseFuzzyCharDic(true);
    EXPECT_TRUE(re.GetUseFuzzyCharDic());
    EXPECT_EQ(re.RegExp(), "a");
    EXPECT_EQ(re.GetProcessedRegExp(), "(\x82\x60|\x82\x81|A|a)");  // (Ａ|ａ|A|a)
    // Switching the option compiles the rewritten expression into a new entry; the initial state's
    // first transition range starts at the ASCII A among the alternatives.
    EXPECT_NE(re.GetCurrentDFA(), plain);
    EXPECT_EQ(re.GetCurrentDFA()->pInitialState->Next->CharClass.StartChar, 'A');
    re.SetUseFuzzyCharDic(false);
    // Switching back is a cache hit on the plain key a, so the list stays at three entries: empty,
    // a and the rewritten one.
    EXPECT_EQ(re.GetCurrentDFA(), plain);
    EXPECT_EQ(Keys(re).size(), 3u);
}

TEST(RegularExpression, PreprocessorErrorLeavesTheCurrentExpression) {
    TRegularExpression re;
    re.GetListOfFuzzyCharDic().push_back(RE_FuzzyCharDic());
    re.SetRegExp("b");
    re.SetUseFuzzyCharDic(true);
    const int index = re.CurrentIndex();
    TRE_DFA *dfa = re.GetCurrentDFA();
    EXPECT_THROW(re.SetRegExp("[a"), ERegExpParser);
    // Unlike a parser error, an error from the preprocessor keeps the current entry and its DFA
    // rather than selecting entry 0.
    EXPECT_EQ(re.CurrentIndex(), index);
    EXPECT_EQ(re.GetCurrentDFA(), dfa);
    EXPECT_EQ(re.RegExp(), "b");
}

TEST(RegularExpression, SynonymOptionUsesTheDictionariesOfTheCaller) {
    TRegularExpression re;
    re.GetListOfSynonymDic().push_back(
        std::make_shared<const REDictionary_t>(REDictionary_t{{"color", "colour"}}));
    re.SetUseSynonymDic(true);
    // The option is already on, so SetRegExp rewrites with the caller's dictionary while RegExp
    // keeps the source.
    re.SetRegExp("colors?");
    EXPECT_EQ(re.GetProcessedRegExp(), "(color|colour)s?");
    EXPECT_EQ(re.RegExp(), "colors?");
}

// Reporting the line feed for both anchors makes ^ and $ compile to that code, so ^a$ stays a
// plain string of three codes.
class LineFeedAnchors : public TRegularExpression {
public:
    WChar_t GetLineHeadWChar() const override { return 0x0A; }
    WChar_t GetLineTailWChar() const override { return 0x0A; }
};

TEST(RegularExpression, AnchorCodesComeFromTheVirtualOperations) {
    LineFeedAnchors re;
    re.SetRegExp("^a$");
    EXPECT_TRUE(re.GetHasLHead());
    EXPECT_TRUE(re.GetHasLTail());
    EXPECT_TRUE(re.GetRegExpIsSimple());
    EXPECT_EQ(re.GetSimpleRegExp(), "\na\n");
    RE_pDFAState_t s = re.GetpInitialDFAState();
    for (WChar_t wc : {WChar_t{0x0A}, WChar_t{'a'}, WChar_t{0x0A}}) {
        s = TRegularExpression::NextDFAState(s, wc);
        ASSERT_NE(s, nullptr);
    }
    EXPECT_NE(s->Accepted, 0);
}

// Records the order in which compilation asks for the anchor codes.
class RecordingAnchors : public TRegularExpression {
public:
    // The overrides are const, hence the mutable record; each call appends one letter and defers
    // to the base code.
    WChar_t GetLineHeadWChar() const override {
        Calls += 'H';
        return TRegularExpression::GetLineHeadWChar();
    }
    WChar_t GetLineTailWChar() const override {
        Calls += 'T';
        return TRegularExpression::GetLineTailWChar();
    }
    mutable std::string Calls;
};

TEST(RegularExpression, CompilingAsksForTheLineHeadCodeFirst) {
    RecordingAnchors re;
    for (int i = 0; i < 20; ++i) {
        re.Calls.clear();
        re.SetRegExp("^x" + std::to_string(i) + "$");
        // Twenty distinct expressions stay below the 30-entry limit, and each compilation asks for
        // the head code once, then the tail code once.
        EXPECT_EQ(re.Calls, "HT");
    }
    re.Calls.clear();
    re.SetRegExp("^x3$");  // cached: nothing compiled, nothing asked
    EXPECT_EQ(re.Calls, "");
}

TEST(RegularExpression, FailedCompileOfEntryZeroKeepsItsDFA) {
    TRegularExpression re;
    TRE_DFA *empty = re.GetCurrentDFA();
    re.Budget.NFAMaxStates = 4;
    // Translate fails on the budget without touching entry 0: its DFA pointer, its accepting
    // initial state and its lack of transitions all survive.
    EXPECT_THROW(re.Translate("(a|b)*a(a|b)(a|b)(a|b)(a|b)"), ERegExpParser);
    EXPECT_EQ(re.CurrentIndex(), 0);
    EXPECT_EQ(Keys(re), std::vector<std::string>{""});
    EXPECT_EQ(re.GetCurrentDFA(), empty);
    EXPECT_NE(re.GetpInitialDFAState()->Accepted, 0);
    EXPECT_EQ(re.GetpInitialDFAState()->Next, nullptr);
}

// A plain string compiled through the object: searched for as a string at once, its
// states and their lookup tables there as soon as they are asked for.
TEST(RegularExpression, PlainStringStatesComeWithTheirTables) {
    TRegularExpression re;
    re.SetRegExp("abc");
    EXPECT_TRUE(re.GetRegExpIsSimple());
    EXPECT_EQ(re.GetSimpleRegExp(), "abc");
    ASSERT_NE(re.GetCurrentDFA(), nullptr);
    // A plain string's DFA has its table and the initial state's row in place at once, before any
    // search has run.
    EXPECT_NE(re.GetCurrentDFA()->Table(), nullptr);
    EXPECT_NE(re.GetpInitialDFAState()->Row, nullptr);
    RE_pDFAState_t s = re.GetpInitialDFAState();
    for (WChar_t wc : {WChar_t{'a'}, WChar_t{'b'}, WChar_t{'c'}}) s = TRegularExpression::NextDFAState(s, wc);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->Accepted, 0);
}

TEST(RegularExpression, NextDFAStateOverRanges) {
    TRegularExpression re;
    re.SetRegExp("[c-e]x|[\x88\x9F-\x98\x72]y");  // c-e, 亜-腕
    // The first transition from the initial state covers c-e and the second covers the double-byte
    // range; each case checks a bound, its neighbour just outside it, or an extreme code.
    const RE_pDFAState_t s0 = re.GetpInitialDFAState();
    const RE_pDFAState_t toLow = s0->Next->TransitTo;
    const RE_pDFAState_t toHigh = s0->Next->Next->TransitTo;
    struct { WChar_t wc; RE_pDFAState_t expected; } cases[] = {
        {'b', nullptr}, {'c', toLow}, {'e', toLow}, {'f', nullptr},
        {0x889E, nullptr}, {0x889F, toHigh}, {0x9872, toHigh}, {0x9873, nullptr},
        {0, nullptr}, {0xFFFF, nullptr},
    };
    for (const auto &c : cases) EXPECT_EQ(TRegularExpression::NextDFAState(s0, c.wc), c.expected) << c.wc;
}

}  // namespace
