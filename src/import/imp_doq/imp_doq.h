#pragma once
// imp_doq: a USGS DOQ file of the fixed-format header imported into a native dataset, its image
// read from the file itself or from its JPEG companion; or its header listed as keyword text.

#include <string>

namespace doq {
struct Header;
}

namespace kestrum::imp {

int imp_doq_main(int argc, char **argv);

// The header listing: one line each (without its line feed) in section order, ending with "END".
std::string doq_header_listing(const doq::Header &h);

} // namespace kestrum::imp
