#pragma once
// imp_bil: a headerless band-interleaved-by-line raster into a native dataset.

namespace kestrum::imp {

int imp_bil_main(int argc, char **argv);

} // namespace kestrum::imp
