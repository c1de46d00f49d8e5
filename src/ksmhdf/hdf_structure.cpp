// The check of an HDF4 file's own structure before HDF4 reads it. HDF4 takes the lengths and
// offsets of its data-descriptor blocks and of its Vgroup and Vdata headers as they stand and reads
// past its buffers when they are wrong, so a damaged file would bring the whole program down; a
// file that fails here is refused as one that cannot be opened.
//
// The layout, all numbers big-endian:
// - the magic number (4 bytes), then a chain of data-descriptor blocks from offset 4: a count of
//   descriptors (16 bits), the offset of the next block (32 bits, 0 in the last), then the
//   descriptors, 12 bytes each: tag and reference (16 bits each), offset and length (32 bits);
// - a Vdata header (tag 1962; its records are the element of tag 1963 and the same reference):
//   interlace (16 bits), records (32), record size (16), field count (16), then per field its
//   type, size, offset and order (16 bits each), then each field's name, the Vdata's name and its
//   class (each a 16-bit length and the characters), the extension tag and reference, version and
//   "more" (16 bits each); a new-version header (4) has then its flags (32 bits) and, with
//   attributes, their count (32) and 8 bytes each; version, "more" and a pad byte end the record;
//   a field's size is its order times its number type's, and the field lies inside the record;
// - a Vgroup header (tag 1965): element count (16 bits), the elements' tags and references (16
//   bits each), name, class, extension tag and reference; a new-version header has its flags and,
//   with attributes, their count and 4 bytes each; version, "more" and a pad byte end it. HDF4
//   gives every Vgroup and Vdata a reference of its own, and never lists one twice in a Vgroup;
//   the Vgroups the SD interface makes (classes "CDF0.0", "Var0.0", "Dim0.0", "UDim0.0") list
//   only elements of the file;
// - a data set's dimension record (tag 701): rank (16 bits), the sizes (32 bits each), then the
//   tag and reference of the cells' number type and of each dimension scale's (16 bits each);
// - a data group (tag 720): the tags and references (16 bits each) of a data set's elements, its
//   dimension record always among them, and often its number type;
// - a number type (tag 106): version, type, width in bits and class, a byte each, and no more; the
//   class is 1 (big-endian) or 4 (little-endian) as HDF4 writes it, or 0 (none);
// - the library version (tag 30): three 32-bit numbers and a text of at most 80 characters;
// - the dimension record of an image (tag 300) or of a palette (tag 307): 20 bytes.

#include "hdf_internal.h"

#include "kestrum/platform/fd_io.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ksmhdf {

namespace {

constexpr unsigned char kMagic[] = {0x0e, 0x03, 0x13, 0x01};
constexpr int64_t kMagicBytes = sizeof kMagic;
constexpr int64_t kBlockHeaderBytes = 6;
constexpr int64_t kDescriptorBytes = 12;
// The library version element: major, minor and release (32 bits each) and a text of up to 80.
constexpr int32_t kVersionBytes = 12 + 80;
// The dimension record of an image or of a palette: width and height (32 bits each), the number
// type's tag and reference, components and interlace, the compression's tag and reference (16
// bits each).
constexpr int32_t kImageDimensionBytes = 4 + 4 + 4 + 2 + 2 + 4;
// The offset and length of an element whose data are not written yet.
constexpr int32_t kNoData = -1;
// The version and "more" fields and the pad byte that end every Vgroup and Vdata header.
constexpr int64_t kTrailerBytes = 5;
constexpr uint32_t kAttributesSet = 1; // VS_ATTR_SET and VG_ATTR_SET

uint16_t u16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t u32(const unsigned char *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The elements of a file, by tag (high 16 bits) and reference: the lengths of their data (-1 where
// none is written yet).
using Elements = std::map<uint32_t, int32_t>;

uint32_t key(uint16_t tag, uint16_t ref) {
    return uint32_t{tag} << 16 | ref;
}

bool present(const Elements &elements, uint16_t tag, uint16_t ref) {
    return elements.count(key(tag, ref)) != 0;
}

// A reader of one header record that never goes past its end.
class Record {
  public:
    explicit Record(const std::vector<unsigned char> &bytes) : bytes_(bytes) {}
    bool skip(int64_t n) {
        if (n < 0 || n > size() - pos_)
            return false;
        pos_ += n;
        return true;
    }
    bool number16(uint16_t *v) {
        if (size() - pos_ < 2)
            return false;
        *v = u16(bytes_.data() + pos_);
        pos_ += 2;
        return true;
    }
    bool number32(uint32_t *v) {
        if (size() - pos_ < 4)
            return false;
        *v = u32(bytes_.data() + pos_);
        pos_ += 4;
        return true;
    }
    // A 16-bit length and that many characters; false when the length is above `most`.
    bool text(uint16_t most, std::string *value = nullptr) {
        uint16_t n = 0;
        const int64_t at = pos_ + 2;
        if (!number16(&n) || n > most || !skip(n))
            return false;
        if (value)
            value->assign(reinterpret_cast<const char *>(bytes_.data() + at), n);
        return true;
    }
    int64_t size() const { return static_cast<int64_t>(bytes_.size()); }
    int64_t left() const { return size() - pos_; }
    // The version in the record's trailer.
    uint16_t trailer_version() const {
        return size() >= kTrailerBytes ? u16(bytes_.data() + size() - kTrailerBytes) : 0;
    }

  private:
    const std::vector<unsigned char> &bytes_;
    int64_t pos_ = 0;
};

// The flags and attribute list of a new-version header, `each` bytes an attribute.
bool attributes_fit(Record &r, int64_t each) {
    uint32_t flags = 0, count = 0;
    if (!r.number32(&flags))
        return false;
    return !(flags & kAttributesSet) ||
           (r.number32(&count) && count <= static_cast<uint32_t>(INT32_MAX) &&
            r.skip(int64_t{count} * each));
}

// The records a Vdata header counts, of the record size it gives and of the sizes of its fields
// added up, fit the Vdata's data, where they lie in the file as one plain element.
bool records_fit(const std::vector<unsigned char> &bytes, uint16_t fields, uint16_t ref,
                 const Elements &elements) {
    const int64_t records = static_cast<int32_t>(u32(bytes.data() + 2));
    if (records < 0)
        return false;
    if (records == 0)
        return true;
    // Records that are counted are written, as one element or a special one.
    const auto data = elements.find(key(DFTAG_VS, ref));
    if (data == elements.end())
        return present(elements, DFTAG_VS | 0x4000, ref);
    if (data->second < 0)
        return true;
    int64_t field_bytes = 0;
    for (size_t k = 0; k < fields; ++k)
        field_bytes += u16(bytes.data() + 10 + 2 * (fields + k));
    const int64_t record = std::max<int64_t>(u16(bytes.data() + 6), field_bytes);
    return records * record <= data->second;
}

// Each field of a Vdata header of this library's versions (3 on) is of a number type HDF4 knows,
// holds its order of numbers and lies inside the record: VSread copies each field by its type,
// order and offset into a buffer of the record size.
bool fields_fit(const std::vector<unsigned char> &bytes, uint16_t fields) {
    const int64_t record = u16(bytes.data() + 6);
    const unsigned char *at = bytes.data() + 10;
    for (size_t k = 0; k < fields; ++k) {
        const int32_t type = u16(at + 2 * k);
        const int64_t size = u16(at + 2 * (fields + k));
        const int64_t offset = u16(at + 2 * (2 * fields + k));
        const int64_t order = u16(at + 2 * (3 * fields + k));
        const int32_t number = DFKNTsize(type);
        if (number <= 0 || size != order * number || offset + size > record)
            return false;
    }
    return true;
}

bool vdata_header_sound(const std::vector<unsigned char> &bytes, uint16_t ref,
                        const Elements &elements) {
    Record r(bytes);
    uint16_t fields = 0;
    if (!r.skip(2 + 4 + 2) || !r.number16(&fields) || fields > VSFIELDMAX ||
        !r.skip(int64_t{fields} * 8) || !records_fit(bytes, fields, ref, elements))
        return false;
    for (uint16_t k = 0; k < fields; ++k)
        if (!r.text(FIELDNAMELENMAX))
            return false;
    uint16_t version = 0;
    if (!r.text(VSNAMELENMAX) || !r.text(VSNAMELENMAX) || !r.skip(4) || !r.number16(&version) ||
        !r.skip(2) || (version >= VSET_VERSION && !fields_fit(bytes, fields)))
        return false;
    if (version >= VSET_NEW_VERSION || r.trailer_version() >= VSET_NEW_VERSION)
        return attributes_fit(r, 8);
    return true;
}

// HDF4 walks the Vgroups and Vdatas of a Vgroup from one reference to the element after its first
// appearance (Vgetnext), so a reference that two of them share makes the walk go round for ever.
bool members_unique(const std::vector<unsigned char> &bytes, uint16_t elements) {
    std::set<uint16_t> refs;
    for (size_t k = 0; k < elements; ++k) {
        const uint16_t tag = u16(bytes.data() + 2 + 2 * k);
        if ((tag == DFTAG_VG || tag == DFTAG_VH) &&
            !refs.insert(u16(bytes.data() + 2 + 2 * (elements + k))).second)
            return false;
    }
    return true;
}

// The SD interface reads the Vgroups of its classes as its own (the file, each data set and each
// dimension) and frees what it read twice when one of their members is missing; a member may lie in
// the file as a special element (its tag with bit 14 set: compressed, chunked, linked blocks).
bool sd_members_present(const std::vector<unsigned char> &bytes, uint16_t elements,
                        const std::string &group_class, const Elements &elements_in_file) {
    if (group_class != "CDF0.0" && group_class != "Var0.0" && group_class != "Dim0.0" &&
        group_class != "UDim0.0")
        return true;
    for (size_t k = 0; k < elements; ++k) {
        const uint16_t tag = u16(bytes.data() + 2 + 2 * k);
        const uint16_t ref = u16(bytes.data() + 2 + 2 * (elements + k));
        if (!present(elements_in_file, tag, ref) &&
            (tag >= 0x4000 || !present(elements_in_file, static_cast<uint16_t>(tag | 0x4000), ref)))
            return false;
    }
    return true;
}

bool vgroup_header_sound(const std::vector<unsigned char> &bytes,
                         const Elements &elements_in_file) {
    Record r(bytes);
    uint16_t elements = 0;
    std::string group_class;
    if (!r.number16(&elements) || !r.skip(int64_t{elements} * 4) ||
        !members_unique(bytes, elements) || !r.text(UINT16_MAX) ||
        !r.text(UINT16_MAX, &group_class) || !r.skip(4) ||
        !sd_members_present(bytes, elements, group_class, elements_in_file))
        return false;
    return r.trailer_version() < VSET_NEW_VERSION || attributes_fit(r, 4);
}

// The number types a data set's dimension record names (its cells' and each dimension's scale's,
// each a tag and a reference after the rank and the sizes) are elements of the file.
bool dimension_record_sound(const std::vector<unsigned char> &bytes, const Elements &elements) {
    Record r(bytes);
    uint16_t rank = 0;
    if (!r.number16(&rank) || !r.skip(int64_t{rank} * 4))
        return false;
    for (int k = 0; k <= rank; ++k) {
        uint16_t tag = 0, ref = 0;
        if (!r.number16(&tag) || !r.number16(&ref) || !present(elements, tag, ref))
            return false;
    }
    return true;
}

// A data group lists its data set's dimension record, and the number types and dimension records
// it lists (tag and reference pairs) are elements of the file: the SD interface builds a data set
// from them and frees what it read twice when one is missing.
bool data_group_sound(const std::vector<unsigned char> &bytes, const Elements &elements) {
    bool dimensions = false;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        const uint16_t tag = u16(bytes.data() + at);
        if ((tag == DFTAG_NT || tag == DFTAG_SDD) &&
            !present(elements, tag, u16(bytes.data() + at + 2)))
            return false;
        dimensions = dimensions || tag == DFTAG_SDD;
    }
    return dimensions;
}

// A number type record: version, type, width and class (a byte each), of a type HDF4 knows and of
// a class it reads: none, big-endian (IEEE floats, Motorola integers, ASCII) or little-endian, the
// two HDF4 writes for every type. The SD interface reads the record whole into a buffer of those
// four bytes; a data set of another class it leaves out, and when it reads the data sets from their
// data groups it fails the file and frees a block that the next SDstart frees again.
bool number_type_sound(const std::vector<unsigned char> &bytes) {
    return bytes.size() == 4 && DFKNTsize(bytes[1]) > 0 &&
           (bytes[3] == DFNTF_NONE || bytes[3] == DFNTF_IEEE || bytes[3] == DFNTF_PC);
}

struct Descriptor {
    uint16_t tag, ref;
    int32_t offset, length;
};

} // namespace

bool structure_is_sound(const char *file) {
    const int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool sound = fstat(fd, &st) == 0;
    const int64_t size = st.st_size;
    unsigned char magic[sizeof kMagic] = {};
    sound = sound && size >= kMagicBytes + kBlockHeaderBytes &&
            kestrum::fdio::pread_full(fd, magic, kMagicBytes, 0) &&
            std::memcmp(magic, kMagic, kMagicBytes) == 0;
    std::vector<Descriptor> headers;
    std::set<int64_t> blocks;
    Elements elements;
    std::vector<unsigned char> bytes;
    for (int64_t at = kMagicBytes; sound && at != 0;) {
        // Every block lies after the magic number, inside the file, and is met once.
        unsigned char head[kBlockHeaderBytes];
        sound = at >= kMagicBytes && at <= size - kBlockHeaderBytes && blocks.insert(at).second &&
                kestrum::fdio::pread_full(fd, head, sizeof head, static_cast<uint64_t>(at));
        if (!sound)
            break;
        const int64_t count = static_cast<int16_t>(u16(head));
        const int64_t next = static_cast<int32_t>(u32(head + 2));
        sound =
            count >= 0 && count * kDescriptorBytes <= size - at - kBlockHeaderBytes && next >= 0;
        if (!sound)
            break;
        bytes.resize(static_cast<size_t>(count * kDescriptorBytes));
        sound = kestrum::fdio::pread_full(fd, bytes.data(), bytes.size(),
                                          static_cast<uint64_t>(at + kBlockHeaderBytes));
        for (int64_t k = 0; sound && k < count; ++k) {
            const unsigned char *dd = bytes.data() + k * kDescriptorBytes;
            const Descriptor d{u16(dd), u16(dd + 2), static_cast<int32_t>(u32(dd + 4)),
                               static_cast<int32_t>(u32(dd + 8))};
            if (d.tag == DFTAG_NULL)
                continue;
            elements[key(d.tag, d.ref)] = d.length;
            const bool record = d.tag == DFTAG_VH || d.tag == DFTAG_VG || d.tag == DFTAG_SDD ||
                                d.tag == DFTAG_NT || d.tag == DFTAG_NDG;
            // The records read here are never empty.
            sound = !(record && d.length == 0);
            if (!sound || d.length == 0 || (d.offset == kNoData && d.length == kNoData))
                continue;
            // An element's data lie inside the file; Hopen reads the library version, and GRstart
            // the dimension records of images and palettes, into buffers of their own sizes.
            sound = d.offset >= 0 && d.length > 0 && int64_t{d.offset} + d.length <= size &&
                    (d.tag != DFTAG_VERSION || d.length <= kVersionBytes) &&
                    ((d.tag != DFTAG_ID && d.tag != DFTAG_LD) || d.length <= kImageDimensionBytes);
            if (sound && record)
                headers.push_back(d);
        }
        at = next;
    }
    for (const Descriptor &d : headers) {
        if (!sound)
            break;
        bytes.resize(static_cast<size_t>(d.length));
        sound = kestrum::fdio::pread_full(fd, bytes.data(), bytes.size(),
                                          static_cast<uint64_t>(d.offset)) &&
                (d.tag == DFTAG_VH    ? vdata_header_sound(bytes, d.ref, elements)
                 : d.tag == DFTAG_VG  ? vgroup_header_sound(bytes, elements)
                 : d.tag == DFTAG_SDD ? dimension_record_sound(bytes, elements)
                 : d.tag == DFTAG_NDG ? data_group_sound(bytes, elements)
                                      : number_type_sound(bytes));
    }
    close(fd);
    return sound;
}

} // namespace ksmhdf
