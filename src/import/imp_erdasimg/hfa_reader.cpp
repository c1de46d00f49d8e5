// The ERDAS IMAGINE reader. Numbers in the file are little-endian; they are assembled byte by
// byte, so the machine's own order never matters.

#include "hfa_reader.h"

#include "kestrum/platform/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

using kestrum::text::format_text;

namespace kestrum::imp::hfa {

namespace {

// The definitions used before the file's dictionary is read and for types it lacks, in the
// dictionary's own grammar. Their enumerations carry no names and an object item is named after
// its type.
const char kBuiltIn[] =
    "{16:clabel,1:lheaderPtr,}Ehfa_HeaderTag,"
    "{1:Lversion,1:lfreeList,1:lrootEntryPtr,1:SentryHeaderLength,1:ldictionaryPtr,}Ehfa_File,"
    "{1:lnext,1:lprev,1:lparent,1:lchild,1:ldata,1:LdataSize,64:cname,32:ctype,1:tmodTime,}"
    "Ehfa_Entry,"
    "{1:lwidth,1:lheight,1:e0:layerType,1:e0:pixelType,1:lblockWidth,1:lblockHeight,}Eimg_Layer,"
    "{1:lwidth,1:lheight,1:e0:layerType,1:e0:pixelType,1:lblockWidth,1:lblockHeight,}"
    "Eimg_Layer_SubSample,"
    "{1:lnumvirtualblocks,1:lnumobjectsperblock,1:lnextobjectnum,1:e0:compressionType,"
    "0:oEdms_VirtualBlockInfo,Edms_VirtualBlockInfo,0:oEdms_FreeIDList,Edms_FreeIDList,"
    "1:tmodTime,}Edms_State,"
    "{1:SfileCode,1:loffset,1:lsize,1:e0:logvalid,1:e0:compressionType,1:lblockHeight,}"
    "Edms_VirtualBlockInfo,"
    "{1:Lmin,1:Lmax,}Edms_FreeIDList,"
    "{1:e0:proType,1:lproNumber,0:cproExeName,0:cproName,1:lproZone,0:dproParams,"
    "1:oEprj_Spheroid,Eprj_Spheroid,}Eprj_ProParameters,"
    "{0:csphereName,1:da,1:db,1:deSquared,1:dradius,}Eprj_Spheroid,"
    "{0:cproName,1:oEprj_Coordinate,Eprj_Coordinate,1:oEprj_Coordinate,Eprj_Coordinate,"
    "1:oEprj_Size,Eprj_Size,0:cunits,}Eprj_MapInfo,"
    "{1:dx,1:dy,}Eprj_Coordinate,"
    "{1:dx,1:dy,}Eprj_Size,";

// Types the import never decodes: known by name only.
const char *const kNamedOnly[] = {
    "Eimg_NonInitializedValue", "Ehfa_Layer",      "Edsc_Table",
    "Edsc_BinFunction",         "Edsc_Column",     "Eded_ColumnAttributes_1",
    "Esta_Statistics",          "Esta_Covariance", "Esta_SkipFactors",
    "Esta_ExcludedValues",      "Eprj_Datum",      "Efga_Polynomial"};

// The sum of the Ehfa_Entry fields: six 4-byte words (24), a 64-byte name, a 32-byte type and a
// 4-byte time. make_node also divides the file size by it to bound the number of entries.
constexpr uint32_t kEntryBytes = 124;
// One limit for three recursions: definitions inside definitions, objects inside objects and
// levels of the entry tree. Without it, a file could nest until the stack ran out.
constexpr int kMaxDepth = 64;

// Indexed by projection number, 0 to 22. The bound 22 is repeated in projection_name and
// layer_info, so a change in length must be made there too.
const char *const kProjectionNames[] = {"Geographic",
                                        "UTM",
                                        "State Plane",
                                        "Albers Conical Equal Area",
                                        "Lambert Conformal Conic",
                                        "Mercator",
                                        "Polar Stereographic",
                                        "Polyconic",
                                        "Equidistant Conic",
                                        "Transverse Mercator",
                                        "Stereographic",
                                        "Lambert Azimuthal Equal-area",
                                        "Azimuthal Equidistant",
                                        "Gnomonic",
                                        "Orthographic",
                                        "General Vertical Near-Side Perspective",
                                        "Sinusoidal",
                                        "Equirectangular",
                                        "Miller Cylindrical",
                                        "Van der Grinten I",
                                        "Oblique Mercator",
                                        "Space Oblique Mercator",
                                        "Modified Transverse Mercator"};

// Indexed by pixel type, 0 to 12. Callers check the type against this range before indexing; the
// raster items of the decoder use the same table.
const int kBitsPerPixel[] = {1, 2, 4, 8, 8, 16, 16, 32, 32, 32, 64, 64, 128};

uint32_t u32(const unsigned char *p) {
    // Each byte is widened to uint32_t before its shift; promoted to a signed int instead, a top
    // byte of 0x80 or more would run into the sign bit. Bytes 01 02 00 00 give 513.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t u16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint64_t u64(const unsigned char *p) {
    return uint64_t{u32(p)} | uint64_t{u32(p + 4)} << 32;
}
double f32(const unsigned char *p) {
    // The bits are copied with memcpy because reading them through a cast pointer would break the
    // aliasing rules and could be misaligned. Widening the float to double loses nothing.
    const uint32_t bits = u32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
double f64(const unsigned char *p) {
    const uint64_t bits = u64(p);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// Bytes of one element of a type code; 0 for the codes sized by their content.
int element_size(char code) {
    // DictParser::item calls this just for the exception on an unknown code, so a new code must be
    // added here before a dictionary using it can be parsed.
    switch (code) {
    case '1':
    case '2':
    case '4':
    case 'c':
    case 'C':
        return 1;
    case 'e':
    case 's':
    case 'S':
        return 2;
    case 't':
    case 'l':
    case 'L':
    case 'f':
        return 4;
    case 'd':
    case 'm':
        return 8;
    case 'M':
        return 16;
    case 'b':
    case 'o':
    case 'x':
        return 0;
    default:
        throw Fault(format_text("sizeOf called with unknown code of '%c'\n", code));
    }
}

// The dictionary's grammar, read from a text.
class DictParser {
  public:
    // Holds a reference to the text, which must outlive the parser. New definitions are appended
    // to the list, and what is already there stays.
    DictParser(const std::string &text, std::vector<TypeDef> *defs) : t_(text), defs_(defs) {}

    void parse() {
        // A '.' ends the dictionary. White space is skipped between definitions but not inside
        // them, where it fails a number or becomes part of a word.
        while (pos_ < t_.size() && t_[pos_] != '.') {
            if (std::isspace(static_cast<unsigned char>(t_[pos_]))) {
                ++pos_;
                continue;
            }
            definition();
        }
    }

  private:
    [[noreturn]] void fail() const { throw Fault("dictText not understood\n"); }
    // The end of the text reads as '\0', so callers test one value instead of a position. A real
    // NUL in the text therefore counts as the end too.
    char peek() const { return pos_ < t_.size() ? t_[pos_] : '\0'; }
    void expect(char c) {
        if (peek() != c)
            fail();
        ++pos_;
    }
    // Text up to the next ',' (consumed).
    std::string word() {
        // A word may be empty, as when two commas follow each other; a missing comma is a fault.
        const size_t end = t_.find(',', pos_);
        if (end == std::string::npos)
            fail();
        std::string w = t_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return w;
    }
    // Needs at least one digit and stops at the first character that is not one: "64:" gives 64
    // and leaves the ':' for expect().
    uint32_t number() {
        if (!std::isdigit(static_cast<unsigned char>(peek())))
            fail();
        uint64_t n = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            n = n * 10 + static_cast<uint64_t>(t_[pos_++] - '0');
            // Tested after each digit, so n is at most UINT32_MAX before it is multiplied by 10
            // and the 64-bit value cannot wrap.
            if (n > UINT32_MAX)
                fail();
        }
        return static_cast<uint32_t>(n);
    }

    // "{" items "}" name ","; its place in the list (in-place definitions take the next ones).
    size_t definition() {
        if (++depth_ > kMaxDepth)
            fail();
        expect('{');
        // The place is taken before the items are parsed, so an enclosing definition comes before
        // those inside it. It is held as an index because nested definitions grow the vector and
        // may move its elements.
        const size_t slot = defs_->size();
        defs_->emplace_back();
        std::vector<Item> items;
        while (peek() != '}') {
            if (peek() == '\0')
                fail();
            items.push_back(item());
        }
        // Steps over the '}'; the name follows it directly, up to the next comma.
        ++pos_;
        (*defs_)[slot].items = std::move(items);
        (*defs_)[slot].name = word();
        --depth_;
        return slot;
    }

    // Reads one item as count, ':', optional mark, code and name. "0:pcname," gives count 0, mark
    // 'p', code 'c' and name "name"; "1:e2:off,on,state," gives an enumeration called "state"
    // whose value 0 is "off" and 1 is "on".
    Item item() {
        Item it;
        it.count = number();
        expect(':');
        if (peek() == 'p' || peek() == '*')
            it.mark = t_[pos_++];
        it.code = peek();
        if (it.code == '\0')
            fail();
        ++pos_;
        switch (it.code) {
        case 'e': {
            const uint32_t n = number();
            expect(':');
            // Each name takes at least its comma, so more names than the text has characters
            // cannot be there.
            if (n > t_.size())
                fail();
            for (uint32_t k = 0; k < n; ++k)
                it.enum_names.push_back(word());
            it.name = word();
            break;
        }
        case 'o':
            // An object item carries two words: the type, looked up later by name when data is
            // decoded, and then its own name. The type may thus be defined further on in the
            // dictionary.
            it.type_name = word();
            it.name = word();
            break;
        // A definition written in place joins the same list as the others, and the item becomes a
        // plain 'o' reference to it by name. The mark is set from the count, replacing one read
        // before: '*' for a fixed count, 'p' when the data holds the count.
        case 'x': {
            const size_t slot = definition();
            it.type_name = (*defs_)[slot].name;
            it.code = 'o';
            it.mark = it.count != 0 ? '*' : 'p';
            it.name = word();
            break;
        }
        default:
            element_size(it.code); // an unknown code is a fault
            it.name = word();
            break;
        }
        return it;
    }

    const std::string &t_;
    std::vector<TypeDef> *defs_;
    size_t pos_ = 0;
    int depth_ = 0;
};

const std::vector<TypeDef> &built_in() {
    // Parsed once, at the first call, and kept for the life of the program, so pointers into this
    // list stay valid.
    static const std::vector<TypeDef> defs = [] {
        std::vector<TypeDef> d;
        std::string text = std::string(kBuiltIn) + ".";
        DictParser(text, &d).parse();
        // These get a definition without items. find_def then succeeds for them, so make_node
        // gives no warning, and decoding one yields an empty object.
        for (const char *name : kNamedOnly)
            d.push_back(TypeDef{name, {}});
        return d;
    }();
    return defs;
}

const TypeDef *find_in(const std::vector<TypeDef> &defs, const std::string &name) {
    // The first of several definitions with the same name wins. The pointer holds until the vector
    // is changed.
    for (const TypeDef &d : defs)
        if (d.name == name)
            return &d;
    return nullptr;
}

// The decoding of objects from the bytes of one entry's data, whose first byte is at file
// offset `base`.
class Decoder {
  public:
    // The decoder borrows both the file and the bytes, so they must outlive it.
    Decoder(const File &file, const unsigned char *bytes, size_t size, int64_t base)
        : file_(file), b_(bytes), size_(size), base_(base) {}

    // Decodes one object at *pos and leaves *pos behind it. lo and hi are the file offsets between
    // which the object's data is taken to lie; they serve the test for a stored count below. The
    // result points into the dictionary through def and item, so it must not outlive the File.
    Object object(const TypeDef &def, size_t *pos, int64_t lo, int64_t hi, int depth) {
        if (depth > kMaxDepth)
            throw Fault("objects nested too deeply\n");
        Object o;
        o.def = &def;
        o.items.reserve(def.items.size());
        for (const Item &it : def.items) {
            Value v;
            v.item = &it;
            int64_t nested_lo = lo, nested_hi = hi;
            uint32_t count = it.count;
            // A 'p' item, or an unmarked one with count 0, has its count in the data: a 4-byte
            // count, then a 4-byte offset. The elements are read straight after these words; the
            // offset serves as the lower bound passed on to nested objects.
            if (it.mark == 'p' || (it.mark == 0 && it.count == 0)) {
                const uint32_t word = take32(pos);
                count = word;
                // The word is a count unless it is at least 14000 and strictly between lo and hi.
                // With lo and base_ 20000 and hi 21000, a word of 20100 means that the count is at
                // byte 100 of the data; reading then goes on at byte 104. A word of 500 is itself
                // the count.
                if (word >= 14000 && word > lo && word < hi) {
                    // The word is where the count is stored.
                    size_t at = static_cast<size_t>(word - base_);
                    count = take32(&at);
                    *pos = at;
                }
                const uint32_t offset = take32(pos);
                nested_lo = offset;
            } else if (it.mark == '*') {
                // The count is fixed by the dictionary here, but both words are still in the data.
                // The first must be skipped or all later fields would shift by four bytes.
                take32(pos);
                nested_lo = take32(pos);
            }
            v.count = count;
            elements(it, count, &v, pos, nested_lo, depth);
            (void)nested_hi;
            o.items.push_back(std::move(v));
        }
        return o;
    }

  private:
    uint32_t take32(size_t *pos) const {
        // The bounds check comes first, so a truncated entry raises a Fault instead of reading
        // past the buffer.
        need(*pos, 4);
        const uint32_t v = u32(b_ + *pos);
        *pos += 4;
        return v;
    }
    void need(size_t pos, uint64_t bytes) const {
        // Comparing with the bytes left, rather than adding to pos, cannot wrap for a huge size.
        // The pos > size_ test must come first, or the subtraction itself would wrap.
        if (pos > size_ || bytes > size_ - pos)
            throw Fault("read Error in objectSize\n");
    }

    void elements(const Item &it, uint32_t count, Value *v, size_t *pos, int64_t nested_lo,
                  int depth) {
        if (it.code == 'o') {
            // Looked up by name for each item, the file's own dictionary before the built-in one.
            const TypeDef *def = file_.find_def(it.type_name);
            if (!def)
                throw Fault(format_text("Warning: Found unknown object definition name [%s]\n",
                                        it.type_name.c_str()));
            // Refuses a count larger than the number of bytes left, which bounds the loop below by
            // the size of the entry.
            if (count > size_ - std::min(*pos, size_))
                throw Fault("read Error in objectSize\n");
            for (uint32_t k = 0; k < count; ++k) {
                const size_t start = *pos;
                // Each nested object within an extent of count objects of the first one's size.
                const int64_t hi =
                    nested_lo +
                    int64_t{count} * static_cast<int64_t>(object_size(*def, start, depth + 1));
                // hi serves the stored-count test in object(); the reads themselves are bounded by
                // need().
                v->objects.push_back(object(*def, pos, nested_lo, hi, depth + 1));
                if (*pos == start)
                    break; // an empty object: the rest are alike
            }
            return;
        }
        // A raster item: a 12-byte header of rows, columns, pixel type and one more 16-bit number,
        // then the cells. The four header numbers are kept and the cells skipped; the item's count
        // is not used.
        if (it.code == 'b') {
            need(*pos, 12);
            const uint32_t rows = u32(b_ + *pos), cols = u32(b_ + *pos + 4);
            const uint16_t type = u16(b_ + *pos + 8);
            v->numbers = {double(rows), double(cols), double(type), double(u16(b_ + *pos + 10))};
            *pos += 12;
            // A type beyond the table is counted as 8 bits a cell.
            const int bits = type < 13 ? kBitsPerPixel[type] : 8;
            // Bits are rounded up to whole bytes: 3 rows of 5 one-bit cells are 15 bits, so 2
            // bytes.
            const uint64_t bytes = (uint64_t{rows} * cols * static_cast<uint64_t>(bits) + 7) / 8;
            need(*pos, bytes);
            *pos += static_cast<size_t>(bytes);
            return;
        }
        const int size = element_size(it.code);
        // The product is taken in 64 bits, since a 32-bit count times an element of up to 16 bytes
        // does not fit in 32.
        need(*pos, uint64_t{count} * static_cast<uint64_t>(size));
        const unsigned char *p = b_ + *pos;
        *pos += size_t{count} * static_cast<size_t>(size);
        // Text ends at its first NUL, or at count where the field is full and has none. The
        // characters are also stored as numbers below, so such an item has both forms.
        if (it.code == 'c' || it.code == 'C') {
            const auto *c = reinterpret_cast<const char *>(p);
            v->text.assign(c, strnlen(c, count));
        }
        // A complex element gives two numbers, so element k is at 2k and 2k + 1.
        v->numbers.reserve(it.code == 'm' || it.code == 'M' ? size_t{count} * 2 : count);
        for (uint32_t k = 0; k < count; ++k, p += size) {
            // All values are held as double, which represents each 32-bit integer exactly, so one
            // list serves all codes.
            switch (it.code) {
            case '1':
            case '2':
            case '4':
            case 'C':
                v->numbers.push_back(p[0]);
                break;
            // 'c' is read as signed and 'C' as unsigned: byte 0xFF is -1 here and 255 there.
            case 'c':
                v->numbers.push_back(static_cast<signed char>(p[0]));
                break;
            case 'e':
            case 'S':
                v->numbers.push_back(u16(p));
                break;
            case 's':
                // The cast restores the sign: 0xFFFF becomes -1, where 'S' would give 65535.
                v->numbers.push_back(static_cast<int16_t>(u16(p)));
                break;
            case 'l':
                v->numbers.push_back(static_cast<int32_t>(u32(p)));
                break;
            case 'L':
            case 't':
                v->numbers.push_back(u32(p));
                break;
            case 'f':
                v->numbers.push_back(f32(p));
                break;
            case 'd':
                v->numbers.push_back(f64(p));
                break;
            case 'm':
                v->numbers.push_back(f32(p));
                v->numbers.push_back(f32(p + 4));
                break;
            case 'M':
                v->numbers.push_back(f64(p));
                v->numbers.push_back(f64(p + 8));
                break;
            default:
                break;
            }
        }
    }

    // The bytes an object of the definition takes from pos: counts of arrays are read there.
    size_t object_size(const TypeDef &def, size_t pos, int depth) const {
        // Walks the items by the same codes and marks as object() and elements(), but only adds up
        // bytes. A new code or a changed layout must be put in both places, or the extents passed
        // to nested objects will not match their data.
        if (depth > kMaxDepth)
            throw Fault("objects nested too deeply\n");
        const size_t start = pos;
        for (const Item &it : def.items) {
            uint32_t count = it.count;
            if (it.mark == 'p' || (it.mark == 0 && it.count == 0)) {
                // The count is needed for the size; the offset word after it is just stepped over.
                count = take32(&pos);
                take32(&pos);
            } else if (it.mark == '*') {
                take32(&pos);
                take32(&pos);
            }
            if (it.code == 'o') {
                const TypeDef *nested = file_.find_def(it.type_name);
                if (!nested)
                    throw Fault(format_text("Warning: Found unknown object definition name [%s]\n",
                                            it.type_name.c_str()));
                for (uint32_t k = 0; k < count; ++k) {
                    const size_t step = object_size(*nested, pos, depth + 1);
                    // An object of no bytes makes no progress, and without this stop a count near
                    // four thousand million would be looped through for nothing.
                    if (step == 0)
                        break;
                    pos += step;
                    need(pos, 0);
                }
            } else if (it.code == 'b') {
                need(pos, 12);
                const uint16_t type = u16(b_ + pos + 8);
                const int bits = type < 13 ? kBitsPerPixel[type] : 8;
                const uint64_t bytes =
                    (uint64_t{u32(b_ + pos)} * u32(b_ + pos + 4) * static_cast<uint64_t>(bits) +
                     7) /
                    8;
                // The cells must lie within the data before pos moves past them.
                need(pos + 12, bytes);
                pos += 12 + static_cast<size_t>(bytes);
            } else {
                const uint64_t bytes =
                    uint64_t{count} * static_cast<uint64_t>(element_size(it.code));
                need(pos, bytes);
                pos += static_cast<size_t>(bytes);
            }
        }
        return pos - start;
    }

    const File &file_;
    // Borrowed bytes of one entry; base_ is the file offset of b_[0] and turns an offset found in
    // the data into an index.
    const unsigned char *b_;
    size_t size_;
    int64_t base_;
};

// Fields are found by position, and the name is used just for the message. Callers thus rely on
// the order of items in the file's dictionary. An absent item and an empty array both raise a
// Fault.
double number_of(const Object &o, size_t index, const char *name, size_t element = 0) {
    if (index >= o.items.size() || o.items[index].numbers.size() <= element)
        throw Fault(format_text("getValue called with unknown itemName of '%s'\n", name));
    return o.items[index].numbers[element];
}

// A code, number or zone in whatever type the file's dictionary gives it: a value beyond an int
// (or not a number) is held at the end of the range, which no code or zone is.
int whole(double value) {
    // NaN must be caught first: clamp would hand it back unchanged, and casting it to int is
    // undefined.
    if (std::isnan(value))
        return INT_MIN;
    // Clamping comes before the cast because a double outside the int range has no defined
    // conversion: 3e9 becomes 2147483647.
    return static_cast<int>(std::clamp(value, double{INT_MIN}, double{INT_MAX}));
}

std::string enum_name(const Object &o, size_t index) {
    // The index is not checked here, so callers first read the same item with number_of, which
    // throws when it is absent.
    const Value &v = o.items[index];
    const int k = whole(v.numbers.empty() ? 0 : v.numbers[0]);
    if (v.item && k >= 0 && static_cast<size_t>(k) < v.item->enum_names.size())
        return v.item->enum_names[static_cast<size_t>(k)];
    // With the built-in definitions, whose enumerations have no names, or a value past the list,
    // the result is the number as text, such as "3".
    return std::to_string(k);
}

// Returns the first object of the item by reference into o, so o must stay alive while the result
// is used.
const Object &nested(const Object &o, size_t index, const char *name) {
    if (index >= o.items.size() || o.items[index].objects.empty())
        throw Fault(format_text("getValue called with unknown itemName of '%s'\n", name));
    return o.items[index].objects[0];
}

// An int32 field that must be positive.
int32_t positive(double value, const char *what) {
    // Written as a negated range so that NaN, for which each comparison is false, is refused too.
    // A fraction is cut off by the cast.
    if (!(value >= 1 && value <= INT32_MAX))
        throw Fault(format_text("bad %s of %g in the layer\n", what, value));
    return static_cast<int32_t>(value);
}

} // namespace

const char *projection_name(int number) {
    // Any number outside the table, including the -1 that layer_info sets when it drops a
    // projection, gives "none".
    if (number < 0 || number > 22)
        return "none";
    return kProjectionNames[number];
}

File::File(const std::string &path, Notes notes) : note(std::move(notes)) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // A regular file is required because the size from fstat bounds all later reads; a pipe or
    // device has no such size.
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A constructor that throws gets no destructor call, so the descriptor must be closed
        // here.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        throw Fault(format_text("couldn't open '%s'\n", path.c_str()));
    }
    size_ = st.st_size;
    // open() can throw on a damaged file, and again the destructor would not run; the handler
    // closes the descriptor and passes the fault on.
    try {
        open();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

// Reads from the caller's bytes without copying them, so the buffer must outlive the File.
File::File(const unsigned char *bytes, size_t size, Notes notes)
    : note(std::move(notes)), memory_(bytes), size_(static_cast<int64_t>(size)) {
    open();
}

File::~File() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Delivers the whole range or throws; there is no partial result. The range is tested by
// subtraction so that offset plus count cannot overflow.
void File::read_at(int64_t offset, unsigned char *buffer, int64_t count, const char *what) const {
    if (offset < 0 || count < 0 || offset > size_ || count > size_ - offset)
        throw Fault(format_text("read failed for '%s' read %d of %d errno was %d\n", what, 0,
                                static_cast<int>(std::min<int64_t>(count, INT32_MAX)), 0));
    if (memory_) {
        std::memcpy(buffer, memory_ + offset, static_cast<size_t>(count));
        return;
    }
    int64_t done = 0;
    // pread may return fewer bytes than asked, so it is repeated for the rest. Taking the offset
    // as an argument, it leaves no file position to keep in step between reads.
    while (done < count) {
        const ssize_t got =
            ::pread(fd_, buffer + done, static_cast<size_t>(count - done), offset + done);
        // A signal interrupted the call before any data came; that is no error, and the read is
        // tried again.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes means that the file ended before the size taken at opening, and is reported
        // with errno 0.
        if (got <= 0)
            throw Fault(format_text(
                "read failed for '%s' read %d of %d errno was %d\n", what, static_cast<int>(done),
                static_cast<int>(std::min<int64_t>(count, INT32_MAX)), got < 0 ? errno : 0));
        done += got;
    }
}

const TypeDef *File::find_def(const std::string &name) const {
    // The file's dictionary comes first, so its own layout of a type overrides the built-in one.
    if (const TypeDef *d = find_in(dictionary_, name))
        return d;
    return find_in(built_in(), name);
}

void File::open() {
    // A 16-byte label and the 4-byte offset of the Ehfa_File record.
    unsigned char tag[20];
    read_at(0, tag, 20, "Ehfa_HeaderTag");
    const uint32_t header = u32(tag + 16);
    // The fields are packed without padding: three 4-byte words, a 2-byte header length at 12 and
    // the dictionary offset at 14, 18 bytes in all.
    unsigned char head[18];
    read_at(header, head, 18, "Ehfa_File");
    const uint32_t root = u32(head + 8);
    const uint32_t dictionary = u32(head + 14);
    // The dictionary must be read before the tree, since make_node stores pointers to its
    // definitions in the nodes. Reading it again later would leave those pointers dangling.
    read_dictionary(dictionary);
    visited_.clear();
    root_ = make_node(root, nullptr, 0);
}

void File::read_dictionary(uint32_t offset) {
    if (offset >= size_)
        throw Fault("dictText not complete\n");
    std::string text;
    // The length is not known beforehand, so the text is read in pieces up to the first '.'. From
    // offset 5000 in a file of 6500 bytes the pieces are 1024 and 476 bytes.
    const int64_t chunk = 1024;
    for (int64_t at = offset;; at += chunk) {
        if (at >= size_)
            throw Fault("dictText not complete\n");
        const int64_t n = std::min(chunk, size_ - at);
        std::string part(static_cast<size_t>(n), '\0');
        read_at(at, reinterpret_cast<unsigned char *>(part.data()), n, "dictionary");
        const size_t dot = part.find('.');
        if (dot != std::string::npos) {
            // The '.' is kept as the parser's end mark, and the bytes after it, which belong to
            // other data, are dropped.
            text += part.substr(0, dot + 1);
            break;
        }
        text += part;
    }
    dictionary_.clear();
    DictParser(text, &dictionary_).parse();
}

Entry File::read_entry(uint32_t offset) const {
    // Fields by offset: six words from 0, the name at 24, the type at 88 and the time at 120.
    unsigned char e[kEntryBytes];
    read_at(offset, e, kEntryBytes, "Ehfa_Entry");
    Entry entry;
    entry.next = u32(e);
    entry.prev = u32(e + 4);
    entry.parent = u32(e + 8);
    entry.child = u32(e + 12);
    entry.data = u32(e + 16);
    entry.data_size = u32(e + 20);
    const auto *name = reinterpret_cast<const char *>(e + 24);
    // A name that fills its 64 bytes has no terminator, so the length is limited to the field; the
    // type below is treated alike with 32.
    entry.name.assign(name, strnlen(name, 64));
    const auto *type = reinterpret_cast<const char *>(e + 88);
    entry.type.assign(type, strnlen(type, 32));
    entry.mod_time = u32(e + 120);
    return entry;
}

// Builds the entry at offset with its later siblings and returns the first node, or null for
// offset 0. Siblings are taken in a loop and children by recursion, so depth counts tree levels
// and a long list of siblings uses no stack.
Node *File::make_node(uint32_t offset, Node *parent, int depth) {
    if (depth > kMaxDepth)
        throw Fault("got lost moving around tree; we were surprised to find depth\n");
    Node *first = nullptr;
    Node *previous = nullptr;
    for (uint32_t at = offset; at != 0;) {
        // Each entry once: a file whose links run in a circle is not a tree.
        if (std::find(visited_.begin(), visited_.end(), at) != visited_.end() ||
            nodes_.size() >= static_cast<size_t>(size_ / kEntryBytes) + 1)
            throw Fault("got lost moving around tree; we were surprised to find a loop\n");
        visited_.push_back(at);
        // nodes_ owns each node while the tree links are plain pointers. The nodes are separate
        // allocations, so those pointers stay valid as nodes_ grows.
        auto node = std::make_unique<Node>();
        node->offset = at;
        node->entry = read_entry(at);
        node->parent = parent;
        // The back link comes from the walk itself, not from the prev offset stored in the entry.
        node->prev = previous;
        const Entry &e = node->entry;
        if (e.data_size > 0) {
            // Added in 64 bits, as two 32-bit values could wrap and pass the test. It also comes
            // before the resize, so a false size cannot demand more memory than the file has
            // bytes.
            if (int64_t{e.data} + e.data_size > size_)
                throw Fault(format_text("Error reading %s data\n", e.name.c_str()));
            node->data.resize(e.data_size);
            read_at(e.data, node->data.data(), e.data_size, e.name.c_str());
        }
        // Only an entry with data has an object type to look up ("root" has none).
        node->def = e.data_size > 0 ? find_def(e.type) : nullptr;
        // An unknown type is just noted, because the import may not need that entry; decode()
        // throws if it is asked for it.
        if (!node->def && e.data_size > 0 && note)
            note(format_text("Warning: Found unknown object definition name [%s]\n",
                             e.type.c_str()));
        // The plain pointer is taken before the move below empties the unique_ptr.
        Node *n = node.get();
        nodes_.push_back(std::move(node));
        if (previous)
            previous->next = n;
        else
            first = n;
        if (e.child != 0)
            n->child = make_node(e.child, n, depth + 1);
        previous = n;
        at = parent ? e.next : 0; // the root has no siblings
    }
    return first;
}

Node *File::next(Node *node) {
    // For callers to whom a missing sibling is an error; code that may find none reads node->next
    // itself.
    if (!node->next)
        throw Fault("got lost moving around tree; we were surprised to find next==NULL\n");
    return node->next;
}

Node *File::child(Node *node) {
    if (!node->child)
        throw Fault("got lost moving around tree; we were surprised to find chld==NULL\n");
    return node->child;
}

void File::expect_type(const Node *node, const char *type) {
    if (node->entry.type != type)
        throw Fault(format_text(
            "got lost moving around tree; we were surprised to find type of %s\n", type));
}

Object File::decode(const Node &node) const {
    // A node without data has no definition either, so decoding it ends here as well.
    if (!node.def)
        throw Fault(format_text("Warning: Found unknown object definition name [%s]\n",
                                node.entry.type.c_str()));
    // The data's file offset is passed as base, so that offsets stored inside the object can be
    // turned into places in the buffer.
    Decoder d(*this, node.data.data(), node.data.size(), node.entry.data);
    size_t pos = 0;
    return d.object(*node.def, &pos, node.entry.data,
                    int64_t{node.entry.data} + node.entry.data_size, 0);
}

// Gathers all that read_line needs from the layer's record and its children. The result keeps a
// pointer to the node, so it must not outlive the File.
LayerInfo File::layer_info(const Node &layer) {
    LayerInfo info;
    info.node = &layer;
    const Object o = decode(layer);
    info.width = positive(number_of(o, 0, "width"), "width");
    info.height = positive(number_of(o, 1, "height"), "height");
    info.layer_type = whole(number_of(o, 2, "layerType"));
    info.layer_type_name = enum_name(o, 2);
    info.pixel_type = whole(number_of(o, 3, "pixelType"));
    info.pixel_type_name = enum_name(o, 3);
    info.block_width = positive(number_of(o, 4, "blockWidth"), "blockWidth");
    info.block_height = positive(number_of(o, 5, "blockHeight"), "blockHeight");
    // The type must be checked before it indexes kBitsPerPixel on the next step.
    if (info.pixel_type < 0 || info.pixel_type > 12)
        throw Fault(format_text("Not yet supporting pixel type of %d\n", info.pixel_type));
    info.bits_per_pixel = kBitsPerPixel[info.pixel_type];
    // A dataset has no complex cells: such a layer stays refused.
    if (info.pixel_type == kComplex64 || info.pixel_type == kComplex128)
        throw Fault(
            format_text("Not yet supporting pixel type of %s\n", info.pixel_type_name.c_str()));
    // Rounded up, so a partly filled last block counts: a width of 1000 in blocks of 64 gives 1063
    // / 64 = 16. The sum is in 64 bits because it may pass the int32 limit.
    info.blocks_across =
        static_cast<int32_t>((int64_t{info.width} + info.block_width - 1) / info.block_width);
    info.blocks_down =
        static_cast<int32_t>((int64_t{info.height} + info.block_height - 1) / info.block_height);
    info.pixels_per_block = int64_t{info.block_width} * info.block_height;
    // A row of blocks, each of them in the file (a block has at least a bit a pixel; compared
    // by division, so that blocks near the int32 limits overflow nothing).
    if (info.pixels_per_block / 8 > size_)
        throw Fault("read error in the image\n");
    // Rounded up to whole bytes: 64 x 64 cells of 1 bit take 512. The test above keeps the
    // multiplication by the bits within 64 bits.
    info.block_bytes = (info.pixels_per_block * info.bits_per_pixel + 7) / 8;
    if (info.block_bytes > size_ / info.blocks_across)
        throw Fault("read error in the image\n");

    // The children: projection, map information, block list.
    Node *first = child(const_cast<Node *>(&layer));
    auto find_child = [first](const char *type) -> Node * {
        for (Node *n = first; n; n = n->next)
            if (n->entry.type == type)
                return n;
        return nullptr;
    };
    auto projection_note = [this](const std::string &text, bool always) {
        // With always false, the text is given just once per File, so an image of many layers does
        // not repeat it. The flag is set even when there is no receiver for notes.
        if ((always || !projection_noted_) && note)
            note(text);
        projection_noted_ = true;
    };
    if (Node *pro = find_child("Eprj_ProParameters")) {
        const Object p = decode(*pro);
        const int type = whole(number_of(p, 0, "proType"));
        const int number = whole(number_of(p, 1, "proNumber"));
        // The projection is then described outside the file, so the number in this record is not
        // used.
        if (type == 1) {
            projection_note("IMG file using external projection; information not available, will "
                            "use default\n",
                            true);
        } else if (number < 0 || number > 22) {
            projection_note(
                format_text("Unknown projection number of %d; will use default\n", number), false);
        } else if (number == kGeographic || number == kUtm || number == kStatePlane) {
            // Transverse Mercator is not kept: the import could name only one fixed projection
            // for it, whatever its meridian, scale and datum.
            info.projection = number;
            if (number == kUtm || number == kStatePlane)
                info.zone = whole(number_of(p, 4, "proZone"));
            if (number == kUtm)
                info.hemisphere = number_of(p, 5, "proParams", 3);
            // The datum's name, from the projection's own child, where there is one.
            for (const Node *n = pro->child; n; n = n->next) {
                if (n->entry.type == "Eprj_Datum") {
                    const Object datum = decode(*n);
                    // When the file's dictionary lacks Eprj_Datum, the built-in entry has no
                    // items, and the datum name is left as it was.
                    if (!datum.items.empty())
                        info.datum_name = datum.items[0].text;
                    break;
                }
            }
        } else {
            projection_note(format_text("File using as yet unsupported projection of %s; will use "
                                        "default\n",
                                        kProjectionNames[number]),
                            false);
        }
    } else {
        projection_note("File has no projection parameters; will use default\n", false);
    }
    if (Node *map = find_child("Eprj_MapInfo")) {
        const Object m = decode(*map);
        // The name and units are indexed directly below, so their presence is settled here.
        if (m.items.size() < 5)
            throw Fault("getValue called with unknown itemName of 'units'\n");
        info.has_map_info = true;
        info.projection_name = m.items[0].text;
        const Object &ul = nested(m, 1, "upperLeftCenter");
        const Object &lr = nested(m, 2, "lowerRightCenter");
        const Object &px = nested(m, 3, "pixelSize");
        info.pixel_width = number_of(px, 0, "x");
        info.pixel_height = number_of(px, 1, "y");
        // The file gives centres of the corner cells; these are the outer edges, half a cell
        // further out. With 30-unit cells, an upper left centre of (100, 200) gives ulx 85 and uly
        // 215. y grows upwards, hence the opposite signs.
        info.ulx = number_of(ul, 0, "x") - info.pixel_width / 2;
        info.uly = number_of(ul, 1, "y") + info.pixel_height / 2;
        info.lrx = number_of(lr, 0, "x") + info.pixel_width / 2;
        info.lry = number_of(lr, 1, "y") - info.pixel_height / 2;
        info.units = m.items[4].text;
    } else if (info.projection >= 0) {
        if (note)
            note(format_text("failed to find map projection info for %s; will substitute RAW\n",
                             kProjectionNames[info.projection]));
        // Without map information there are no coordinates for the projection to apply to, so it
        // is dropped.
        info.projection = -1;
    }
    Node *state = find_child("Edms_State");
    if (!state)
        throw Fault("failed to find Edms_State\n");
    const Object s = decode(*state);
    const double blocks = number_of(s, 0, "numvirtualblocks");
    const double compression = number_of(s, 3, "compressionType");
    // read_line copies blocks as they lie in the file, so a compressed layer must be refused
    // before its blocks are taken as cells.
    if (compression != 0)
        throw Fault(
            format_text("Not yet supporting compression type of %s\n", enum_name(s, 3).c_str()));
    // One entry per block, row of blocks by row of blocks from the first. The list may be longer
    // than this; the entries beyond are not used.
    const int64_t needed = int64_t{info.blocks_across} * info.blocks_down;
    // The stated count and the decoded list are both checked, since the loop below indexes the
    // list directly. The negated comparison also refuses NaN.
    if (!(blocks >= static_cast<double>(needed)) || s.items.size() < 5 ||
        s.items[4].objects.size() < static_cast<size_t>(needed))
        throw Fault("read error in the image\n");
    info.block_count = static_cast<int32_t>(std::min<double>(blocks, INT32_MAX));
    info.block_offsets.reserve(static_cast<size_t>(needed));
    for (int64_t k = 0; k < needed; ++k) {
        // An offset outside the file's 32-bit range (negative, say) is kept as -1: reading its
        // block fails as a read error.
        const double offset = number_of(s.items[4].objects[static_cast<size_t>(k)], 1, "offset");
        info.block_offsets.push_back(offset >= 0 && offset <= static_cast<double>(UINT32_MAX)
                                         ? static_cast<int64_t>(offset)
                                         : -1);
    }
    info.compression_name = enum_name(s, 3);
    // Room for one row of blocks. The earlier test against size_ / blocks_across keeps it no
    // larger than the file.
    info.blocks.assign(static_cast<size_t>(info.block_bytes * info.blocks_across), 0);
    return info;
}

// Gives one line of cells in the machine's byte order. Cells under 8 bits take a byte each in the
// output, others their own width, and the caller's buffer must hold layer.width of them. The row
// of blocks last read stays in the layer, so reading lines in order loads each row once.
void File::read_line(LayerInfo &layer, int32_t line, unsigned char *cells) {
    if (line < 0 || line >= layer.height)
        throw Fault("read error in the image\n");
    const int32_t row = line / layer.block_height;
    const int64_t bb = layer.block_bytes;
    if (row != layer.current_row) {
        // Marked empty before loading: if a read throws halfway, the mixed buffer will not be
        // taken for a complete row by the next call.
        layer.current_row = -1;
        for (int32_t i = 0; i < layer.blocks_across; ++i) {
            // Blocks are numbered along each row: with 16 across, block 3 of row 2 is entry 35.
            const int64_t offset =
                layer.block_offsets[static_cast<size_t>(i + int64_t{row} * layer.blocks_across)];
            // Also catches the -1 that layer_info stores for an offset out of range.
            if (offset < 0 || offset + bb > size_)
                throw Fault("read error in the image\n");
            read_at(offset, layer.blocks.data() + i * bb, bb, "the image");
        }
        layer.current_row = row;
    }
    const int32_t r = line % layer.block_height;
    const int32_t bw = layer.block_width;
    // Counted in cells from the start of the block, and turned into bytes below according to the
    // cell width.
    const int64_t row_start = int64_t{r} * bw;
    const int bits = layer.bits_per_pixel;
    if (bits >= 8) {
        // Whole bytes: a run of each block's row at a time.
        const int bytes = bits / 8;
        for (int32_t i = 0, x = 0; i < layer.blocks_across; ++i, x += bw) {
            // Blocks are stored at full width, but the last may reach past the line: with width
            // 1000 and blocks of 64, block 15 starts at 960 and gives 40 cells.
            const int32_t n = std::min(bw, layer.width - x);
            const unsigned char *from = layer.blocks.data() + i * bb + row_start * bytes;
            unsigned char *to = cells + int64_t{x} * bytes;
            if (bytes == 1) {
                std::memcpy(to, from, static_cast<size_t>(n));
            } else if (bytes == 2) {
                for (int32_t k = 0; k < n; ++k) {
                    // Assembling the value from its bytes and storing it with memcpy gives the
                    // machine's own order, and cells need not be aligned.
                    const uint16_t v = u16(from + 2 * k);
                    std::memcpy(to + 2 * k, &v, 2);
                }
            } else if (bytes == 4) {
                for (int32_t k = 0; k < n; ++k) {
                    const uint32_t v = u32(from + 4 * k);
                    std::memcpy(to + 4 * k, &v, 4);
                }
            } else {
                for (int32_t k = 0; k < n; ++k) {
                    const uint64_t v = u64(from + 8 * k);
                    std::memcpy(to + 8 * k, &v, 8);
                }
            }
        }
        return;
    }
    const int per_byte = 8 / bits;
    // Keeps the lowest bits of the shifted byte: 1 bit gives mask 1, 2 bits 3 and 4 bits 15.
    const unsigned mask = (1u << bits) - 1;
    for (int32_t x = 0; x < layer.width; ++x) {
        const int32_t i = x / bw, c = x % bw;
        const unsigned char *block = layer.blocks.data() + i * bb;
        const unsigned char byte = block[(row_start + c) / per_byte];
        // The first cell is in the lowest bits: with 2 bits a cell, byte 0xE4 gives 0, 1, 2, 3.
        cells[x] = static_cast<unsigned char>((byte >> (bits * (x % per_byte))) & mask);
    }
}

} // namespace kestrum::imp::hfa
