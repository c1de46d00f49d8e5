// ARC/INFO coverages: loading and converting are the ARC/INFO services'; here the switches, the
// output mode, the attribute field (asked for when none is named) and the coordinate space.

#include "imp_arccover.h"

#include "import_common.h"

#include "kestrum/arcconv/arc_ksv.h"
#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/options.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace kestrum::imp {

namespace {

// The numbers go unchanged to ksmarc_arc_cover_to_ksv as the output mode; kBoth is the sum of the
// other two.
enum Mode { kArcs = 1, kPolygons = 2, kBoth = 3 };

// The given flags tell a switch that was used from one left out, which an empty string could not.
// Without -m, polygons are imported.
struct Options {
    std::string datum, projection, field;
    bool datum_given = false, projection_given = false, field_given = false;
    double line_width = 0;
    int mode = kPolygons;
    std::string input, output;
};

// The switches; false when the names are missing.
bool parse(int argc, char **argv, Options *o) {
    ksm_optind = 1;
    int c;
    // Unsupported switches stay in the list with their colons so that their values are consumed
    // too: in -r 30 in out, the 30 goes with -r and is not taken for the input name.
    while ((c = ksm_getopt(argc, argv, "wxvgtVl:c:b:s:C:D:P:r:f:m:W:a:q?")) != -1) {
        // Shared switches end here; the cases below see those this call declines.
        if (ix_select_by_switch(c))
            continue;
        switch (c) {
        case 'D':
            o->datum = ksm_optarg;
            o->datum_given = true;
            ix_set_selected_datum();
            break;
        case 'P':
            o->projection = ksm_optarg;
            o->projection_given = true;
            ix_set_selected_proj();
            break;
        case 'm':
            // Case does not matter, and a value other than arcs or polys means both.
            o->mode = strcasecmp(ksm_optarg, "arcs") == 0    ? kArcs
                      : strcasecmp(ksm_optarg, "polys") == 0 ? kPolygons
                                                             : kBoth;
            break;
        case 'W':
            // 0 stands for the default width: atof yields it for text that is no number, and a
            // negative value is set back to it.
            o->line_width = std::atof(ksm_optarg);
            if (o->line_width < 0) {
                ix_verbose_text("Warning invalid line_width using default\n");
                o->line_width = 0;
            }
            break;
        case 'a':
            o->field = ksm_optarg;
            o->field_given = true;
            break;
        case 'w':
        case 'V':
        case 'C':
            break;
        case 'l':
        case 'c':
        case 'b':
        case 's':
        case 'r':
        case 'f':
        case 'q':
            ix_verbose_text("-%c: Switch not supported\n", c);
            break;
        default:
            ix_verbose_text("-?: Switch not supported\n");
            break;
        }
    }
    // An import needs both names, a table of contents the input alone. The first test stops an
    // import with fewer than two; the second is left for a table of contents with none.
    const int names = argc - ksm_optind;
    if (names < 2 && !ix_selected_toc()) {
        ix_error_text("%s: Input and Output filenames must be specified\n", progname);
        return false;
    }
    if (names < 1) {
        ix_error_text("%s: Input filename must be specified\n", progname);
        return false;
    }
    o->input = argv[ksm_optind];
    if (names > 1)
        o->output = argv[ksm_optind + 1];
    return true;
}

void usage() {
    // ix_usage() takes no arguments, so the accepted inputs and the name are set before it. The
    // switches particular to this program follow its text.
    ix_set_accepted_inputs(0x3238F);
    ix_set_imp_progname(progname);
    ix_usage();
    ix_verbose_text("   \t-m (mode) values: arcs or polys or both\n");
    ix_verbose_text("   \t-W (line width) values: 0.0 up (float value)\n");
}

// Owns what run() loads and converts, so each return after its declaration releases it. The
// pointers start null, and after a failed load the objects and the header are still null when the
// destructor runs.
struct Loaded {
    ArcCoverage *cover = nullptr;
    VectorObject *last = nullptr, *first = nullptr;
    DatasetHeader *header = nullptr;
    ~Loaded() {
        ef_ksvec(&last, &first);
        ef_dshdr(header);
        ksmarc_unload_cover(&cover);
    }
};

// The coordinate system line is fixed text, not read from the coverage. Datum, projection and
// field are the switch values as typed, blank when not given.
void print_contents(const Options &o, const std::string &workspace, const std::string &cover) {
    ix_verbose_text("-------Import ARC/INFO Cover-------\n\n");
    ix_verbose_text("Work Space Name - %s\n", workspace.c_str());
    ix_verbose_text("Cover Name\t     - %s\n", cover.c_str());
    ix_verbose_text("Coord System    - Always CST_UTM\n");
    ix_verbose_text("Datum           - %s (you specify)\n", o.datum.c_str());
    ix_verbose_text("Projection      - %s (you specify)\n", o.projection.c_str());
    ix_verbose_text("Line Width\t     - %f %s\n", o.line_width,
                    o.line_width != 0 ? "(you specify)" : "(using default)");
    ix_verbose_text("Selected field name - %s (you specify)\n", o.field.c_str());
    ix_verbose_text("-------End of Table of Contents--------\n");
}

// The attribute field to label with: empty for none; false after a message.
bool choose_field(const ArcCoverage *c, int mode, Options *o) {
    // Only arcs alone use the arc table; mode 3, both, looks in pat_items just as polygons do.
    const bool arcs = mode == kArcs;
    const ArcInfoField *items = arcs ? c->aat_items : c->pat_items;
    const int count = arcs ? c->aat_item_count : c->pat_item_count;
    // A named field must match exactly, case included. This comes before the test for an empty
    // table, so naming a field in a coverage that has none is an error, not an import without
    // attributes.
    if (o->field_given) {
        for (int i = 0; i < count; ++i)
            if (items[i].name && o->field == items[i].name)
                return true;
        ix_error_text("%s: output field name '%s' does not exist\n", progname, o->field.c_str());
        return false;
    }
    if (count <= 0 || !items) {
        ix_verbose_text(arcs ? "No ARC Attribute Table fields. Importing ARCs without any "
                               "attribute information\n"
                             : "No Polygon Attribute Table fields. Importing Polygons without "
                               "any attribute informatio n\n");
        // Empty means no attribute; run() turns it into a null pointer for the conversion.
        o->field.clear();
        return true;
    }
    for (int i = 0; i < count; ++i)
        ix_verbose_text("%3d. '%s'\n", i + 1, items[i].name ? items[i].name : "");
    const int answer =
        ix_get_integer("Enter the number of the field name to use as the attribute value");
    // The list is numbered from 1: with 4 fields, answers 1 to 4 are accepted and 2 picks
    // items[1].
    if (answer < 1 || answer > count) {
        ix_error_text("%s: answer out of range\n", progname);
        return false;
    }
    o->field = items[answer - 1].name ? items[answer - 1].name : "";
    if (ix_selected_debug()) {
        if (arcs) {
            ix_verbose_text("Debug: aat.single field %d, aat.num_fields %d, desc %s\n", answer,
                            count, o->field.c_str());
        } else {
            ix_verbose_text("single field pat %d\n", answer);
            ix_verbose_text("name %s \n", o->field.c_str());
        }
    }
    return true;
}

// Loads the cover, settles the mode, then the field, converts, overrides the coordinate space and
// writes. Each step relies on the one before: the mode decides which table the field comes from,
// and the header to override exists only after the conversion.
int run(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) {
        usage();
        ix_verbose_text("Unable to proceed with import\n");
        return 1;
    }
    // Measured on the name as typed, before slashes are trimmed: ab is refused, abc goes on.
    if (o.input.size() <= 2) {
        ix_error_text("%s: a null workspace/covername was given\n", progname);
        return 1;
    }
    std::string input = o.input;
    // Without this, the last slash of /data/roads/ would leave an empty cover name. With it the
    // workspace is /data and the cover roads; plain roads gives workspace . and /roads gives /.
    // The size test keeps a lone slash.
    while (input.size() > 1 && input.back() == '/')
        input.pop_back();
    const size_t slash = input.rfind('/');
    const std::string workspace = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : input.substr(0, slash);
    const std::string cover = slash == std::string::npos ? input : input.substr(slash + 1);
    Loaded loaded;
    if (ksmarc_load_cover(workspace.c_str(), cover.c_str(), &loaded.cover) != 0) {
        ix_error_text("%s: loading the cover '%s' has failed\n", progname, cover.c_str());
        ix_error_text("%s\n", KSS_error_text());
        return 1;
    }
    // Placed after the load, so a cover that cannot be loaded gives an error here too, and before
    // the arc and polygon checks, which a table of contents does not need.
    if (ix_selected_toc()) {
        print_contents(o, workspace, cover);
        return 0;
    }
    const ArcCoverage *c = loaded.cover;
    const bool debug = ix_selected_debug() != 0;
    if (debug) {
        ix_verbose_text("Requested output_mode %d\n", o.mode);
        ix_verbose_text("Coverage has %d Arcs and %d Polygons\n", c->arc_count, c->pal_count);
    }
    if (o.mode == kArcs && c->arc_count <= 0) {
        ix_error_text("Error: No arcs found in coverage\n");
        return 1;
    }
    // A request for polygons or both falls back to arcs if there are any: with both, 0 polygons
    // and 12 arcs, the mode goes from 3 to 1. This has to precede choose_field, which picks its
    // table by mode.
    if (o.mode != kArcs && c->pal_count <= 0) {
        if (c->arc_count <= 0) {
            ix_error_text("No arcs found in coverage\n");
            return 1;
        }
        ix_verbose_text("Warning no Polygons in coverage. Outputing Arcs only\n");
        o.mode = kArcs;
    }
    if (!choose_field(c, o.mode, &o))
        return 1;
    if (ix_selected_gui())
        ix_update_gauge(50);
    if (debug) {
        ix_verbose_text("after setup attributes before arc cover to ksv \n");
        ix_verbose_text("Output Mode %d\n", o.mode);
    }
    if (ksmarc_arc_cover_to_ksv(loaded.cover, &loaded.last, &loaded.first, &loaded.header,
                                o.line_width, o.mode, o.output.c_str(),
                                o.field.empty() ? nullptr : o.field.c_str()) != 0) {
        ix_error_text("%s: converting the cover '%s' has failed\n", progname, cover.c_str());
        ix_error_text("%s\n", KSS_error_text());
        return 1;
    }
    if (debug)
        ix_verbose_text("after ksmarc cover to ksv \n");
    CoordSpace &cs = loaded.header->coordspace;
    // A value with RAW in it, in capitals, leaves the datum the conversion set; any other replaces
    // it. The projection below is treated alike.
    if (o.datum_given && o.datum.find("RAW") == std::string::npos) {
        safe_free(cs.datum);
        cs.datum = strsave(o.datum.c_str());
        if (debug)
            ix_verbose_text("set dshdr to %s\n", o.datum.c_str());
    }
    if (o.projection_given && o.projection.find("RAW") == std::string::npos) {
        safe_free(cs.projection);
        cs.projection = strsave(o.projection.c_str());
        if (debug)
            ix_verbose_text("set dshdr to %s\n", o.projection.c_str());
    }
    // The header file keeps the output name and the data file takes it without the extension, as
    // in roads.ksv and roads.
    char *data = KSM_strip_ext(o.output.c_str());
    Outputs outputs;
    outputs.name(progname, o.output, data ? data : "");
    safe_free(data);
    if (ep_ksvec_and_dshdr(loaded.header, o.output.c_str(), loaded.first) != 0) {
        ix_error_text("%s: unable to write vector data %s, %s\n", progname, o.output.c_str(),
                      KSS_error_text());
        return 1;
    }
    if (ix_selected_gui())
        ix_update_gauge(100);
    if (debug)
        ix_verbose_text("after ep call\n");
    return 0;
}

} // namespace

int imp_arccover_main(int argc, char **argv) {
    import_signal_set_trap();
    // Set before run(), since the usage text and the error messages print it.
    progname = argc > 0 ? argv[0] : "imp_arccover";
    return run(argc, argv);
}

} // namespace kestrum::imp
