# What a failing end-to-end test shows of a program's error output, sourced by the test scripts:
# err_report FILE [LINES] prints every sanitizer report in FILE whole, from its first line to its
# summary (AddressSanitizer's and LeakSanitizer's stacks, where the memory was allocated and
# freed; UndefinedBehaviorSanitizer's stack), then FILE's last LINES lines (five unless given).
# The last lines alone showed only the end of a report, which names neither the fault nor where
# it was.

err_report() {
    local file=$1 lines=${2:-5}
    if [[ ! -f $file ]]; then
        echo "(no $file)"
        return 0
    fi
    # A report starts at the sanitizer's ERROR or WARNING line, or at UndefinedBehaviorSanitizer's
    # "runtime error:" line, and ends at its SUMMARY line; at most 400 lines of reports in all.
    awk '
        !inside && (/^==[0-9]+==(ERROR|WARNING): [A-Za-z]+Sanitizer/ || / runtime error: /) {
            inside = 1
        }
        inside && shown < 400 { print; ++shown }
        inside && /^SUMMARY: [A-Za-z]+Sanitizer/ { inside = 0; print "" }
        END { if (shown >= 400) print "(reports cut at 400 lines)" }
    ' "$file"
    tail -n "$lines" "$file"
}
