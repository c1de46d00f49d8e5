// The toolkit's exceptions.
#include "rovuzu/vexception.h"

vexception::vexception(vexKind kind, std::string message)
    : kind_(kind), message_(std::move(message)) {}

void vexRaise(vexKind kind, const std::string &message) {
    throw vexception(kind, message);
}

// There is no default label, so a compiler can warn when a new kind lacks a name; a value outside
// the listed kinds gives "unknown". The results are literals, so callers never free them.
const char *vexKindName(vexKind kind) {
    switch (kind) {
    case vexKind::NullResult:
        return "null result";
    case vexKind::BadArgument:
        return "bad argument";
    case vexKind::TooManyModules:
        return "too many modules";
    case vexKind::NotFound:
        return "not found";
    case vexKind::Io:
        return "input or output";
    case vexKind::State:
        return "state";
    }
    return "unknown";
}
