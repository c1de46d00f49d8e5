#pragma once
// The page of a print that an output program of the hardcopy engine carries. The engine starts
// a new output program for every strip of the picture (and every eye of a stereo pair), each
// with the same words from the control file; it tells each one, in its environment, which page
// of how many it carries. A program that writes a file of the name it was given then writes
// every page of a print of several pages into a numbered file of its own ("kestrum.eps" gives
// "kestrum_1.eps", "kestrum_2.eps", ...), so that no page replaces the one before it; a print
// of one page, or a program started by anything else, writes the name as it stands.

#include <string>

namespace kestrum {

// The environment variable: "<page>/<pages>", the page counted from 1.
inline constexpr const char *kOutputPageVariable = "KSMHE_PAGE";

struct OutputPage {
    int page = 0;  // from 1; 0 when the program carries no numbered page
    int pages = 0; // the pages of the print
};

// The environment entry "KSMHE_PAGE=<page>/<pages>".
std::string output_page_entry(int page, int pages);

// The page of this process, from its environment: page 0 unless the variable gives a page from
// 1 to pages of a print of at least two pages.
OutputPage output_page();

// The file a page goes to: the name itself for no numbered page, and for a name that is there
// but no plain file (a device, a pipe: it takes every page in turn); else the name with
// "_<page>" before the extension of its last component ("out.eps" page 2: "out_2.eps";
// "dir.d/out" page 2: "dir.d/out_2"; ".eps" page 2: ".eps_2").
std::string output_page_file(const std::string &name, const OutputPage &page);

} // namespace kestrum
