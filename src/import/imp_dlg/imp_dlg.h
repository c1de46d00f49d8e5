#pragma once
// imp_dlg: a USGS Digital Line Graph file (DLG-3, standard, optional or optional type 2 format)
// into a vector dataset of a point per node and a poly line per line.

namespace kestrum::imp {

int imp_dlg_main(int argc, char **argv);

} // namespace kestrum::imp
