#!/usr/bin/env bash
# The writers below the GUI take what a program decides from the user's preferences as options:
# no source of the core library, the raster translators or the exporters includes a header of the
# GUI glue library (ksmguig) or calls a preference getter. The core's preference store defines the
# getters; the others named below are the core's own operations that follow a preference, not
# writers' choices. The export front end is a GUI program.
cd "$1" || exit 2
status=0
if git grep --untracked -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]ksmguig/' -- \
    src/kestrum src/raster_translators src/export ':!src/export/exportgui'; then
    echo "FAIL: a GUI glue header included below the GUI (give the writer an option instead)"
    status=1
fi
if git grep --untracked -nE '\b(KSM_get_[A-Za-z0-9_]*_pref|KSM_get_user_flag_pref|g_load_[A-Za-z0-9_]*_pref)[[:space:]]*\(' -- \
    src/kestrum src/raster_translators src/export \
    ':!src/kestrum/util/preferences.cpp' ':!src/kestrum/util/include/kestrum/util/preferences.h' \
    ':!src/kestrum/records/dshdr.cpp' ':!src/kestrum/algorithms/layer_setup.cpp' \
    ':!src/kestrum/algorithms/default_algorithm.cpp' ':!src/kestrum/algorithms/registration.cpp' \
    ':!src/export/exportgui'; then
    echo "FAIL: a preference read below the GUI (let the program fill RasterWriteOptions)"
    status=1
fi
exit $status
