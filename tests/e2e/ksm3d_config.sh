#!/usr/bin/env bash
# The 3-D views on Mesa's software OpenGL without a display: the configuration report and its
# switches, against glxinfo on the same Mesa under Xvfb; a display without OpenGL; the grid sizes
# with the probed largest texture and the tile-size setting; the exports of the two builds.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksm3d_probe"
fail() { echo "FAIL: $*"; exit 1; }
run() { env -u DISPLAY -u KSM_DEBUG -u KSM3D_MAX_TILE_SIZE "$@"; }

report=$(run KSM_DEBUG=1 "$probe" config 2>&1)
expected_lines=(
    "OpenGL Config"
    "    GL_DOUBLEBUFFER:        True"
    "    GL_STEREO:              False"
    "    GL_AUX_BUFFERS:         0"
    "    GL_RED_BITS:            8"
    "Extensions:"
    "    GL_EXT_texture:         Yes"
    "    GL_EXT_subtexture:      Yes"
    "    GL_EXT_texture_object:  Yes"
    "    GL_EXT_vertex_array:    Yes"
)
for line in "${expected_lines[@]}"; do
    grep -qxF -- "$line" <<<"$report" || fail "report lacks '$line': $report"
done
# The report opens with an empty line, the title, an empty line and the GL line.
[[ ${report:0:16} == $'\nOpenGL Config\n\n' ]] || fail "report start: $report"
grep -qE '^GL "[^ ].* [0-9]+\.[0-9]+ .*Mesa' <<<"$report" || fail "GL line: $report"
for name in GL_ALPHA_BITS GL_GREEN_BITS GL_BLUE_BITS GL_MAX_CLIP_PLANES GL_MAX_LIGHTS \
    GL_MAX_PIXEL_MAP_TABLE GL_MAX_TEXTURE_SIZE; do
    grep -qE "^    $name: +[0-9]+\$" <<<"$report" || fail "no $name line"
done
[[ $(grep -c '^    GL_' <<<"$report") == 15 ]] || fail "not nine values and four extensions"

ours=$(sed -n 's/^    GL_MAX_TEXTURE_SIZE: *//p' <<<"$report")
theirs=$(bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" glxinfo -l | sed -n 's/^ *GL_MAX_TEXTURE_SIZE = //p' | head -1)
[[ -n $theirs && $ours == "$theirs" ]] || fail "largest texture $ours, glxinfo $theirs"

off=$(run KSM_DEBUG=1 KSM3D_DONT_USE_TEXTURE_EXT= "$probe" hw-defaults config 2>&1)
grep -qxF "    GL_EXT_texture:         No" <<<"$off" || fail "texture switch: $off"
grep -qxF "    GL_EXT_subtexture:      Yes" <<<"$off" || fail "texture switch went too far"

quiet=$(run "$probe" config 2>&1)
grep -q "OpenGL Config" <<<"$quiet" && fail "report without KSM_DEBUG"

# No EGL vendor: a windowed view says so and is not made; the probe only records it.
none=$(run __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json "$probe" open 64 64 views \
    config-quiet 2>&1)
[[ $none == "error: 1 Sorry, your display does not support OpenGL.
You will not be able to use any of the 3D
 Algorithm view modes.
open failed
views 0
OpenGL supported 0" ]] || fail "without OpenGL: $none"
[[ $(run __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json "$probe" config-quiet 2>&1) \
    == "OpenGL supported 0" ]] || fail "quiet probe without OpenGL"

# Grid sizes on the probed display.
sizes() { run "$@" "$probe" config-quiet sizes 1000 300 2>&1 | grep -v '^OpenGL supported'; }
[[ $(run "$probe" config-quiet sizes 1000 300 4 sizes 1000 300 20 | tail -n +2) == \
    "tile 128 tiles 8 grid 1017
detail 4 grid 509
tile 128 tiles 8 grid 1017
detail 20 grid 1017" ]] || fail "sizes"
[[ $(sizes KSM3D_MAX_TILE_SIZE=64) == "tile 64 tiles 16 grid 1009" ]] || fail "tile 64"
for bad in 1 abc; do
    out=$(sizes KSM3D_MAX_TILE_SIZE=$bad)
    [[ $out == "KSM3D_MAX_TILE_SIZE: \"$bad\" is not a whole number of at least 2; ignored
tile 128 tiles 8 grid 1017" ]] || fail "tile $bad: $out"
done
[[ $(run "$probe" config-quiet sizes 1 1 | tail -1) == "tile 128 tiles 1 grid 128" ]] ||
    fail "one cell"

# The mouse handlers only in the window-system build.
lib="$KESTRUM/bin/linux"
for f in KSM3d_mouse_down KSM3d_mouse_up KSM3d_mouse_move; do
    nm -D --defined-only "$lib/libksm3d.so" | grep -w "$f" >/dev/null || fail "libksm3d.so lacks $f"
    nm -D --defined-only "$lib/libksm3d_pe.so" | grep -w "$f" >/dev/null && fail "libksm3d_pe.so has $f"
done
nm -D --defined-only "$lib/libksm3d_pe.so" | grep -w KSM3d_get_config >/dev/null || fail "pe lacks config"
echo "ok"
