// NFA construction from the parse tree, and NFA state sets.
#include "regexp/nfa.h"

#include <algorithm>

TRE_NFA::TRE_NFA(TREParser *parser, WChar_t lHeadWChar, WChar_t lTailWChar, const TRE_Budget &budget)
    : Parser(parser), LHeadWChar(lHeadWChar), LTailWChar(lTailWChar), FMaxStates(budget.NFAMaxStates),
      FMaxMoves(budget.NFAMaxMoves) {}

TRE_NFA::~TRE_NFA() { DisposeStateList(); }

void TRE_NFA::Run() {
    // On a fresh NFA these two calls give states 0 and 1; every later state is numbered while the
    // tree is walked.
    EntryState = NumberNode();
    ExitState = NumberNode();
    GenerateStateList(Parser->ParseTree.pHeadNode, EntryState, ExitState);
}

std::int32_t TRE_NFA::NumberNode() {
    // The check comes before the append, so the list never holds more than FMaxStates states.
    if (FStateList.size() >= static_cast<std::size_t>(FMaxStates)) RE_Raise(RE_ErrorKind::TooComplex);
    FStateList.push_back(nullptr);
    return static_cast<std::int32_t>(FStateList.size() - 1);
}

// Moves live in a deque, so appending one never moves the others, and the Next and FStateList
// pointers to them stay valid.
RE_pNFANode_t TRE_NFA::MakeNFANode() {
    if (FNodes.size() >= static_cast<std::size_t>(FMaxMoves)) RE_Raise(RE_ErrorKind::TooComplex);
    FNodes.emplace_back();
    return &FNodes.back();
}

void TRE_NFA::AddTransition(std::int32_t from, std::int32_t to, RECharClass_t cc) {
    RE_pNFANode_t r = MakeNFANode();
    r->CharClass = cc;
    r->TransitTo = to;
    // at() rejects a state number that was never made. Putting the move at the head makes each
    // state's list run from its newest move to its oldest.
    RE_pNFANode_t &head = FStateList.at(static_cast<std::size_t>(from));
    r->Next = head;
    head = r;
}

void TRE_NFA::GenerateStateList(REpNode_t node, std::int32_t entry, std::int32_t exit) {
    // Pending work, taken from the back: either a sub-tree to generate between two
    // states, or a single move to add once the sub-trees pushed before it are done.
    struct Task {
        REpNode_t node;  // null: add the move (a, b, cc)
        std::int32_t a;
        std::int32_t b;
        RECharClass_t cc;
    };
    std::vector<Task> stack;
    stack.push_back({node, entry, exit, CONST_EMPTYCharClass});
    while (!stack.empty()) {
        // Taken by copy, because pushing new tasks may reallocate the stack.
        const Task t = stack.back();
        stack.pop_back();
        if (t.node == nullptr) {
            AddTransition(t.a, t.b, t.cc);
            continue;
        }
        const REpNode_t n = t.node;
        switch (n->op) {
            case reop_Char:
                AddTransition(t.a, t.b, n->CharClass);
                break;
            // An anchor only becomes a move on the owner's line-head code when it leaves the entry
            // state. Anywhere else it moves on the code the parser stored in the node.
            case reop_LHead:
                if (t.a == EntryState) {
                    HasLHead = true;
                    AddTransition(t.a, t.b, {LHeadWChar, LHeadWChar});
                } else {
                    AddTransition(t.a, t.b, n->CharClass);
                }
                break;
            case reop_LTail:
                if (t.b == ExitState) {
                    HasLTail = true;
                    AddTransition(t.a, t.b, {LTailWChar, LTailWChar});
                } else {
                    AddTransition(t.a, t.b, n->CharClass);
                }
                break;
            case reop_Concat: {
                const std::int32_t c = NumberNode();
                // Right is pushed before left, so left is popped and numbered first. For ab
                // between 0 and 1, c = 2, then 0 -a-> 2 and 2 -b-> 1.
                stack.push_back({n->Children.pRight, c, t.b, CONST_EMPTYCharClass});
                stack.push_back({n->Children.pLeft, t.a, c, CONST_EMPTYCharClass});
                break;
            }
            case reop_Union:
                stack.push_back({n->Children.pRight, t.a, t.b, CONST_EMPTYCharClass});
                stack.push_back({n->Children.pLeft, t.a, t.b, CONST_EMPTYCharClass});
                break;
            // Builds a -> c, body c -> d, d -> c, c -> b, with every move but the body empty. For
            // a* between 0 and 1: 0 -> 2, 2 -a-> 3, 3 -> 2, 2 -> 1. The two null tasks are pushed
            // under the body so they are added after it.
            case reop_Closure: {
                const std::int32_t c = NumberNode();
                const std::int32_t d = NumberNode();
                AddTransition(t.a, c, CONST_EMPTYCharClass);
                stack.push_back({nullptr, c, t.b, CONST_EMPTYCharClass});
                stack.push_back({nullptr, d, c, CONST_EMPTYCharClass});
                stack.push_back({n->Children.pLeft, c, d, CONST_EMPTYCharClass});
                break;
            }
            case reop_Empty:
                AddTransition(t.a, t.b, CONST_EMPTYCharClass);
                break;
            default:
                // Any operation not handled above, e.g. a node kind the parser adds later, raises
                // NFAFatal.
                RE_Raise(RE_ErrorKind::NFAFatal);
        }
    }
}

void TRE_NFA::DisposeStateList() {
    // The state list points into FNodes, so both are emptied together.
    FStateList.clear();
    FStateList.shrink_to_fit();
    FNodes.clear();
}

// ---------------------------------------------------------------------------------
// TRE_NFAStateSet

TRE_NFAStateSet::TRE_NFAStateSet(std::int32_t StateMax)
    : FByteCount(StateMax / 8 + 1), FWordCount((static_cast<std::size_t>(FByteCount) + 7) / 8) {
    // More than two words (over 16 bytes) go to the heap. StateMax 100 gives 13 bytes and 2 inline
    // words; StateMax 200 gives 26 bytes and 4 heap words.
    if (FWordCount > kInlineWords) FHeap = std::make_unique<std::uint64_t[]>(FWordCount);
}

TRE_NFAStateSet::TRE_NFAStateSet(const TRE_NFAStateSet &other)
    : FByteCount(other.FByteCount), FWordCount(other.FWordCount) {
    if (FWordCount > kInlineWords) FHeap = std::make_unique<std::uint64_t[]>(FWordCount);
    std::copy(other.Words(), other.Words() + FWordCount, Words());
}

TRE_NFAStateSet &TRE_NFAStateSet::operator=(const TRE_NFAStateSet &other) {
    if (this != &other) {
        // Makes the whole copy first, so an allocation failure leaves this set unchanged.
        TRE_NFAStateSet copy(other);
        FByteCount = copy.FByteCount;
        FWordCount = copy.FWordCount;
        std::copy(copy.FInline, copy.FInline + kInlineWords, FInline);
        FHeap = std::move(copy.FHeap);
    }
    return *this;
}

bool TRE_NFAStateSet::Equals(const TRE_NFAStateSet &other) const noexcept {
    assert(FByteCount == other.FByteCount);
    // The size test repeats the assertion so that release builds also report sets of different
    // sizes as unequal.
    return FByteCount == other.FByteCount && std::equal(Words(), Words() + FWordCount, other.Words());
}

void TRE_NFAStateSet::IncludeAll(const TRE_NFAStateSet &other) noexcept {
    assert(FByteCount == other.FByteCount);
    const std::size_t n = std::min(FWordCount, other.FWordCount);
    std::uint64_t *words = Words();
    const std::uint64_t *from = other.Words();
    for (std::size_t w = 0; w < n; ++w) words[w] |= from[w];
}

bool TRE_NFAStateSet::Intersects(const TRE_NFAStateSet &other) const noexcept {
    assert(FByteCount == other.FByteCount);
    const std::uint64_t *words = Words();
    const std::uint64_t *with = other.Words();
    for (std::size_t w = 0; w < FWordCount; ++w)
        if ((words[w] & with[w]) != 0) return true;
    return false;
}

void TRE_NFAStateSet::IncludeMaskedShiftedDown(const TRE_NFAStateSet &from, const TRE_NFAStateSet &mask) noexcept {
    // Member 0 would shift to -1, so the mask must exclude it.
    assert(FByteCount == from.FByteCount && FByteCount == mask.FByteCount && !mask.Has(0));
    std::uint64_t *words = Words();
    const std::uint64_t *f = from.Words();
    const std::uint64_t *m = mask.Words();
    for (std::size_t w = 0; w < FWordCount; ++w) {
        const std::uint64_t x = f[w] & m[w];
        if (x == 0) continue;
        // Shifts each member i to i - 1 within its word. Bit 0 of word w carries into bit 63 of
        // word w - 1: member 64 becomes 63.
        words[w] |= x >> 1;
        if (w > 0) words[w - 1] |= x << 63;
    }
}

std::size_t TRE_NFAStateSet::Hash() const noexcept {
    // Every bit of every word reaches the low bits the state table indexes by: a multiply
    // carries a bit only upwards, so the high half is folded down after each one.
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    const std::uint64_t *words = Words();
    for (std::size_t k = 0; k < FWordCount; ++k) {
        h = (h ^ words[k]) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    // A last multiply and fold mix the accumulated words once more before the value is returned.
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
}
