// Parser and parse tree: grammar, shared leaves, classes and disjoint leaf ranges.
#include "regexp/parser.h"

#include <algorithm>
#include <utility>


namespace {

// The tokens that end a term: a union bar, a closing parenthesis or the end of the expression.
constexpr RETokenSet_t kTermStop =
    RETokenBit(retk_Union) | RETokenBit(retk_RPar) | RETokenBit(retk_End);

}  // namespace

// ---------------------------------------------------------------------------------
// TREParseTree

REpNode_t TREParseTree::MakeInternalNode(REOperation_t op, REpNode_t pLeft, REpNode_t pRight) {
    // The node itself lives in FNodeStore; FNodeList records it next to the leaves.
    RENode_t &node = FNodeStore.Add();
    FNodeList.emplace_back(&node);
    node.op = op;
    node.Children.pLeft = pLeft;
    node.Children.pRight = pRight;
    return &node;
}

REpNode_t TREParseTree::MakeLeaf(WChar_t StartChar, WChar_t EndChar) {
    const RECharClass_t range{StartChar, EndChar};
    // Leaves are shared: a range made before returns its existing leaf, so "a|[a]" uses one leaf
    // twice.
    const auto found = FLeafIndex.find(RE_RangeKey(range));
    if (found != FLeafIndex.end()) return found->second;
    RENode_t &node = FNodeStore.Add();
    node.op = reop_Char;
    node.CharClass = range;
    const REpNode_t leaf = &node;
    FLeafList.emplace_back(leaf);
    // If indexing the new leaf throws, the leaf is taken back out of the list and index, so
    // FLeafList and FLeafIndex keep holding the same leaves.
    try {
        FLeafIndex.emplace(RE_RangeKey(range), leaf);
        if (FSplitting) FLeafSlot.emplace(leaf, FLeafList.size() - 1);
    } catch (...) {
        FLeafIndex.erase(RE_RangeKey(range));
        FLeafList.pop_back();
        throw;
    }
    return leaf;
}

REpNode_t TREParseTree::Check_and_MakeLeaf(WChar_t StartChar, WChar_t EndChar) {
    // An empty range gives null rather than a leaf; SplitStep relies on this for its missing
    // pieces.
    if (EndChar < StartChar) return nullptr;
    return MakeLeaf(StartChar, EndChar);
}

REpNode_t TREParseTree::MakeLHeadNode(WChar_t c) {
    REpNode_t node = MakeInternalNode(reop_LHead, nullptr, nullptr);
    // The code is stored so that the NFA can use it when this anchor is not at the expression's
    // edge.
    node->CharClass = {c, c};
    return node;
}

REpNode_t TREParseTree::MakeLTailNode(WChar_t c) {
    REpNode_t node = MakeInternalNode(reop_LTail, nullptr, nullptr);
    node->CharClass = {c, c};
    return node;
}

// Four leaves cover 0x01 to RE_ANYCHAR_MAX plus RE_NUL_WCHAR, leaving out 0x0A (LF) and 0x0D (CR).
// NegativeCharacterClass depends on the order in which these leaves are made.
REpNode_t TREParseTree::MakeAnyCharsNode() {
    REpNode_t vtff = MakeLeaf(0x0B, 0x0C);
    REpNode_t low = MakeLeaf(0x01, 0x09);
    REpNode_t first = MakeInternalNode(reop_Union, low, vtff);
    REpNode_t rest = MakeLeaf(0x0E, RE_ANYCHAR_MAX);
    REpNode_t nul = MakeLeaf(RE_NUL_WCHAR, RE_NUL_WCHAR);
    return MakeInternalNode(reop_Union, first, MakeInternalNode(reop_Union, rest, nul));
}

REpNode_t TREParseTree::MakeNoMatchNode() {
    return MakeLeaf(RE_NOMATCHCharClass.StartChar, RE_NOMATCHCharClass.EndChar);
}

void TREParseTree::ChangeLeaftoNode(REpNode_t leaf, REpNode_t pLeft, REpNode_t pRight) {
    if (pLeft == nullptr || pRight == nullptr) RE_Raise(RE_ErrorKind::ParseTreeFatal);
    NodeList_t::iterator it = FLeafList.end();
    // While splitting, the slot map gives the leaf's place directly; otherwise the list is
    // searched.
    if (FSplitting) {
        const auto slot = FLeafSlot.find(leaf);
        if (slot != FLeafSlot.end()) it = FLeafList.begin() + static_cast<std::ptrdiff_t>(slot->second);
    } else {
        it = std::find_if(FLeafList.begin(), FLeafList.end(),
                          [leaf](const NodeList_t::value_type &p) { return p.get() == leaf; });
    }
    if (it == FLeafList.end()) RE_Raise(RE_ErrorKind::ParseTreeFatal);
    // Reserve first so that moving the node between the lists cannot fail halfway; grow
    // geometrically, as push_back would, or every change copies the whole list.
    if (FNodeList.size() == FNodeList.capacity()) FNodeList.reserve(FNodeList.size() * 2 + 16);
    // Drops the range from the index, so a later MakeLeaf of the same range makes a new leaf
    // instead of returning this node, which is about to become a union.
    FLeafIndex.erase(RE_RangeKey(leaf->CharClass));
    FNodeList.push_back(std::move(*it));
    // While splitting, the moved-from entry stays as a null hole, which SplitScope removes later;
    // otherwise the entry is erased at once.
    if (FSplitting) FLeafSlot.erase(leaf);
    else FLeafList.erase(it);
    // The node is changed in place, so every parent that pointed at the leaf now reaches the union
    // of its pieces.
    leaf->op = reop_Union;
    leaf->Children.pLeft = pLeft;
    leaf->Children.pRight = pRight;
}

bool TREParseTree::SplitStep(REpNode_t A, REpNode_t B) {
    REpNode_t L = A;
    REpNode_t H = B;
    if (B->CharClass.StartChar < A->CharClass.StartChar) std::swap(L, H);
    const RECharClass_t lc = L->CharClass;
    const RECharClass_t hc = H->CharClass;
    // Disjoint or identical ranges need no split.
    if (hc.StartChar > lc.EndChar || lc == hc) return false;

    const WChar_t s1 = lc.StartChar;
    const WChar_t s2 = hc.StartChar;
    const WChar_t e1 = std::min(lc.EndChar, hc.EndChar);
    const WChar_t e2 = std::max(lc.EndChar, hc.EndChar);

    // Any piece made here that repeats an existing range is that leaf itself. With L = [10,30] and
    // H = [15,20], overlap is H, and L becomes ([10,14] | H) | [21,30] while H stays a leaf.
    REpNode_t below = s1 < s2 ? Check_and_MakeLeaf(s1, static_cast<WChar_t>(s2 - 1)) : nullptr;
    REpNode_t overlap = Check_and_MakeLeaf(s2, e1);
    REpNode_t above = e1 < e2 ? Check_and_MakeLeaf(static_cast<WChar_t>(e1 + 1), e2) : nullptr;

    // The ranges start together, so the overlap is the shorter leaf; the longer one becomes
    // shorter | above. With [10,20] and [10,30], [10,30] becomes [10,20] | [21,30].
    if (below == nullptr) {
        REpNode_t longer = lc.EndChar == e2 ? L : H;
        ChangeLeaftoNode(longer, overlap, above);
    } else if (above == nullptr) {
        // The ranges end together, so the overlap is H; L becomes below | H.
        ChangeLeaftoNode(L, below, overlap);
    } else if (lc.EndChar == e2) {
        REpNode_t inner = MakeInternalNode(reop_Union, below, overlap);
        ChangeLeaftoNode(L, inner, above);
    } else {
        // A partial overlap such as L = [10,20], H = [15,30]: L becomes [10,14] | [15,20] and H
        // becomes [15,20] | [21,30], sharing the overlap leaf.
        ChangeLeaftoNode(L, below, overlap);
        ChangeLeaftoNode(H, overlap, above);
    }
    return true;
}

void TREParseTree::ForceCharClassUnique() {
    // Leaf i is compared with every later leaf; after a split the comparison starts
    // again with the leaf now at place i. When leaf i itself survived the split, the
    // leaves between it and the split partner are untouched and still disjoint from it,
    // so the walk resumes after the partner instead of at i + 1: the same splits happen
    // in the same order without comparing those leaves again. Leaves turned into unions
    // stay as holes until the end, so a split neither searches nor shifts the list;
    // skipping the holes visits the leaves in the order the squeezed list has.
    struct SplitScope {
        TREParseTree &tree;
        // Runs even when a split raises, so the tree never stays in splitting mode or keeps holes.
        ~SplitScope() {
            tree.FSplitting = false;
            tree.FLeafSlot.clear();
            tree.FLeafList.erase(std::remove(tree.FLeafList.begin(), tree.FLeafList.end(), nullptr),
                                 tree.FLeafList.end());
        }
    };
    // Leaves already pairwise disjoint (most expressions: no range holds a character
    // written elsewhere) need no split at all.
    {
        std::vector<RECharClass_t> ranges;
        ranges.reserve(FLeafList.size());
        for (const auto &leaf : FLeafList) ranges.push_back(leaf->CharClass);
        std::sort(ranges.begin(), ranges.end(),
                  [](RECharClass_t a, RECharClass_t b) { return a.StartChar < b.StartChar; });
        bool overlap = false;
        for (std::size_t k = 1; k < ranges.size() && !overlap; ++k)
            overlap = ranges[k].StartChar <= ranges[k - 1].EndChar;
        if (!overlap) return;
    }
    // Records each leaf's place so that ChangeLeaftoNode can find it without a search; new leaves
    // are added to the map in MakeLeaf.
    FLeafSlot.clear();
    FLeafSlot.reserve(FLeafList.size() * 2);
    for (std::size_t k = 0; k < FLeafList.size(); ++k) FLeafSlot.emplace(FLeafList[k].get(), k);
    FSplitting = true;
    const SplitScope scope{*this};
    // Counts the nodes that splits add, checked against MaxSplitNodes after each split.
    FSplitNodes = 0;
    std::size_t i = 0;
    std::size_t j = 1;
    while (i < FLeafList.size()) {
        // Leaf i is a hole, or every later leaf has been compared with it: move to the next i.
        if (!FLeafList[i] || j >= FLeafList.size()) {
            ++i;
            j = i + 1;
            continue;
        }
        if (!FLeafList[j]) {
            ++j;
            continue;
        }
        const std::size_t nodesBefore = FNodeList.size();
        // Leaves that MakeLeaf appends during a split land at the end of the list, so this walk
        // compares them too.
        if (!SplitStep(FLeafList[j].get(), FLeafList[i].get())) {
            ++j;
            continue;
        }
        FSplitNodes += FNodeList.size() - nodesBefore;
        if (FSplitNodes > MaxSplitNodes) RE_Raise(RE_ErrorKind::TooComplex);
        // If leaf i became a union, its comparisons start again after i. Otherwise j stays put;
        // leaf j is then the hole, and the next pass steps past it.
        if (!FLeafList[i]) j = i + 1;
    }
}

void TREParseTree::DisposeTree() {
    pHeadNode = nullptr;
    // The lists are emptied before the store that holds their nodes.
    FNodeList.clear();
    FLeafList.clear();
    FLeafIndex.clear();
    FNodeStore.clear();
}

// ---------------------------------------------------------------------------------
// TREParser

TREParser::TREParser(const std::string &regExpStr, const TRE_Budget &budget)
    : Scanner(regExpStr), FMaxGroupDepth(budget.MaxGroupDepth) {
    // The split limit is the tree's, so NegativeCharacterClass can pass it on to its own trees.
    ParseTree.MaxSplitNodes = budget.MaxSplitNodes;
}

void TREParser::Run() {
    ParseTree.DisposeTree();
    Scanner.SetRegExpStr(std::string(Scanner.RegExpStr()));
    // Reset here because a raise inside a group skips the decrement in primary.
    FGroupDepth = 0;
    Scanner.GetToken();
    ParseTree.pHeadNode = Regexp();
    // Tokens left after a complete expression, as in "a)", raise ExtraChars at the scanner's
    // position.
    if (Scanner.Token() != retk_End) RE_Raise(RE_ErrorKind::ExtraChars, Scanner.Index());
    if (DisjointLeaves) ParseTree.ForceCharClassUnique();
}

REpNode_t TREParser::Regexp() {
    REpNode_t node = term();
    // Left-associative: "a|b|c" builds (a|b)|c.
    while (Scanner.Token() == retk_Union) {
        Scanner.GetToken();
        REpNode_t right = term();
        node = ParseTree.MakeInternalNode(reop_Union, node, right);
    }
    return node;
}

REpNode_t TREParser::term() {
    // An empty alternative, as in "a|" or "()", becomes an Empty node.
    if (RETokenIn(Scanner.Token(), kTermStop))
        return ParseTree.MakeInternalNode(reop_Empty, nullptr, nullptr);
    REpNode_t node = factor();
    while (!RETokenIn(Scanner.Token(), kTermStop)) {
        REpNode_t right = factor();
        node = ParseTree.MakeInternalNode(reop_Concat, node, right);
    }
    return node;
}

REpNode_t TREParser::factor() {
    REpNode_t p = primary();
    // Takes at most one postfix operator. In "a**" the second star reaches primary as a factor and
    // raises NeedCharOrLPar.
    switch (Scanner.Token()) {
        case retk_Star:
            p = ParseTree.MakeInternalNode(reop_Closure, p, nullptr);
            Scanner.GetToken();
            break;
        case retk_Plus: {
            REpNode_t closure = ParseTree.MakeInternalNode(reop_Closure, p, nullptr);
            // The same operand node is both the first part and the closure body, so the NFA
            // generates its moves twice.
            p = ParseTree.MakeInternalNode(reop_Concat, p, closure);
            Scanner.GetToken();
            break;
        }
        case retk_QMark: {
            REpNode_t empty = ParseTree.MakeInternalNode(reop_Empty, nullptr, nullptr);
            p = ParseTree.MakeInternalNode(reop_Union, p, empty);
            Scanner.GetToken();
            break;
        }
        default: break;
    }
    return p;
}

REpNode_t TREParser::primary() {
    REpNode_t node = nullptr;
    switch (Scanner.Token()) {
        case retk_Char: {
            const WChar_t c = Scanner.Symbol().WChar;
            node = MakeCharLeaf(ParseTree, c, c);
            Scanner.GetToken();
            break;
        }
        case retk_LPar: {
            // Nesting deeper than the budget's MaxGroupDepth raises GroupTooDeep at the opening
            // parenthesis.
            if (FGroupDepth >= FMaxGroupDepth) RE_Raise(RE_ErrorKind::GroupTooDeep, Scanner.Index());
            ++FGroupDepth;
            Scanner.GetToken();
            node = Regexp();
            if (Scanner.Token() != retk_RPar) RE_Raise(RE_ErrorKind::NeedRPar, Scanner.Index());
            --FGroupDepth;
            Scanner.GetToken();
            break;
        }
        case retk_LBra:
        case retk_LBraNeg:
            node = Scanner.Token() == retk_LBra ? CharacterClass(ParseTree) : NegativeCharacterClass();
            // Both class parsers leave the scanner on the closing bracket, which is checked and
            // consumed here.
            if (Scanner.Token() != retk_RBra) RE_Raise(RE_ErrorKind::NeedRBracket, Scanner.Index());
            Scanner.GetToken();
            break;
        case retk_Dot:
            node = ParseTree.MakeAnyCharsNode();
            Scanner.GetToken();
            break;
        case retk_LHead:
            node = ParseTree.MakeLHeadNode(Scanner.Symbol().WChar);
            Scanner.GetToken();
            break;
        case retk_LTail:
            node = ParseTree.MakeLTailNode(Scanner.Symbol().WChar);
            Scanner.GetToken();
            break;
        default: RE_Raise(RE_ErrorKind::NeedCharOrLPar, Scanner.Index());
    }
    return node;
}

REpNode_t TREParser::MakeCharLeaf(TREParseTree &Tree, WChar_t StartChar, WChar_t EndChar) {
    // The marker codes never occur in text: such a character matches nothing.
    if (StartChar >= RE_LINEHEAD_WCHAR) return Tree.MakeNoMatchNode();
    // A range that reaches into the marker codes is cut off just below RE_LINEHEAD_WCHAR.
    if (EndChar >= RE_LINEHEAD_WCHAR) EndChar = RE_LINEHEAD_WCHAR - 1;
    return Tree.MakeLeaf(StartChar, EndChar);
}

REpNode_t TREParser::ClassElement(TREParseTree &Tree) {
    // A range token gives its own bounds; any other token is read as a single character.
    if (Scanner.Token() == retk_CharClass) {
        const RECharClass_t range = Scanner.Symbol().CharClass;
        return MakeCharLeaf(Tree, range.StartChar, range.EndChar);
    }
    const WChar_t c = Scanner.Symbol().WChar;
    return MakeCharLeaf(Tree, c, c);
}

REpNode_t TREParser::CharacterClass(TREParseTree &Tree) {
    // "[]" raises InvalidCharClass. Each GetToken here both advances and returns the token to
    // test.
    if (Scanner.GetToken() == retk_RBra) RE_Raise(RE_ErrorKind::InvalidCharClass, Scanner.Index());
    REpNode_t node = ClassElement(Tree);
    while (Scanner.GetToken() != retk_RBra) {
        REpNode_t element = ClassElement(Tree);
        node = Tree.MakeInternalNode(reop_Union, node, element);
    }
    return node;
}

REpNode_t TREParser::NegativeCharacterClass() {
    // The excluded characters are parsed into a separate tree, so their leaves never enter the
    // expression's tree.
    TREParseTree excluded;
    // Copying the limit makes this tree's splits count against the same budget.
    excluded.MaxSplitNodes = ParseTree.MaxSplitNodes;
    excluded.pHeadNode = CharacterClass(excluded);
    excluded.ForceCharClassUnique();

    // The pieces of the any-character set, in the order its leaves are made.
    std::vector<RECharClass_t> pieces;
    {
        TREParseTree any;
        any.MakeAnyCharsNode();
        for (const auto &leaf : any.LeafList()) pieces.push_back(leaf->CharClass);
    }

    // Every piece that meets an excluded range r is replaced by its parts below and above r,
    // appended at the end. k is not advanced after the erase, so the piece moved into place k is
    // checked next. For p = [14,200] and r = [65,90], [14,64] and [91,200] are appended.
    for (const auto &leaf : excluded.LeafList()) {
        const RECharClass_t r = leaf->CharClass;
        std::size_t k = 0;
        while (k < pieces.size()) {
            const RECharClass_t p = pieces[k];
            if (r.EndChar < p.StartChar || r.StartChar > p.EndChar) {
                ++k;
                continue;
            }
            if (p.StartChar < r.StartChar)
                pieces.push_back({p.StartChar, static_cast<WChar_t>(r.StartChar - 1)});
            if (r.EndChar < p.EndChar)
                pieces.push_back({static_cast<WChar_t>(r.EndChar + 1), p.EndChar});
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }

    // Nothing left: a class that excludes every character matches nothing.
    if (pieces.empty()) return ParseTree.MakeNoMatchNode();

    // The remaining pieces are joined left-associatively as leaves of the main tree, in the order
    // the subtraction left them.
    REpNode_t result = ParseTree.MakeLeaf(pieces[0].StartChar, pieces[0].EndChar);
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        REpNode_t leaf = ParseTree.MakeLeaf(pieces[k].StartChar, pieces[k].EndChar);
        result = ParseTree.MakeInternalNode(reop_Union, result, leaf);
    }
    return result;
}
