// Errors of the regular-expression engine: the exceptions and the one way to raise them.
#include "regexp/errors.h"

ERegExpParser::ERegExpParser(RE_ErrorKind kind, std::uint16_t errorPos)
    : qv::Exception(RE_ErrorMessage(kind)), ErrorPos(errorPos), FKind(kind), FMessage(RE_ErrorMessage(kind)) {}

ERegExpInternal::ERegExpInternal(RE_ErrorKind kind) : qv::Exception(RE_ErrorMessage(kind)), FKind(kind) {}

void RE_Raise(RE_ErrorKind kind, int pos) {
    if (kind >= RE_ErrorKind::ParseTreeFatal) throw ERegExpInternal(kind);
    throw ERegExpParser(kind, static_cast<std::uint16_t>(pos));
}
