// Vector objects to a new coverage: poly lines, polygons and boxes become arcs (split into pieces
// of at most 500 vertices), points label points and texts annotation texts. Objects whose
// attribute text begins "arc N" (written by the coverage-to-vector conversion) restore element N
// with everything their text carries; the header's Comments restore the tics, tolerances,
// projection and attribute tables. Element texts are read with bounds: a value that is not there
// leaves its field as it is.
#include "arc_text.h"
#include "kestrum/arcconv/arc_ksv.h"
#include "kestrum/arcinfo/aio.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_bounds.h"
#include "kestrum/vector/vector_object.h"

#include <cstring>
#include <string>
#include <vector>

using namespace arcconv;

namespace {

// Turns a list of vector objects into a coverage in two passes over the list. The header's
// Comments are read first, since they decide whether element numbers in attribute texts count at
// all and supply the attribute tables. The first pass finds the largest number of each kind of
// element and creates that many, so that the second, through Converter, can fill them by index
// while unnumbered objects are appended behind. Elements and table records are numbered from 1,
// items of a table from 0. The coverage reaches the caller only at the very end; a failure after
// its creation unloads it and leaves the caller's pointer untouched.
const char kToCover[] = "ksmarc_lib: ksmarc_ksv_to_arc_cover() ";

// Returns 1 so that a caller can report and give up in one statement. It frees nothing: a coverage
// already created has to be unloaded before the call.
int fail(const std::string &what) {
    kss_error::warning_message((kToCover + what).c_str());
    return 1;
}

// An element number above the object count plus this is refused: no coverage that a list of
// objects describes needs one, and it would make millions of empty elements.
constexpr long kNumberSlack = 1L << 20;

// What read_comments finds, held until the coverage can take it. The item names are allocated and
// belong to this struct until install_table passes them on; there is no destructor, so a return
// before that must free them by hand.
struct Tables {
    bool coverage_mode = false;
    std::vector<ArcInfoField> aat, pat;
    int32_t aat_length = 0, pat_length = 0;
    int pat_kind = 0; // 1 labels, else polygons
};

// Reads up to count item descriptions, each a name and five numbers: width, position, output
// width, decimals and type. An incomplete item ends the list and the whole ones before it are
// kept, so the result can be shorter than count.
std::vector<ArcInfoField> read_items(const char *text, size_t *at, long count) {
    std::vector<ArcInfoField> items;
    for (long i = 0; i < count; ++i) {
        ArcInfoField f{};
        std::string name;
        long w = 0, pos = 0, ow = 0, dec = 0, type = 0;
        if (!arc_scan_string(text, at, &name) || !arc_scan_int(text, at, &w) ||
            !arc_scan_int(text, at, &pos) || !arc_scan_int(text, at, &ow) ||
            !arc_scan_int(text, at, &dec) || !arc_scan_int(text, at, &type))
            break;
        // The name is allocated only once all five numbers are there, so the break above leaves
        // nothing to free.
        f.name = aio_strsave(name.c_str());
        f.width = static_cast<int32_t>(w);
        f.position = static_cast<int32_t>(pos);
        f.output_width = static_cast<int32_t>(ow);
        f.decimals = static_cast<int32_t>(dec);
        f.type = static_cast<int32_t>(type);
        items.push_back(f);
    }
    return items;
}

// Tells whether a section is over, at END or at the end of the text. The position is a copy, so
// the white space skipped here is not consumed for the caller. A word that merely begins with END
// also ends the section.
bool at_end(const char *text, size_t at) {
    while (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')
        ++at;
    return strncmp(text + at, "END\n", 4) == 0 || strncmp(text + at, "END", 3) == 0 ||
           text[at] == '\0';
}

// The line starting at `at`, and the start of the next.
std::string line_at(const char *text, size_t *at) {
    const char *start = text + *at;
    const char *lf = strchr(start, '\n');
    // A last line without a line feed runs to the terminating zero. On text that is not empty the
    // position therefore moves on by at least one character, which is what brings the loop in
    // read_comments to an end.
    const size_t n = lf ? static_cast<size_t>(lf - start) : strlen(start);
    *at += n + (lf ? 1 : 0);
    return std::string(start, n);
}

// Walks the Comments line by line and lets each section consume its own values from the same
// position. When a section stops, at END or at a value that does not scan, the walk resumes from
// there, and lines with no known head are passed over.
void read_comments(ArcCoverage *c, const char *comments, Tables &t) {
    const std::string copy = comments ? comments : "";
    const char *text = copy.c_str();
    size_t at = 0;
    while (text[at]) {
        const std::string line = line_at(text, &at);
        // Only the first eight characters decide, so anything after "INFO tic" on the line is
        // ignored. A shorter line gives a shorter head and matches nothing.
        const std::string head = line.substr(0, 8) + "\n";
        if (head == "INFO tic\n") {
            // The tic section alone switches coverage mode on, even when it lists no tics. Without
            // it the "arc N" texts are ignored and each converted object becomes a new element.
            t.coverage_mode = true;
            long id;
            double x, y;
            // All three numbers are scanned into locals before a tic is added, so a cut entry adds
            // none.
            while (!at_end(text, at) && arc_scan_int(text, &at, &id) &&
                   arc_scan_double(text, &at, &x) && arc_scan_double(text, &at, &y)) {
                const int k = ksmarc_add_tic(c);
                c->tics[k].id = static_cast<int32_t>(id);
                c->tics[k].x = x;
                c->tics[k].y = y;
            }
        } else if (head == "INFO tol\n") {
            long kind, flag;
            double value;
            while (!at_end(text, at) && arc_scan_int(text, &at, &kind) &&
                   arc_scan_int(text, &at, &flag) && arc_scan_double(text, &at, &value)) {
                // Entries are used from index 1. With tol_count 0 there must be room for slots 0
                // and 1, hence the count plus 2; the increment below then picks slot 1.
                c->tolerances = static_cast<ArcTolerance *>(aio_realloc_or_die(
                    c->tolerances, sizeof(ArcTolerance) * static_cast<size_t>(c->tol_count + 2)));
                ArcTolerance &tol = c->tolerances[++c->tol_count];
                tol = ArcTolerance{};
                tol.kind = static_cast<int32_t>(kind);
                tol.flag = static_cast<int32_t>(flag);
                tol.value = value;
            }
        } else if (head == "INFO prj\n") {
            std::string s;
            while (!at_end(text, at) && arc_scan_string(text, &at, &s)) {
                if (s.empty())
                    continue;
                char buffer[96];
                std::string stored;
                // Lines of up to 80 characters are padded with blanks to 80 and closed by a line
                // feed, so "Units METERS" is stored as 81 bytes. The buffer of 96 holds that and
                // the terminating zero. Longer lines are kept whole and get the line feed only.
                if (s.size() <= 80) {
                    snprintf(buffer, sizeof buffer, "%-*s\n", 80, s.c_str());
                    stored = buffer;
                } else {
                    stored = s + "\n";
                }
                c->prj_lines = static_cast<ArcPrjLine *>(aio_realloc_or_die(
                    c->prj_lines, sizeof(ArcPrjLine) * static_cast<size_t>(c->prj_count + 2)));
                ArcPrjLine &l = c->prj_lines[++c->prj_count];
                // The length counts the line feed, and no terminating zero is copied: readers must
                // go by length.
                l.length = static_cast<int32_t>(stored.size());
                l.bytes = static_cast<char *>(aio_malloc_or_die(stored.size()));
                memcpy(l.bytes, stored.data(), stored.size());
            }
        } else if (head == "INFO aat\n" || head == "INFO pat\n") {
            const bool aat = head == "INFO aat\n";
            long count = 0, length = 0, kind = 2;
            // Only the PAT section carries a third number, its kind. An item needs at least one
            // character of text, so a count above the length of the Comments cannot be true and
            // the section is given up before anything is replaced.
            if (!arc_scan_int(text, &at, &count) || !arc_scan_int(text, &at, &length) ||
                (!aat && !arc_scan_int(text, &at, &kind)) || count < 0 ||
                count > static_cast<long>(copy.size()))
                continue;
            std::vector<ArcInfoField> &table = aat ? t.aat : t.pat;
            for (ArcInfoField &f : table) // a repeated section replaces the first
                aio_safe_free(f.name);
            table = read_items(text, &at, count);
            (aat ? t.aat_length : t.pat_length) = static_cast<int32_t>(length);
            if (!aat)
                t.pat_kind = static_cast<int>(kind);
        }
    }
}

// The table's items with value arrays for `records` records, all zero.
void install_table(std::vector<ArcInfoField> &items, int32_t length, int records,
                   ArcInfoField **out, int32_t *count, int32_t *record_length) {
    *count = static_cast<int32_t>(items.size());
    *record_length = length;
    *out = static_cast<ArcInfoField *>(
        aio_malloc_or_die(sizeof(ArcInfoField) * (items.size() ? items.size() : 1)));
    // The items are copied whole, so the name pointers now belong to the coverage and must not be
    // freed through the vector as well. The value arrays have records + 1 slots because records
    // count from 1; with 0 records there is still slot 0.
    for (size_t i = 0; i < items.size(); ++i) {
        (*out)[i] = items[i];
        (*out)[i].values = static_cast<ArcInfoValue *>(
            aio_malloc_or_die(sizeof(ArcInfoValue) * static_cast<size_t>(records + 1)));
    }
}

// The list of elements an object's number refers to; "arc 3" on a text object means text 3, not
// arc 3. Boxes fall under kNone and so are never restored by number.
enum Kind { kArc, kLabel, kText, kPolygon, kNone };

Kind kind_of(const VectorObject *o) {
    switch (o->type) {
    case VOBJ_POLY:
        return kArc;
    case VOBJ_POINT:
        return kLabel;
    case VOBJ_TEXT:
        return kText;
    case VOBJ_POLYGON:
        return kPolygon;
    default:
        return kNone;
    }
}

// The number of an "arc N" text, or 0; *at is left after it.
long element_number(const VectorObject *o, size_t *at) {
    *at = 0;
    if (!o->attrib || strncmp(o->attrib, "arc ", 4) != 0)
        return 0;
    // Scanning starts just behind "arc ". For "arc 7 12 3 4" the result is 7 and the values from
    // 12 on are left for the Converter method to read.
    size_t pos = 4;
    long n = 0;
    if (!arc_scan_int(o->attrib, &pos, &n) || n < 1)
        return 0;
    *at = pos;
    return n;
}

// Fills record k item by item, in table order, and stops at the first value missing, so later
// items keep what they had. Record k must exist already, which is why the callers compare the
// number with the table's record count first.
void read_record_values(const char *text, size_t *at, ArcInfoField *items, int count, int k) {
    for (int i = 0; i < count; ++i)
        if (!arc_text_read_value(text, at, items[i], k))
            return;
}

// Arcs from a line of points: pieces of at most 500 vertices, each beginning at the last vertex
// of the one before. The first piece is arc `first`; the others are new arcs. Returns the
// numbers of all pieces.
std::vector<int> make_arcs(ArcCoverage *c, int first, const std::vector<KSVDPoint> &points) {
    std::vector<int> arcs;
    size_t start = 0;
    int k = first;
    for (;;) {
        // With 1200 points the pieces take points 0 to 499, 499 to 998 and 998 to 1199, that is
        // 500, 500 and 202 vertices.
        const size_t n = std::min<size_t>(ARC_MAX_VERTICES, points.size() - start);
        // The reference is taken anew in each round, so none is held across ksmarc_add_arc below,
        // which adds to the array it points into.
        ArcArc &a = c->arcs[k];
        // If two objects name the same arc, the later one's vertices replace the earlier one's.
        aio_safe_free(a.vertices);
        a.vertex_count = static_cast<int32_t>(n);
        a.vertices = static_cast<double *>(aio_malloc_or_die(sizeof(double) * 2 * n));
        for (size_t i = 0; i < n; ++i) {
            a.vertices[2 * i] = points[start + i].x;
            a.vertices[2 * i + 1] = points[start + i].y;
        }
        arcs.push_back(k);
        if (start + n >= points.size())
            break;
        // Steps back one point so that the pieces join. This is reached only when points remain,
        // so the next piece has at least two: 1000 points end with a piece of points 998 and 999.
        start += n - 1;
        k = ksmarc_add_arc(c);
    }
    for (int a : arcs) {
        const int lpoly = c->arcs[a].lpoly, rpoly = c->arcs[a].rpoly;
        // The polygons an arc names may not be there yet; only the arc's own box matters now.
        c->arcs[a].lpoly = c->arcs[a].rpoly = 0;
        ksmarc_recompute_arc_bbox(c, a);
        c->arcs[a].lpoly = lpoly;
        c->arcs[a].rpoly = rpoly;
    }
    return arcs;
}

std::vector<KSVDPoint> points_of(const VectorObject *o) {
    std::vector<KSVDPoint> p;
    if (o->type == VOBJ_BOX) {
        // The four corners with the first repeated, so a box is already closed and its caller must
        // not ask for closing again.
        p = {{o->x1, o->y1}, {o->x2, o->y1}, {o->x2, o->y2}, {o->x1, o->y2}, {o->x1, o->y1}};
        return p;
    }
    for (int i = 0; i < o->poly.npts; ++i)
        p.push_back(o->poly.pts[i]);
    return p;
}

// Writes one object into the coverage per call. A number above 0 means that element has been
// created and is filled in place; otherwise a new one is appended. In either case `at` is the
// position in the attribute text just behind the number.
struct Converter {
    ArcCoverage *c;
    Tables &t;

    void arc_from(const VectorObject *o, long number, size_t at, bool closed) {
        std::vector<KSVDPoint> points = points_of(o);
        if (closed && !points.empty())
            points.push_back(points.front());
        // Tested before an arc is added, so a line too short to draw leaves no empty arc behind.
        if (points.size() < 2)
            return;
        const int k = number > 0 ? static_cast<int>(number) : ksmarc_add_arc(c);
        if (number > 0) {
            ArcArc &a = c->arcs[k];
            const char *text = o->attrib;
            // Starts from the present values, so those behind the first missing number are written
            // back unchanged.
            long v[5] = {a.id, a.fnode, a.tnode, a.lpoly, a.rpoly};
            for (long &x : v)
                if (!arc_scan_int(text, &at, &x))
                    break;
            a.id = static_cast<int32_t>(v[0]);
            a.fnode = static_cast<int32_t>(v[1]);
            a.tnode = static_cast<int32_t>(v[2]);
            a.lpoly = static_cast<int32_t>(v[3]);
            a.rpoly = static_cast<int32_t>(v[4]);
            if (c->arc_attributes && k <= c->aat_count)
                read_record_values(text, &at, c->aat_items, c->aat_item_count, k);
        }
        // The attribute record has been read by now, as the loop below copies it from arc k to the
        // further pieces. The first entry of pieces is k itself, so that loop starts at 1.
        const std::vector<int> pieces = make_arcs(c, k, points);
        for (size_t i = 1; i < pieces.size(); ++i) {
            c->arcs[pieces[i]].id = 0;
            if (c->arc_attributes) {
                if (c->aat_item_count > 6 && c->aat_items[6].type == 5)
                    c->aat_items[6].values[pieces[i]].integer = 0;
                ksmarc_copy_attribute(c, k, pieces[i], ARC_TABLE_AAT);
            }
        }
    }

    void label_from(const VectorObject *o, long number, size_t at) {
        const int k = number > 0 ? static_cast<int>(number) : ksmarc_add_point(c);
        ArcLabel &l = c->labels[k];
        // Clears the mark that the numbering step puts on each label it creates ahead; labels no
        // object claims keep it.
        l.deleted = 0;
        l.x = o->x;
        l.y = o->y;
        if (number > 0) {
            // The polygon is looked for only once the id was found, since the values are told
            // apart by their order alone.
            long id = l.id, poly = l.polygon;
            if (arc_scan_int(o->attrib, &at, &id))
                arc_scan_int(o->attrib, &at, &poly);
            l.id = static_cast<int32_t>(id);
            l.polygon = static_cast<int32_t>(poly);
            if (c->lab_attributes && k <= c->pat_count)
                read_record_values(o->attrib, &at, c->pat_items, c->pat_item_count, k);
        }
    }

    void text_from(const VectorObject *o, long number, size_t at) {
        const int k = number > 0 ? static_cast<int>(number) : ksmarc_add_text(c);
        ArcText &x = c->texts[k];
        // One placement point at the object's own position is the default, and it also replaces
        // the -1 that marks an absent text. A restored text may overwrite it further down.
        x.placement_count = 1;
        x.placement[0][0] = o->x;
        x.placement[0][1] = o->y;
        x.height = o->text.size;
        const char *chars = o->text.first_line ? o->text.first_line->text : "";
        // Only the first line of the object's text is used, cut to ARC_TEXT_CHARS - 1 characters.
        // An empty text keeps a null pointer and a count of 0.
        const size_t n = std::min<size_t>(strlen(chars), ARC_TEXT_CHARS - 1);
        aio_safe_free(x.chars);
        x.chars = nullptr;
        x.char_count = static_cast<int32_t>(n);
        if (n > 0) {
            x.chars = static_cast<char *>(aio_malloc_or_die(n + 1));
            memcpy(x.chars, chars, n);
        }
        if (number <= 0)
            return;
        const char *text = o->attrib;
        long value_a = 0, count = 0;
        if (!arc_scan_int(text, &at, &value_a) || !arc_scan_int(text, &at, &count))
            return;
        x.value_a = static_cast<int32_t>(value_a);
        if (count < 0 || count > 4)
            return;
        // The count is stored only after every point was read, so a text that breaks off never
        // claims more placements than it gave. The leader points below follow the same rule.
        for (long i = 0; i < count; ++i)
            if (!arc_scan_double(text, &at, &x.placement[i][0]) ||
                !arc_scan_double(text, &at, &x.placement[i][1]))
                return;
        x.placement_count = static_cast<int32_t>(count);
        long leaders = 0;
        if (!arc_scan_int(text, &at, &leaders) || leaders < 0 || leaders > 3)
            return;
        for (long i = 0; i < leaders; ++i)
            if (!arc_scan_double(text, &at, &x.leader[i][0]) ||
                !arc_scan_double(text, &at, &x.leader[i][1]))
                return;
        x.leader_count = static_cast<int32_t>(leaders);
        long value_c = 0;
        if (arc_scan_double(text, &at, &x.value_b) && arc_scan_int(text, &at, &value_c))
            x.value_c = static_cast<int32_t>(value_c);
    }

    // Restores a polygon from its attribute text alone; the object's own points are not used, as
    // the outline lies in the arcs. The number must be at least 1 and the polygon must exist. Each
    // part takes effect once it is complete, so a text cut in the label list still leaves the arc
    // list restored.
    void polygon_from(const VectorObject *o, long number, size_t at) {
        ArcPolygon &p = c->polygons[number];
        ArcCentroid &ct = c->centroids[number];
        const char *text = o->attrib;
        const size_t left = strlen(text);
        if (!arc_scan_double(text, &at, &p.xmin) || !arc_scan_double(text, &at, &p.ymin) ||
            !arc_scan_double(text, &at, &p.xmax) || !arc_scan_double(text, &at, &p.ymax))
            return;
        long count = 0;
        // Every entry takes at least three characters of the text.
        if (!arc_scan_int(text, &at, &count) || count < 0 || static_cast<size_t>(count) > left)
            return;
        // Collected apart from the polygon, three numbers to an entry, so that a cut list leaves
        // the old arcs and their count in agreement. The extra slot in the allocation keeps its
        // size above zero for an empty list.
        std::vector<int32_t> entries;
        for (long i = 0; i < 3 * count; ++i) {
            long v = 0;
            if (!arc_scan_int(text, &at, &v))
                return;
            entries.push_back(static_cast<int32_t>(v));
        }
        aio_safe_free(p.arcs);
        p.arcs = static_cast<int32_t *>(aio_malloc_or_die(sizeof(int32_t) * (entries.size() + 1)));
        if (!entries.empty())
            memcpy(p.arcs, entries.data(), sizeof(int32_t) * entries.size());
        p.arc_count = static_cast<int32_t>(count);
        long labels = 0;
        if (!arc_scan_double(text, &at, &ct.x) || !arc_scan_double(text, &at, &ct.y) ||
            !arc_scan_int(text, &at, &labels) || labels < 0 || static_cast<size_t>(labels) > left)
            return;
        std::vector<int32_t> numbers;
        for (long i = 0; i < labels; ++i) {
            long v = 0;
            if (!arc_scan_int(text, &at, &v))
                return;
            numbers.push_back(static_cast<int32_t>(v));
        }
        aio_safe_free(ct.labels);
        ct.labels =
            static_cast<int32_t *>(aio_malloc_or_die(sizeof(int32_t) * (numbers.size() + 1)));
        if (!numbers.empty())
            memcpy(ct.labels, numbers.data(), sizeof(int32_t) * numbers.size());
        ct.label_count = static_cast<int32_t>(labels);
        if (c->pal_attributes && number <= c->pat_count)
            read_record_values(text, &at, c->pat_items, c->pat_item_count,
                               static_cast<int>(number));
    }
};

} // namespace

extern "C" int ksmarc_ksv_to_arc_cover(const DatasetHeader *header, const VectorFile *file,
                                       VectorObject *first, ArcCoverage **coverage) {
    if (!coverage || *coverage)
        return fail("handed a NON NULL cover ptr\n");
    if (!header || !file || !first)
        return fail("handed NULL ksv ptrs\n");
    ArcCoverage *c = nullptr;
    if (ksmarc_new_cover(&c) != 0)
        return fail("creating new cover has failed\n");
    double max_x = 0, max_y = 0, min_x = 0, min_y = 0;
    // The maxima come before the minima in this call; swapping them would turn the coverage's box
    // inside out.
    if (v_calc_extents_of_dataset(header, first, &max_x, &max_y, &min_x, &min_y) != 0) {
        ksmarc_unload_cover(&c);
        return fail("seen unknown vector object type during find_extents_of_dataset()\n");
    }
    c->xmin = min_x;
    c->ymax = max_y;
    c->xmax = max_x;
    c->ymin = min_y;

    Tables t;
    read_comments(c, header->Comments, t);
    if (!t.aat.empty()) {
        // Installed with no records before any arc is added, so that attributes are in force when
        // the arcs are created.
        install_table(t.aat, t.aat_length, 0, &c->aat_items, &c->aat_item_count,
                      &c->aat_record_length);
        c->arc_attributes = c->aat_present = 1;
    }
    // A PAT of the labels grows with them; one of the polygons is made after them, below.
    const bool label_pat = !t.pat.empty() && t.pat_kind == 1;
    // The kind decides who owns the table: 1 gives it to the labels, anything else to the
    // polygons. One coverage never gets both here.
    const bool polygon_pat = !t.pat.empty() && t.pat_kind != 1;
    if (label_pat) {
        install_table(t.pat, t.pat_length, 0, &c->pat_items, &c->pat_item_count,
                      &c->pat_record_length);
        c->lab_attributes = c->pat_present = 1;
    }

    // Numbers: in coverage mode an "arc N" object takes N; the others come after the largest.
    long objects = 0, largest[4] = {0, 0, 0, 0};
    for (VectorObject *o = first; o; o = o->next)
        ++objects;
    for (VectorObject *o = first; o && t.coverage_mode; o = o->next) {
        const Kind k = kind_of(o);
        size_t at = 0;
        const long n = o->page_flag || k == kNone ? 0 : element_number(o, &at);
        // With 10 objects the largest number accepted is 10 + 1048576 = 1048586. The test must
        // come before the elements are created, as the loops below make as many as the largest
        // number says.
        if (n > objects + kNumberSlack) {
            // The polygon table is not installed yet, so its names still belong to t; those of the
            // other tables go with the coverage.
            if (polygon_pat)
                for (ArcInfoField &f : t.pat)
                    aio_safe_free(f.name);
            ksmarc_unload_cover(&c);
            return fail("element number " + std::to_string(n) + " is out of range\n");
        }
        if (n > largest[k])
            largest[k] = n;
    }
    // Numbers never used get empty elements: label points marked unused and texts marked
    // absent, as an empty record reads, so that they do not come back as objects at the origin.
    // Each add looks back only to its neighbour here, so that a large number costs no more than
    // its elements.
    while (c->arc_count < largest[kArc])
        ksmarc_add_arc(c);
    // If the largest label number is 5, labels 1 to 5 are made and marked. Objects numbered 2 and
    // 5 later clear their marks, and 1, 3 and 4 stay unused.
    const int first_label = c->lab_count + 1;
    while (c->lab_count < largest[kLabel])
        ksmarc_add_point(c);
    for (int k = first_label; k <= c->lab_count; ++k)
        c->labels[k].deleted = 1;
    while (c->txt_count < largest[kText]) {
        const int k = ksmarc_add_text(c);
        c->texts[k].placement_count = -1;
    }
    while (c->pal_count < largest[kPolygon])
        ksmarc_add_polygon(c);
    if (polygon_pat) {
        install_table(t.pat, t.pat_length, c->pal_count, &c->pat_items, &c->pat_item_count,
                      &c->pat_record_length);
        // The values ksmarc_add_polygon gives a new polygon's record.
        ArcInfoField *items = c->pat_items;
        const int n = c->pat_item_count;
        // Items of type 6 are held as real and those of type 5 as integer, so the type is tested
        // before each write. Record 1 begins -1, 1, 1 and record 2 begins 1, 1, 2. These are
        // starting values that polygon_from may overwrite from the text.
        for (int k = 1; k <= c->pal_count; ++k) {
            if (n > 0 && items[0].type == 6)
                items[0].values[k].real = k == 1 ? -1.0 : 1.0;
            if (n > 1 && items[1].type == 6)
                items[1].values[k].real = 1.0;
            if (n > 2 && items[2].type == 5)
                items[2].values[k].integer = k;
        }
        c->pat_count = c->pal_count;
        c->pal_attributes = c->pat_present = 1;
    }

    Converter conv{c, t};
    // The second pass must skip page objects and read numbers just as the first did: the elements
    // exist only up to the largest number found there, and the methods index without a further
    // test.
    for (VectorObject *o = first; o; o = o->next) {
        if (o->page_flag)
            continue;
        const Kind k = kind_of(o);
        size_t at = 0;
        const long n = t.coverage_mode && k != kNone ? element_number(o, &at) : 0;
        switch (o->type) {
        case VOBJ_POLY:
            if (o->poly.npts > 1)
                conv.arc_from(o, n, at, false);
            break;
        case VOBJ_POINT:
            conv.label_from(o, n, at);
            break;
        case VOBJ_TEXT:
            conv.text_from(o, n, at);
            break;
        case VOBJ_POLYGON:
            // A numbered polygon restores its record and lists, while a plain one has only its
            // outline to give and becomes a new closed arc.
            if (n > 0)
                conv.polygon_from(o, n, at);
            else
                conv.arc_from(o, 0, 0, true);
            break;
        case VOBJ_BOX:
            conv.arc_from(o, 0, 0, false);
            break;
        default:
            break;
        }
    }
    // Done after all objects, so that polygon 1 ends up with these entries and values whatever its
    // attribute text said. A table without any polygon gets one first, since index 1 must exist.
    if (c->pal_attributes) {
        if (c->pal_count == 0)
            ksmarc_add_polygon(c);
        ArcPolygon &outer = c->polygons[1];
        aio_safe_free(outer.arcs);
        outer.arcs = static_cast<int32_t *>(aio_malloc_or_die(sizeof(int32_t) * 6));
        outer.arcs[3] = 1; // entries (0, 0, 0) and (1, 0, 0)
        outer.arc_count = 2;
        if (c->pat_count >= 1) {
            if (c->pat_item_count > 0 && c->pat_items[0].type == 6)
                c->pat_items[0].values[1].real = -1.0;
            if (c->pat_item_count > 1 && c->pat_items[1].type == 6)
                c->pat_items[1].values[1].real = 1.0;
        }
    }
    *coverage = c;
    return 0;
}
