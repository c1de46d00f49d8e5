#pragma once
// The rules of SYSTEM ... STATUS: how its command line becomes an argument vector, and how the
// end of the child decides the result.

#include <string>
#include <vector>

struct BeCommandWords {
    std::vector<std::string> words;
    std::string error; // empty when the words may be started
};

// Blanks separate words and are removed; a word that begins with a double quote runs to the next
// double quote and loses both. At most 20 words; a last word that is exactly "&" is dropped.
BeCommandWords be_relay_split(const char *line);

struct BeRelayOutcome {
    int rcode;        // $SYS_RCODE
    const char *text; // the status window's last line
};

// The result of a child whose last progress line carried `last_percent` (-1: none), that exited
// with `exit_status` (-1: killed or unknown), and whether a kill the user asked for is counted
// off. Success needs both 100 and exit status 0.
BeRelayOutcome be_relay_outcome(int last_percent, int exit_status, bool user_kill);
