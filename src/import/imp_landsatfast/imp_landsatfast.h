#pragma once
// imp_landsatfast: a Landsat product in the EOSAT Fast Format (revisions A, B and C), from a
// directory of a header and band files or from tape over one or more volumes, imported into a
// native dataset.

namespace kestrum::imp {

int imp_landsatfast_main(int argc, char **argv);

} // namespace kestrum::imp
