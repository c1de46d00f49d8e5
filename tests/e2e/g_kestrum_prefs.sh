#!/usr/bin/env bash
# Preferences of the main program read from and written to the preference store: an empty
# store gives the built-in defaults; stored values outside their ranges load as the rules say (a
# frame rate as its control holds it); the orderly exit writes the held values back.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkprefs.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$(echo prefs | "$probe" 2>"$work/err.txt") || fail "probe: $(err_report "$work/err.txt")"
for want in "icon size: 26" "dither: 3" "window: 400 400" "timeout: 180" "file hist max: 5" \
    "adjust window size: 1" "auto refresh: 1" "stereo: -3 0.3" "frame rate: 6"; do
    grep -qxF "$want" <<<"$out" || fail "empty store: no \"$want\" in: $out"
done

# {stored key, text, held label, held value}; one probe loads each case from the store.
cases=$(cat <<'CASES'
Icon_Size 17 icon_size 26
Icon_Size 59 icon_size 26
Icon_Size 18 icon_size 18
Icon_Size 58 icon_size 58
Map_Composition_Timeout 5 timeout 10
Map_Composition_Timeout 30000 timeout 28800
Map_Composition_Timeout -1 timeout 28800
File_Hist_Max 9 file_hist_max 9
File_Hist_Max 10 file_hist_max 5
File_Hist_Max -1 file_hist_max 5
File_Hist_Max 0 file_hist_max 0
3D_Frame_Rate 500 frame_rate 60
3D_Frame_Rate 0 frame_rate 1
3D_Frame_Rate 12 frame_rate 12
Image_Window_Width 640 window 400_400
CASES
)
while read -r key text _ _; do
    printf 'pref-set "%s" %s\nprefs-load\nprefs\n' "${key//_/ }" "$text"
done <<<"$cases" | "$probe" >"$work/cases.txt" 2>"$work/err.txt" ||
    fail "probe: $(err_report "$work/err.txt")"
n=0
while read -r key text label want; do
    n=$((n + 1))
    got=$(awk -v n="$n" -v l="${label//_/ }: " '/^step: prefs$/ {k++} k == n && index($0, l) == 1 {
        print substr($0, length(l) + 1)}' "$work/cases.txt")
    [[ $got == "${want//_/ }" ]] || fail "\"${key//_/ }\" stored as $text loads as \"$got\", not $want"
done <<<"$cases"

# The orderly exit writes every held value, and the next start reads each back.
rm -rf "$KSM_REGISTRY_DIR"
printf 'exit\n' | "$probe" >/dev/null 2>&1 || fail "the orderly exit failed"
saved=$(cat <<'SAVED'
Dither Type=3
3D Frame Rate=6
Use 16bit Depth Buffer=0
Use Texture Matrix=0
Use 16bit Textures=0
Stereo Separation=30
Stereo Angle=30
Units Type=0
Scroll Bars on 2D Image Windows=1
Use Dynamic Compilation=0
OpenAny:SupersampleType=0
Keep Alg Dir=1
Adjust Window Size=1
Auto Refresh=1
Icon Size=26
Map Composition Timeout=180
Image Window Width=400
Image Window Height=400
File Hist Max=5
Force fspecs to be saved as absolute=0
SAVED
)
out=$(while IFS='=' read -r key _; do printf 'pref-get "%s"\n' "$key"; done <<<"$saved" |
    "$probe" 2>/dev/null)
while IFS='=' read -r key value; do
    grep -qxF "pref: $key = $value" <<<"$out" || fail "after exit: no \"$key = $value\" in: $out"
done <<<"$saved"
echo OK
