// The compilation budget: each limit reached by a small expression under a tiny budget.
// The refusal has its kind and position, the stage that refused stayed within its limits,
// the same expression compiles under the default budget, and a compiled expression
// refused by its budget stays usable. Past a limit of the whole DFA the compiled
// expression is not refused: it makes its DFA states on demand and finds the same matches.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "regexp/budget.h"
#include "regexp/dfa.h"
#include "regexp/matchcore.h"
#include "regexp/nfa.h"
#include "regexp/parser.h"

namespace {

using K = RE_ErrorKind;

// Parser, NFA and DFA of one expression under one budget.
struct Stages {
    Stages(const std::string &expr, const TRE_Budget &budget)
        : parser(expr, budget), nfa(&parser, RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR, budget), dfa(&nfa, budget) {}
    void Run() {
        parser.Run();
        nfa.Run();
        dfa.Run();
    }
    std::size_t Moves() const {
        std::size_t n = 0;
        for (const RE_NFANode_t *m : nfa.StateList())
            for (; m != nullptr; m = m->Next) ++n;
        return n;
    }
    std::size_t Transitions() const {
        std::size_t n = 0;
        for (const auto &state : dfa.StateList())
            for (const RE_DFAStateSub_t *t = state->Next; t != nullptr; t = t->Next) ++n;
        return n;
    }

    TREParser parser;
    TRE_NFA nfa;
    TRE_DFA dfa;
};

struct BudgetCase {
    const char *limit;
    // Shrinks the budget; sees the stages the default budget built.
    std::function<void(TRE_Budget &, const Stages &)> shrink;
    std::string expr;
    RE_ErrorKind kind;
    int pos;
    // What else the refused stages show, when the limit says more than "within".
    std::function<void(const Stages &, const TRE_Budget &)> also;
};

std::size_t SetBytes(const Stages &built) { return static_cast<std::size_t>(built.nfa.StateCount()) / 8 + 1; }

const BudgetCase kCases[] = {
    {"group depth", [](TRE_Budget &b, const Stages &) { b.MaxGroupDepth = 2; }, "(((a)))", K::GroupTooDeep, 4, {}},
    {"split nodes", [](TRE_Budget &b, const Stages &) { b.MaxSplitNodes = 2; }, "[a-d]|[b-e]|[c-f]|[d-g]",
     K::TooComplex, 1, {}},
    {"NFA states", [](TRE_Budget &b, const Stages &) { b.NFAMaxStates = 4; }, "abcdef", K::TooComplex, 1, {}},
    {"NFA moves", [](TRE_Budget &b, const Stages &) { b.NFAMaxMoves = 4; }, "abcdef", K::TooComplex, 1, {}},
    {"NFA states, nested repetitions", [](TRE_Budget &b, const Stages &) { b.NFAMaxStates = 50; },
     "((((((a)+)+)+)+)+)+", K::TooComplex, 1, {}},
    // An a four characters before the end needs 2^5 states: the construction stops at
    // the limit exactly.
    {"DFA states", [](TRE_Budget &b, const Stages &) { b.DFAMaxStates = 10; }, "(a|b)*a(a|b)(a|b)(a|b)(a|b)",
     K::TooComplex, 1,
     [](const Stages &s, const TRE_Budget &b) { EXPECT_EQ(s.dfa.StateList().size(), b.DFAMaxStates); }},
    // Many distinct classes: every state has five transitions.
    {"DFA transitions", [](TRE_Budget &b, const Stages &) { b.DFAMaxTransitions = 12; },
     "(a|b|c|d|e)*a(a|b|c|d|e)(a|b|c|d|e)", K::TooComplex, 1, {}},
    // Each state of a literal holds a set of all NFA states.
    {"DFA set bytes", [](TRE_Budget &b, const Stages &built) { b.DFAMaxSetBytes = 10 * SetBytes(built); },
     std::string(20, 'q'), K::TooComplex, 1,
     [](const Stages &s, const TRE_Budget &) { EXPECT_EQ(s.dfa.StateList().size(), 10u); }},
    // The twelve pending sets of the first state alone pass the limit: refused before a
    // second state is registered.
    {"DFA pending sets of one state", [](TRE_Budget &b, const Stages &built) { b.DFAMaxSetBytes = 5 * SetBytes(built); },
     "(a|b|c|d|e|f|g|h|i|j|k|l)x", K::TooComplex, 1,
     [](const Stages &s, const TRE_Budget &b) {
         EXPECT_EQ(s.dfa.StateList().size(), 1u);
         // With a third of the characters the same budget suffices.
         Stages smaller("(a|b|c|d)x", b);
         smaller.Run();
         EXPECT_EQ(smaller.dfa.pInitialState->Next->CharClass.StartChar, 'a');
     }},
    {"DFA work", [](TRE_Budget &b, const Stages &) { b.DFAMaxWork = 30; }, "((a|b)+)+a(a|b)(a|b)", K::TooComplex,
     1, [](const Stages &s, const TRE_Budget &) { EXPECT_LT(s.dfa.StateList().size(), 8u); }},
};

TEST(Budget, EachLimitRefusesASmallExpressionUnderATinyBudget) {
    for (const BudgetCase &c : kCases) {
        SCOPED_TRACE(c.limit);
        Stages built(c.expr, TRE_Budget());
        ASSERT_NO_THROW(built.Run()) << "the default budget compiles " << c.expr;
        TRE_Budget tiny;
        c.shrink(tiny, built);

        Stages refused(c.expr, tiny);
        try {
            refused.Run();
            ADD_FAILURE() << "no error";
        } catch (const ERegExpParser &e) {
            EXPECT_EQ(e.Kind(), c.kind);
            EXPECT_EQ(e.ErrorPos, c.pos);
        }
        EXPECT_LE(refused.nfa.StateCount(), tiny.NFAMaxStates);
        EXPECT_LE(refused.Moves(), static_cast<std::size_t>(tiny.NFAMaxMoves));
        EXPECT_LE(refused.dfa.StateList().size(), tiny.DFAMaxStates);
        EXPECT_LE(refused.Transitions(), tiny.DFAMaxTransitions);
        if (c.also) c.also(refused, tiny);

        // The compiled expression takes its budget down to every stage, and stays usable.
        TMatchCORE m;
        m.Budget = tiny;
        m.SetRegExp("abc");
        if (std::string(c.limit) == "split nodes") {
            // The compiler leaves overlapping ranges to the DFA, which refines them state by
            // state: no leaf is split, so nothing is refused.
            ASSERT_NO_THROW(m.SetRegExp(c.expr));
            const char *s = nullptr, *e = nullptr;
            m.MatchStd("xxfg", s, e);
            EXPECT_STREQ(s, "fg");
            EXPECT_STREQ(e, "g");
            continue;
        }
        if (c.limit[0] == 'D') {  // a limit of the whole DFA
            ASSERT_NO_THROW(m.SetRegExp(c.expr));
            EXPECT_EQ(m.GetCurrentDFA(), nullptr);
            ASSERT_NE(m.GetCurrentProgram(), nullptr);
            TMatchCORE whole;
            whole.SetRegExp(c.expr);
            ASSERT_NE(whole.GetCurrentDFA(), nullptr);
            for (const char *text : {"", "xbaaaaqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqx", "abcdefghijklx", "bbbbb", "aab aba"}) {
                const char *s1, *e1, *s2, *e2;
                m.MatchStd(text, s1, e1);
                whole.MatchStd(text, s2, e2);
                EXPECT_EQ(s1, s2) << text;
                EXPECT_EQ(e1, e2) << text;
            }
            continue;
        }
        try {
            m.SetRegExp(c.expr);
            ADD_FAILURE() << "no error from the compiled expression";
        } catch (const ERegExpParser &e) {
            EXPECT_EQ(e.Kind(), c.kind);
            EXPECT_EQ(e.ErrorPos, c.pos);
        }
        EXPECT_EQ(m.CurrentIndex(), 0);
        EXPECT_EQ(m.RegExp(), "");
        m.SetRegExp("abc");
        EXPECT_EQ(m.GetSimpleRegExp(), "abc");
    }
}

}  // namespace
