#!/usr/bin/env bash
# How soon a person sees the picture: the installed g_kestrum under Xvfb with a window manager
# shows the Landsat natural-colour example in a 600 x 600 image window (a script run with -b, as
# run.sh's road does), and display_redraw_watch reads the window's picture back from the moment
# the window is mapped until it settles: the first full picture. Then the script zooms in, out,
# in and out again (ZOOM IN, ZOOM OUT, as the window's zoom buttons do), each timed from the line
# the script writes just before it to the settled picture. Each run is a program of its own;
# prints every figure, then the medians and spreads with the goals (first picture at most 0.3 s
# after the mapping, a zoom at most 0.25 s).
#   bench/display_redraw.sh [runs]        (10 unless given)
# Runs against the release build (BUILD names another), whose sample data it converts as run.sh
# does (scripts/get-sample-data fetches it into build/test/sample-data when missing). Pin it with
# taskset for steadier figures.
set -euo pipefail
runs=${1:-10}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$source_dir/build/release}
cmake --build "$build" --target g_kestrum display_redraw_watch real_examples kestrum_data >/dev/null
stars="$source_dir/build/test/sample-data/stars"
[[ -d $stars ]] || "$source_dir/scripts/get-sample-data" "$source_dir/build/test/sample-data" >/dev/null
work=$(mktemp -d "${KSMTMP:-/tmp}/redraw.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry" HOME="$work/home"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
unset QT_QPA_PLATFORM

# The installation with the Landsat examples converted beside the others.
mkdir -p "$work/tree/examples"
for d in "$build"/kestrum/*; do [[ $(basename "$d") == examples ]] || ln -s "$d" "$work/tree/"; done
cp "$build"/kestrum/examples/*.alg "$work/tree/examples/"
for f in "$build"/kestrum/examples/*; do [[ $f == *.alg ]] || ln -s "$f" "$work/tree/examples/"; done
"$build/tools/real_examples" "$stars" "$work/tree/examples" >/dev/null
export KESTRUM="$work/tree"
cat >"$work/show.ksb" <<KSB
\$w = NEW WINDOW 0 0 600 600
\$a = LOAD ALGORITHM "$work/tree/examples/olinda_natural.alg"
COPY \$a TO WINDOW
GO \$w
SET OUTPUT TO "$work/marks"
KSB
for _ in 1 2; do printf 'SLEEP 3\nPRINTLN "in"\nZOOM IN\nSLEEP 3\nPRINTLN "out"\nZOOM OUT\n' >>"$work/show.ksb"; done
echo "SLEEP 3" >>"$work/show.ksb"

cat >"$work/session.sh" <<'SH'
set -uo pipefail
prog=$1 watch=$2 script=$3 marks=$4
rm -f "$marks"
QT_QPA_PLATFORM=xcb "$prog" -b "$script" >/dev/null 2>&1 &
pid=$!
"$watch" olinda_natural "$marks" 4
status=$?
kill -TERM "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit "$status"
SH
: >"$work/figures"
for ((r = 1; r <= runs; r++)); do
    bash "$source_dir/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
        bash "$source_dir/tests/e2e/under_openbox.bash" \
        bash "$work/session.sh" "$build/kestrum/bin/linux/g_kestrum" \
        "$build/bench/display_redraw_watch" "$work/show.ksb" "$work/marks" >"$work/run.txt" ||
        { cat "$work/run.txt"; echo "run $r failed" >&2; exit 1; }
    echo "run $r: $(tr '\n' ' ' <"$work/run.txt")"
    cat "$work/run.txt" >>"$work/figures"
done
/usr/bin/python3 - "$work/figures" <<'EOF'
import statistics, sys
first, zoom = [], []
for line in open(sys.argv[1]):
    w = line.split()
    if w[:2] == ["first", "picture"]:
        first.append(float(w[2]))
    elif w[0] == "zoom":
        zoom.append(float(w[2]))
for name, v, goal in (("first full picture after the mapping", first, 0.3),
                      ("zoom redraw", zoom, 0.25)):
    m = statistics.median(v)
    print(f"{name}: median {m:.3f} s (spread {min(v):.3f} .. {max(v):.3f} s over {len(v)}), "
          f"goal at most {goal} s: {'met' if m <= goal else 'NOT met'}")
EOF
