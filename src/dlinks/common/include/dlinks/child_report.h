#pragma once
// What the link manager and the link runner share: the failure a run ends with, and the text
// report_child_error2 makes of a child's status and error output.

#include <string>

namespace dlinks {

// A failure of the run: its message, printed once by the program.
struct Failure {
    std::string message;
};

// Ends the run with the message.
[[noreturn]] void fail(const std::string &message);

// The text report_child_error2 makes of a child's status and the error output on `err_fd`.
std::string child_report(int *err_fd, int status, const char *label);

// The same for a child whose error output was read already: the saved text is handed to the
// report through a pipe of its own.
std::string saved_report(const std::string &saved, int status, const char *label);

// Closes the descriptor when it is open and marks it closed.
void close_fd(int *fd);

} // namespace dlinks
