// The IMAGINE file's header, block type, entry tree and dictionary.

#include "hfa_writer.h"

#include <cstring>
#include <vector>

namespace kestrum::exp {
namespace {

// The links and sizes take 24 bytes, the name 64, the type 32, and the time and a closing zero 4
// each: 128 in all. hfa_file_end derives positions from this constant, so it must equal what that
// function writes ahead of each record's data.
constexpr uint32_t kEntryHeader = 128;
constexpr uint32_t kHeaderEnd = 192; // the block type definition starts here

// Little-endian items appended to a record whose first byte lies at file position `base`.
class Packer {
  public:
    // The base changes only the positions stored by pointer(), never the number of bytes appended.
    explicit Packer(uint64_t base) : base_(base) {}
    void u16(uint32_t v) {
        for (int i = 0; i < 2; ++i)
            bytes_.push_back(static_cast<char>(v >> (8 * i)));
    }
    void u32(uint64_t v) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<char>(v >> (8 * i)));
    }
    // The bit pattern is copied to an integer and shifted out low byte first, so the result does
    // not depend on the host's byte order.
    void f64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; ++i)
            bytes_.push_back(static_cast<char>(v >> (8 * i)));
    }
    // A pointer item: its count and the position of the data that follows it at once.
    void pointer(uint32_t count) {
        u32(count);
        // The count is already in bytes_ here, so adding 4 skips just this position field. With a
        // base of 1000 and an empty record, the count lies at 1000, the position at 1004 and the
        // data at 1008.
        u32(base_ + bytes_.size() + 4);
    }
    void text(const std::string &s) {
        // The count includes the closing zero: "UTM" is stored as 4 characters, and an empty
        // string as 1.
        pointer(static_cast<uint32_t>(s.size() + 1));
        bytes_.append(s);
        bytes_.push_back('\0');
    }
    void padded(const std::string &s, size_t width) {
        // Cutting to width - 1 leaves room for at least one zero, so a name that is too long is
        // shortened but still terminated.
        std::string t = s.substr(0, width - 1);
        t.resize(width, '\0');
        bytes_.append(t);
    }
    std::string &bytes() { return bytes_; }

  private:
    uint64_t base_;
    std::string bytes_;
};

// Selects the packing function in pack(). The type name that a reader sees is set separately in
// build_tree, so the two must be kept in step.
enum class Record {
    Root,
    Layer,
    Projection,
    MapInfo,
    Dms,
    HfaLayer,
    MapInformation,
    XFormHeader,
    Polynomial
};

// A node of the entry tree. The links are indices into the vector from build_tree, with -1 for
// none, because the vector may move its elements as it grows. The position stays 0 until the first
// pass of hfa_file_end sets it.
struct Entry {
    std::string name, type;
    Record record;
    int band = 0; // from 0
    int parent = -1, child = -1, next = -1, prev = -1;
    uint64_t position = 0;
};

// The items follow the order of Eimg_Layer in the dictionary. Enumerated items are 16-bit and
// count from 0, so athematic, the second layer type named there, is 1.
void pack_layer(Packer &p, const HfaLayout &l) {
    p.u32(uint32_t(l.cells));
    p.u32(uint32_t(l.lines));
    p.u16(1); // athematic
    p.u16(uint32_t(l.pixel_type));
    p.u32(l.block_width);
    p.u32(l.block_height);
}

// The block directory of one band, laid out as Edms_State. It lists the band's blocks row by row,
// although in the file the blocks of other bands lie between those rows.
void pack_dms(Packer &p, const HfaLayout &l, int band, int32_t sense_date) {
    const uint32_t blocks = uint32_t(l.blocks_across * l.blocks_down);
    const uint64_t cells_per_block = uint64_t(l.block_width) * l.block_height;
    p.u32(blocks);
    p.u32(cells_per_block);
    // Whole blocks are counted, including the part beyond the window's edge: 9 cells in blocks of
    // 2 make 5 blocks, which is 10 cells across.
    p.u32(cells_per_block * blocks);
    p.u16(0);
    p.pointer(blocks);
    for (int row = 0; row < l.blocks_down; ++row)
        for (int column = 0; column < l.blocks_across; ++column) {
            p.u16(0);
            // Each row of blocks holds all bands in turn. With 2 bands and 8 blocks across, row 1,
            // band 0, column 0 is block (1 * 2 + 0) * 8 + 0 = 16 of the data area.
            p.u32(hfa_block_position(l, row, band, column));
            p.u32(l.bytes_per_block);
            p.u16(1); // logvalid
            p.u16(0); // no compression
        }
    // An empty list still takes its count and position, so the item after it stays where a reader
    // expects it.
    p.pointer(0); // freelist
    p.f64(double(sense_date));
}

void pack_projection(Packer &p, const HfaMapInfo &m) {
    p.u16(0); // EPRJ_INTERNAL
    p.u32(uint32_t(m.number));
    p.pointer(0); // proExeName
    p.text(m.projection);
    p.u32(uint32_t(m.zone));
    p.pointer(15);
    for (double v : m.params)
        p.f64(v);
    // The spheroid is an object behind a pointer, so its name and four reals follow directly as
    // its contents.
    p.pointer(1);
    p.text(m.spheroid);
    p.f64(m.a);
    p.f64(m.b);
    p.f64(m.e_squared);
    p.f64(m.radius);
}

// The two corners and the cell size are objects behind pointers of count 1, in the order of
// Eprj_MapInfo. Only grids that are not turned get this record.
void pack_map_info(Packer &p, const HfaMapInfo &m) {
    p.text(m.projection);
    p.pointer(1);
    p.f64(m.upper_left_x);
    p.f64(m.upper_left_y);
    p.pointer(1);
    p.f64(m.lower_right_x);
    p.f64(m.lower_right_y);
    p.pointer(1);
    p.f64(m.cell_width);
    p.f64(m.cell_height);
    p.text(m.units);
}

// An Egda_BaseData matrix of 8-byte reals behind its pointer: rows, columns, the type (f64)
// and the object type (a matrix), then the values.
void pack_matrix(Packer &p, int32_t rows, int32_t columns, const double *values) {
    p.pointer(1);
    p.u32(uint32_t(rows));
    p.u32(uint32_t(columns));
    p.u16(10); // EGDA_TYPE_F64
    p.u16(2);  // EGDA_MATRIX_OBJECT
    for (int32_t i = 0; i < rows * columns; ++i)
        p.f64(values[i]);
}

// The first-order polynomial from map coordinates to cells (from 0 at the centre of the
// window's first cell): the inverse of the grid's affine.
void pack_polynomial(Packer &p, const HfaMapInfo &m) {
    const double *a = m.affine;
    // The determinant must not be zero, or the grid has no inverse. For the affine {100, 0, 2,
    // 200, 2, 0} it is -4, giving i2 = i4 = 0.5, c0 = -100 and c1 = -50. Cell (3, 1) lies at x =
    // 102, y = 206, and the inverse returns column -100 + 103 = 3 and line -50 + 51 = 1.
    const double det = a[1] * a[5] - a[2] * a[4];
    const double i1 = a[5] / det, i2 = -a[2] / det, i4 = -a[4] / det, i5 = a[1] / det;
    // column = c0 + i1 x + i2 y, line = c1 + i4 x + i5 y
    const double c0 = -(i1 * a[0] + i2 * a[3]), c1 = -(i4 * a[0] + i5 * a[3]);
    p.u32(1); // order
    p.u32(2); // numdimtransform
    p.u32(2); // numdimpolynomial
    p.u32(3); // termcount: 1, x, y
    // Two exponents for each of the three terms: (0, 0) for the constant, (1, 0) for x and (0, 1)
    // for y.
    p.pointer(6);
    for (uint32_t e : {0u, 0u, 1u, 0u, 0u, 1u})
        p.u32(e);
    // The coefficients of x and y, column by column of the 2 x 2 matrix.
    const double matrix[4] = {i1, i4, i2, i5};
    pack_matrix(p, 2, 2, matrix);
    const double vector[2] = {c0, c1};
    pack_matrix(p, 2, 1, vector);
}

// The data of one entry, whose first byte will lie at `base`. Its length is the same for any base,
// which lets hfa_file_end measure the records before their positions are known.
std::string pack(const Entry &e, uint64_t base, const HfaLayout &l, const HfaMapInfo &m,
                 int32_t sense_date) {
    Packer p(base);
    switch (e.record) {
    case Record::Root:
        // The root has no data, and hfa_file_end then stores 0 as its data position.
        break;
    case Record::Layer:
        pack_layer(p, l);
        break;
    case Record::Projection:
        pack_projection(p, m);
        break;
    case Record::MapInfo:
        pack_map_info(p, m);
        break;
    case Record::Dms:
        pack_dms(p, l, e.band, sense_date);
        break;
    case Record::HfaLayer:
        p.u16(0); // raster
        // This record's dictionary pointer leads to the block type definition that hfa_file_start
        // places at that position, not to the main dictionary.
        p.u32(kHeaderEnd);
        break;
    case Record::MapInformation:
        // Two Emif_String objects: the projection's name and the units.
        p.text(m.projection);
        p.text(m.units);
        break;
    case Record::XFormHeader:
        p.pointer(1); // titleList: one Emif_String
        p.text("Affine");
        break;
    case Record::Polynomial:
        pack_polynomial(p, m);
        break;
    }
    // bytes() returns a reference to the member, so without the move the string would be copied.
    return std::move(p.bytes());
}

// The tree in depth-first order, which is also the order of the entries in the file.
std::vector<Entry> build_tree(const HfaLayout &l, const HfaMapInfo &m) {
    std::vector<Entry> tree;
    tree.push_back({"root", "root", Record::Root});
    int previous_band = -1;
    for (int b = 0; b < l.bands; ++b) {
        const int band = int(tree.size());
        tree.push_back({"Band" + std::to_string(b + 1), "Eimg_Layer", Record::Layer, b, 0});
        if (previous_band < 0) {
            tree[0].child = band;
        } else {
            tree[size_t(previous_band)].next = band;
            tree[size_t(band)].prev = previous_band;
        }
        previous_band = band;
        std::vector<Entry> children;
        if (m.present) {
            children.push_back({"Projection", "Eprj_ProParameters", Record::Projection, b});
            // A turned grid gets the name and units plus a transform in place of Map_Info, which
            // can only hold corners and a cell size.
            if (m.turned) {
                children.push_back(
                    {"MapInformation", "Eimg_MapInformation", Record::MapInformation, b});
                children.push_back(
                    {"MapToPixelXForm", "Exfr_GenericXFormHeader", Record::XFormHeader, b});
            } else {
                children.push_back({"Map_Info", "Eprj_MapInfo", Record::MapInfo, b});
            }
        }
        children.push_back({"RasterDMS", "Edms_State", Record::Dms, b});
        children.push_back({"Ehfa_Layer", "Ehfa_Layer", Record::HfaLayer, b});
        int previous = -1;
        // A copy, because its links are filled in before it goes into the tree.
        for (Entry c : children) {
            const int at = int(tree.size());
            c.parent = band;
            c.prev = previous;
            if (previous < 0)
                tree[size_t(band)].child = at;
            else
                tree[size_t(previous)].next = at;
            previous = at;
            const bool transform = c.record == Record::XFormHeader;
            tree.push_back(c);
            if (transform) {
                // The transform's one step.
                Entry step{"XForm0", "Efga_Polynomial", Record::Polynomial, b};
                // The step goes in directly after its parent, which keeps the depth-first order.
                // `previous` still names the transform, so the next child is linked to that and
                // not to the step.
                step.parent = at;
                tree[size_t(at)].child = int(tree.size());
                tree.push_back(step);
            }
        }
    }
    return tree;
}

} // namespace

// `out` is written only on success; a cell type outside 2 to 9 or an empty dimension leaves it
// untouched.
bool hfa_layout(int cell_type, int32_t cells, int32_t lines, int32_t bands, HfaLayout *out) {
    // Indexed by cell type - 2. The pixel type is the place, from 0, in the dictionary's list u1,
    // u2, u4, u8 and so on: cell type 2 is u8, number 3, with 1 byte.
    static const struct {
        int pixel_type, bytes;
        char letter;
    } kTypes[] = {{3, 1, 'c'}, {5, 2, 's'}, {7, 4, 'l'}, {4, 1, 'C'},
                  {6, 2, 'S'}, {8, 4, 'L'}, {9, 4, 'f'}, {10, 8, 'd'}};
    if (cell_type < 2 || cell_type > 9 || cells < 1 || lines < 1 || bands < 1)
        return false;
    HfaLayout l;
    l.cells = cells;
    l.lines = lines;
    l.bands = bands;
    l.pixel_type = kTypes[cell_type - 2].pixel_type;
    l.cell_bytes = kTypes[cell_type - 2].bytes;
    l.letter = kTypes[cell_type - 2].letter;
    // An eighth of the width, rounded up: 1000 cells give blocks of 125, and 9 cells give blocks
    // of 2. The 64-bit sum cannot overflow for widths near the 32-bit limit.
    l.block_width = uint32_t((int64_t(cells) + 7) / 8);
    l.block_height = uint32_t((int64_t(lines) + 7) / 8);
    // A reader counts the blocks of a row from the layer's width and the block width; a narrow
    // layer (9 cells: blocks of 2) holds fewer than 8 of them, and the directory must list what
    // the reader counts.
    l.blocks_across = int((int64_t(cells) + l.block_width - 1) / l.block_width);
    l.blocks_down = int((int64_t(lines) + l.block_height - 1) / l.block_height);
    l.bytes_per_block = uint64_t(l.block_width) * l.block_height * uint64_t(l.cell_bytes);
    const std::string type =
        "{" + std::to_string(l.bytes_per_block) + ":" + l.letter + "data,}RasterDMS,.";
    // The definition and its closing zero lie between the header and the blocks. One-byte cells in
    // blocks of 125 x 125 give "{15625:cdata,}RasterDMS,.", 25 characters, so the data starts at
    // 192 + 26 = 218. hfa_file_start must write the identical text, or every block position would
    // be off.
    l.data_start = kHeaderEnd + type.size() + 1;
    // The row after the last one gives the end of the data area. The call reads data_start,
    // blocks_across and bytes_per_block, so they must be set first.
    l.entries_start = hfa_block_position(l, l.blocks_down, 0, 0);
    *out = l;
    return true;
}

// A reader decodes the records by this text, so an item added to a pack function needs its
// description at the same place here. An item such as 0:pcproName corresponds to Packer::text.
std::string hfa_dictionary(bool turned) {
    static const std::string kDictionary =
        "{1:lversion,1:LfreeList,1:LrootEntryPtr,1:sentryHeaderLength,1:LdictionaryPtr,}Ehfa_File,"
        "{1:e2:raster,vector,type,1:LdictionaryPtr,}Ehfa_Layer,"
        "{1:Lnext,1:Lprev,1:Lparent,1:Lchild,1:Ldata,1:ldataSize,64:cname,32:ctype,1:tmodTime,}"
        "Ehfa_Entry,"
        "{16:clabel,1:LheaderPtr,}Ehfa_HeaderTag,"
        "{1:LfreeList,1:lfreeSize,}Ehfa_FreeListNode,"
        "{1:lsize,1:Lptr,}Ehfa_Data,"
        "{1:sfileCode,1:Loffset,1:lsize,1:e2:false,true,logvalid,1:e2:no compression,ESRI GRID "
        "compression,compressionType,}Edms_VirtualBlockInfo,"
        "{1:lmin,1:lmax,}Edms_FreeIDList,"
        "{1:lnumvirtualblocks,1:lnumobjectsperblock,1:lnextobjectnum,1:e2:no compression,RLC "
        "compression,compressionType,0:poEdms_VirtualBlockInfo,blockinfo,0:poEdms_FreeIDList,"
        "freelist,1:tmodTime,}Edms_State,"
        "{1:lwidth,1:lheight,1:e3:thematic,athematic,fft of real-valued data,layerType,1:e13:u1,"
        "u2,u4,u8,s8,u16,s16,u32,s32,f32,f64,c64,c128,pixelType,1:lblockWidth,1:lblockHeight,}"
        "Eimg_Layer_SubSample,"
        "{1:lwidth,1:lheight,1:e3:thematic,athematic,fft of real-valued data,layerType,1:e13:u1,"
        "u2,u4,u8,s8,u16,s16,u32,s32,f32,f64,c64,c128,pixelType,1:lblockWidth,1:lblockHeight,}"
        "Eimg_Layer,"
        "{1:lversion,1:lnumobjects,1:e2:EAOI_UNION,EAOI_INTERSECTION,operation,}"
        "Eaoi_AreaOfInterest,"
        "{1:dx,1:dy,}Eprj_Coordinate,"
        "{1:dwidth,1:dheight,}Eprj_Size,"
        "{0:pcproName,1:*oEprj_Coordinate,upperLeftCenter,1:*oEprj_Coordinate,lowerRightCenter,1:"
        "*oEprj_Size,pixelSize,0:pcunits,}Eprj_MapInfo,"
        "{0:pcsphereName,1:da,1:db,1:deSquared,1:dradius,}Eprj_Spheroid,"
        "{1:e2:EPRJ_INTERNAL,EPRJ_EXTERNAL,proType,1:lproNumber,0:pcproExeName,0:pcproName,1:"
        "lproZone,0:pdproParams,1:*oEprj_Spheroid,proSpheroid,}Eprj_ProParameters,"
        "{1:dminimum,1:dmaximum,1:dmean,1:dmedian,1:dmode,1:dstddev,}Esta_Statistics,"
        "{1:lnumRows,}Edsc_Table,"
        "{1:lnumRows,1:LcolumnDataPtr,1:e4:integer,real,complex,string,dataType,1:lmaxNumChars,}"
        "Edsc_Column,"
        "{1:lnumrows,1:lnumcolumns,1:e13:EGDA_TYPE_U1,EGDA_TYPE_U2,EGDA_TYPE_U4,EGDA_TYPE_U8,"
        "EGDA_TYPE_S8,EGDA_TYPE_U16,EGDA_TYPE_S16,EGDA_TYPE_U32,EGDA_TYPE_S32,EGDA_TYPE_F32,"
        "EGDA_TYPE_F64,EGDA_TYPE_C64,EGDA_TYPE_C128,datatype,1:e4:EGDA_SCALAR_OBJECT,EGDA_TABLE_"
        "OBJECT,EGDA_MATRIX_OBJECT,EGDA_RASTER_OBJECT,objecttype,}Egda_BaseData,"
        "{1:lnumBins,1:e4:direct,linear,logarithmic,explicit,binFunctionType,1:dminLimit,1:"
        "dmaxLimit,1:*bbinLimits,}Edsc_BinFunction,"
        ".";
    if (!turned)
        return kDictionary;
    // The types of a turned grid's map information and transform, before the end mark.
    return kDictionary.substr(0, kDictionary.size() - 1) +
           "{0:pcstring,}Emif_String,"
           "{1:oEmif_String,projection,1:oEmif_String,units,}Eimg_MapInformation,"
           "{0:poEmif_String,titleList,}Exfr_GenericXFormHeader,"
           "{1:lorder,1:lnumdimtransform,1:lnumdimpolynomial,1:ltermcount,0:plexponentlist,1:*"
           "bpolycoefmtx,1:*bpolycoefvector,}Efga_Polynomial,"
           ".";
}

// The dictionary position comes from hfa_file_end, so that must run first for the final header.
// The length does not depend on it and equals layout.data_start.
std::string hfa_file_start(const HfaLayout &layout, uint32_t dictionary_position) {
    Packer p(0);
    p.padded("EHFA_HEADER_TAG", 16);
    // The position of the file record, which starts after the zeros that fill the tag's 20 bytes
    // up to 64.
    p.u32(64);
    p.bytes().resize(64, '\0');
    p.u32(1); // version
    p.u32(0); // freeList
    p.u32(layout.entries_start);
    p.u16(kEntryHeader);
    p.u32(dictionary_position);
    // The file record ends at byte 82 (64 + 18); zeros fill the rest up to the block type
    // definition.
    p.bytes().resize(kHeaderEnd, '\0');
    p.bytes() +=
        "{" + std::to_string(layout.bytes_per_block) + ":" + layout.letter + "data,}RasterDMS,.";
    p.bytes().push_back('\0');
    return std::move(p.bytes());
}

// Works in two passes, because an entry stores the positions of entries that come after it: the
// first measures and places the records, the second writes them with the links resolved.
std::string hfa_file_end(const HfaLayout &layout, const HfaMapInfo &map, int32_t sense_date,
                         uint32_t *dictionary_position) {
    std::vector<Entry> tree = build_tree(layout, map);
    uint64_t position = layout.entries_start;
    for (Entry &e : tree) {
        e.position = position;
        // Each entry takes its header and its data. The root has no data, so Band1 lies 128 bytes
        // after it; a layer's data is 20 bytes, so Band1's first child lies 148 bytes further on.
        position += kEntryHeader + pack(e, 0, layout, map, sense_date).size();
    }
    // A missing link becomes 0 in the file.
    auto at = [&](int index) -> uint64_t { return index < 0 ? 0 : tree[size_t(index)].position; };
    std::string out;
    for (const Entry &e : tree) {
        // Packed again with the real base, so that the pointers inside the data are file
        // positions.
        const std::string data = pack(e, e.position + kEntryHeader, layout, map, sense_date);
        Packer h(e.position);
        h.u32(at(e.next));
        h.u32(at(e.prev));
        h.u32(at(e.parent));
        h.u32(at(e.child));
        h.u32(data.empty() ? 0 : e.position + kEntryHeader);
        h.u32(data.size());
        h.padded(e.name, 64);
        h.padded(e.type, 32);
        h.u32(uint32_t(sense_date));
        // Fills the header from 124 to the full 128 bytes.
        h.u32(0);
        out += h.bytes();
        out += data;
    }
    *dictionary_position = uint32_t(position);
    // The extra types are needed under the same two conditions that make build_tree add the
    // transform entries.
    out += hfa_dictionary(map.present && map.turned);
    return out;
}

} // namespace kestrum::exp
