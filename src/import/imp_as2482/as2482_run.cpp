// The AS2482 programs: the classic frame around the records, the coordinate space of the output
// and the objects written.

#include "as2482.h"

#include "classic_run.h"
#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/old_vector.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace kestrum::imp {

namespace {

using kestrum::text::set_out;

// The output's coordinate space before the data change it.
void initial_space(import_info *info, bool binary, CoordSpace *cs) {
    // The datum decides the rest: "RAW", also the default, gives raw coordinates in METERS, and
    // another datum gives CoordSys_EN with natural units.
    set_out(&cs->datum, info->datum ? info->datum : "RAW");
    set_out(&cs->projection, binary ? (info->projection ? info->projection : "RAW") : "LOCAL");
    const bool raw = std::strcmp(cs->datum, "RAW") == 0;
    cs->coordinate_type = raw ? CoordSys_RAW : CoordSys_EN;
    set_out(&cs->units, raw ? "METERS" : "natural");
    // The option is in degrees and the header in radians, so 90 is stored as about 1.5708.
    cs->rotation = info->rotation_given ? info->rotation * M_PI / 180.0 : 0.0;
}

// A type of 0 or an empty string leaves the output's value alone. The units are derived again from
// the resulting type, so they cannot disagree with it.
void apply_space(const As2482Space &s, CoordSpace *cs) {
    if (s.coordinate_type != 0)
        cs->coordinate_type = s.coordinate_type;
    if (!s.datum.empty())
        set_out(&cs->datum, s.datum.c_str());
    if (!s.projection.empty())
        set_out(&cs->projection, s.projection.c_str());
    set_out(&cs->units, cs->coordinate_type == CoordSys_RAW ? "METERS" : "natural");
}

// Closes the input on every return path of run_as2482, including the early ones.
struct Generic {
    ksm_generic_file *f = nullptr;
    ~Generic() {
        if (f)
            ksm_generic_close(f);
    }
};

int run_as2482(import_info *info, int argc, char **argv, bool binary) {
    if (!start_classic_import(info, argc, argv, DataType_Vector, kSkipFiles | kKindBeforeArgs))
        return 1;
    Generic input;
    if (ksm_generic_open(&input.f, info->input_name) != 0) {
        report_system_error(info, errno);
        return 1;
    }
    Outputs outputs;
    const auto contents = [info] {
        const char *t = build_str("----Import AS2482 (Coded Digital Data): file Table of "
                                  "Contents-----\n");
        t = build_str(kestrum::text::format_text("File name   : %s\n", info->input_name).c_str());
        t = build_str("File format : AS2482 format\n");
        t = build_str("-------------------------------------------------------------------\n");
        ix_verbose_text("%s", t);
    };
    // A status of 0 or more means the run is finished and is the exit status; a negative one means
    // the import goes on.
    if (const int status = open_classic_output(info, contents, &outputs, false); status >= 0)
        return status;
    DatasetHeader *h = info->output_header;
    h->DataType = DataType_Vector;
    // The binary program writes old-format elements, which a dataset of that type holds.
    h->vectorinfo.Type = binary ? VecType_KSS : VecType_KSVEC;
    h->vectorinfo.FileFormat = binary ? VecFormat_BINARY : VecFormat_ASCII;
    CoordSpace &cs = h->coordspace;
    initial_space(info, binary, &cs);

    // Only the binary program, and only on an input that is not a regular file, treats each read
    // as one record.
    const bool tape = input.f->kind != KSM_FILEMODE_REGULAR;
    As2482Records records(input.f, binary && tape, info->verbose);
    As2482Reader reader(info->verbose, binary);
    bool opened = false, ok = true;
    // The dataset is opened at the first element, not earlier, so that the coordinate system of
    // preceding definition records is already in the header by then.
    const auto write = [&](VecObj *element) {
        if (!opened) {
            if (import_open_ds(info) != 0)
                return false;
            opened = true;
        }
        if (binary) {
            if (!eio_VecObj(info->vector->old, element)) {
                ix_error_text(element->type == VecObj_Text
                                  ? "%s: Could not write text vector object to file.\n"
                                  : "%s: Could not write vector object to file.\n",
                              progname);
                return false;
            }
            return true;
        }
        // The reader delivers only text and line elements, so whatever is not text is converted as
        // a line.
        VectorObject *o = nullptr;
        const int rc = element->type == VecObj_Text ? convert_text(&o, h, element, 0)
                                                    : convert_linesegs(&o, h, element, 0);
        if (rc != 0 || !o) {
            ix_error_text("%s: Could not convert vector object\n", progname);
            return false;
        }
        v_set_clr(o, -1, -1, -1);
        vp_obj(info->vector, o);
        vf_obj(o);
        return true;
    };
    std::string record;
    bool failed = false;
    // Stops at the first record that fails. A change of coordinate space is applied after its
    // record and before the next one is read, so features see the space of the definition before
    // them.
    while (records.next(&record, &failed)) {
        if (!reader.record(record, write)) {
            ok = false;
            break;
        }
        if (reader.space_changed()) {
            apply_space(reader.space(), &cs);
            reader.clear_space_changed();
        }
        if (info->verbose >= (binary ? 2 : 1))
            ix_verbose_text("Processed %d segments from %d bytes input.\n", reader.segments(),
                            static_cast<int>(records.bytes_read()));
    }
    // Reaching the end of the data is not enough for success: a cut record or a read error fails
    // the run even if elements were written.
    if (failed) {
        import_message(info, "%s: the input ends inside a record, or could not be read\n",
                       progname);
        ok = false;
    }
    const Extremes &e = reader.extremes();
    Extremes corners = e;
    // With no points, the minimum is set above the maximum, which marks an empty range instead of
    // a point at zero.
    if (!e.any) {
        corners.min_x = corners.min_y = 1.0e35;
        corners.max_x = corners.max_y = -1.0e35;
    }
    corners.set(&h->vectorinfo.extents, cs.coordinate_type == CoordSys_EN);
    // An input without elements still gives a dataset, an empty one, unless a record failed.
    if (ok && !opened) {
        ok = import_open_ds(info) == 0;
        opened = ok;
    }
    if (ok && binary) {
        // The end marker must come after the last element and before the output is closed.
        int32_t end = VecObj_EndOfList;
        if (!eio_VecObjType(info->vector->old, &end)) {
            ix_error_text("%s: Could not write end of class marker.\n", progname);
            ok = false;
        }
    }
    if (info->verbose)
        ix_verbose_text("\nA total of %d segments from %d bytes of input were read.\n",
                        reader.segments(), static_cast<int>(records.bytes_read()));
    // The output is closed here only if everything before succeeded; the final step gets the
    // result in either case.
    ok = ok && close_vector_output(info);
    return finish_classic_import(info, ok, outputs);
}

// The common runner takes a function without a mode argument, so these two wrappers carry the
// choice of program.
int run_text(import_info *info, int argc, char **argv) {
    return run_as2482(info, argc, argv, false);
}
int run_binary(import_info *info, int argc, char **argv) {
    return run_as2482(info, argc, argv, true);
}

} // namespace

int imp_as2482_main(int argc, char **argv, bool binary) {
    return run_classic_program(binary ? run_binary : run_text, argc, argv);
}

} // namespace kestrum::imp
