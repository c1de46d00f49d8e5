#!/usr/bin/env bash
# Datasets that change on disk under an open window, driven through the main program's probe: a
# refresh with nothing changed reloads nothing; new data is loaded again and announced; a header
# that moved to another coordinate system switches the layer off and asks whether the algorithm
# should follow; a deleted header is named in a notice.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
data="$KESTRUM_TEST_DATA/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkdisk.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
# Waits until the probe has printed the n-th "next window:" line (the end of a state step).
states() {
    for _ in $(seq 600); do
        [[ $(grep -c '^next window:' "$work/out.txt" 2>/dev/null || true) -ge $1 ]] && return
        sleep 0.1
    done
    fail "the probe did not get to state $1: $(err_report "$work/out.txt")"
}
# A later modification time than the last, whatever the clock's resolution.
later() { touch -d "@$(($(date +%s) + $1))" "$2"; }

cp "$data"/utm55 "$data"/utm55.kss "$data"/utm55.alg "$work/"
# Layers are not reprojected on the fly: a dataset in another system is not accepted.
mkdir -p "$KSM_REGISTRY_DIR/user"
printf '%s\n' '[Software\Nordvane Imaging\Common]' '"UseReprojectOnFly"=1:0\x00' \
    >"$KSM_REGISTRY_DIR/user/registry"
{
    printf 'window-at 0 0 400 200\nopen %s\nidle\nstate\n' "$work/utm55.alg"
    states 1
    printf '# nothing changed\ncb refresh_cb\nidle\nstate\n'
    states 2
    head -c 3200 /dev/urandom >"$work/utm55"
    later 10 "$work/utm55"
    printf '# new data\ncb refresh_cb\nidle\nstate\n'
    states 3
    sed -i 's/NUTM55/NUTM54/' "$work/utm55.kss"
    later 20 "$work/utm55"
    printf '# another coordinate system\ncb refresh_cb\nidle\nstate\n'
    states 4
    rm "$work/utm55.kss"
    printf '# header deleted\ncb refresh_cb\nidle\nstate\n'
    states 5
} | "$probe" >"$work/out.txt" 2>"$work/err.txt" || fail "probe: $(err_report "$work/err.txt")"

# One section per refresh, from its comment to the next comment.
part() { awk -v s="step: # $1" '$0 == s {on = 1; next} /^step: #/ {on = 0} on' "$work/out.txt"; }
first=$(part "nothing changed")
grep -q "^notify: 0x8000" <<<"$first" && fail "a refresh with nothing changed reloaded: $first"

changed=$(part "new data")
grep -qxF "notify: 0x8000 refresh" <<<"$changed" || fail "new data not announced: $changed"
grep -qxF "layer 1: $work/utm55.kss off=0" <<<"$changed" || fail "layer after new data: $changed"

moved=$(part "another coordinate system")
grep -qxF "notice: The dataset \"$work/utm55.kss\" has changed on disk and is of a different coordinate system to the current algorithm.  Do you wish to change the current algorithm coordinate system?" <<<"$moved" ||
    fail "no coordinate-system question: $moved"
grep -qxF "layer 1: $work/utm55.kss off=1" <<<"$moved" || fail "the layer stayed on: $moved"

gone=$(part "header deleted")
grep -qxF "notice: Non Existant Dataset Header $work/utm55.kss\\n" <<<"$gone" ||
    fail "no notice of the deleted header: $gone"
echo OK
