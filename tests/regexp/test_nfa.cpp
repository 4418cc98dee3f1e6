// NFA construction: state numbering, move order, anchor placement, state sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>

#include "regexp/nfa.h"
#include "regexp_test_support.h"

namespace {

using regexp_test::ClassText;

// Every state's moves, head first: "0:c>1,a>2 2:b>1".
std::string Moves(const TRE_NFA &nfa) {
    std::string out;
    for (std::size_t i = 0; i < nfa.StateList().size(); ++i) {
        const RE_NFANode_t *m = nfa.StateList()[i];
        if (m == nullptr) continue;
        if (!out.empty()) out += ' ';
        out += std::to_string(i) + ':';
        for (bool first = true; m != nullptr; m = m->Next, first = false) {
            if (!first) out += ',';
            out += ClassText(m->CharClass) + '>' + std::to_string(m->TransitTo);
        }
    }
    return out;
}

struct Built {
    explicit Built(const std::string &expr, WChar_t head = RE_LINEHEAD_WCHAR, WChar_t tail = RE_LINETAIL_WCHAR)
        : parser(expr), nfa(&parser, head, tail) {
        parser.Run();
        nfa.Run();
    }
    TREParser parser;
    TRE_NFA nfa;
};

struct NFACase {
    const char *expr;
    const char *moves;
    int states;
    bool lhead;
    bool ltail;
};

// The case reads as its expression in test names and failures.
void PrintTo(const NFACase &c, std::ostream *os) { *os << regexp_test::Quoted(c.expr); }

class NFAShape : public ::testing::TestWithParam<NFACase> {};

TEST_P(NFAShape, MovesStatesAndAnchorFlags) {
    const NFACase &c = GetParam();
    Built b(c.expr);
    EXPECT_EQ(b.nfa.EntryState, 0);
    EXPECT_EQ(b.nfa.ExitState, 1);
    EXPECT_EQ(Moves(b.nfa), c.moves) << c.expr;
    EXPECT_EQ(b.nfa.StateCount(), c.states) << c.expr;
    EXPECT_EQ(b.nfa.HasLHead, c.lhead) << c.expr;
    EXPECT_EQ(b.nfa.HasLTail, c.ltail) << c.expr;
}

INSTANTIATE_TEST_SUITE_P(
    Examples, NFAShape,
    ::testing::Values(
        NFACase{"", "0:e>1", 2, false, false},
        NFACase{"ab|c", "0:c>1,a>2 2:b>1", 3, false, false},
        NFACase{"a*", "0:e>2 2:e>1,a>3 3:e>2", 4, false, false},
        NFACase{"^a", "0:{FFFD}>2 2:a>1", 3, true, false},
        NFACase{"a^", "0:a>2 2:^>1", 3, false, false},
        NFACase{"^", "0:{FFFD}>1", 2, true, false},
        NFACase{"$", "0:{FFFE}>1", 2, false, true},
        NFACase{"^$", "0:{FFFD}>2 2:{FFFE}>1", 3, true, true},
        NFACase{"a|^b", "0:{FFFD}>2,a>1 2:b>1", 3, true, false},
        NFACase{"(^a)*", "0:e>2 2:e>1,^>4 3:e>2 4:a>3", 5, false, false},
        // x+ is x followed by x*: the repeated copy is not at the entry any more.
        NFACase{"^+", "0:{FFFD}>2 2:e>3 3:e>1,^>4 4:e>3", 5, true, false},
        NFACase{"a$b", "0:a>3 2:b>1 3:$>2", 4, false, false},
        NFACase{"(a$)|b", "0:b>1,a>2 2:{FFFE}>1", 3, false, true},
        // Numbering is depth first, left before right; states are taken on entry.
        NFACase{"(ab)(cd)", "0:a>3 2:c>4 3:b>2 4:d>1", 5, false, false}));

TEST(NFA, LineCodesAreTheOwnersChoice) {
    Built b("^a$", 0x0A, 0x0A);
    EXPECT_EQ(Moves(b.nfa), "0:{000A}>3 2:{000A}>1 3:a>2");
    EXPECT_TRUE(b.nfa.HasLHead);
    EXPECT_TRUE(b.nfa.HasLTail);
}

TEST(NFA, SharedOperandOfPlusIsGeneratedTwice) {
    Built b("a+");
    // a, then a closure of its own copy of a.
    EXPECT_EQ(Moves(b.nfa), "0:a>2 2:e>3 3:e>1,a>4 4:e>3");
}

TEST(NFA, VeryLongConcatenationDoesNotExhaustTheStack) {
    // The parser builds a left-deep chain as deep as the expression is long.
    const std::string expr(200000, 'x');
    Built b(expr);
    EXPECT_EQ(b.nfa.StateCount(), 200001);
    int moves = 0;
    for (const RE_NFANode_t *m : b.nfa.StateList())
        for (; m != nullptr; m = m->Next) ++moves;
    EXPECT_EQ(moves, 200000);
}

TEST(NFA, UnknownOperationIsAnInternalErrorAndKeepsTheMovesMadeSoFar) {
    TREParser parser("a");
    parser.Run();
    TREParseTree &tree = parser.ParseTree;
    const REpNode_t bad = tree.MakeInternalNode(static_cast<REOperation_t>(9), nullptr, nullptr);
    tree.pHeadNode = tree.MakeInternalNode(reop_Concat, tree.pHeadNode, bad);
    TRE_NFA nfa(&parser, RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR);
    try {
        nfa.Run();
        FAIL() << "no error";
    } catch (const ERegExpParser &) {
        FAIL() << "reported as a syntax error";
    } catch (const ERegExpInternal &e) {
        EXPECT_EQ(e.Kind(), RE_ErrorKind::NFAFatal);
    }
    EXPECT_EQ(Moves(nfa), "0:a>2");
}

TEST(NFAStateSet, SizeMembershipAndEquality) {
    EXPECT_EQ(TRE_NFAStateSet(0).ByteCount(), 1);
    EXPECT_EQ(TRE_NFAStateSet(8).ByteCount(), 2);
    EXPECT_EQ(TRE_NFAStateSet(16).ByteCount(), 3);

    TRE_NFAStateSet a(16), b(16);
    for (int i : {3, 9, 15}) a.Include(i);
    for (int i : {15, 3, 9, 9}) b.Include(i);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(a.Has(9));
    EXPECT_FALSE(a.Has(8));
    EXPECT_FALSE(a.Has(16));
    EXPECT_EQ(a.Byte(0), 0x08);
    EXPECT_EQ(a.Byte(1), 0x82);
    EXPECT_EQ(a.Hash(), b.Hash());

    b.Include(0);
    EXPECT_FALSE(a.Equals(b));

    std::string members;
    b.ForEach([&members](int i) { members += std::to_string(i) + ' '; });
    EXPECT_EQ(members, "0 3 9 15 ");
}

// The preconditions of the sets are checked in debug builds.
TEST(NFAStateSetDeathTest, SetsOfDifferentSizesAndMembersOutOfRangeAreCaught) {
    TRE_NFAStateSet a(16), c(200);
    EXPECT_DEBUG_DEATH(a.Equals(c), "FByteCount");
    EXPECT_DEBUG_DEATH(a.IncludeAll(c), "FByteCount");
    EXPECT_DEBUG_DEATH(a.Include(24), "InRange");
    EXPECT_DEBUG_DEATH(a.Has(-1), "InRange");
}

TEST(NFAStateSet, WordBoundariesOfLargeSets) {
    TRE_NFAStateSet s(200), t(200);
    for (int i : {0, 63, 64, 127, 128, 200}) s.Include(i);
    std::string members;
    s.ForEach([&members](int i) { members += std::to_string(i) + ' '; });
    EXPECT_EQ(members, "0 63 64 127 128 200 ");
    EXPECT_FALSE(s.Equals(t));
    t.IncludeAll(s);
    EXPECT_TRUE(s.Equals(t));
}

// The DFA's state table indexes by the low bits of the hash: sets that differ only in the high
// members of a word, in any word, must still spread over them (they once all fell on a few
// slots, and registering a state walked thousands of them).
TEST(NFAStateSet, HashSpreadsSetsThatDifferOnlyInHighMembersOverItsLowBits) {
    for (const int words : {1, 2, 4, 80}) {
        const int size = 64 * words - 1;
        std::set<std::size_t> low;
        std::set<std::string> sets;
        // Every pair of the top eight members of each word, over a fixed set of other members.
        for (int w = 0; w < words; ++w)
            for (int i = 56; i < 64; ++i)
                for (int j = i + 1; j < 64; ++j) {
                    TRE_NFAStateSet s(size);
                    for (int m = 0; m < size; m += 5) s.Include(m);
                    s.Include(64 * w + i);
                    s.Include(64 * w + j);
                    std::string members;
                    s.ForEach([&members](int m) { members += std::to_string(m) + ' '; });
                    if (sets.insert(members).second) low.insert(s.Hash() & 0xFFF);
                }
        // Random slots would give about n * (1 - n / 8192) distinct values for n sets.
        EXPECT_GT(low.size(), sets.size() * 3 / 4) << words << " words";
    }
}

}  // namespace
