#pragma once
// The three film recorder filters: a 256-byte RSAC or Geoscan header, then each line as rows.

#include "hc/stream.h"

#include <string>

namespace kestrum::hc {

enum class FilmKind { Colour, Grey, Marked };

int film_recorder_main(int argc, char **argv, const Io &io, FilmKind kind);

// The RSAC header: "%8s%4d%8d%8d%72s%-80s%76s" with the title cut to its 80 characters.
std::string rsac_header(bool grey, int aperture, int32_t width, int32_t height,
                        const std::string &title);
// The aperture in microns for a picture of `height` lines when none is given.
int default_aperture(int32_t height);

} // namespace kestrum::hc
