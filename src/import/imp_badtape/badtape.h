#pragma once
// imp_badtape: the records of a tape of uneven or damaged records copied into a one-band dataset
// of bytes, each record one line of the given length, cut or filled out.

namespace kestrum::imp {

constexpr int kBadtapeBuffer = 262144;

int imp_badtape_main(int argc, char **argv);

} // namespace kestrum::imp
