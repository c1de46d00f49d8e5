#!/usr/bin/env bash
# The writers below the GUI take what a program decides from the user's preferences as options
# (RasterWriteOptions): no source of the core library, the raster translators or the exporters
# includes a header of the GUI glue library (ksmguig) or calls a preference getter. Allowed: the
# core's preference store, which defines the getters; the core's own operations that follow a
# preference by their contract, each with its one getter (the header writer's world file on header
# updates, the layer set-up's reprojection on the fly); the export front end, a GUI program.
cd "$1" || exit 2
trees=(src/kestrum src/raster_translators src/export)
status=0
if git grep --untracked -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]ksmguig/' -- \
    "${trees[@]}" ':!src/export/exportgui'; then
    echo "FAIL: a GUI glue header included below the GUI (give the writer an option instead)"
    status=1
fi
getter='\b(KSM_get_[A-Za-z0-9_]*_pref|KSM_get_user_flag_pref|g_load_[A-Za-z0-9_]*_pref)[[:space:]]*\('
found=$(git grep --untracked -nE "$getter" -- "${trees[@]}" \
    ':!src/kestrum/util/preferences.cpp' ':!src/kestrum/util/include/kestrum/util/preferences.h' \
    ':!src/export/exportgui' |
    grep -vE '^src/kestrum/records/dshdr\.cpp:[0-9]+:.*KSM_get_world_file_pref\(0\)' |
    grep -vE '^src/kestrum/algorithms/(layer_setup|default_algorithm|registration)\.cpp:[0-9]+:.*KSM_get_reproject_on_fly_pref\(1\)' |
    grep -E "$getter" || true)
if [[ -n $found ]]; then
    echo "$found"
    echo "FAIL: a preference read below the GUI (let the program fill RasterWriteOptions)"
    status=1
fi
exit $status
