// Fetching one record of an open coverage file into the handle's current values. Every record is
// checked against its file before it is copied out of the view, and every count in it against the
// record: a record that would reach past either fails its read.
#include "arc_bytes.h"
#include "arc_internal.h"
#include "kestrum/arcinfo/aio.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace arcinfo;

namespace {

bool grow(ArcCoverFile *f, int64_t bytes) {
    if (bytes > INT32_MAX)
        return false;
    if (bytes > f->buffer_size) {
        f->buffer =
            static_cast<uint8_t *>(aio_realloc_or_die(f->buffer, static_cast<size_t>(bytes)));
        f->buffer_size = static_cast<int32_t>(bytes);
    }
    return true;
}

// Record n of an indexed file; its length in bytes (head included) in *bytes.
bool fetch_indexed_record(ArcCoverFile *f, int n, int64_t *bytes) {
    const bool big = f->swap != 0;
    const int64_t prefix = f->dbase ? 256 : 0;
    const int64_t entry = prefix + 100 + 8 * (int64_t{n} - 1);
    if (!f->index || entry + 8 > f->index_size)
        return false;
    const int64_t position = get_i32(f->index + entry, big);
    const int64_t length = get_i32(f->index + entry + 4, big);
    if (position <= 0 || length < 0)
        return false;
    const int64_t offset = position * 2 + prefix;
    const int64_t size = length * 2 + 8;
    if (!f->data || offset + size > f->data_size || !grow(f, size))
        return false;
    memcpy(f->buffer, f->data + offset, static_cast<size_t>(size));
    if (get_i32(f->buffer, big) != n || get_i32(f->buffer + 4, big) != length)
        return false;
    *bytes = size;
    return true;
}

// Fixed record n of `size` bytes starting at `first` (the end of the header, or 0).
bool fetch_record_at(ArcCoverFile *f, int n, int64_t first, int64_t size) {
    const int64_t offset = first + size * (int64_t{n} - 1);
    if (!f->data || size <= 0 || offset + size > f->data_size || !grow(f, size))
        return false;
    memcpy(f->buffer, f->data + offset, static_cast<size_t>(size));
    return true;
}

bool fetch_header_record(ArcCoverFile *f, int n, int64_t size) {
    return fetch_record_at(f, n, f->dbase ? 356 : 100, size);
}

bool fetch_text_line(ArcCoverFile *f, int n, int64_t *bytes) {
    if (!f->line_starts || n > f->line_count)
        return false;
    const int64_t start = f->line_starts[n - 1], end = f->line_starts[n];
    if (end - start > ARC_PRJ_LINE || end > f->data_size)
        return false; // a line longer than the record buffer fails, never cut
    memcpy(f->buffer, f->data + start, static_cast<size_t>(end - start));
    *bytes = end - start;
    return true;
}

bool read_arc(ArcCoverHandle *h, int n) {
    ArcCoverFile *f = &h->arc_file;
    int64_t bytes = 0;
    if (!fetch_indexed_record(f, n, &bytes) || bytes < 32)
        return false;
    const bool big = f->swap != 0, dbl = h->double_precision != 0;
    const uint8_t *r = f->buffer;
    const int32_t count = get_i32(r + 28, big);
    const int pair = dbl ? 16 : 8;
    if (count < 0 || count > ARC_MAX_VERTICES || 32 + int64_t{count} * pair > bytes)
        return false;
    h->arc_id = get_i32(r + 8, big);
    h->arc_fnode = get_i32(r + 12, big);
    h->arc_tnode = get_i32(r + 16, big);
    h->arc_lpoly = get_i32(r + 20, big);
    h->arc_rpoly = get_i32(r + 24, big);
    h->arc_vertex_count = count;
    const int step = dbl ? 8 : 4;
    for (int i = 0; i < 2 * count; ++i)
        h->arc_vertices[i] = get_real(r + 32 + static_cast<ptrdiff_t>(i) * step, dbl, big);
    h->arc_xmin = h->arc_ymin = h->arc_xmax = h->arc_ymax = 0;
    for (int i = 0; i < count; ++i) {
        const double x = h->arc_vertices[2 * i], y = h->arc_vertices[2 * i + 1];
        if (i == 0) {
            h->arc_xmin = h->arc_xmax = x;
            h->arc_ymin = h->arc_ymax = y;
            continue;
        }
        if (x < h->arc_xmin)
            h->arc_xmin = x;
        else if (x > h->arc_xmax)
            h->arc_xmax = x;
        if (y < h->arc_ymin)
            h->arc_ymin = y;
        else if (y > h->arc_ymax)
            h->arc_ymax = y;
    }
    return true;
}

bool read_polygon(ArcCoverHandle *h, int n) {
    ArcCoverFile *f = &h->pal_file;
    int64_t bytes = 0;
    const bool big = f->swap != 0, dbl = h->double_precision != 0;
    const int64_t head = dbl ? 44 : 28;
    if (!fetch_indexed_record(f, n, &bytes) || bytes < head)
        return false;
    uint8_t *r = f->buffer;
    const int32_t count = get_i32(r + head - 4, big);
    if (count < 0 || head + int64_t{count} * 12 > bytes)
        return false;
    const int step = dbl ? 8 : 4;
    h->pal_xmin = get_real(r + 8, dbl, big);
    h->pal_ymin = get_real(r + 8 + step, dbl, big);
    h->pal_xmax = get_real(r + 8 + 2 * step, dbl, big);
    h->pal_ymax = get_real(r + 8 + 3 * step, dbl, big);
    h->pal_arc_count = count;
    // The entries are turned into the machine's order in place.
    auto *entries = reinterpret_cast<int32_t *>(r + head);
    for (int64_t i = 0; i < int64_t{count} * 3; ++i)
        entries[i] = get_i32(r + head + 4 * i, big);
    h->pal_arcs = entries;
    return true;
}

bool read_centroid(ArcCoverHandle *h, int n) {
    ArcCoverFile *f = &h->cnt_file;
    int64_t bytes = 0;
    const bool big = f->swap != 0, dbl = h->double_precision != 0;
    const int64_t head = dbl ? 28 : 20;
    if (!fetch_indexed_record(f, n, &bytes) || bytes < head)
        return false;
    uint8_t *r = f->buffer;
    const int32_t count = get_i32(r + head - 4, big);
    if (count < 0 || head + int64_t{count} * 4 > bytes)
        return false;
    h->cnt_x = get_real(r + 8, dbl, big);
    h->cnt_y = get_real(r + (dbl ? 16 : 12), dbl, big);
    h->cnt_label_count = count;
    auto *labels = reinterpret_cast<int32_t *>(r + head);
    for (int64_t i = 0; i < count; ++i)
        labels[i] = get_i32(r + head + 4 * i, big);
    h->cnt_labels = labels;
    return true;
}

bool read_text(ArcCoverHandle *h, int n) {
    ArcCoverFile *f = &h->txt_file;
    int64_t bytes = 0;
    if (!fetch_indexed_record(f, n, &bytes))
        return false;
    const bool big = f->swap != 0, dbl = h->double_precision != 0;
    const uint8_t *r = f->buffer;
    const bool layout_a = dbl || f->header_kind == 67;
    memset(h->txt_placement, 0, sizeof h->txt_placement);
    memset(h->txt_leader, 0, sizeof h->txt_leader);
    if (layout_a) {
        const int64_t chars_at = dbl ? 144 : 132;
        if (bytes < chars_at)
            return false;
        int32_t t = get_i32(r + 24, big), c = get_i32(r + 32, big), m = get_i32(r + 36, big);
        if (t < 0 || m < 0 || c < 0 || c >= ARC_TEXT_CHARS)
            return false;
        t = t > 4 ? 4 : t;
        m = m > 3 ? 3 : m;
        const int64_t text_end = chars_at + (int64_t{c} + 3) / 4 * 4;
        const int pair = dbl ? 16 : 8, step = dbl ? 8 : 4;
        if (text_end + int64_t{m + t} * pair > bytes)
            return false;
        h->txt_value_a = get_i32(r + 12, big);
        h->txt_value_b = get_f32(r + 16, big);
        h->txt_value_c = get_i32(r + 20, big);
        h->txt_height = get_real(r + 120, dbl, big);
        h->txt_char_count = c;
        memcpy(h->txt_chars, r + chars_at, static_cast<size_t>(c));
        h->txt_chars[c] = '\0';
        const uint8_t *p = r + text_end;
        h->txt_leader_count = m;
        for (int i = 0; i < m; ++i, p += pair) {
            h->txt_leader[i][0] = get_real(p, dbl, big);
            h->txt_leader[i][1] = get_real(p + step, dbl, big);
        }
        h->txt_placement_count = t;
        for (int i = 0; i < t; ++i, p += pair) {
            h->txt_placement[i][0] = get_real(p, dbl, big);
            h->txt_placement[i][1] = get_real(p + step, dbl, big);
        }
        return true;
    }
    if (bytes < 92)
        return false;
    const int32_t t = get_i32(r + 12, big), m = get_i32(r + 48, big), c = get_i32(r + 88, big);
    if (t < 0 || t > 4 || m < 0 || m > 3 || c < 0 || c >= ARC_TEXT_CHARS || 92 + int64_t{c} > bytes)
        return false;
    h->txt_value_a = get_i32(r + 8, big);
    h->txt_placement_count = t;
    for (int i = 0; i < t; ++i) {
        h->txt_placement[i][0] = get_f32(r + 16 + 8 * i, big);
        h->txt_placement[i][1] = get_f32(r + 20 + 8 * i, big);
    }
    h->txt_leader_count = m;
    for (int i = 0; i < m; ++i) {
        h->txt_leader[i][0] = get_f32(r + 52 + 8 * i, big);
        h->txt_leader[i][1] = get_f32(r + 56 + 8 * i, big);
    }
    h->txt_height = get_f32(r + 76, big);
    h->txt_value_b = get_f32(r + 80, big);
    h->txt_value_c = get_i32(r + 84, big);
    h->txt_char_count = c;
    memcpy(h->txt_chars, r + 92, static_cast<size_t>(c));
    h->txt_chars[c] = '\0';
    return true;
}

void clear_values(ArcInfoField *items, int count) {
    for (int i = 0; i < count; ++i) {
        ArcInfoField &it = items[i];
        if (it.type >= 1 && it.type <= 4) {
            if (it.value.text)
                it.value.text[0] = '\0';
        } else if (it.type == 5) {
            it.value.integer = 0;
        } else if (it.type == 6) {
            it.value.real = 0;
        }
    }
}

// Record n of an attribute table. An item that lies past the record fails the read; the current
// values are then all cleared, so that no value of another record is taken for this one.
bool read_attributes(ArcCoverFile *f, ArcInfoField *items, int item_count, int record_length,
                     int count, int n) {
    clear_values(items, item_count);
    if (!items || n > count || !fetch_record_at(f, n, 0, record_length))
        return false;
    for (int i = 0; i < item_count; ++i) {
        const ArcInfoField &it = items[i];
        if (it.position < 1 || it.width < 0 || int64_t{it.position} - 1 + it.width > record_length)
            return (clear_values(items, item_count), false);
    }
    const bool big = f->swap != 0;
    for (int i = 0; i < item_count; ++i) {
        ArcInfoField &it = items[i];
        const uint8_t *p = f->buffer + it.position - 1;
        switch (it.type) {
        case 1:
        case 2:
        case 3:
        case 4:
            memcpy(it.value.text, p, static_cast<size_t>(it.width));
            it.value.text[it.width] = '\0';
            aio_truncate_string(it.value.text);
            break;
        case 5:
            if (it.width == 1)
                it.value.integer = static_cast<int8_t>(p[0]);
            else if (it.width == 2)
                it.value.integer = get_i16(p, big);
            else if (it.width == 4)
                it.value.integer = get_i32(p, big);
            break;
        case 6:
            if (it.width == 4)
                it.value.real = get_f32(p, big);
            else if (it.width == 8)
                it.value.real = get_f64(p, big);
            break;
        default:
            break;
        }
    }
    return true;
}

bool read_dbf_real(ArcCoverFile *f, int n, int m, double *value) {
    char *text = nullptr;
    if (ksmarc_dbf_get_string_field(f, n, m, &text) != 0)
        return false;
    *value = strtod(text, nullptr);
    aio_safe_free(text);
    return true;
}

bool read_kind(ArcCoverHandle *h, int kind, int n, bool *attributes_ok) {
    const bool dbl = h->double_precision != 0;
    switch (kind) {
    case ARC_KIND_ARC:
        if (!read_arc(h, n))
            return false;
        if (h->arc_attributes_open)
            *attributes_ok = read_attributes(&h->aat_file, h->aat_items, h->aat_item_count,
                                             h->aat_record_length, h->aat_count, n);
        return true;
    case ARC_KIND_LAB: {
        ArcCoverFile *f = &h->lab_file;
        if (!fetch_header_record(f, n, dbl ? 56 : 32))
            return false;
        const bool big = f->swap != 0;
        h->lab_id = get_i32(f->buffer, big);
        h->lab_polygon = get_i32(f->buffer + 4, big);
        h->lab_x = get_real(f->buffer + 8, dbl, big);
        h->lab_y = get_real(f->buffer + (dbl ? 16 : 12), dbl, big);
        if (h->lab_attributes_open)
            *attributes_ok = read_attributes(&h->pat_file, h->pat_items, h->pat_item_count,
                                             h->pat_record_length, h->pat_count, n);
        return true;
    }
    case ARC_KIND_PAL:
        if (!read_polygon(h, n))
            return false;
        if (h->pal_attributes_open)
            *attributes_ok = read_attributes(&h->pat_file, h->pat_items, h->pat_item_count,
                                             h->pat_record_length, h->pat_count, n);
        return true;
    case ARC_KIND_CNT:
        return read_centroid(h, n);
    case ARC_KIND_TIC: {
        ArcCoverFile *f = &h->tic_file;
        if (f->layout == ARC_LAYOUT_DBASE) {
            char *id = nullptr;
            if (ksmarc_dbf_get_string_field(f, n, 1, &id) != 0)
                return false;
            h->tic_id = atoi(id);
            aio_safe_free(id);
            return read_dbf_real(f, n, 2, &h->tic_x) && read_dbf_real(f, n, 3, &h->tic_y);
        }
        if (!fetch_record_at(f, n, 0, dbl ? 20 : 12))
            return false;
        const bool big = f->swap != 0;
        h->tic_id = get_i32(f->buffer, big);
        h->tic_x = get_real(f->buffer + 4, dbl, big);
        h->tic_y = get_real(f->buffer + (dbl ? 12 : 8), dbl, big);
        return true;
    }
    case ARC_KIND_TOL: {
        ArcCoverFile *f = &h->tol_file;
        if (!fetch_record_at(f, n, 0, 12))
            return false;
        const bool big = f->swap != 0;
        h->tol_kind = get_i32(f->buffer, big);
        h->tol_flag = get_i32(f->buffer + 4, big);
        h->tol_value = get_f32(f->buffer + 8, big);
        return true;
    }
    case ARC_KIND_AAT:
        return read_attributes(&h->aat_file, h->aat_items, h->aat_item_count, h->aat_record_length,
                               h->aat_count, n);
    case ARC_KIND_PAT:
        return read_attributes(&h->pat_file, h->pat_items, h->pat_item_count, h->pat_record_length,
                               h->pat_count, n);
    case ARC_KIND_PRJ: {
        int64_t bytes = 0;
        if (!fetch_text_line(&h->prj_file, n, &bytes))
            return false;
        h->prj_line = reinterpret_cast<const char *>(h->prj_file.buffer);
        h->prj_length = static_cast<int32_t>(bytes);
        return true;
    }
    case ARC_KIND_TXT:
        return read_text(h, n);
    case ARC_KIND_BND: {
        ArcCoverFile *f = &h->bnd_file;
        if (f->layout == ARC_LAYOUT_DBASE)
            return read_dbf_real(f, 1, 1, &h->bnd_xmin) && read_dbf_real(f, 1, 2, &h->bnd_ymin) &&
                   read_dbf_real(f, 1, 3, &h->bnd_xmax) && read_dbf_real(f, 1, 4, &h->bnd_ymax);
        // The record buffer was made the record's size: 32 bytes for "dblbnd", 16 for "bnd".
        const bool dblbnd = f->buffer_size == 32;
        const int size = dblbnd ? 32 : 16;
        if (!fetch_record_at(f, n, 0, size))
            return false;
        const bool big = f->swap != 0;
        const int step = dblbnd ? 8 : 4;
        h->bnd_xmin = get_real(f->buffer, dblbnd, big);
        h->bnd_ymin = get_real(f->buffer + step, dblbnd, big);
        h->bnd_xmax = get_real(f->buffer + 2 * step, dblbnd, big);
        h->bnd_ymax = get_real(f->buffer + 3 * step, dblbnd, big);
        return true;
    }
    default:
        return false;
    }
}

ArcCoverFile *file_of(ArcCoverHandle *h, int kind) {
    switch (kind) {
    case ARC_KIND_ARC:
        return &h->arc_file;
    case ARC_KIND_LAB:
        return &h->lab_file;
    case ARC_KIND_PAL:
        return &h->pal_file;
    case ARC_KIND_CNT:
        return &h->cnt_file;
    case ARC_KIND_TIC:
        return &h->tic_file;
    case ARC_KIND_TOL:
        return &h->tol_file;
    case ARC_KIND_AAT:
        return &h->aat_file;
    case ARC_KIND_PAT:
        return &h->pat_file;
    case ARC_KIND_PRJ:
        return &h->prj_file;
    case ARC_KIND_TXT:
        return &h->txt_file;
    case ARC_KIND_BND:
        return &h->bnd_file;
    default:
        return nullptr;
    }
}

int count_of(const ArcCoverHandle *h, int kind) {
    switch (kind) {
    case ARC_KIND_ARC:
        return h->arc_count;
    case ARC_KIND_LAB:
        return h->lab_count;
    case ARC_KIND_PAL:
        return h->pal_count;
    case ARC_KIND_CNT:
        return h->cnt_count;
    case ARC_KIND_TIC:
        return h->tic_count;
    case ARC_KIND_TOL:
        return h->tol_count;
    case ARC_KIND_AAT:
        return h->aat_count;
    case ARC_KIND_PAT:
        return h->pat_count;
    case ARC_KIND_PRJ:
        return h->prj_count;
    case ARC_KIND_TXT:
        return h->txt_count;
    case ARC_KIND_BND:
        return h->bnd_count;
    default:
        return 0;
    }
}

} // namespace

int arcinfo::read_with_attributes(ArcCoverHandle *h, int kind, int n, bool *attributes_ok) {
    *attributes_ok = true;
    if (!h)
        return 1;
    ArcCoverFile *f = file_of(h, kind);
    if (!f || !f->open || n < 1 || n > count_of(h, kind))
        return 1;
    return read_kind(h, kind, n, attributes_ok) ? 0 : 1;
}

extern "C" int ksmarc_read(ArcCoverHandle *h, int kind, int n) {
    bool attributes_ok = true;
    return read_with_attributes(h, kind, n, &attributes_ok);
}
