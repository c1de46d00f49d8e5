#!/usr/bin/env bash
# Properties of the algorithm tree's rows: a layer of an external dynamic link, an ARC/INFO
# coverage and a dataset name that leads nowhere each give their notice; with none or two rows
# selected nothing happens. A program bundle without the algorithm window's dialog gives its
# notice at every opening, each opening trying again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
pack="$KESTRUM/../tools/kit_vrpack"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkalgprop.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/ksmde/rgb "$KESTRUM_TEST_DATA"/ksmde/rgb.kss "$work/"
mkdir "$work/roadsws"

# One surface; in file order the layers "good", "external", "coverage", "nowhere" (the tree
# shows them last to first: rows 1 to 4 are nowhere, coverage, external, good).
layer() { # type, description, dataset, extra fields
    printf '\t\tStream Begin\n\t\t\tType\t\t= %s\n\t\t\tDescription\t= "%s"\n' "$1" "$2"
    printf '\t\t\tDataset\t\t= "%s"\n%s' "$3" "${4:-}"
    printf '\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n'
    printf '\t\tStream End\n'
}
{
    printf 'Algorithm Begin\n\tVersion\t\t= "7.1"\n\tName\t\t= "props"\n'
    printf '\tCoordinateSpace Begin\n\t\tDatum\t\t= "RAW"\n\t\tProjection\t= "RAW"\n'
    printf '\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n'
    printf '\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n'
    printf '\tBottomRightCorner Begin\n\t\tMetersX\t= 320\n\t\tMetersY\t= 256\n'
    printf '\tBottomRightCorner End\n\tSurface Begin\n\t\tName\t\t= "one"\n\t\tColorMode\t= RGB\n'
    layer Red good rgb.kss
    layer DynamicLink external "layers.ext" $'\t\t\tEditProgram\t= "ext_edit"\n\t\t\tTurnedOff\t= Yes\n'
    layer Pseudo coverage "dir=$work/roadsws|roads|12"
    layer Pseudo nowhere "$work/nowhere/nothing.kss"
    printf '\tSurface End\nAlgorithm End\n'
} >"$work/props.alg"

"$probe" >"$work/out.txt" 2>"$work/err.txt" <<STEPS || fail "probe: $(err_report "$work/err.txt")"
window-at 0 0 320 256
open $work/props.alg
idle
cb edit_alg_cb
alg-tree
# none
alg-select
alg-cmd algtree_properties
# two
alg-select 1 2
alg-cmd algtree_properties
# external
alg-select 3
alg-cmd algtree_properties
# coverage
alg-select 2
alg-cmd algtree_properties
# nowhere
alg-select 1
alg-cmd algtree_properties
# end
STEPS
out="$work/out.txt"
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$out"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$1: no line \"$2\": $(part "$1" | grep '^notice')"; }
for p in none two; do
    ! part $p | grep -q '^notice' || fail "$p: $(part $p | grep '^notice')"
done
has external 'notice: Properties not available for external dynamic link formats.\n'
has coverage $'notice: ArcInfo Coverage:\\n\\nWorkspace:\troadsws\\nCover Name:\troads\\nPoint Size:\t12'
has nowhere "notice: Internal Error: Could not determine properties for filename:\\n$work/nowhere/nothing.kss."

# The installation with the program's bundle packed from its dialogs less the algorithm window.
mkdir -p "$work/tree/bin"
for d in "$KESTRUM"/*; do [[ $(basename "$d") == bin ]] || ln -s "$d" "$work/tree/"; done
cp -r "$KESTRUM/bin/lib" "$work/tree/bin/lib"
ln -s "$KESTRUM/bin/linux" "$work/tree/bin/linux"
uis=()
for f in "$KESTRUM_SOURCE_DIR"/src/g_kestrum/ui/*.ui; do
    [[ $(basename "$f") == overlays_dialog.ui ]] || uis+=("$f")
done
"$pack" -o "$work/tree/bin/lib/g_kestrum.vr" "${uis[@]}" 2>"$work/pack.txt" ||
    fail "pack: $(cat "$work/pack.txt")"
KESTRUM="$work/tree" KSM_RESOURCE_FROM_FILE=1 "$probe" >"$work/nodialog.txt" 2>"$work/err.txt" <<STEPS ||
window-at 0 0 320 256
cb edit_alg_cb
# again
cb edit_alg_cb
STEPS
    fail "probe without the dialog: $(err_report "$work/err.txt")"
n=$(grep -cxF "notice: Unable to obtain Algorithm Overlays dialog from resources" "$work/nodialog.txt" || true)
[[ $n == 2 ]] || fail "no dialog: the notice came $n times: $(grep notice "$work/nodialog.txt")"
echo OK
