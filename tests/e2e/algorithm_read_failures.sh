#!/usr/bin/env bash
# Programs that read an algorithm file given to them, over one that does not parse and one without
# its top-left corner: each reports the failure and ends with an error, and frees the partly read
# algorithm that the failed read hands back (the leak check of the test build reports nothing).
set -euo pipefail
work=$(mktemp -d "${KSMTMP:-/tmp}/algread.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
printf 'Algorithm Begin\n\tVersion\t= "7.1"\n\tDescription\t= "broken"\n\tSurface Begin\n\t\tName\t= "s"\n\tNotAKeyword\t= 3\nAlgorithm End\n' >parse.alg
printf 'Algorithm Begin\n\tVersion\t= "7.1"\n\tDescription\t= "no corners"\nAlgorithm End\n' >corner.alg
export QT_QPA_PLATFORM=offscreen

# program and words (ALG stands for the file), then what its report holds.
cases=(
    'ksm_runalg ALG out.ppm|cannot read ALG'
    'exp_translator -t tif -f ALG -z out.tif|Could not read from'
    'ksmde_snap ALG 32 32 out.ppm|cannot read algorithm ALG'
    'ksmhe -a ALG|KSS Error:'
)
for alg in parse.alg corner.alg; do
    for c in "${cases[@]}"; do
        words=${c%%|*} report=${c#*|}
        words=${words//ALG/$alg} report=${report//ALG/$alg}
        read -ra argv <<<"$words"
        if "$KESTRUM_BIN/${argv[0]}" "${argv[@]:1}" >log 2>&1; then
            fail "$words succeeded: $(cat log)"
        fi
        grep -qF -- "$report" log || fail "$words: no '$report' in: $(cat log)"
        ! grep -q 'Sanitizer' log || fail "$words: $(grep -A12 Sanitizer log)"
        [[ ! -e out.ppm && ! -e out.tif ]] || fail "$words left an output"
    done
done
echo OK
