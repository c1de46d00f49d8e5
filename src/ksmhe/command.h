#pragma once
// A control file's filter and output commands as argument vectors: "NONE" or empty names no
// program; a command that begins with "sh" runs the pipeline between its first two single
// quotes; "|" cuts the pipeline into stages, each split into words by ksm_build_args. No shell
// ever runs them; each stage's program is a hardcopy filter or output program that the
// installation declares, and the words after it in a control file's command are switches and
// names inside the print's output folder, so that a control file someone sends can neither start
// another program of the suite nor write where the user did not choose.

#include <string>
#include <vector>

namespace ksmhe {

// True when the command names no program ("NONE" in any case, or empty).
bool names_no_program(const char *command);
// The pipeline a command runs: for "sh ... 'a | b' ..." the text between the first two single
// quotes, else the command itself.
std::string unwrap_sh(const std::string &command);
// The stages of a pipeline, cut at every "|".
std::vector<std::string> cut_stages(const std::string &pipeline);
// The words of one stage; false when ksm_build_args refuses it or it has none.
bool stage_words(const std::string &stage, std::vector<std::string> &words);
// The program a stage's first word names: a plain name that the installation's list of hardcopy
// programs declares, found, executable, in KSMBIN; a path (a word holding "/", "\\" or "..") is
// refused and the PATH is never searched. False with the reason in `why`.
bool program_path(const std::string &word, std::string &path, std::string &why);
// The names of the print's output folder, the working folder: as getcwd gives it and, when PWD
// names the same folder, as PWD spells it.
std::vector<std::string> output_folder_names();
// Why a word after a stage's program is refused, "" when it is allowed: a switch (a word that
// begins with "-") may hold no "/" and no "..", so that no value joined to it names a path; any
// other word is a name resolved in the output folder, with no ".." part, absolute only inside
// one of the folder's names.
std::string refused_word(const std::string &word, const std::vector<std::string> &folder);

// The values of -b, -d, -t, -D, -G and -Z; false when the text does not give all of them.
bool parse_ints(const char *text, int (&values)[3]);
bool parse_pair_ints(const char *text, int (&values)[2]);
bool parse_pair_doubles(const char *text, double (&values)[2]);
bool parse_floats(const char *text, float (&values)[3]);
bool parse_stereo(const char *text, int &flag, double &zscale);
// Forced dots of -D, each truncated to an integer; values outside 0 to 2^31 - 1 give 0.
int clamp_dots(double value);
// A background colour component of -b: the value shifted left by 8, as 16 bits.
unsigned short background_component(int value);

} // namespace ksmhe
