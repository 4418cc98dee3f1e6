// DFA construction: subset construction order, merged and sorted transitions, plain
// strings, overlapping classes, the lookup tables (the budget: test_budget.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>

#include "regexp/dfa.h"
#include "regexp_test_support.h"

namespace {

using regexp_test::ClassText;

// "0{0}:a>1,c>2 1{2}:b>2 2{1}A:" -- state, NFA members, A when accepting, moves.
std::string Dump(const TRE_DFA &dfa) {
    std::string out;
    for (std::size_t i = 0; i < dfa.StateList().size(); ++i) {
        const RE_DFAState_t &s = *dfa.StateList()[i];
        if (!out.empty()) out += ' ';
        out += std::to_string(i) + '{';
        bool first = true;
        s.StateSet->ForEach([&](int m) {
            if (!first) out += ',';
            out += std::to_string(m);
            first = false;
        });
        out += '}';
        if (s.Accepted != 0) out += 'A';
        out += ':';
        for (const RE_DFAStateSub_t *t = s.Next; t != nullptr; t = t->Next) {
            if (t != s.Next) out += ',';
            out += ClassText(t->CharClass) + '>' + std::to_string(dfa.IndexOf(t->TransitTo));
        }
    }
    return out;
}

struct Compiled {
    explicit Compiled(const std::string &expr, WChar_t head = RE_LINEHEAD_WCHAR, WChar_t tail = RE_LINETAIL_WCHAR)
        : parser(expr), nfa(&parser, head, tail), dfa(&nfa) {
        parser.Run();
        nfa.Run();
        dfa.Run();
    }
    TREParser parser;
    TRE_NFA nfa;
    TRE_DFA dfa;
};

struct DFACase {
    const char *expr;
    const char *dump;
    bool simple;
    const char *simpleStr;
};

// The case reads as its expression in test names and failures.
void PrintTo(const DFACase &c, std::ostream *os) { *os << regexp_test::Quoted(c.expr); }

class DFAShape : public ::testing::TestWithParam<DFACase> {};

TEST_P(DFAShape, StatesTransitionsAndPlainString) {
    const DFACase &c = GetParam();
    Compiled k(c.expr);
    EXPECT_EQ(Dump(k.dfa), c.dump) << c.expr;
    EXPECT_EQ(k.dfa.pInitialState, k.dfa.StateList()[0].get());
    EXPECT_EQ(k.dfa.RegExpIsSimple, c.simple) << c.expr;
    EXPECT_EQ(k.dfa.SimpleRegExp, c.simpleStr) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, DFAShape,
    ::testing::Values(
        DFACase{"", "0{0,1}A:", true, ""},
        DFACase{"ab|c", "0{0}:a>1,c>2 1{2}:b>2 2{1}A:", false, ""},
        DFACase{"abc", "0{0}:a>1 1{3}:b>2 2{2}:c>3 3{1}A:", true, "abc"},
        DFACase{"a*", "0{0,1,2}A:a>1 1{1,2,3}A:a>1", false, ""},
        DFACase{"a|a", "0{0}:a>1 1{1}A:", true, "a"},
        DFACase{"ab|cb", "0{0}:a>1,c>2 1{2}:b>3 2{3}:b>3 3{1}A:", false, ""},
        DFACase{"ab|ac", "0{0}:a>1 1{2,3}:b>2,c>2 2{1}A:", false, ""},
        DFACase{"a+", "0{0}:a>1 1{1,2,3}A:a>2 2{1,3,4}A:a>2", false, ""},
        // Equal first codes cannot occur among the parser's leaves; codes compare
        // unsigned, so the double-byte space sorts after A.
        DFACase{"\x81\x40|A", "0{0}:A>1,{8140}>1 1{1}A:", false, ""},
        // Anchored chains count as plain strings holding the anchor codes.
        DFACase{"^ab$", "0{0}:{FFFD}>1 1{4}:a>2 2{3}:b>3 3{2}:{FFFE}>4 4{1}A:", true,
                "\xFD" "ab" "\xFE"}));

TEST(DFA, DoubleByteCharactersInThePlainString) {
    Compiled k("\x95\x5C" "a\x83\x5C");  // 表a ソ
    EXPECT_TRUE(k.dfa.RegExpIsSimple);
    EXPECT_EQ(k.dfa.SimpleRegExp, "\x95\x5C" "a\x83\x5C");
}

TEST(DFA, AnchorCodesOfTheOwnerAreCopied) {
    Compiled k("^a", 0x0A, 0x0A);
    EXPECT_TRUE(k.dfa.HasLHead);
    EXPECT_FALSE(k.dfa.HasLTail);
    EXPECT_TRUE(k.dfa.RegExpIsSimple);
    EXPECT_EQ(k.dfa.SimpleRegExp, "\na");
}

TEST(DFA, PlainStringCheckEndsOnACycle) {
    // No DFA made from an expression has a cycle of single-code moves through
    // non-accepting states; one made by hand must not keep the check walking.
    Compiled k("ab");
    RE_pDFAState_t s0 = k.dfa.pInitialState;
    RE_pDFAState_t s1 = s0->Next->TransitTo;
    s1->Next->TransitTo = s0;
    k.dfa.CheckIfRegExpIsSimple();
    EXPECT_FALSE(k.dfa.RegExpIsSimple);
    EXPECT_EQ(k.dfa.SimpleRegExp, "");
}

TEST(DFA, NoStateSetRepeatsAndNoEmptyTransitionRemains) {
    Compiled k("(a|b)*abb(c|a*)d?|[x-z]+[^a]");
    const auto &states = k.dfa.StateList();
    for (std::size_t i = 0; i < states.size(); ++i) {
        for (std::size_t j = i + 1; j < states.size(); ++j)
            EXPECT_FALSE(states[i]->StateSet->Equals(*states[j]->StateSet)) << i << ' ' << j;
        const RE_DFAStateSub_t *prev = nullptr;
        for (const RE_DFAStateSub_t *t = states[i]->Next; t != nullptr; prev = t, t = t->Next) {
            EXPECT_NE(t->CharClass.StartChar, 0xFFFF);
            ASSERT_NE(t->TransitTo, nullptr);
            if (prev != nullptr) {
                EXPECT_GT(t->CharClass.StartChar, prev->CharClass.EndChar);
            }
        }
    }
}

TEST(DFA, StateListSortIsStableForEqualFirstCodes) {
    Compiled k("a");
    RE_pDFAState_t s = k.dfa.pInitialState;
    RE_pDFAState_t to = k.dfa.StateList()[1].get();
    // Put at the head in reverse, so the list reads (61-62, 61-61, 41) before sorting.
    k.dfa.AddTransition(s, {0x41, 0x41}, to);
    k.dfa.AddTransition(s, {0x61, 0x61}, to);
    k.dfa.AddTransition(s, {0x61, 0x62}, to);
    k.dfa.StateListSort();
    EXPECT_EQ(Dump(k.dfa).substr(0, 24), "0{0}:A>1,{0061-0062}>1,a");
}

// A character that is an anchor written where it cannot act as one ('^' after 'a')
// and a class that also holds that character must both be followed.
TEST(DFA, OverlappingClassesAreSplitIntoDisjointPieces) {
    Compiled k("a^b|a[^x]c");
    EXPECT_EQ(Dump(k.dfa),
              "0{0}:a>1 1{3,5}:{0001-0009}>2,{000B-000C}>2,{000E-005D}>2,^>3,{005F-0060}>2,a>2,"
              "b>2,c>2,{0064-0077}>2,{0079-FCFC}>2,{FD00}>2 2{4}:c>4 3{2,4}:b>4,c>4 4{1}A:");
}

TEST(DFA, LookupTablesAgreeWithTheListWalk) {
    const char *exprs[] = {
        "", "abc", "(a|b)*abb", "[a-z0-9_]+@[a-z]+\\.(com|jp)", "[^a]x", ".*\x82\xA0+",
        "\x81\x40|[\x81\x41-\x84\xBE]|[\x01-\xFF]z", "a^b|a[^x]c", "\\0*a", "[\\x00-\\xff]+$",
        // Cuts on and beside multiples of 256: whole high bytes, and pieces that begin a
        // high byte and end inside it next to pieces that begin inside it.
        "[\\x8100-\\x81ff]a|[\\x8200-\\x8240]b|\\x8241c|[\\x8242-\\x8300]d", "\\x0100|\\x01ff|[\\xfcfc-\\xfcff]",
    };
    for (const char *e : exprs) {
        Compiled k(e);
        for (const auto &state : k.dfa.StateList()) {
            EXPECT_TRUE(state->Indexed) << e;
            for (std::uint32_t wc = 0; wc <= 0xFFFF; ++wc)
                ASSERT_EQ(RE_NextDFAState(state.get(), static_cast<WChar_t>(wc)),
                          RE_NextDFAStateByList(state.get(), static_cast<WChar_t>(wc)))
                    << e << " code " << wc;
        }
    }
}

// The chain made straight from a plain string is the automaton the whole pipeline makes
// for it: the same states, moves, tables, plain-string record and search hints.
TEST(DFA, PlainStringChainEqualsTheFullConstruction) {
    struct Case {
        const char *expr;
        WChar_t head, tail;
    };
    const Case cases[] = {
        {"", RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR},
        {"a", RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR},
        {"abcabc", RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR},
        {"\x95\xB6\x8E\x9A\x97\xF1", RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR},  // three double-byte characters
        {"\x81\x5C\x81\x7C\x83\x7C", RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR},  // trail bytes that read as \\ and |
        {"\xB1\xB2 \x80\xA0\xFD{x}", RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR},  // single bytes above 0x7F, braces
        {"a\nb", 0x0A, 0x0A},  // an owner whose anchors are LF, which the string holds
        {"abab", 'a', 'b'},     // anchor codes that are text characters of the string
    };
    for (const Case &c : cases) {
        Compiled full(c.expr, c.head, c.tail);
        full.dfa.ReleaseConstructionData();
        ASSERT_TRUE(TRE_DFA::IsPlainString(c.expr)) << c.expr;
        const auto chain = TRE_DFA::FromPlainString(c.expr, c.head, c.tail, TRE_Budget());
        ASSERT_NE(chain, nullptr) << c.expr;
        const TRE_DFA &a = full.dfa, &b = *chain;
        ASSERT_EQ(a.StateList().size(), b.StateList().size()) << c.expr;
        EXPECT_EQ(a.IndexOf(a.pInitialState), b.IndexOf(b.pInitialState)) << c.expr;
        for (std::size_t i = 0; i < a.StateList().size(); ++i) {
            const RE_DFAState_t &sa = *a.StateList()[i], &sb = *b.StateList()[i];
            EXPECT_EQ(sa.Accepted, sb.Accepted) << c.expr;
            EXPECT_EQ(sa.Number, sb.Number) << c.expr;
            EXPECT_EQ(sa.Indexed, sb.Indexed) << c.expr;
            const RE_DFAStateSub_t *ta = sa.Next, *tb = sb.Next;
            for (; ta != nullptr && tb != nullptr; ta = ta->Next, tb = tb->Next) {
                EXPECT_EQ(ta->CharClass, tb->CharClass) << c.expr;
                EXPECT_EQ(a.IndexOf(ta->TransitTo), b.IndexOf(tb->TransitTo)) << c.expr;
            }
            EXPECT_TRUE(ta == nullptr && tb == nullptr) << c.expr;
            for (std::uint32_t wc = 0; wc <= 0xFFFF; ++wc) {
                const RE_DFAState_t *na = RE_NextDFAState(&sa, static_cast<WChar_t>(wc));
                const RE_DFAState_t *nb = RE_NextDFAState(&sb, static_cast<WChar_t>(wc));
                ASSERT_EQ(a.IndexOf(na), b.IndexOf(nb)) << c.expr << " code " << wc;
            }
        }
        ASSERT_EQ(a.Table() == nullptr, b.Table() == nullptr) << c.expr;
        if (a.Table() != nullptr) {
            EXPECT_EQ(a.Table()->Classes, b.Table()->Classes) << c.expr;
        }
        EXPECT_EQ(a.RegExpIsSimple, b.RegExpIsSimple) << c.expr;
        EXPECT_EQ(a.SimpleRegExp, b.SimpleRegExp) << c.expr;
        EXPECT_EQ(a.HasLHead, b.HasLHead) << c.expr;
        EXPECT_EQ(a.HasLTail, b.HasLTail) << c.expr;
        const RE_DFASearchHints_t &ha = a.SearchHints(), &hb = b.SearchHints();
        EXPECT_EQ(ha.StdStartBytes, hb.StdStartBytes) << c.expr;
        EXPECT_EQ(ha.EXStartBytes, hb.EXStartBytes) << c.expr;
        EXPECT_EQ(ha.Prefix, hb.Prefix) << c.expr;
        EXPECT_EQ(ha.Literal, hb.Literal) << c.expr;
        EXPECT_EQ(ha.Required, hb.Required) << c.expr;
        EXPECT_FALSE(b.HoldsConstructionData()) << c.expr;

        // Tables left for the first use: the list walk answers the same until then, and
        // the bytes counted beforehand are at least those the tables then take.
        const auto later = TRE_DFA::FromPlainString(c.expr, c.head, c.tail, TRE_Budget(), true);
        ASSERT_TRUE(later->TablesPending()) << c.expr;
        EXPECT_EQ(later->Table(), nullptr) << c.expr;
        for (std::uint32_t wc = 0; wc <= 0xFFFF; ++wc)
            for (std::size_t i = 0; i < a.StateList().size(); ++i)
                ASSERT_EQ(a.IndexOf(RE_NextDFAState(a.StateList()[i].get(), static_cast<WChar_t>(wc))),
                          later->IndexOf(RE_NextDFAState(later->StateList()[i].get(), static_cast<WChar_t>(wc))))
                    << c.expr << " code " << wc;
        const std::size_t counted = later->MemoryBytes();
        later->BuildPendingTables();
        EXPECT_FALSE(later->TablesPending()) << c.expr;
        EXPECT_EQ(later->Table() == nullptr, a.Table() == nullptr) << c.expr;
        EXPECT_LE(later->MemoryBytes(), counted) << c.expr;
        EXPECT_EQ(later->MemoryBytes(), b.MemoryBytes()) << c.expr;
    }
}

// The bytes a search may skip to: those that begin a code of the initial state's moves
// (a double-byte range by its lead bytes, zero never), LF before a line head or tail and
// CR before a tail for the anchored searches; none past 16 bytes.
TEST(DFA, StartBytesOfTheInitialMoves) {
    const struct {
        const char *expr, *std, *ex;
    } cases[] = {
        {"abc", "a", "a"},
        {"[a-c]x|\x82\xA0y", "abc\x82", "abc\x82"},
        {"[\x81\x40-\x84\xBE]", "\x81\x82\x83\x84", "\x81\x82\x83\x84"},
        {"[\\x003f-\\x0041]", "?@A", "?@A"},
        {"[\\x00ff-\\x0100]", "\xFF", "\xFF"},
        {"[\x01-\x10]", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10",
         "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"},
        {"[\x01-\x11]", "", ""},
        {"^a", "", "\n"},
        {"$|b", "b", "\n\rb"},
    };
    for (const auto &c : cases) {
        Compiled k(c.expr);
        EXPECT_EQ(k.dfa.SearchHints().StdStartBytes, c.std) << c.expr;
        EXPECT_EQ(k.dfa.SearchHints().EXStartBytes, c.ex) << c.expr;
    }
}

// Anything the scanner reads otherwise than as itself takes the full pipeline, and so
// does a chain near the budget's limits.
TEST(DFA, WhatIsNoPlainString) {
    for (const char *e : {"a.b", "a*", "a+", "a?", "a|b", "(a)", "[a]", "a]", "^a", "a$", "a\\n", "\x82"})
        EXPECT_FALSE(TRE_DFA::IsPlainString(e)) << e;
    EXPECT_FALSE(TRE_DFA::IsPlainString(std::string("a\0b", 3)));
    EXPECT_FALSE(TRE_DFA::IsPlainString(std::string("\x82\0", 2)));
    EXPECT_EQ(TRE_DFA::FromPlainString("a*", RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR, TRE_Budget()), nullptr);
    TRE_Budget small;
    small.DFAMaxStates = 4;
    EXPECT_NE(TRE_DFA::FromPlainString("abc", RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR, small), nullptr);
    EXPECT_EQ(TRE_DFA::FromPlainString("abcd", RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR, small), nullptr);
    small = TRE_Budget();
    small.NFAMaxStates = 3;
    EXPECT_EQ(TRE_DFA::FromPlainString("abc", RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR, small), nullptr);
}

TEST(DFA, ListWalkStopsAtTheFirstRangeAboveTheCode) {
    Compiled k("[b-d]x|[f-h]y");
    const RE_DFAState_t *s0 = k.dfa.pInitialState;
    EXPECT_EQ(RE_NextDFAState(s0, 'a'), nullptr);
    EXPECT_EQ(RE_NextDFAState(s0, 'e'), nullptr);
    EXPECT_EQ(RE_NextDFAState(s0, 'i'), nullptr);
    EXPECT_EQ(RE_NextDFAState(s0, 'd'), s0->Next->TransitTo);
    EXPECT_EQ(RE_NextDFAState(s0, 'h'), s0->Next->Next->TransitTo);
}

TEST(DFA, ModerateBlowUpStaysWithinTheBudget) {
    std::string expr = "(a|b)*a";
    for (int i = 0; i < 10; ++i) expr += "(a|b)";
    Compiled k(expr);
    EXPECT_EQ(k.dfa.StateList().size(), 2049u);
}

TEST(DFA, RepeatedChoiceFollowedByCopiesOfItStaysSmall) {
    std::string expr = "(a|b)*";
    for (int i = 0; i < 20; ++i) expr += "(a|b)";
    Compiled k(expr);
    EXPECT_EQ(k.dfa.StateList().size(), 21u);
}

TEST(DFA, RandomExpressionsKeepTheInvariants) {
    std::mt19937 rng(7);
    const char atoms[] = "ab.^$";
    for (int round = 0; round < 300; ++round) {
        std::string e;
        const int len = 1 + static_cast<int>(rng() % 10);
        int open = 0;
        for (int i = 0; i < len; ++i) {
            switch (rng() % 8) {
                case 0: e += '('; ++open; break;
                case 1: if (open > 0) { e += ')'; --open; } break;
                case 2: e += '|'; break;
                case 3: e += "[ab^]"; break;
                default: e += atoms[rng() % 5]; break;
            }
            if (!e.empty() && e.back() != '(' && e.back() != '|' && rng() % 4 == 0) e += "*+?"[rng() % 3];
        }
        e += std::string(static_cast<std::size_t>(open), ')');
        try {
            Compiled k(e);
            for (const auto &state : k.dfa.StateList()) {
                ASSERT_TRUE(state->Indexed) << e;
                const RE_DFAStateSub_t *prev = nullptr;
                for (const RE_DFAStateSub_t *t = state->Next; t != nullptr; prev = t, t = t->Next)
                    if (prev != nullptr) {
                        ASSERT_GT(t->CharClass.StartChar, prev->CharClass.EndChar) << e;
                    }
                for (WChar_t wc : {WChar_t{0}, WChar_t{'a'}, WChar_t{'b'}, WChar_t{'^'}, WChar_t{'$'},
                                   WChar_t{0x8140}, WChar_t{0xFFFD}, WChar_t{0xFFFE}})
                    ASSERT_EQ(RE_NextDFAState(state.get(), wc), RE_NextDFAStateByList(state.get(), wc)) << e;
            }
        } catch (const ERegExpParser &) {
            // a syntax error of the random text
        }
    }
}

}  // namespace
