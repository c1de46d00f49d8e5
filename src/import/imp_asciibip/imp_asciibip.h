#pragma once
// imp_asciibip, imp_asciibsq and imp_asciibil (one program, its role by the name it runs under):
// a raster written as text numbers, by pixel, band-sequential or by line, into a dataset of
// 4-byte reals.

#include <cstdio>

struct import_info;

namespace kestrum::imp {

enum class AsciiOrder { bip, bsq, bil };

// The role of a program name: "imp_asciibip" in it first, then "imp_asciibsq", else by line.
AsciiOrder ascii_order_of(const char *program);

// Reads the values of the output window from the text (positioned at its start) and writes them
// to the open output of info. True, or false after the message.
bool ascii_copy(FILE *in, AsciiOrder order, import_info *info);

int imp_asciibip_main(int argc, char **argv);

} // namespace kestrum::imp
