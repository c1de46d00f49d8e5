#pragma once
// The geodetic library's messages as its error handler receives them.

#include <string>
#include <vector>

namespace geo_test {

// Every message handed to collect, oldest first; a test clears it before the calls it checks.
inline std::vector<std::string> messages;

// Error handler for gdt_install_error: keeps each message.
inline int collect(const char *message) {
    messages.emplace_back(message);
    return 0;
}

} // namespace geo_test
