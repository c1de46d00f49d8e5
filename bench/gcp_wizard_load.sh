#!/usr/bin/env bash
# Loading a GCP file in the geocoding wizard itself, as its Load button does, for 20,000 and
# 200,000 points. The main program's probe opens the wizard over a 4000 x 3000 input with its
# image window, shows the GCP edit page and reads the file: a worker reads it while the window's
# loop runs, then the points join the list and their marks are drawn. Each read is timed from its
# start until its points are drawn, each in a program of its own, the two sizes in turn. Prints
# each pair with its ratio (linear work gives about 10) and the median ratio.
#   bench/gcp_wizard_load.sh [pairs]        (8 unless given)
# With --instructions, each size is read once under callgrind instead, which counts the
# instructions of the read (the worker's) and of the points' taking and drawing (the window's):
# a figure the machine's load does not move. It prints them with the characters of the points'
# names in each file, the part of the work that is drawn as text.
#   bench/gcp_wizard_load.sh --instructions
# The probe comes from a release build with the tests, build/release-probe (made when missing;
# BUILD names another). Pin it with taskset for steadier figures.
set -euo pipefail
count_instructions=false
if [[ ${1:-} == --instructions ]]; then
    count_instructions=true
    shift
    command -v valgrind >/dev/null || { echo "valgrind is needed for --instructions" >&2; exit 1; }
fi
pairs=${1:-8}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$source_dir/build/release-probe}
if [[ ! -f $build/build.ninja ]]; then
    cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUM_SANITIZE=OFF \
        -DKESTRUM_TESTS=ON -DKESTRUM_FUZZ=OFF -DKESTRUM_BENCH=OFF -DCMAKE_C_COMPILER=gcc \
        -DCMAKE_CXX_COMPILER=g++ >/dev/null
fi
cmake --build "$build" --target g_kestrum_probe kestrum_data >/dev/null
probe=$build/tests/g_kestrum_probe

work=$(mktemp -d "${KSMTMP:-/tmp}/gcpwizard.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
export KESTRUM="$build/kestrum"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The input (one 8-bit band with a first-order polynomial warp to UTM) and the files the editor's
# Save writes for its points.
/usr/bin/python3 - "$work" <<'EOF'
import math, os, sys
work = sys.argv[1]
width, height = 4000, 3000
with open(os.path.join(work, "scan"), "wb") as f:
    row = bytes((x * 7) % 256 for x in range(width + 256))
    for y in range(height):
        f.write(row[(y * 3) % 256:][:width])
with open(os.path.join(work, "scan.kss"), "w") as f:
    f.write(f"""DatasetHeader Begin
\tVersion\t= "7.1"
\tDataSetType\t= KSStorage
\tDataType\t= Raster
\tByteOrder\t= LSBFirst
\tCoordinateSpace Begin
\t\tDatum\t= "RAW"
\t\tProjection\t= "RAW"
\t\tCoordinateType\t= RAW
\tCoordinateSpace End
\tRasterInfo Begin
\t\tCellType\t= Unsigned8BitInteger
\t\tNrOfLines\t= {height}
\t\tNrOfCellsPerLine\t= {width}
\t\tNrOfBands\t= 1
\t\tWarpControl Begin
\t\t\tWarpType\t= Polynomial
\t\t\tWarpOrder\t= 1
\t\t\tCoordinateSpace Begin
\t\t\t\tDatum\t= "WGS84"
\t\t\t\tProjection\t= "NUTM55"
\t\t\t\tCoordinateType\t= EN
\t\t\tCoordinateSpace End
\t\tWarpControl End
\tRasterInfo End
DatasetHeader End
""")
for n in (20000, 200000):
    with open(os.path.join(work, f"p{n}.gcp"), "w") as f:
        f.write("#\n# GCPs for dataset    : scan.kss\n#\n")
        for i in range(n):
            c, l = math.fmod(i * 137.31, 4000.0), math.fmod(i * 91.77, 3000.0)
            e = 321000.0 + 0.98 * c + 0.05 * l + 0.3 * math.sin(i)
            north = 5810000.0 - 0.03 * c - 1.01 * l + 0.3 * math.cos(i)
            name = f'"{i + 1}"'
            f.write(f"{name:>12} Yes     No   {c:9.3f} {l:9.3f} {e:15.7f} {north:15.7f} "
                    f"{0.0:9.5f}\n")
        f.write("# End of GCP details\n")
EOF

# The probe's steps for one read of the file of $1 points.
read_steps() {
    printf '%s\n' "cb geocode_tool_cb" "press geocode_input_file" "chooser-ok $work/scan.kss" \
        "tab 2" "tab 4" "idle" "gcp-read-timed $work/p$1.gcp"
}

# One read in a fresh program: its time in milliseconds.
read_time() {
    read_steps "$1" | "$probe" 2>"$work/err.txt" |
        awk '$1 == "gcp-read-timed:" && $2 == 1 && $4 == "ms" { print $3 }'
}

# The instructions of one read in a fresh program under callgrind, from the worker's read of the
# file and from the window's taking of its points.
read_instructions() {
    read_steps "$1" |
        valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
            --toggle-collect='gcp_file_read_path*' --toggle-collect='*::read_done*' \
            "$probe" >"$work/out.txt" 2>"$work/err.txt" &&
        grep -q '^gcp-read-timed: 1 .* ms$' "$work/out.txt" &&
        awk '/Collected :/ { gsub(",", "", $NF); print $NF }' "$work/err.txt"
}

if $count_instructions; then
    declare -A counted names
    for n in 20000 200000; do
        counted[$n]=$(read_instructions $n) || {
            echo "the probe did not read p$n.gcp: $(tail -3 "$work/err.txt")" >&2
            exit 1
        }
        names[$n]=$(awk '$1 ~ /^"/ { c += length($1) - 2 } END { print c }' "$work/p$n.gcp")
        echo "$n points: ${counted[$n]} instructions, ${names[$n]} characters of names"
    done
    awk -v s="${counted[20000]}" -v l="${counted[200000]}" -v a="${names[20000]}" \
        -v b="${names[200000]}" 'BEGIN { printf "ratio 200,000/20,000 = %.2f (names %.2f)\n", l / s, b / a }'
    exit 0
fi

ratios=()
for ((k = 1; k <= pairs; k++)); do
    small=$(read_time 20000)
    large=$(read_time 200000)
    if [[ -z $small || -z $large ]]; then
        echo "the probe did not read the files: $(tail -3 "$work/err.txt")" >&2
        exit 1
    fi
    ratio=$(awk -v s="$small" -v l="$large" 'BEGIN { printf "%.2f", l / s }')
    ratios+=("$ratio")
    echo "20,000 points $small ms, 200,000 points $large ms, ratio $ratio"
done
printf '%s\n' "${ratios[@]}" | sort -n |
    awk '{ r[NR] = $1 } END { m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
        printf "median ratio 200,000/20,000 = %.2f\n", m }'
