// Compiled regular expression: pipeline, cache of compiled DFAs, recovery after errors.
#include "regexp/regexp.h"

#include <cassert>
#include <iterator>
#include <utility>

#include "regexp/dfa.h"
#include "regexp/lazy_dfa.h"
#include "regexp/nfa.h"
#include "regexp/parser.h"
#include "regexp/preprocessor.h"
#include "regexp/tail_scan.h"

TRegularExpression::TRegularExpression()
    : FPreProcessor(std::make_unique<TREPreProcessor>()) {
    FRegExpList.push_back({std::string(), nullptr, 0, nullptr});
    FCurrentIndex = 0;
    Translate(FRegExpList[0].RegExpStr);
}

TRegularExpression::~TRegularExpression() { DisposeRegExpList(); }

void TRegularExpression::DisposeRegExpList() noexcept { FRegExpList.clear(); }

void TRegularExpression::SetRegExp(const std::string &str) {
    std::string user = str;  // str may be RegExp itself, which is reset on failure
    FPreProcessor->SetTargetRegExpStr(user);
    FPreProcessor->Run();
    const std::string processed = FPreProcessor->ProcessedRegExpStr();
    try {
        int found = -1;
        for (std::size_t i = 0; i < FRegExpList.size(); ++i)
            if (FRegExpList[i].RegExpStr == processed) {
                found = static_cast<int>(i);
                break;
            }
        if (found >= 0) {
            FCurrentIndex = found;
        } else {
            if (FRegExpList.size() >= static_cast<std::size_t>(RegExpListMax)) FRegExpList.pop_back();
            FRegExpList.insert(std::next(FRegExpList.begin()), RegExpEntry_t{processed, nullptr, 0, nullptr});
            FCurrentIndex = 1;
            Translate(processed);
            while (FRegExpList.size() > 2 && RegExpListMemory() > RegExpListMemoryMax) FRegExpList.pop_back();
        }
        FRegExp = std::move(user);
    } catch (...) {
        FCurrentIndex = 0;
        FRegExp.clear();
        throw;
    }
}

void TRegularExpression::Translate(const std::string &str) {
    try {
        TREParser parser(str, Budget);
        parser.Run();
        // The owner's codes, line head first.
        const WChar_t lineHead = GetLineHeadWChar();
        const WChar_t lineTail = GetLineTailWChar();
        TRE_NFA nfa(&parser, lineHead, lineTail, Budget);
        nfa.Run();
        // Attached only once complete, so that a failure never leaves a half-built DFA
        // behind (entry 0 keeps its own).
        auto dfa = std::make_unique<TRE_DFA>(&nfa, Budget);
        bool whole = true;
        try {
            dfa->Run();
        } catch (const ERegExpParser &e) {
            if (e.Kind() != RE_ErrorKind::TooComplex) throw;
            whole = false;  // past the eager limits: states are made on demand
        }
        RegExpEntry_t &entry = FRegExpList.at(static_cast<std::size_t>(FCurrentIndex));
        entry.Serial = ++FSerial;
        if (whole) {
            dfa->NFA = nullptr;  // the NFA is gone once compilation ends
            dfa->ReleaseConstructionData();
            assert(!dfa->HoldsConstructionData());
            entry.Bytes = dfa->MemoryBytes() + entry.RegExpStr.capacity();
            entry.DFA = std::move(dfa);
            entry.Program.reset();
        } else {
            dfa.reset();
            auto program = std::make_shared<const TRE_Program>(nfa);
            entry.Bytes = program->MemoryBytes() + entry.RegExpStr.capacity();
            entry.Program = std::move(program);
            entry.DFA.reset();
        }
    } catch (...) {
        if (FCurrentIndex > 0 && static_cast<std::size_t>(FCurrentIndex) < FRegExpList.size())
            FRegExpList.erase(FRegExpList.begin() + FCurrentIndex);
        FCurrentIndex = 0;
        throw;
    }
}

std::size_t TRegularExpression::RegExpListMemory() const noexcept {
    std::size_t bytes = 0;
    for (const auto &entry : FRegExpList) bytes += entry.Bytes;
    return bytes;
}

WChar_t TRegularExpression::GetLineHeadWChar() const { return RE_LINEHEAD_WCHAR; }

WChar_t TRegularExpression::GetLineTailWChar() const { return RE_LINETAIL_WCHAR; }

const std::string &TRegularExpression::GetProcessedRegExp() const noexcept {
    return FRegExpList[static_cast<std::size_t>(FCurrentIndex)].RegExpStr;
}

TRE_DFA *TRegularExpression::GetCurrentDFA() const noexcept {
    return FRegExpList[static_cast<std::size_t>(FCurrentIndex)].DFA.get();
}

const std::shared_ptr<const TRE_Program> &TRegularExpression::GetCurrentProgram() const noexcept {
    return FRegExpList[static_cast<std::size_t>(FCurrentIndex)].Program;
}

TRE_LazySearcher *TRegularExpression::CurrentSearcher() const {
    const auto &program = GetCurrentProgram();
    if (!program) return nullptr;
    if (!FSearcher || FSearcher->SharedProgram() != program)
        FSearcher = std::make_unique<TRE_LazySearcher>(program, Budget);
    return FSearcher.get();
}

TRE_TailScanner *TRegularExpression::CurrentTailScanner() const {
    const RegExpEntry_t &entry = FRegExpList[static_cast<std::size_t>(FCurrentIndex)];
    if (FTailSerial == entry.Serial) return FTailScanner.get();
    FTailSerial = entry.Serial;
    FTailScanner.reset();
    // Compiled once more: the entry keeps no NFA, and only searches that need it pay.
    try {
        TREParser parser(entry.RegExpStr, Budget);
        parser.Run();
        TRE_NFA nfa(&parser, GetLineHeadWChar(), GetLineTailWChar(), Budget);
        nfa.Run();
        if (auto reversed = TRE_Program::ReversedFromTails(nfa))
            FTailScanner = std::make_unique<TRE_TailScanner>(std::move(reversed), Budget);
    } catch (const ERegExpParser &) {
        // A smaller budget since the entry was made: the forward search goes on.
    }
    return FTailScanner.get();
}

void TRegularExpression::SetUseFuzzyCharDic(bool value) {
    FPreProcessor->SetUseFuzzyCharDic(value);
    SetRegExp(FRegExp);
}

void TRegularExpression::SetUseSynonymDic(bool value) {
    FPreProcessor->SetUseSynonymDic(value);
    SetRegExp(FRegExp);
}

REDictionaryList_t &TRegularExpression::GetListOfFuzzyCharDic() noexcept { return FPreProcessor->ListOfFuzzyCharDic(); }

REDictionaryList_t &TRegularExpression::GetListOfSynonymDic() noexcept { return FPreProcessor->ListOfSynonymDic(); }

bool TRegularExpression::GetUseFuzzyCharDic() const noexcept { return FPreProcessor->UseFuzzyCharDic(); }

bool TRegularExpression::GetUseSynonymDic() const noexcept { return FPreProcessor->UseSynonymDic(); }

RE_pDFAState_t TRegularExpression::GetpInitialDFAState() const noexcept {
    const TRE_DFA *dfa = GetCurrentDFA();
    return dfa != nullptr ? dfa->pInitialState : nullptr;
}

// An expression made on demand is never taken for a plain string: the searches that
// look for one read it off the whole DFA.
bool TRegularExpression::GetRegExpIsSimple() const noexcept {
    const TRE_DFA *dfa = GetCurrentDFA();
    return dfa != nullptr && dfa->RegExpIsSimple;
}

const std::string &TRegularExpression::GetSimpleRegExp() const noexcept {
    static const std::string none;
    const TRE_DFA *dfa = GetCurrentDFA();
    return dfa != nullptr ? dfa->SimpleRegExp : none;
}

bool TRegularExpression::GetHasLHead() const noexcept {
    const TRE_DFA *dfa = GetCurrentDFA();
    return dfa != nullptr ? dfa->HasLHead : GetCurrentProgram()->HasLHead();
}

bool TRegularExpression::GetHasLTail() const noexcept {
    const TRE_DFA *dfa = GetCurrentDFA();
    return dfa != nullptr ? dfa->HasLTail : GetCurrentProgram()->HasLTail();
}

RE_pDFAState_t TRegularExpression::NextDFAState(RE_pDFAState_t state, WChar_t wc) noexcept {
    return RE_NextDFAState(state, wc);
}
