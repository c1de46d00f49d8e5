#!/usr/bin/env bash
# The scripted road through the main program: runs `g_kestrum -b "RunExamples.ksb ."` in the
# output directory on the current X display (the program splits its -b argument at blanks, so the
# directory, whose path may hold one, is the script's working directory and not a word of it). The
# script saves each example algorithm of the installation as a dataset in the output directory,
# shows the Landsat natural-colour example (or, without it, the RGB composite) in an image window,
# waits for its drawing and writes its log (RunExamples.log, last line "done"). With a picture
# file this script then writes the window's picture there (xwd, netpbm) and ends the program by a
# kill request; without one it leaves the program to the user. A script that fails ends the
# program with its status, which is this script's status.
#
# usage: run_examples.sh <program> <output directory> [picture.png]
set -euo pipefail
prog=$1 out=$2 picture=${3:-}
mkdir -p "$out"
[[ $prog == */* && $prog != /* ]] && prog="$PWD/$prog"
log="$out/RunExamples.log"
rm -f "$log"
source "$(dirname "${BASH_SOURCE[0]}")/own_process.bash"
(cd "$out" && QT_QPA_PLATFORM=xcb exec "$prog" -b "RunExamples.ksb .") &
pid=$!
own_process "$pid"
for _ in $(seq 1 3000); do
    grep -q '^done' "$log" 2>/dev/null && break
    if ! kill -0 "$pid" 2>/dev/null; then
        set +e
        wait "$pid"
        status=$?
        set -e
        echo "RunExamples.ksb ended with status $status" >&2
        exit "$status"
    fi
    sleep 0.1
done
grep -q '^done' "$log" 2>/dev/null || { echo "RunExamples.ksb did not finish" >&2; signal_own TERM "$pid"; exit 1; }
[[ -n $picture ]] || exit 0
# The example the script showed: the Landsat natural colours, or the RGB composite without them.
shown=$(sed -n 's/^shown \(.*\.alg\)\r\{0,1\}$/\1/p' "$log" | tail -1)
win=$(xdotool search --name "^\\*\\*\\* 1 : ${shown//./\\.} \\*\\*\\*\$" | head -1 || true)
[[ -n $win ]] || { echo "no window of ${shown:-the shown example}" >&2; signal_own TERM "$pid"; exit 1; }
# The window's picture once two dumps half a second apart agree (a minute at most): the screen
# may show the drawing a little after the script has gone on.
last= now=
for _ in $(seq 1 120); do
    xwd -silent -id "$win" | xwdtopnm 2>/dev/null | pnmtopng >"$picture.new" || true
    now=$(sha256sum <"$picture.new")
    [[ $now == "$last" ]] && break
    last=$now
    sleep 0.5
done
mv "$picture.new" "$picture"
signal_own TERM "$pid"
wait "$pid" || true
