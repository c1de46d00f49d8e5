#pragma once
// What the import and export front ends' command lines share: the switches both take (-v, -g,
// -V, -H, -e, -d, -m), the words after them, and the start of the argument list each gives its
// program. No window is touched here.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace front_end_kit {

struct CommonSettings {
    std::string own_name; // the program's name, for messages
    std::string program;  // -e: the program to run, as typed
    std::string title;    // -d
    std::string hidden;   // -H letters (only known ones), and -V's L, C and B
    bool vector = false;  // -V
    bool verbose = false; // -v
    int debug = 0;        // number of -g
    bool has_mode = false;
    std::string mode;   // -m: ARC/INFO mode
    std::string input;  // first word after the switches
    std::string output; // second word

    bool hides(char letter) const { return hidden.find(letter) != std::string::npos; }
};

// How one front end reads its command line.
struct SwitchRules {
    const char *letters;        // the ksm_getopt letters
    const char *group_letters;  // the letters -H knows
    const char *unknown_letter; // "%s: ... '%c' for -H switch\n": a letter -H does not know
    const char *no_program;     // "%s: ...\n": no -e
    void (*usage)(const char *own_name, FILE *err);
};

// Parses the command line (after the toolkit's words were taken out) into `settings`; `own`
// takes the front end's own letters with their values and returns false for a letter it does
// not take. Messages go to `err`. 0 on success; 1 after an illegal switch or without -e (with
// the usage printed).
int parse_front_end_switches(int argc, char **argv, CommonSettings *settings,
                             const SwitchRules &rules,
                             const std::function<bool(int letter, const std::string &value)> &own,
                             FILE *err);

// The start of the program's argument list: its name, -w when the user agreed to overwrite the
// output, -x, -v, one -g… word with a "g" for each -g, and -t for a table of contents.
std::vector<std::string> leading_arguments(const CommonSettings &settings, bool overwrite,
                                           bool verbose, bool table_of_contents);
// The switch and the stripped text, when the text is not empty.
void add_stripped(std::vector<std::string> *arguments, const char *name, const std::string &text);

} // namespace front_end_kit
