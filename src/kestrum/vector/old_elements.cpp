// Elements of the old vector format: their deep copy and release, and the reader of element
// files, binary (each value's bytes in order, least significant first) or text (one value a
// line, "#" comment lines and blank lines skipped, strings in double quotes).

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/old_vector.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Copies, frees and reads the elements of the old format, each a VecObj whose type says which body
// it points to. A reader is opened with eor_old_vector, get_vecobj is called until it returns
// VecObj_EndOfList, and ec_old_vector closes it. The read functions below it share one EioHandle
// and fetch values strictly in file order; only the lowest ones know whether the file is binary or
// text. An element that is returned belongs to the caller, who releases it with ef_vecobj.
template <class T> T *new_copy(const T *source) {
    auto *copy = static_cast<T *>(malloc_or_die(sizeof(T)));
    // The copy is shallow: a pointer inside T still refers to the source's memory until the caller
    // replaces it.
    memcpy(copy, source, sizeof(T));
    return copy;
}

LineSegs *copy_linesegs(const LineSegs *source) {
    auto *copy = static_cast<LineSegs *>(malloc_or_die(sizeof(LineSegs)));
    copy->line_type = source->line_type;
    copy->attribute = source->attribute;
    copy->closed = source->closed;
    // tail points at the link to be filled next, so the first node needs no special case and the
    // order of the points is kept.
    Point2DNode **tail = &copy->first;
    for (const Point2DNode *node = source->first; node; node = node->next) {
        auto *n = static_cast<Point2DNode *>(malloc_or_die(sizeof(Point2DNode)));
        n->point = node->point;
        *tail = n;
        tail = &n->next;
    }
    *tail = nullptr;
    return copy;
}

} // namespace

extern "C" {

void cp_vecobj(VecObj **copy, const VecObj *source) {
    auto *object = static_cast<VecObj *>(malloc_or_die(sizeof(VecObj)));
    object->type = source->type;
    object->word = source->word;
    if (source->body) {
        switch (source->type) {
        case VecObj_Vector2D:
            object->body = new_copy(static_cast<const Vector2D *>(source->body));
            break;
        case VecObj_Text: {
            Text *text = new_copy(static_cast<const Text *>(source->body));
            // The copied struct still shares the source's string here. Without its own duplicate,
            // releasing both elements would free the string twice.
            if (text->text)
                text->text = strsave(text->text);
            object->body = text;
            break;
        }
        case VecObj_LineSegs:
            object->body = copy_linesegs(static_cast<const LineSegs *>(source->body));
            break;
        default:
            break;
        }
    }
    *copy = object;
}

void ef_vecobj(VecObj **object) {
    if (!object || !*object)
        return;
    VecObj *o = *object;
    if (o->body) {
        // What the body owns goes before the body, since its pointers are read from there. A
        // Vector2D owns nothing further and needs no branch.
        if (o->type == VecObj_Text) {
            safe_free(static_cast<Text *>(o->body)->text);
        } else if (o->type == VecObj_LineSegs) {
            Point2DNode *node = static_cast<LineSegs *>(o->body)->first;
            while (node) {
                // The link is saved first because the node cannot be read once it is freed.
                Point2DNode *next = node->next;
                safe_free(node);
                node = next;
            }
        }
        safe_free(o->body);
    }
    safe_free(o);
    *object = nullptr;
}

} // extern "C"

// State of one open element file: text selects how values are decoded, coordtype decides the order
// of a point's two numbers, and path is kept for error messages.
struct EioHandle {
    FILE *file;
    bool text;
    int32_t coordtype;
    std::string path;
};

namespace {

// Binary values: `size` bytes, least significant first.
bool read_bytes(EioHandle *h, void *out, size_t size) {
    // A short read counts as failure and reports nothing itself, whereas token names the file in
    // its error.
    return fread(out, 1, size, h->file) == size;
}

// The next token of a text element file: one per line.
bool token(EioHandle *h, std::string &out) {
    char line[512];
    while (fgets(line, sizeof line, h->file)) {
        size_t n = strlen(line);
        // A full buffer without a line feed means the line goes on. The remainder is read away so
        // that the next call does not take it for a new value.
        if (n == sizeof line - 1 && line[n - 1] != '\n') {
            // A longer line: only its first 511 characters count.
            int c;
            while ((c = fgetc(h->file)) != EOF && c != '\n') {
            }
        }
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0' || *p == '\n' || *p == '\r' || *p == '#')
            continue;
        out.clear();
        if (*p == '"') {
            // A backslash keeps the character after it as it stands, so \" gives a quote and \n
            // gives the letter n. What follows the closing quote is ignored.
            for (++p; *p && *p != '"'; ++p) {
                if (*p == '\\' && p[1])
                    ++p;
                out += *p;
            }
        } else {
            // An unquoted value ends at a blank or "#": "12 # count" gives 12. Anything later on
            // the line is lost, since the next call starts on a new line.
            while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '#')
                out += *p++;
        }
        return true;
    }
    if (ferror(h->file))
        kss_error::read_error(h->path.c_str());
    else
        kss_error::unexpected_end_of_file(h->path.c_str());
    return false;
}

// The next token of a text element file as a number (0 when it is none).
template <class T> bool token_number(EioHandle *h, T &value) {
    std::string t;
    if (!token(h, t))
        return false;
    // from_chars does not accept a leading plus sign, so it is stepped over.
    const char *p = t.c_str();
    if (*p == '+')
        ++p;
    // from_chars leaves value unchanged when it fails, so zero must be set beforehand. "abc" gives
    // 0 and "12abc" gives 12, and both count as read; only a missing token is a failure.
    value = 0;
    std::from_chars(p, p + strlen(p), value);
    return true;
}

// size and is_signed shape the binary form only; a text value is taken as written. The buffer
// limits size to 8.
bool read_long(EioHandle *h, long long &value, size_t size, bool is_signed) {
    if (!h->text) {
        unsigned char b[8] = {};
        if (!read_bytes(h, b, size))
            return false;
        unsigned long long v = 0;
        // Going from the last byte down makes the result independent of the machine's byte order:
        // the bytes 34 12 (hex) give 0x1234.
        for (size_t i = size; i-- > 0;)
            v = v << 8 | b[i];
        // Extends the sign bit to the full width: two bytes FE FF give 0xFFFE, bit 15 is set, and
        // the result is -2. Size 8 is excluded because a shift by 64 bits is undefined.
        if (is_signed && size < 8 && (v >> (8 * size - 1)) & 1)
            v |= ~0ULL << (8 * size);
        value = static_cast<long long>(v);
        return true;
    }
    return token_number(h, value);
}

// A signed integer of the size of T.
template <class T> bool read_signed(EioHandle *h, T &v) {
    long long x;
    if (!read_long(h, x, sizeof(T), true))
        return false;
    v = static_cast<T>(x);
    return true;
}

bool read_double(EioHandle *h, double &v) {
    if (!h->text) {
        unsigned char b[8];
        if (!read_bytes(h, b, 8))
            return false;
        uint64_t bits = 0;
        for (int i = 8; i-- > 0;)
            bits = bits << 8 | b[i];
        // The bits are copied, not converted, so the eight bytes must hold the machine's own
        // double format.
        memcpy(&v, &bits, sizeof v);
        return true;
    }
    return token_number(h, v);
}

bool read_string(EioHandle *h, char *&out) {
    long long length;
    if (!read_long(h, length, 2, false))
        return false;
    // out is set before the characters are read, so if that fails ef_vecobj can still release the
    // buffer through the element.
    out = static_cast<char *>(malloc_or_die(static_cast<size_t>(length) + 1));
    if (!h->text)
        return read_bytes(h, out, static_cast<size_t>(length));
    std::string t;
    if (!token(h, t))
        return false;
    // In a text file the length on the line before limits the string: length 3 with "hello" keeps
    // "hel".
    size_t n = std::min(t.size(), static_cast<size_t>(length));
    memcpy(out, t.data(), n);
    return true;
}

// A point by the file's coordinate type; latitude and longitude come latitude first.
bool read_point(EioHandle *h, Point2D &p) {
    if (h->coordtype < CoordSys_RAW || h->coordtype > CoordSys_LL) {
        kss_error::unknown_coordinate_system_type();
        return false;
    }
    double a, b;
    if (!read_double(h, a) || !read_double(h, b))
        return false;
    // For latitude and longitude the pair is swapped: 45 and then 9 in the file become the point
    // {9, 45}.
    if (h->coordtype == CoordSys_LL)
        p = {b, a};
    else
        p = {a, b};
    return true;
}

bool read_vector2d(EioHandle *h, Vector2D &v) {
    int16_t line_type;
    // The number of bytes read follows from the variable's type, so line_type goes through an
    // int16_t whatever the field's own type is. The || chain also fixes the order in which the
    // values are read.
    if (!read_signed(h, line_type) || !read_signed(h, v.attribute) || !read_point(h, v.start) ||
        !read_point(h, v.end))
        return false;
    v.line_type = line_type;
    return true;
}

bool read_text(EioHandle *h, Text &t) {
    // The && chain is the file order of the fields; moving one would misread all that follow it.
    return read_point(h, t.position) && read_signed(h, t.attribute) && read_double(h, t.value1) &&
           read_double(h, t.value2) && read_string(h, t.text) && read_double(h, t.angle);
}

bool read_linesegs(EioHandle *h, LineSegs &l) {
    int16_t line_type;
    long long closed, count;
    if (!read_signed(h, line_type) || !read_signed(h, l.attribute) ||
        !read_long(h, closed, 1, false) || !read_long(h, count, 2, false))
        return false;
    l.line_type = line_type;
    l.closed = static_cast<uint8_t>(closed);
    Point2DNode **tail = &l.first;
    for (long long i = 0; i < count; ++i) {
        auto *node = static_cast<Point2DNode *>(malloc_or_die(sizeof(Point2DNode)));
        *tail = node;
        // The node is linked before its point is read, so a point that fails does not leave it
        // outside the list.
        tail = &node->next;
        if (!read_point(h, node->point))
            return false;
    }
    return true;
}

} // namespace

extern "C" {

int eor_old_vector(EioHandle **reader, const DatasetHeader *header) {
    *reader = nullptr;
    const char *path = header && header->DataFile ? header->DataFile : "";
    FILE *file = fopen(path, "rbe");
    if (!file)
        return kss_syserror::cannot_open_file(path);
    // From here the handle owns the open file, and ec_old_vector closes it. Format and coordinate
    // type are taken from the header once, so later changes to it do not reach the reader.
    auto *h = new EioHandle{file, header->vectorinfo.FileFormat == VecFormat_ASCII,
                            header->coordspace.coordinate_type, path};
    *reader = h;
    return 0;
}

int ec_old_vector(EioHandle *reader) {
    if (reader) {
        fclose(reader->file);
        delete reader;
    }
    return 0;
}

int eio_VecObjType(EioHandle *reader, int32_t *type) {
    int16_t v;
    // Returns 1 for success and 0 for failure, the reverse of eor_old_vector; type is left
    // untouched on failure.
    if (!reader || !read_signed(reader, v))
        return 0;
    *type = v;
    return 1;
}

// The caller sets element->type first. Each body is attached before it is filled, so that a failed
// read can be cleaned up through the element.
int eio_VecObj(EioHandle *reader, VecObj *element) {
    switch (element->type) {
    case VecObj_Vector2D: {
        auto *v = static_cast<Vector2D *>(malloc_or_die(sizeof(Vector2D)));
        element->body = v;
        return read_vector2d(reader, *v);
    }
    case VecObj_Text: {
        auto *t = static_cast<Text *>(malloc_or_die(sizeof(Text)));
        element->body = t;
        return read_text(reader, *t);
    }
    case VecObj_LineSegs: {
        auto *l = static_cast<LineSegs *>(malloc_or_die(sizeof(LineSegs)));
        element->body = l;
        return read_linesegs(reader, *l);
    }
    default:
        kss_error::unknown_vector_object_type(std::to_string(element->type).c_str());
        return 0;
    }
}

int get_vecobj(EioHandle *reader, VecObj **element) {
    *element = nullptr;
    int32_t type = 0;
    if (!eio_VecObjType(reader, &type))
        return kss_error::unknown_vector_object_type(std::to_string(type).c_str());
    // The end marker has no body, so the type is returned while *element stays null.
    if (type == VecObj_EndOfList)
        return VecObj_EndOfList;
    auto *e = static_cast<VecObj *>(malloc_or_die(sizeof(VecObj)));
    e->type = type;
    if (!eio_VecObj(reader, e)) {
        // Releases whatever part of the body was read; *element is still null, so the caller has
        // nothing to free.
        ef_vecobj(&e);
        return kss_error::unknown_vector_object_type(std::to_string(type).c_str());
    }
    *element = e;
    return type;
}

} // extern "C"
