#!/usr/bin/env bash
# The radar programs started with -x show their own front end as their main window, under Xvfb:
# speckle "Radar - Speckle Noise Reduction", radarsim "Radar - SAR Image Simulator", polarimport
# "Radar - Import Polarimetric Data", texturemeasure "Radar - Texture Analysis".
set -euo pipefail
work=$(mktemp -d "${KSMTMP:-/tmp}/radarx.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cat >"$work/look.sh" <<'LOOK'
set -u
unset QT_QPA_PLATFORM
source "$KESTRUM_SOURCE_DIR/scripts/own_process.bash"
status=0
for pair in "speckle:Radar - Speckle Noise Reduction" "radarsim:Radar - SAR Image Simulator" \
            "polarimport:Radar - Import Polarimetric Data" "texturemeasure:Radar - Texture Analysis"; do
    program=${pair%%:*} title=${pair#*:}
    "$KESTRUM/bin/linux/$program" -x 2>"$WORK/$program.err" &
    pid=$!
    own_process "$pid"
    found=0
    for _ in $(seq 1 300); do
        if xwininfo -root -tree | grep -qF "\"$title\": (\"$program\""; then found=1; break; fi
        sleep 0.2
    done
    signal_own TERM "$pid"
    wait "$pid" 2>/dev/null || true
    if [[ $found != 1 ]]; then
        echo "FAIL: $program -x shows no \"$title\": $(cat "$WORK/$program.err")" >&2
        status=1
    fi
done
exit $status
LOOK
WORK="$work" bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1024x768x24" \
    bash "$work/look.sh"
