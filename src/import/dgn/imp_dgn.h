#pragma once
// The DGN program: the import of a design file into a vector dataset, and, under the names
// ksminit_dgn and ksmps_dgn, the extents line and the PostScript drawing of map composition.

namespace kestrum::imp {

int imp_dgn_main(int argc, char **argv);

} // namespace kestrum::imp
