#!/usr/bin/env bash
# dialog_pictures.sh OUTDIR [BUNDLE...]: pictures of every dialog of the installed bundles (or of
# the bundles named) for a look at their layouts: each at its natural size, its minimum size and
# 1.5 times its natural size, and at its natural size in a dark palette, as
# OUTDIR/<bundle>/<dialog>.<natural|min|1.5|dark>.png. Runs under an X server of its own; needs
# KESTRUM (the installation tree) and the probe beside it in ../tests.
set -uo pipefail
out=${1:?usage: dialog_pictures.sh OUTDIR [BUNDLE...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
probe="$KESTRUM/../tests/kit_probe"
bundles=("$@")
if [[ ${#bundles[@]} -eq 0 ]]; then
    for f in "$KESTRUM"/bin/lib/*.vr; do
        bundles+=("$(basename "$f" .vr)")
    done
fi
export KSM_RESOURCE_FROM_FILE=1
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
run() {
    for b in "${bundles[@]}"; do
        mkdir -p "$out/$b"
        "$probe" list "$b" | while read -r d; do
            name=${d//\//_}
            for size in natural min 1.5; do
                "$probe" show "$b" "$d" "$out/$b/$name.$size.png" "$size" >/dev/null 2>&1 ||
                    echo "$b $d $size: the probe failed" >&2
            done
            "$probe" show "$b" "$d" "$out/$b/$name.dark.png" natural dark >/dev/null 2>&1 ||
                echo "$b $d dark: the probe failed" >&2
        done
    done
}
if [[ -n ${DIALOG_PICTURES_DISPLAY:-} ]]; then
    run
else
    DIALOG_PICTURES_DISPLAY=1 exec bash "$here/../../e2e/own_xvfb.bash" -s "-screen 0 1920x1200x24" \
        bash "$0" "$out" "${bundles[@]}"
fi
