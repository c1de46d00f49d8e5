#pragma once
// The ERDAS IMAGINE ".img" reader of imp_erdasimg: the header tag, the file header, the data
// dictionary (the text that describes the binary layout of every object type), the tree of
// entries with each entry's object data, objects decoded by their definitions, and for each raster
// layer its size, pixel type, blocks, projection and map information and then its lines.
//
// Everything the file says about counts, lengths and offsets is checked against the file's size
// before it is read or allocated; a structural fault is thrown as Fault with its message, which
// the program prints before it ends with status 1.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrum::imp::hfa {

class Fault : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One item of an object type definition.
struct Item {
    uint32_t count = 0; // 0: an array whose length is stored in the object
    char mark = 0;      // 'p', '*' or 0
    char code = 0;      // type code
    std::vector<std::string> enum_names;
    std::string type_name; // of an object item
    std::string name;
};

struct TypeDef {
    std::string name;
    std::vector<Item> items;
};

struct Object;

// One item of a decoded object.
struct Value {
    const Item *item = nullptr;
    uint32_t count = 0;
    std::vector<double> numbers; // numbers, enumeration indexes, characters; complex: two each
    std::string text;            // character items, up to their first NUL
    std::vector<Object> objects; // object items
};

struct Object {
    const TypeDef *def = nullptr;
    std::vector<Value> items;
};

struct Entry {
    uint32_t next = 0, prev = 0, parent = 0, child = 0, data = 0, data_size = 0;
    std::string name, type;
    uint32_t mod_time = 0;
};

struct Node {
    Entry entry;
    uint32_t offset = 0;
    Node *next = nullptr, *prev = nullptr, *parent = nullptr, *child = nullptr;
    std::vector<unsigned char> data;
    const TypeDef *def = nullptr;
};

// Projection numbers kept by the layer information; -1 for none.
constexpr int kGeographic = 0, kUtm = 1, kStatePlane = 2;
// Pixel type indexes of the signed and real pixels that a line delivers whole, and of the complex
// pixels (pairs of 32-bit and of 64-bit reals) that it does not.
constexpr int kSigned8 = 4, kSigned16 = 6, kSigned32 = 8, kReal32 = 9, kReal64 = 10;
constexpr int kComplex64 = 11, kComplex128 = 12;

struct LayerInfo {
    const Node *node = nullptr;
    int32_t width = 0, height = 0;
    int layer_type = 0, pixel_type = 0;
    std::string layer_type_name, pixel_type_name;
    int32_t block_width = 0, block_height = 0;
    int32_t blocks_across = 0, blocks_down = 0;
    int64_t pixels_per_block = 0;
    int bits_per_pixel = 0;
    int64_t block_bytes = 0;
    int projection = -1;
    int zone = 0;
    double hemisphere = 0;  // the fourth projection parameter
    std::string datum_name; // of the projection's datum; empty without one
    bool has_map_info = false;
    std::string projection_name, units;
    double ulx = 0, uly = 0, lrx = 0, lry = 0; // corners of the image
    double pixel_width = 0, pixel_height = 0;
    int32_t block_count = 0;
    std::string compression_name;
    std::vector<int64_t> block_offsets; // -1 for an offset outside the file
    // Bytes a cell takes in a line read: 1 up to 8 bits, else a byte for each 8 bits.
    int cell_bytes() const { return bits_per_pixel <= 8 ? 1 : bits_per_pixel / 8; }

    // The row of blocks in memory.
    std::vector<unsigned char> blocks;
    int32_t current_row = -1;
};

// Name of a projection number, for messages.
const char *projection_name(int number);

class File {
  public:
    using Notes = std::function<void(const std::string &)>;
    // Opens the file at path ("couldn't open '%s'\n" when it cannot be) and reads its tree;
    // notes receives the informational notes (the projection notes, unknown definitions).
    explicit File(const std::string &path, Notes notes = nullptr);
    // The same on bytes in memory (kept by the caller while the File lives).
    File(const unsigned char *bytes, size_t size, Notes notes = nullptr);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    Node *root() { return root_; }
    // Tree moves: a missing node is a fault ("got lost moving around tree; ...").
    static Node *next(Node *node);
    static Node *child(Node *node);
    static void expect_type(const Node *node, const char *type);

    // The node's object data decoded by its type's definition.
    Object decode(const Node &node) const;
    LayerInfo layer_info(const Node &layer);
    // The layer's cells of one line (width cells of cell_bytes() each, machine order).
    void read_line(LayerInfo &layer, int32_t line, unsigned char *cells);

    const TypeDef *find_def(const std::string &name) const;
    int64_t size() const { return size_; }

  private:
    void open();
    void read_at(int64_t offset, unsigned char *buffer, int64_t count, const char *what) const;
    Entry read_entry(uint32_t offset) const;
    void read_dictionary(uint32_t offset);
    void build_tree();
    Node *make_node(uint32_t offset, Node *parent, int depth);

    Notes note;
    int fd_ = -1;
    const unsigned char *memory_ = nullptr;
    int64_t size_ = 0;
    std::vector<TypeDef> dictionary_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<uint32_t> visited_;
    Node *root_ = nullptr;
    bool projection_noted_ = false;
};

} // namespace kestrum::imp::hfa
