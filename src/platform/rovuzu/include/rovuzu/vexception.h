#pragma once
// The toolkit's exceptions. Toolkit operations that fail raise one of these; a library that
// calls the toolkit catches them at its own entry points (no exception leaves a library).
#include <exception>
#include <string>

enum class vexKind {
    NullResult,     // an operation produced nothing (a damaged resource file, a failed load)
    BadArgument,    // a wrong argument (a file that is not a resource file, a bad value)
    TooManyModules, // too many resource files or modules open at once
    NotFound,       // a named entry is not there
    Io,             // a file could not be read or written
    State,          // an operation not allowed in the object's state (wrong thread, closed)
};

class vexception : public std::exception {
  public:
    vexception(vexKind kind, std::string message);
    const char *what() const noexcept override { return message_.c_str(); }
    vexKind kind() const noexcept { return kind_; }

  private:
    vexKind kind_;
    std::string message_;
};

[[noreturn]] void vexRaise(vexKind kind, const std::string &message);
const char *vexKindName(vexKind kind);

// An exception frame: runs fn, catching the toolkit's exceptions. Returns true when fn
// completed; otherwise false and, when `kind` is given, the kind that was raised.
template <class F> bool vexFrame(F &&fn, vexKind *kind = nullptr, std::string *message = nullptr) {
    try {
        fn();
        return true;
    } catch (const vexception &e) {
        if (kind)
            *kind = e.kind();
        if (message)
            *message = e.what();
        return false;
    }
}
