// Saving a coverage in memory as a new coverage of a workspace: its files in the workspace's
// flavour (workstation: big-endian, INFO tables registered; dBASE: little-endian with prefixes and
// dBASE tables), headers written last by seeking back.
#include "arc_bytes.h"
#include "arc_coverage_internal.h"
#include "arc_info_tables.h"
#include "arc_internal.h"
#include "arc_out_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace arcinfo;

namespace {

// Writes a coverage held in memory as a new directory of files. ksmarc_save_cover settles the
// flavour, naming, byte order and precision, stores them in a Target, and passes that to one
// writer per file. Arcs, polygons, centroids and texts share write_indexed, which pairs a data
// file with an index; the dBASE tables share write_dbf. The element arrays are read from index 1.
// Each step records its own message on failure, and MadeBySave then removes what was created
// unless the save reached its end, where the INFO tables are registered.
struct Target {
    std::string dir; // workspace/cover
    std::string cover;
    // Points at one of the literals suffix() returns, so nothing has to own it.
    const char *sfx;
    bool big;
    bool dbl;
    bool dbase;
    int prefix; // 256 in a dBASE workspace
    // Offset of the first record: the prefix, if there is one, plus the 100 bytes of the main
    // header.
    int header; // 356 or 100
};

// The 100-byte main header of a binary coverage file.
void main_header(uint8_t *h, int magic, int kind, int offset8, int64_t length_words, bool big) {
    // Fields not set below stay zero. The length is in 16-bit words and counts this header, so a
    // file of 32868 bytes has 16434.
    memset(h, 0, 100);
    put_i32(h, magic, big);
    put_i32(h + 4, kind, big);
    put_i32(h + 8, offset8, big);
    put_i32(h + 24, static_cast<int32_t>(length_words), big);
}

// The dBASE flavour's 256-byte prefix in front of a main header.
bool write_prefix(OutFile &f, int64_t length_words, bool big) {
    // The length is the one the main header holds and leaves out these 256 bytes. The seek moves
    // the file's position, so the length must be worked out before this call.
    uint8_t p[256] = {};
    put_i16(p, 1024, big);
    put_i32(p + 2, static_cast<int32_t>(length_words), big);
    return f.seek(0) && f.write(p, sizeof p);
}

// Messages of one indexed file pair, in the pattern of the arc file's.
struct IndexedNames {
    // Base names without suffix. The create messages take no argument, whereas the write messages
    // take the cover name.
    const char *data, *index;
    const char *create_data, *create_index, *write_data, *write_index;
};

// An indexed file pair written record by record; `record` fills the bytes of record k (head
// included) and says whether it is a real record or an empty one.
template <class Fill>
bool write_indexed(const Target &t, const IndexedNames &n, int count, int magic, int kind,
                   Fill record) {
    // Records go out first and headers after them, because the data length is known only once the
    // last record is written. Either file's destructor closes it on an early return.
    OutFile data, index;
    if (!data.create(t.dir + "/" + n.data + t.sfx))
        return save_failed(n.create_data), false;
    if (!index.create(t.dir + "/" + n.index + t.sfx))
        return save_failed(n.create_index), false;
    const std::string dname = std::string("'") + n.data + "'";
    const std::string iname = std::string("'") + n.index + "'";
    // Leaves room for the headers, which are filled in at the end: the first record starts at byte
    // 100, or at 356 with the prefix.
    if (!data.seek(t.header))
        return save_failed("unable to seek past header record on file %s\n", dname), false;
    if (!index.seek(t.header))
        return save_failed("unable to seek past header record on file %s\n", iname), false;
    std::vector<uint8_t> rec;
    for (int k = 1; k <= count; ++k) {
        rec.clear();
        // The callback must leave at least 8 bytes in the record, for the number and length are
        // stored over them below.
        const bool real = record(k, rec);
        // The length leaves out the 8-byte record head. A single-precision arc with 3 vertices
        // takes 32 + 3 * 8 = 56 bytes, so its length is 24 words.
        const int64_t words = (static_cast<int64_t>(rec.size()) - 8) / 2;
        // Taken before the write, as it is the record's start. It counts words from the main
        // header and not from the prefix, so the first record is at 50 in both flavours: 100 / 2,
        // or (356 - 256) / 2. An empty record gets position 0 and number 0, yet is still written
        // and indexed, which keeps index entry k with element k.
        const int64_t position = real ? (data.position() - t.prefix) / 2 : 0;
        put_i32(rec.data(), real ? k : 0, t.big);
        put_i32(rec.data() + 4, static_cast<int32_t>(words), t.big);
        if (!data.write(rec.data(), rec.size()))
            return save_failed(n.write_data, t.cover), false;
        uint8_t entry[8];
        put_i32(entry, static_cast<int32_t>(position), t.big);
        put_i32(entry + 4, static_cast<int32_t>(words), t.big);
        if (!index.write(entry, sizeof entry))
            return save_failed(n.write_index, t.cover), false;
    }
    // Pushes the records out now, so that a full disk is reported as a failed record write and not
    // as a failed header.
    if (!data.flush())
        return save_failed(n.write_data, t.cover), false;
    if (!index.flush())
        return save_failed(n.write_index, t.cover), false;
    // Must come before the seek back, which resets the position to the header. The index length
    // needs no position: 3 entries give (3 * 8 + 100) / 2 = 62 words.
    const int64_t data_words = (data.position() - t.prefix) / 2;
    const int64_t index_words = (int64_t{count} * 8 + 100) / 2;
    uint8_t head[100];
    main_header(head, magic, kind, 0, data_words, t.big);
    if (!data.seek(t.prefix))
        return save_failed("unable to seek to header record on file %s\n", dname), false;
    if (!data.write(head, sizeof head) || !data.flush())
        return save_failed("unable to write the header record on file %s\n", dname), false;
    // The index repeats the data file's header; just the length differs.
    main_header(head, magic, kind, 0, index_words, t.big);
    if (!index.seek(t.prefix))
        return save_failed("unable to seek to header record on file %s\n", iname), false;
    if (!index.write(head, sizeof head) || !index.flush())
        return save_failed("unable to write the header record on file %s\n", iname), false;
    // The prefix goes at byte 0, in front of the main header just written at 256.
    if (t.dbase) {
        if (!write_prefix(data, data_words, t.big) || !data.flush())
            return save_failed("unable to write the header record on file %s\n", dname), false;
        if (!write_prefix(index, index_words, t.big) || !index.flush())
            return save_failed("unable to write the header record on file %s\n", iname), false;
    }
    if (!data.close())
        return save_failed(n.write_data, t.cover), false;
    if (!index.close())
        return save_failed(n.write_index, t.cover), false;
    return true;
}

// Stores 8 or 4 bytes according to the precision, so callers must step their offsets by the same
// width. The record must already have its full size; this doesn't grow it.
void put_real_at(std::vector<uint8_t> &rec, size_t at, double v, const Target &t) {
    put_real(rec.data() + at, v, t.dbl, t.big);
}

bool save_arcs(const Target &t, const ArcCoverage *c) {
    static const IndexedNames names = {"arc",
                                       "arx",
                                       "unable to create the file 'arc'\n",
                                       "unable to create the index file 'arx'\n",
                                       "unable to write the arc file (arc) in cover %s\n",
                                       "unable to write the arc index file (arx) in cover %s\n"};
    const int step = t.dbl ? 8 : 4;
    return write_indexed(
        t, names, c->arc_count, 9994, t.dbl ? -1 : 1, [&](int k, std::vector<uint8_t> &rec) {
            const ArcArc &a = c->arcs[k];
            // An arc without vertices becomes an empty record of 32 bytes: its id, nodes and
            // polygons are still stored, with a vertex count of 0.
            const bool real = a.vertex_count > 0;
            const int n = real ? a.vertex_count : 0;
            rec.assign(32 + static_cast<size_t>(n) * 2 * step, 0);
            put_i32(rec.data() + 8, a.id, t.big);
            put_i32(rec.data() + 12, a.fnode, t.big);
            put_i32(rec.data() + 16, a.tnode, t.big);
            put_i32(rec.data() + 20, a.lpoly, t.big);
            put_i32(rec.data() + 24, a.rpoly, t.big);
            put_i32(rec.data() + 28, n, t.big);
            // The vertices are one flat array of x and y in turn, hence two reals per vertex.
            for (int i = 0; i < 2 * n; ++i)
                put_real_at(rec, 32 + static_cast<size_t>(i) * step, a.vertices[i], t);
            return real;
        });
}

// Decides for both the polygon and the centroid file, so the same k is empty in both. It reads
// centroids at a polygon's index, which relies on the equal counts that ksmarc_save_cover insists
// on.
bool polygon_written(const ArcCoverage *c, int k) {
    return c->polygons[k].arc_count > 0 && c->centroids[k].label_count != -1;
}

bool save_polygons(const Target &t, const ArcCoverage *c) {
    static const IndexedNames names = {
        "pff",
        "pfx",
        "unable to create the polygon file 'pff'\n",
        "unable to create the index file 'pfx'\n",
        "unable to write the polygon file (pff) in cover %s\n",
        "unable to write the polygon index file (pfx) in cover %s\n"};
    const int step = t.dbl ? 8 : 4;
    // The record head, four reals for the box and the arc count: 8 + 4 * 4 + 4 = 28 bytes, or 8 +
    // 4 * 8 + 4 = 44 in double precision.
    const size_t head = t.dbl ? 44 : 28;
    return write_indexed(t, names, c->pal_count, 9994, t.dbl ? 1011 : 11,
                         [&](int k, std::vector<uint8_t> &rec) {
                             const ArcPolygon &p = c->polygons[k];
                             const bool real = polygon_written(c, k);
                             const int n = real ? p.arc_count : 0;
                             rec.assign(head + static_cast<size_t>(n) * 12, 0);
                             put_real_at(rec, 8, p.xmin, t);
                             put_real_at(rec, 8 + step, p.ymin, t);
                             put_real_at(rec, 8 + 2 * step, p.xmax, t);
                             put_real_at(rec, 8 + 3 * step, p.ymax, t);
                             // The count sits in the last 4 bytes before the arcs. Each arc takes
                             // three integers, hence 12 bytes per arc above and 3 * n values
                             // below.
                             put_i32(rec.data() + head - 4, n, t.big);
                             for (int i = 0; i < 3 * n; ++i)
                                 put_i32(rec.data() + head + 4 * i, p.arcs[i], t.big);
                             return real;
                         });
}

bool save_centroids(const Target &t, const ArcCoverage *c) {
    static const IndexedNames names = {
        "cnt",
        "cnx",
        "unable to create the centroid file 'cnt'\n",
        "unable to create the index file 'cnx'\n",
        "unable to write the centriod file (cnt) in cover %s\n",
        "unable to write the centriod index file (cnx) in cover %s\n"};
    // The record head, the two coordinates and the label count: 8 + 2 * 4 + 4 = 20 bytes, or 8 + 2
    // * 8 + 4 = 28 in double precision.
    const size_t head = t.dbl ? 28 : 20;
    return write_indexed(t, names, c->cnt_count, 9994, t.dbl ? -14 : 14,
                         [&](int k, std::vector<uint8_t> &rec) {
                             const ArcCentroid &ct = c->centroids[k];
                             const bool real = polygon_written(c, k);
                             // An empty record holds no labels but keeps its coordinates, which
                             // are stored whether or not the polygon is written.
                             const int n = real ? ct.label_count : 0;
                             rec.assign(head + static_cast<size_t>(n) * 4, 0);
                             put_real_at(rec, 8, ct.x, t);
                             put_real_at(rec, t.dbl ? 16 : 12, ct.y, t);
                             put_i32(rec.data() + head - 4, n, t.big);
                             for (int i = 0; i < n; ++i)
                                 put_i32(rec.data() + head + 4 * i, ct.labels[i], t.big);
                             return real;
                         });
}

bool save_texts(const Target &t, const ArcCoverage *c) {
    static const IndexedNames names = {"txt",
                                       "txx",
                                       "unable to create the file 'txt'\n",
                                       "unable to create the index file 'txx'\n",
                                       "unable to write the txt file in cover %s\n",
                                       "unable to write the txx file in cover %s\n"};
    return write_indexed(
        t, names, c->txt_count, 9994, t.dbl ? -67 : 16, [&](int k, std::vector<uint8_t> &rec) {
            const ArcText &x = c->texts[k];
            const bool real = x.placement_count > 0;
            // An empty text has the size of a record with no characters and no double-precision
            // points; all of it is zero.
            if (!real) {
                rec.assign(t.dbl ? 152 : 92, 0);
                return false;
            }
            const int chars = x.chars ? static_cast<int>(strlen(x.chars)) : 0;
            // Rounds the text up to a multiple of 4 bytes: 5 characters take (5 + 3) / 4 * 4 = 8.
            // The record keeps the true count of 5 beside it.
            const size_t padded = static_cast<size_t>(chars + 3) / 4 * 4;
            // The limits come from the fixed slots of the single-precision record: four placement
            // points fill bytes 16 to 47 and three leader points bytes 52 to 75. A further point
            // would overwrite the leader count at 48 or the height at 76. The limited counts are
            // the ones stored, so they match the points in the record.
            const int tp = x.placement_count > 4 ? 4 : x.placement_count;
            const int m = x.leader_count < 0 ? 0 : x.leader_count > 3 ? 3 : x.leader_count;
            if (t.dbl) {
                // Here the points follow the text instead of having fixed slots, so the size
                // depends on their number. With 5 characters, one leader point and two placement
                // points it is 152 + 8 + 16 * 3 = 208 bytes.
                rec.assign(152 + padded + 16 * static_cast<size_t>(m + tp), 0);
                put_i32(rec.data() + 12, x.value_a, t.big);
                put_f32(rec.data() + 16, static_cast<float>(x.value_b), t.big);
                put_i32(rec.data() + 20, x.value_c, t.big);
                put_i32(rec.data() + 24, tp, t.big);
                put_i32(rec.data() + 32, chars, t.big);
                put_i32(rec.data() + 36, m, t.big);
                put_f64(rec.data() + 120, x.height, t.big);
                // Blanks first, then the characters over them, so the rounded-up end holds blanks
                // and not zeros.
                memset(rec.data() + 144, ' ', padded);
                memcpy(rec.data() + 144, x.chars, static_cast<size_t>(chars));
                // The leader points come first and the placement points after them; `at` runs on
                // from one loop into the next.
                size_t at = 144 + padded;
                for (int i = 0; i < m; ++i, at += 16) {
                    put_f64(rec.data() + at, x.leader[i][0], t.big);
                    put_f64(rec.data() + at + 8, x.leader[i][1], t.big);
                }
                for (int i = 0; i < tp; ++i, at += 16) {
                    put_f64(rec.data() + at, x.placement[i][0], t.big);
                    put_f64(rec.data() + at + 8, x.placement[i][1], t.big);
                }
                return true;
            }
            // The text starts at the fixed offset 92. Point slots that aren't used stay zero, so
            // the size depends on the text alone.
            rec.assign(92 + padded, 0);
            put_i32(rec.data() + 8, x.value_a, t.big);
            put_i32(rec.data() + 12, tp, t.big);
            for (int i = 0; i < tp; ++i) {
                put_f32(rec.data() + 16 + 8 * i, static_cast<float>(x.placement[i][0]), t.big);
                put_f32(rec.data() + 20 + 8 * i, static_cast<float>(x.placement[i][1]), t.big);
            }
            put_i32(rec.data() + 48, m, t.big);
            for (int i = 0; i < m; ++i) {
                put_f32(rec.data() + 52 + 8 * i, static_cast<float>(x.leader[i][0]), t.big);
                put_f32(rec.data() + 56 + 8 * i, static_cast<float>(x.leader[i][1]), t.big);
            }
            put_f32(rec.data() + 76, static_cast<float>(x.height), t.big);
            put_f32(rec.data() + 80, static_cast<float>(x.value_b), t.big);
            put_i32(rec.data() + 84, x.value_c, t.big);
            put_i32(rec.data() + 88, chars, t.big);
            memset(rec.data() + 92, ' ', padded);
            memcpy(rec.data() + 92, x.chars, static_cast<size_t>(chars));
            return true;
        });
}

// A dBASE file of numeric fields: the header, the descriptors, the records that `row` gives
// (each the deletion byte and the field texts) and the end mark.
struct DbfField {
    // The width is used twice: in the field descriptor and in the record length. The row callback
    // must add texts of just these widths in the same order, or the later fields shift.
    const char *name;
    int width, decimals;
};

template <class Row>
bool write_dbf(const std::string &path, const std::vector<DbfField> &fields, int records, Row row,
               bool big) {
    OutFile f;
    // An existing file is emptied, which lets the polygon and the label step both write pat.dbf in
    // one save.
    if (!f.create(path, true))
        return false;
    // Starts at 1 for the deletion byte; the four 14-byte fields of pat.dbf then make 57.
    int length = 1;
    for (const DbfField &d : fields)
        length += d.width;
    // The header and the descriptors are written directly on the descriptor. That keeps the order
    // only because the buffer is still empty here; sync_position then takes over the offset they
    // reached.
    if (ksmarc_dbf_write_header(f.fd(), records, static_cast<int>(fields.size()), length,
                                big ? 1 : 0) != 0)
        return false;
    for (const DbfField &d : fields)
        if (ksmarc_dbf_write_field_descriptor(f.fd(), d.name, d.width, d.decimals) != 0)
            return false;
    f.sync_position();
    const uint8_t end_of_header = 0x0D, end_of_file = 0x1A;
    if (!f.write(&end_of_header, 1))
        return false;
    std::string text;
    for (int k = 1; k <= records; ++k) {
        text.assign(1, ' ');
        row(k, text);
        // Forces every record to the length announced in the header, since a reader finds record k
        // by multiplying.
        text.resize(static_cast<size_t>(length), '\0');
        if (!f.write(text.data(), text.size()))
            return false;
    }
    // close is reached only if the end mark was taken, and its result covers whatever was still in
    // the buffer. On the other paths the destructor closes the file.
    return f.write(&end_of_file, 1) && f.close();
}

// A 14-byte "%E" field: the characters and, for a positive value, the terminating zero byte.
void e_field(std::string &text, double v) {
    std::string e = dbase_e_format(v);
    // Zero is the 13 characters "0.000000E+000" plus one zero byte; "-1.500000E+000" already fills
    // all 14.
    e.resize(14, '\0');
    text += e;
}

void fixed_field(std::string &text, const char *format, double v, size_t width) {
    char b[64];
    snprintf(b, sizeof b, format, v);
    std::string s = b;
    // Cuts as well as fills: a number too long for its field loses its end rather than pushing the
    // next field along.
    s.resize(width, ' ');
    text += s;
}

void int_field(std::string &text, const char *format, int v, size_t width) {
    char b[32];
    snprintf(b, sizeof b, format, v);
    std::string s = b;
    // The formats in use already align to the right at the field width, so this changes the text
    // only when the number is longer than the field.
    s.resize(width, ' ');
    text += s;
}

bool save_pat_dbf(const Target &t, int records) {
    return write_dbf(
        t.dir + "/pat.dbf",
        {{"AREA", 14, 6}, {"PERIMETER", 14, 6}, {"COVER#", 14, 0}, {"COVER_ID", 14, 0}}, records,
        [](int k, std::string &text) {
            // The area and perimeter are written as zero for each record. The last two fields
            // follow from the record number: the first record gets 1 and 0, the second 2 and 1.
            e_field(text, 0.0);
            e_field(text, 0.0);
            int_field(text, "%14d", k, 14);
            int_field(text, "%14d", k - 1, 14);
        },
        t.big);
}

// Reports through `written` how many records the file holds. For a workstation coverage this
// becomes the record count of the TIC table, so it must count records written and not tics in
// memory.
bool save_tics(const Target &t, const ArcCoverage *c, int *written) {
    *written = 0;
    if (t.dbase) {
        const std::string path = t.dir + "/tic.dbf";
        const bool ok = write_dbf(
            path, {{"IDTIC", 11, 0}, {"XTIC", 14, 6}, {"YTIC", 14, 6}}, c->tic_count,
            [&](int k, std::string &text) {
                int_field(text, "%11d", c->tics[k].id, 11);
                e_field(text, c->tics[k].x);
                e_field(text, c->tics[k].y);
            },
            t.big);
        if (!ok)
            return save_failed("unable to create the tic file '%s'\n", "tic.dbf"), false;
        *written = c->tic_count;
        return true;
    }
    const std::string name = std::string(t.dbl ? "dbltic" : "tic") + t.sfx;
    OutFile f;
    if (!f.create(t.dir + "/" + name))
        return save_failed("unable to create the tic file '%s'\n", name), false;
    // The id and two reals: 4 + 2 * 4 = 12 bytes or 4 + 2 * 8 = 20. There is no header; the INFO
    // table describes the layout.
    const int size = t.dbl ? 20 : 12;
    for (int k = 1; k <= c->tic_count; ++k) {
        const ArcTic &tic = c->tics[k];
        if (tic.deleted)
            continue;
        uint8_t rec[20];
        put_i32(rec, tic.id, t.big);
        put_real(rec + 4, tic.x, t.dbl, t.big);
        put_real(rec + (t.dbl ? 12 : 8), tic.y, t.dbl, t.big);
        // The buffer is sized for double precision, and only the first 12 bytes go out in single.
        if (!f.write(rec, static_cast<size_t>(size)))
            return save_failed("unable to write the tic file in cover %s\n", t.cover), false;
        ++*written;
    }
    // The last records may still be in the buffer, so a full disk can show up as late as here.
    if (!f.close())
        return save_failed("unable to write the tic file in cover %s\n", t.cover), false;
    return true;
}

// Labels have no index file: the records are of one size and follow each other without gaps. As in
// write_indexed, the header is written last, because deleted labels make the number of records
// unknown beforehand.
bool save_labels(const Target &t, const ArcCoverage *c) {
    OutFile f;
    if (!f.create(t.dir + "/lab" + t.sfx))
        return save_failed("unable to create the label(point) file 'lab'\n"), false;
    if (!f.seek(t.header))
        return save_failed("unable to seek past header record on file 'lab'\n"), false;
    // Two integers and three coordinate pairs: 8 + 6 * 4 = 32 bytes, or 8 + 6 * 8 = 56 in double
    // precision.
    const int size = t.dbl ? 56 : 32, step = t.dbl ? 8 : 4;
    int written = 0;
    for (int k = 1; k <= c->lab_count; ++k) {
        const ArcLabel &l = c->labels[k];
        if (l.deleted)
            continue;
        uint8_t rec[56];
        put_i32(rec, l.id, t.big);
        put_i32(rec + 4, l.polygon, t.big);
        // The label's own point is stored in all three pairs.
        for (int i = 0; i < 3; ++i) {
            put_real(rec + 8 + 2 * i * step, l.x, t.dbl, t.big);
            put_real(rec + 8 + (2 * i + 1) * step, l.y, t.dbl, t.big);
        }
        if (!f.write(rec, static_cast<size_t>(size)))
            return save_failed("unable to write the lab file in cover %s\n", t.cover), false;
        ++written;
    }
    // Counts the labels written, not lab_count. Ten in single precision give (10 * 32 + 100) / 2 =
    // 210 words. The header also carries the record size in words, 16 or 28.
    const int64_t words = (int64_t{written} * size + 100) / 2;
    uint8_t head[100];
    main_header(head, 9993, t.dbl ? -2 : 2, size / 2, words, t.big);
    if (!f.flush())
        return save_failed("unable to write the lab file in cover %s\n", t.cover), false;
    if (!f.seek(t.prefix))
        return save_failed("unable to seek to header record on file 'lab'\n"), false;
    // Main header, then prefix, then close, each only if the step before it worked. The length was
    // computed above, so the seeks do no harm to it.
    if (!f.write(head, sizeof head) || !f.flush() ||
        (t.dbase && (!write_prefix(f, words, t.big) || !f.flush())) || !f.close())
        return save_failed("unable to write the header record on file 'lab'\n"), false;
    // Takes the number of labels written, which keeps one table record for each label in the file.
    if (t.dbase && !save_pat_dbf(t, written))
        return save_failed("unable to create the pat file '%s'\n", "pat.dbf"), false;
    return true;
}

// Writes the AAT or PAT data as bare fixed-length records. The file says nothing about its layout;
// a reader depends on the item positions, widths and record length registered in INFO, so these
// must be final before this runs.
bool save_attribute_data(const Target &t, const ArcInfoField *items, int count, int length,
                         int records, const char *file, const char *create_message,
                         const char *write_message) {
    OutFile f;
    if (!f.create(t.dir + "/" + file + t.sfx))
        return save_failed(create_message), false;
    std::vector<uint8_t> rec(static_cast<size_t>(length));
    for (int k = 1; k <= records; ++k) {
        // Clears what the previous record left, because skipped items and gaps between items are
        // not written below.
        std::fill(rec.begin(), rec.end(), 0);
        for (int i = 0; i < count; ++i) {
            const ArcInfoField &it = items[i];
            // Positions count from 1. In a record of 8 bytes an item at 5 with width 4 just fits,
            // as 5 - 1 + 4 = 8; at 6 it would run past the end, so it is skipped and its bytes
            // stay zero.
            if (it.position < 1 || it.width < 0 || it.position - 1 + it.width > length)
                continue;
            uint8_t *p = rec.data() + it.position - 1;
            const ArcInfoValue &v = it.values[k];
            if (is_text_item(it)) {
                // Text is filled with blanks to the item's width. strnlen stops at that width, so
                // longer text is cut and no terminating zero is copied.
                memset(p, ' ', static_cast<size_t>(it.width));
                if (v.text)
                    memcpy(p, v.text, strnlen(v.text, static_cast<size_t>(it.width)));
            } else if (it.type == 5) {
                // Integers are written in widths 2 and 4; with another width the item stays zero.
                if (it.width == 2)
                    put_i16(p, v.integer, t.big);
                else if (it.width == 4)
                    put_i32(p, v.integer, t.big);
            } else if (it.type == 6) {
                // The item's own width picks the form, which set_real_widths has brought in line
                // with the coverage's precision for the standard real items.
                if (it.width == 4)
                    put_f32(p, static_cast<float>(v.real), t.big);
                else if (it.width == 8)
                    put_f64(p, v.real, t.big);
            }
        }
        if (!f.write(rec.data(), rec.size()))
            return save_failed(write_message, t.cover), false;
    }
    if (!f.close())
        return save_failed(write_message, t.cover), false;
    return true;
}

// Records of 12 bytes without a header: two integers and the value, which is single precision even
// in a double-precision coverage. Deleted entries are left out.
bool save_tolerances(const Target &t, const ArcCoverage *c) {
    OutFile f;
    if (!f.create(t.dir + "/tol" + t.sfx))
        return save_failed("unable to create the tolerance file 'tol'\n"), false;
    for (int k = 1; k <= c->tol_count; ++k) {
        const ArcTolerance &tol = c->tolerances[k];
        if (tol.deleted)
            continue;
        uint8_t rec[12];
        put_i32(rec, tol.kind, t.big);
        put_i32(rec + 4, tol.flag, t.big);
        put_f32(rec + 8, static_cast<float>(tol.value), t.big);
        if (!f.write(rec, sizeof rec))
            return save_failed("unable to write the tol file in cover %s\n", t.cover), false;
    }
    if (!f.close())
        return save_failed("unable to write the tol file in cover %s\n", t.cover), false;
    return true;
}

bool save_projection(const Target &t, const ArcCoverage *c) {
    OutFile f;
    if (!f.create(t.dir + "/prj" + t.sfx))
        return save_failed("unable to create the projection file 'prj'\n"), false;
    for (int k = 1; k <= c->prj_count; ++k) {
        const ArcPrjLine &line = c->prj_lines[k];
        // The bytes go out just as stored, with no line end added; an empty line adds nothing to
        // the file.
        if (line.length > 0 && line.bytes && !f.write(line.bytes, static_cast<size_t>(line.length)))
            return save_failed("unable to write the prj file in cover %s\n", t.cover), false;
    }
    if (!f.close())
        return save_failed("unable to write the prj file in cover %s\n", t.cover), false;
    return true;
}

bool save_bounds(const Target &t, const ArcCoverage *c) {
    if (t.dbase) {
        const bool ok = write_dbf(
            t.dir + "/bnd.dbf",
            {{"XMIN", 13, 1}, {"YMIN", 13, 1}, {"XMAX", 13, 1}, {"YMAX", 13, 1}}, 1,
            [&](int, std::string &text) {
                // The row callback gives the box as four texts of 13 characters with one decimal,
                // so 500000 becomes "500000.0" with five blanks before it. The record is 1 + 4 *
                // 13 = 53 bytes.
                for (double v : {c->xmin, c->ymin, c->xmax, c->ymax})
                    fixed_field(text, "%13.1f", v, 13);
            },
            t.big);
        if (!ok)
            return save_failed("unable to create the bounding file '%s'\n", "bnd.dbf"), false;
        return true;
    }
    const std::string name = std::string(t.dbl ? "dblbnd" : "bnd") + t.sfx;
    OutFile f;
    if (!f.create(t.dir + "/" + name))
        return save_failed("unable to create the bounding file '%s'\n", name), false;
    uint8_t rec[32];
    const int step = t.dbl ? 8 : 4;
    // The four values run in the order of the BND table's items, and the 16 or 32 bytes match the
    // record length registered for it.
    put_real(rec, c->xmin, t.dbl, t.big);
    put_real(rec + step, c->ymin, t.dbl, t.big);
    put_real(rec + 2 * step, c->xmax, t.dbl, t.big);
    put_real(rec + 3 * step, c->ymax, t.dbl, t.big);
    if (!f.write(rec, static_cast<size_t>(4 * step)) || !f.close())
        return save_failed("unable to write the bounding file in cover %s\n", t.cover), false;
    return true;
}

bool save_mask(const Target &t) {
    OutFile f;
    if (!f.create(t.dir + "/msk" + t.sfx))
        return save_failed("unable to create the mask file 'msk'\n"), false;
    if (!f.seek(0))
        return save_failed("unable to seek to header record on file 'msk'\n"), false;
    // The size is the same for every coverage: a 100-byte header and 32768 zero bytes, together
    // the 16434 words given in the header.
    std::vector<uint8_t> mask(32868, 0);
    main_header(mask.data(), 9993, -21, 0x4000, 16434, t.big);
    if (!f.write(mask.data(), mask.size()) || !f.close())
        return save_failed("unable to write the header record on file 'msk'\n"), false;
    return true;
}

// Item LENGTH of the AAT and AREA, PERIMETER of the PAT take the width of the precision.
void set_real_widths(ArcInfoField *items, int count, std::initializer_list<int> which, bool dbl) {
    // `which` holds item indexes; those beyond the count are ignored. Only widths of 4 and 8 are
    // exchanged, with the output format that goes with them. The positions are out of date
    // afterwards, so recompute_positions has to follow.
    for (int i : which) {
        if (i >= count)
            continue;
        ArcInfoField &f = items[i];
        if (dbl && f.width == 4) {
            f.width = 8;
            f.output_width = 18;
            f.decimals = 5;
        } else if (!dbl && f.width == 8) {
            f.width = 4;
            f.output_width = 12;
            f.decimals = 3;
        }
    }
}

// A table list's byte order, told by its first record's base name as the reader tells it: "RA"
// (units swapped) little-endian; "AR", or a list without records, big-endian as a new
// workstation workspace is written.
bool list_is_big_endian(const std::string &list) {
    const int fd = open(list.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char mark[2];
    // Offset 32 is where the base name starts in a list record. On an empty list pread returns 0,
    // the test fails, and the answer is big-endian; a list that can't be opened gives the same.
    const bool little = pread(fd, mark, 2, 32) == 2 && mark[0] == 'R' && mark[1] == 'A';
    close(fd);
    return !little;
}

// Expects the trailing slashes to be gone. "/data/ws" gives "/data", "/ws" gives "/", a bare "ws"
// gives "./" and the drive "c:" gives "c:/".
std::string parent_of(const std::string &ws) {
    if (ws.size() == 2 && ws[1] == ':')
        return ws + "/";
    const size_t slash = ws.find_last_of('/');
    if (slash == std::string::npos)
        return "./";
    return slash == 0 ? "/" : ws.substr(0, slash);
}

// What a save has made so far, removed again when the save fails, so that a retry finds the
// workspace as it was (the INFO tables undo their own part).
class MadeBySave {
  public:
    // Works from the inside out, since a directory can be removed only when empty. The cover goes
    // with all its content; the INFO and workspace directories are removed with plain remove,
    // which leaves them if something else has been put there. The error code keeps remove from
    // throwing inside a destructor.
    ~MadeBySave() {
        if (kept_)
            return;
        std::error_code ignored;
        if (!cover_dir.empty())
            std::filesystem::remove_all(cover_dir, ignored);
        if (!list_file.empty())
            std::filesystem::remove(list_file, ignored);
        if (!info_dir.empty())
            std::filesystem::remove(info_dir, ignored);
        if (!workspace_dir.empty())
            std::filesystem::remove(workspace_dir, ignored);
    }
    void keep() { kept_ = true; }
    // An empty path means not made by this save. Set each one only after the creation succeeded,
    // or a failed save would delete something that was there before.
    std::string cover_dir, list_file, info_dir, workspace_dir;

  private:
    bool kept_ = false;
};

} // namespace

// Returns 0 on success and 1 after recording a message. The coverage isn't const because it is
// adapted to the target: swap, precision, flavour flag and attribute items may change, and they
// stay changed when the save fails later on.
extern "C" int ksmarc_save_cover(const char *workspace, const char *cover, ArcCoverage *c) {
    if (!c)
        return save_failed("handed a NULL cover ptr\n");
    const char *name = cover ? cover : "";
    // With 12 characters, the longest item name made from the cover, ending in "-ID", has 15 and
    // still fits the 16 bytes of an item record.
    if (strlen(name) >= 13)
        return save_failed("The cover name is too long. It must be 12 chars or less\n");
    // The name is joined to the workspace path, and that directory is deleted with its content if
    // the save fails. A name with a slash or ".." would lead both outside the workspace.
    if (!is_single_component(name))
        return save_failed("'%s' is not a valid cover name\n", name);
    // polygon_written looks up both arrays with one index, so unequal counts would read past the
    // shorter one.
    if (c->cnt_count != c->pal_count)
        return save_failed("The number of centroids and the number of polygons\ndo NOT match. This "
                           "would be an invalid cover.\n");
    std::string ws = unix_path(workspace);
    // Turns "/data/ws//" into "/data/ws" so that parent_of finds the real parent; a lone "/" is
    // kept.
    while (ws.size() > 1 && ws.back() == '/')
        ws.pop_back();
    // The parent must exist already, because mkdir below creates just the last directory of the
    // path.
    const std::string parent = parent_of(ws);
    if (!aio_fileexists(parent.c_str()))
        return save_failed("workspace directory '%s' does not exist\n", parent);
    if (!aio_canwrite(parent.c_str()))
        return save_failed("Search Permission is denied for the workspace path\n");
    if (!aio_isdirectory(parent.c_str()))
        return save_failed("workspace path is not all directories\n");

    bool dbase = false, ext = false;
    MadeBySave made;
    // In a new or empty directory the coverage decides the flavour and naming. In a workspace
    // already in use, the workspace decides and the coverage is adapted to it.
    if (!aio_isdirectory(ws.c_str()) || aio_is_empty_directory(ws.c_str())) {
        if (!aio_isdirectory(ws.c_str())) {
            if (mkdir(ws.c_str(), 0775) != 0)
                return save_failed("unable to create the workspace directory\n");
            made.workspace_dir = ws;
        }
        ext = c->ext_naming != 0;
        if (c->dbase) {
            dbase = true;
            c->swap = aio_byteorder() != 2 ? 1 : 0;
        } else {
            const std::string info = ws + "/info";
            // A directory that already exists is accepted but not noted in `made`, so a failed
            // save leaves it in place.
            if (mkdir(info.c_str(), 0775) == 0)
                made.info_dir = info;
            else if (errno != EEXIST)
                return save_failed("unable to create the info directory in the workspace\n");
            // A new workstation workspace is started big-endian and in single precision, whatever
            // the coverage held before; double coordinates are narrowed to float when written.
            c->swap = 1;
            c->double_precision = 0;
            const std::string list = info + (ext ? "/arc.dir" : "/arcdr9");
            OutFile l;
            // The result of create is kept apart from that of close: if close fails, the list was
            // still made by this save and has to be removed. The empty list must exist before
            // register_info_tables opens it.
            const bool created = l.create(list);
            if (created)
                made.list_file = list;
            if (!created || !l.close())
                return save_failed("unable to create the info directory list file '%s'\n", list);
        }
    } else {
        ArcWorkspace *w = nullptr;
        if (ksmarc_open_ws(ws.c_str(), &w) != 0) {
            ai_error::message("ksmarc_lib: Can't save cover\nThe directory '%s' does not appear to "
                              "be a valid ARC/Info workspace.\nIf you are creating a new "
                              "workspace, please specify a new (or empty) directory\n",
                              workspace ? workspace : "");
            return 1;
        }
        // Copied out before ksmarc_close_ws, as `w` can't be used after it.
        dbase = w->dbase != 0;
        ext = w->ext_naming != 0;
        bool big = true;
        if (!dbase && w->has_info) {
            // A list without tables yet carries no naming of its own: its file name tells.
            const std::string info = info_directory(ws);
            bool list_ext = false;
            const std::string list = table_list(info, &list_ext);
            if (!list.empty()) {
                // The list's file name overrides the naming read from the workspace. New records
                // must also follow the list's byte order, which goes on into c->swap and from
                // there into all the files.
                ext = list_ext;
                big = list_is_big_endian(list);
            }
        }
        ksmarc_close_ws(&w);
        c->dbase = dbase ? 1 : 0;
        // dBASE-flavour files are in the machine's order; workstation files and the records
        // added to the table list in the list's own.
        c->swap = dbase ? (aio_byteorder() != 2 ? 1 : 0) : (big ? 1 : 0);
    }
    // Filled only now that flavour, naming and byte order are settled; the writers read these
    // choices from here and not from the coverage.
    Target t;
    t.dir = ws + "/" + name;
    t.cover = name;
    t.sfx = suffix(ext);
    t.big = c->swap != 0;
    t.dbase = dbase;
    // A dBASE coverage is written in single precision even if the coverage in memory is marked
    // double.
    t.dbl = !dbase && c->double_precision != 0;
    t.prefix = dbase ? 256 : 0;
    t.header = dbase ? 356 : 100;
    // An existing cover is refused before cover_dir is set, so the cleanup can't remove a cover
    // this save didn't create.
    if (aio_isdirectory(t.dir.c_str()))
        return save_failed("Cover %s exists. It must be deleted first.\n", name);
    if (mkdir(t.dir.c_str(), 0775) != 0)
        return save_failed("unable to create the cover directory\n");
    made.cover_dir = t.dir;

    // The order matters: default items are created where there are none, then the real widths are
    // set, then positions and record length are recomputed. Two items growing from 4 to 8 bytes
    // push the items behind them 8 bytes on. The data files and the INFO definitions both use the
    // result.
    if (!dbase) {
        if (c->arc_count > 0 && c->aat_item_count == 0 &&
            ksmarc_create_attributes(c, ARC_TABLE_AAT) == -1)
            return save_failed("Error trying to create default aat or aat.adf file\n");
        if (c->lab_count > 0 && c->pat_item_count == 0 &&
            ksmarc_create_attributes(c, ARC_TABLE_PAT) == -1)
            return save_failed("Error trying to create default pat or pat.adf file\n");
        if (c->aat_count > 0)
            set_real_widths(c->aat_items, c->aat_item_count, {4}, t.dbl);
        if (c->pat_count > 0)
            set_real_widths(c->pat_items, c->pat_item_count, {0, 1}, t.dbl);
        if (c->aat_items)
            recompute_positions(c->aat_items, c->aat_item_count, &c->aat_record_length);
        if (c->pat_items)
            recompute_positions(c->pat_items, c->pat_item_count, &c->pat_record_length);
    }

    int tics_written = 0;
    // The writer has recorded its message already, so returning 1 is enough here and below;
    // leaving the function lets MadeBySave remove the cover.
    if (!save_tics(t, c, &tics_written))
        return 1;
    if (c->arc_count > 0) {
        if (!save_arcs(t, c))
            return 1;
        // A dBASE workspace gets a table with one zero field per arc in place of the attributes: 1
        // + 14 = 15 bytes a record.
        if (dbase && !write_dbf(
                         t.dir + "/aat.dbf", {{"DUMMY", 14, 6}}, c->arc_count,
                         [](int, std::string &text) { e_field(text, 0.0); }, t.big))
            return save_failed("unable to create the aat.dbf file '%s'\n", "aat.dbf");
    }
    if (c->pal_count > 0) {
        if (!save_polygons(t, c))
            return 1;
        if (dbase && !save_pat_dbf(t, c->pal_count))
            return save_failed("unable to create the pat file '%s'\n", "pat.dbf");
    }
    if (c->cnt_count > 0 && !save_centroids(t, c))
        return 1;
    if (c->txt_count > 0 && !save_texts(t, c))
        return 1;
    if (c->lab_count > 0 && !save_labels(t, c))
        return 1;
    if (!dbase && c->aat_count > 0 &&
        !save_attribute_data(t, c->aat_items, c->aat_item_count, c->aat_record_length, c->aat_count,
                             "aat", "unable to create the arc attribute file 'aat'\n",
                             "unable to write the arc attribute file (aat) in cover %s\n"))
        return 1;
    if (!dbase && c->pat_count > 0 &&
        !save_attribute_data(t, c->pat_items, c->pat_item_count, c->pat_record_length, c->pat_count,
                             "pat", "unable to create the polygon/point attribute file 'pat'\n",
                             "unable to write the polygon/point attribute file (pat) in cover "
                             "%s\n"))
        return 1;
    if (c->tol_count > 0 && !save_tolerances(t, c))
        return 1;
    if (c->prj_count > 0 && !save_projection(t, c))
        return 1;
    if (!save_bounds(t, c) || !save_mask(t))
        return 1;
    // Comes after all coverage files are closed, because the table list is shared by the whole
    // workspace and its tables point at those files. The TIC table gets the number of tics
    // written, as deleted ones are not in the file.
    if (!dbase && !register_info_tables(ws, name, ext, t.big, t.dbl, c, tics_written))
        return 1;
    // Nothing after this can fail. Any earlier return leaves kept_ false and has the destructor
    // clean up.
    made.keep();
    return 0;
}
