// Details appended to recorded errors.

#include "ps_errors.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/threads.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kestrum::postscript {

// Extends the recorded error text in place under the csect lock, cutting the detail where the
// buffer ends. The code comes back unchanged, also when there is nothing to append to.
int append_error_detail(int code, const char *detail) {
    kestrum::MutexGuard guard(csect);
    if (KSS_error.text == nullptr || detail == nullptr)
        return code;
    const size_t length = strlen(KSS_error.text);
    // A text that already fills the buffer gives 0 here instead of wrapping round.
    const size_t room = KSS_ERRTEXT_SIZE - 1 > length ? KSS_ERRTEXT_SIZE - 1 - length : 0;
    const std::string tail = std::string("\n") + detail;
    const size_t n = std::min(room, tail.size());
    memcpy(KSS_error.text + length, tail.data(), n);
    KSS_error.text[length + n] = '\0';
    return code;
}

} // namespace kestrum::postscript
