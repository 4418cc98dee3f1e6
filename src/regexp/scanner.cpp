// Scanner: tokens of a regular expression in standard and character-class mode.
#include "regexp/scanner.h"

TREScanner::TREScanner(const std::string &regExpStr) { SetRegExpStr(regExpStr); }

void TREScanner::SetRegExpStr(const std::string &regExpStr) {
    FRegExpStr = regExpStr;
    // Scanning restarts at index 1 in standard mode, so one object can scan a new string.
    FIndex = 1;
    FInCharClass = false;
}

REToken_t TREScanner::GetToken() {
    // The mode follows the token just read: '[' or '[^' enters class mode and ']' inside a class
    // leaves it, so a ']' outside a class is a token of its own.
    if (FInCharClass) {
        if (GetTokenCC() == retk_RBra) FInCharClass = false;
    } else {
        const REToken_t t = GetTokenStd();
        if (t == retk_LBra || t == retk_LBraNeg) FInCharClass = true;
    }
    return FToken;
}

REToken_t TREScanner::GetTokenStd() {
    const WChar_t c = GetWChar(FRegExpStr, FIndex);
    SetWChar(c);
    REToken_t t = retk_Char;
    switch (c) {
        // Character 0 marks the end of the text and becomes retk_End.
        case 0: t = retk_End; break;
        case '(': t = retk_LPar; break;
        case ')': t = retk_RPar; break;
        case '*': t = retk_Star; break;
        case '+': t = retk_Plus; break;
        case '?': t = retk_QMark; break;
        case '|': t = retk_Union; break;
        case '.': t = retk_Dot; break;
        case '^': t = retk_LHead; break;
        case '$': t = retk_LTail; break;
        case ']': t = retk_RBra; break;
        case '[': {
            // Peeks one character: end of text right after '[' raises NeedRBracket at once, '^'
            // makes a negated class, anything else is put back for class mode.
            const WChar_t n = GetWChar(FRegExpStr, FIndex);
            if (n == 0) RE_Raise(RE_ErrorKind::NeedRBracket, FIndex);
            if (n == '^') {
                t = retk_LBraNeg;
            } else {
                UnGetWChar(FRegExpStr, FIndex);
                t = retk_LBra;
            }
            break;
        }
        case '\\':
            // The escaped character is stored as a plain character, so a backslash before '*'
            // gives a literal star.
            SetWChar(GetQuotedWChar(FRegExpStr, FIndex));
            t = retk_Char;
            break;
        default: t = retk_Char; break;
    }
    FToken = t;
    return t;
}

REToken_t TREScanner::GetTokenCC() {
    WChar_t c = GetWChar(FRegExpStr, FIndex);
    SetWChar(c);
    if (c == 0) RE_Raise(RE_ErrorKind::NeedRBracket, FIndex);
    if (c == ']') {
        FToken = retk_RBra;
        return FToken;
    }
    if (c == '\\') c = GetQuotedWChar(FRegExpStr, FIndex);
    const WChar_t n = GetWChar(FRegExpStr, FIndex);
    // A '-' after the first character begins a range: 'a-z' gives one retk_CharClass token from a
    // to z, and either end may be escaped.
    if (n == '-') {
        WChar_t h = GetWChar(FRegExpStr, FIndex);
        if (h == 0) RE_Raise(RE_ErrorKind::NeedRBracket, FIndex);
        // A '-' just before ']' is literal: both reads are put back, so 'a-]' yields a, then '-',
        // then ']'.
        if (h == ']') {
            UnGetWChar(FRegExpStr, FIndex);
            UnGetWChar(FRegExpStr, FIndex);
            SetWChar(c);
            FToken = retk_Char;
            return FToken;
        }
        if (h == '\\') h = GetQuotedWChar(FRegExpStr, FIndex);
        // A reversed range such as 'z-a' raises InvalidCharRange.
        if (h < c) RE_Raise(RE_ErrorKind::InvalidCharRange, FIndex);
        SetCharClass(c, h);
        FToken = retk_CharClass;
        return FToken;
    }
    // Text ending inside a class is an error; otherwise the peeked character is put back and c
    // stored again, since an escape may have changed it after it was first stored.
    if (n == 0) RE_Raise(RE_ErrorKind::NeedRBracket, FIndex);
    UnGetWChar(FRegExpStr, FIndex);
    SetWChar(c);
    FToken = retk_Char;
    return FToken;
}
