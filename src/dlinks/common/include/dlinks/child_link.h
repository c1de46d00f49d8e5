#pragma once
// A wrapper link's child: a link program of KSMBIN started by its bare name with an argument
// vector, its standard output and error the wrapper's own.

#include <string>
#include <vector>

namespace dlinks {

// Runs KSMBIN/<program> with the words after the program name and waits for it. true when it
// ended with status 0; otherwise false after `message` says why it did not start, or with
// `message` empty when it ran and failed (it has said why on standard error itself).
bool run_link(const std::string &program, const std::vector<std::string> &words,
              std::string *message);

// A wrapper of the vector link: with the dataset of the parameter string there ("Parameter
// FILESPEC <invalid_text>" for an empty string, "Could not open file : <dataset>" for a missing
// one) and KSMBIN set, writes `prologue`, runs ksmps_ksvec with the link's fifteen arguments and
// writes "GR". 1 after a message, or when the drawing or the output fails; else 0.
int wrap_vector_link(int argc, char **argv, const char *invalid_text, const char *prologue);

// The file a vector link's parameter string names first: the dataset of "<dataset>|<algorithm>"
// or of two quoted names, else the whole string.
std::string first_file(const char *parameters);

} // namespace dlinks
