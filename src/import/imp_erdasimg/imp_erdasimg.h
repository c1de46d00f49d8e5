#pragma once
// imp_erdasimg: an ERDAS IMAGINE ".img" file into a native dataset, every raster layer a band.

namespace kestrum::imp {

int imp_erdasimg_main(int argc, char **argv);

} // namespace kestrum::imp
