// exp_ascii: the window's values line by line and band by band, ten to a text line whatever the
// lines and bands, then one more line feed.

#include "exp_ascii.h"

#include "export_file.h"
#include "export_framework.h"

#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"

#include <cmath>

namespace kestrum::exp {
namespace {

const char *kTitle = "----EXPORT ASCII: Input file Table of Contents-----\n";
const char *kRule = "---------------------------------------------\n";

// Hands export_each_band two callbacks: one reports a read error, the other prints one band of one
// line and returns false once a write fails.
bool write_values(ExportFile &out, ExportState &st) {
    FILE *f = out.stream();
    // Kept outside the callback so the count carries over from band to band: with 7 cells to a
    // band, the next band's first three values complete the text line.
    int on_line = 0;
    const bool written = export_each_band(
        st, "\rreading line %d", 0,
        [] {
            KSS_output_error();
            ix_error_text("%s, Error reading input file\n", progname);
        },
        [&](int line, int b, const unsigned char *cells) {
            for (int i = 0; i < st.cells; ++i) {
                const double v = export_cell_value(cells, i, st.cell_type);
                // Whole values print without decimals, others with six: 3 gives " 3" and 2.5 gives
                // " 2.500000". The tenth value resets the count and ends the text line.
                const bool ok = std::fprintf(f, v != std::floor(v) ? " %f" : " %.0f", v) >= 0 &&
                                (++on_line < 10 || (on_line = 0, std::fputc('\n', f) != EOF));
                if (!ok) {
                    ix_error_text("\n%s: unexpected EOF while writing line,band,cell:%d,%d,%d\n",
                                  progname, line, b, i);
                    return false;
                }
            }
            return true;
        });
    if (!written)
        return false;
    if (st.verbose >= 1)
        ix_verbose_text("\n");
    // After a multiple of ten values the last text line has already ended, so this leaves an empty
    // line.
    return std::fputc('\n', f) != EOF;
}

} // namespace

int exp_ascii_main(int argc, char **argv) {
    ExportState st;
    int rc = export_start(st, argc, argv, kTitle, kRule);
    // A result of 0 or more is the exit status; a negative one means carry on.
    if (rc >= 0)
        return rc;
    return export_to_file(
        st, [&st](ExportFile &out) { return write_values(out, st); },
        [&st](const ExportFile &) {
            ix_error_text("\n%s: unexpected EOF while writing line,band,cell:%d,%d,%d\n", progname,
                          st.lines - 1, st.bands - 1, st.cells - 1);
        });
}

} // namespace kestrum::exp
