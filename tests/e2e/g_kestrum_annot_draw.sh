#!/usr/bin/env bash
# Annotation objects drawn offscreen by the main program's drawing code against the same objects
# as PostScript rendered by Ghostscript (g_kestrum_annot_draw.py), with the fill, pen, one-point,
# far-away cases and lines, arrowheads and group members placed on the page.
set -euo pipefail
command -v gs >/dev/null || { echo "FAIL: gs missing" >&2; exit 1; }
work=$(mktemp -d "${KSMTMP:-/tmp}/gkannotdraw.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
/usr/bin/python3 "$(dirname "$0")/g_kestrum_annot_draw.py" "$KESTRUM_TEST_BIN/g_kestrum_probe" "$work"
