#!/usr/bin/env bash
# The writers below the GUI take what a program decides from the user's preferences as options
# (RasterWriteOptions): no source of the core library, the raster translators or the exporters
# includes a header of the GUI glue library (ksmguig) or calls a preference getter; the core's own
# operations that follow a preference (the world file on header updates, reprojection on the fly)
# take it from core_settings(), which each program fills. Allowed: the core's preference store,
# which defines the getters. (The export front end, a GUI program, is in src/front_end_kit.)
cd "$1" || exit 2
trees=(src/kestrum src/raster_translators src/export)
status=0
if git grep --untracked -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]ksmguig/' -- \
    "${trees[@]}"; then
    echo "FAIL: a GUI glue header included below the GUI (give the writer an option instead)"
    status=1
fi
getter='\b(KSM_get_[A-Za-z0-9_]*_pref|KSM_get_user_flag_pref|g_load_[A-Za-z0-9_]*_pref)[[:space:]]*\('
found=$(git grep --untracked -nE "$getter" -- "${trees[@]}" \
    ':!src/kestrum/util/preferences.cpp' ':!src/kestrum/util/include/kestrum/util/preferences.h' || true)
if [[ -n $found ]]; then
    echo "$found"
    echo "FAIL: a preference read below the GUI (let the program fill RasterWriteOptions or CoreSettings)"
    status=1
fi
exit $status
