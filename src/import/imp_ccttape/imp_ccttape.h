#pragma once
// imp_ccttape: satellite imagery on computer compatible tapes in the LGSOWG superstructure
// format, band interleaved by line or band sequential, from a tape device over one or more reels
// or from a disk copy of the tape files, imported into a native dataset.

namespace kestrum::imp {

int imp_ccttape_main(int argc, char **argv);

} // namespace kestrum::imp
