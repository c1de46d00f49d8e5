#pragma once
// imp_translator: any raster that a raster translator plug-in reads, copied into a native
// dataset with the input's header.

namespace kestrum::imp {

int imp_translator_main(int argc, char **argv);

} // namespace kestrum::imp
