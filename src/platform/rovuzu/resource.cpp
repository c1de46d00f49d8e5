// The `.vr` resource container: reading, writing and navigating resource trees.
//
// Layout (little-endian): the magic bytes 11 15 d0 0b, a 16-bit version (1), 16 bits of flags
// (0), the 32-bit size of the whole file, then the root value, which is a dictionary. A value
// is a type byte and its payload:
//   Nil: nothing              Integer: 64-bit signed     Real: 64-bit IEEE double
//   String, Name, Bytes: 32-bit length and the bytes     Color: model byte, three 16-bit values
//   Rect: four 16-bit signed values (x, y, w, h; y-up)
//   Image: width, height (16 bits each), depth byte, 16-bit palette count, palette (RGB bytes),
//          32-bit pixel byte count, pixels (rows from the top)
//   Cursor: hot spot x, y (16-bit signed), then an image
//   Dict: 32-bit count, then entries of a 16-bit name length, the name and a value
//   Array: 32-bit count, then values
#include "resource_tree.h"
#include "rovuzu/vexception.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace rovuzu {
namespace {

// Turns `.vr` bytes into a tree of vresource nodes and back, and provides the calls that look up,
// build, change and copy such trees. Opening goes through parse_resource, which checks the header
// and reads values recursively, raising on damaged input; count_open_file then takes a slot that
// vresourceClose gives back. A node owns its components through children, while a dictionary's
// index holds plain pointers to the same nodes sorted by name, so the two must change together.
// The depth limit here bounds the recursion of the reader.
constexpr int kMaxDepth = 64;
// Counts the roots that came through vresourceOpenMemory; those from vresourceCreateRoot take no
// slot.
std::atomic<int> g_open_files{0};

// A cursor over a buffer it does not own. The position never passes n, because each read calls
// need before it moves on.
struct Reader {
    const unsigned char *p;
    std::size_t n;
    std::size_t pos = 0;

    [[noreturn]] static void damaged(const char *what) {
        vexRaise(vexKind::NullResult, std::string("damaged resource file: ") + what);
    }
    void need(std::size_t k) {
        // Compares with the bytes left instead of adding k to pos, a sum that a huge k could wrap
        // round. With n 20 and pos 16, k 4 passes and k 5 raises.
        if (k > n - pos)
            damaged("truncated");
    }
    // Assembles a little-endian number of up to 8 bytes: 34 12 read as two bytes gives 0x1234.
    // Signed fields are cast by the caller.
    std::uint64_t uint(int bytes) {
        need(bytes);
        std::uint64_t v = 0;
        for (int b = 0; b < bytes; ++b)
            v |= std::uint64_t(p[pos + b]) << (8 * b);
        pos += bytes;
        return v;
    }
    std::string bytes(std::size_t k) {
        // The check comes before the string is built, so a false length raises instead of causing
        // a large allocation.
        need(k);
        std::string s(reinterpret_cast<const char *>(p + pos), k);
        pos += k;
        return s;
    }
};

void read_image(Reader &r, vresourceImageData &img) {
    img.width = int(r.uint(2));
    img.height = int(r.uint(2));
    img.depth = int(r.uint(1));
    if (img.depth != 1 && img.depth != 8 && img.depth != 24 && img.depth != 32)
        Reader::damaged("image depth");
    std::size_t colours = r.uint(2);
    // Depths 24 and 32 carry their colours in the pixels and must have no palette; depths 1 and 8
    // may have up to 256 entries.
    if ((img.depth >= 24 && colours != 0) || colours > 256)
        Reader::damaged("image palette");
    img.palette = r.bytes(colours * 3);
    std::size_t len = r.uint(4);
    // The stored length must agree with the dimensions, so later code can index rows by
    // image_row_bytes. An image 10 wide, 3 high and 1 deep has rows of (10 + 7) / 8 = 2 bytes and
    // needs exactly 6.
    if (len != image_row_bytes(img.width, img.depth) * std::size_t(img.height))
        Reader::damaged("image size");
    img.pixels = r.bytes(len);
}

// Reads one value and, for containers, calls itself for each component. The root has depth 0, so a
// value at depth 64 is still read and one at 65 raises. The unfinished tree is held by unique_ptr,
// so a raise at any level frees what was built.
std::unique_ptr<vresource> read_value(Reader &r, int depth) {
    if (depth > kMaxDepth)
        Reader::damaged("nested too deeply");
    auto v = std::make_unique<vresource>();
    unsigned t = unsigned(r.uint(1));
    // The type byte is the numeric value of vresourceType, so reordering that enumeration would
    // change the meaning of existing files. Array has to stay the highest value for this test to
    // hold.
    if (t > unsigned(vresourceType::Array))
        Reader::damaged("unknown value type");
    v->type = vresourceType(t);
    switch (v->type) {
    case vresourceType::Nil:
        break;
    case vresourceType::Integer:
        v->i = static_cast<long long>(r.uint(8));
        break;
    case vresourceType::Real: {
        std::uint64_t bits = r.uint(8);
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&v->d, &bits, sizeof bits);
        break;
    }
    case vresourceType::String:
    case vresourceType::Name:
    case vresourceType::Bytes:
        v->s = r.bytes(r.uint(4));
        break;
    case vresourceType::Color:
        v->model = int(r.uint(1));
        for (auto &c : v->c)
            c = static_cast<unsigned short>(r.uint(2));
        break;
    case vresourceType::Rect:
        v->rect.x = static_cast<short>(r.uint(2));
        v->rect.y = static_cast<short>(r.uint(2));
        v->rect.w = static_cast<short>(r.uint(2));
        v->rect.h = static_cast<short>(r.uint(2));
        break;
    case vresourceType::Image:
    case vresourceType::Cursor:
        v->image = std::make_unique<vresourceImageData>();
        // The hot spot stands before the image data in the file, so it must be read first.
        if (v->type == vresourceType::Cursor) {
            v->image->hotX = static_cast<short>(r.uint(2));
            v->image->hotY = static_cast<short>(r.uint(2));
        }
        read_image(r, *v->image);
        break;
    case vresourceType::Dict:
    case vresourceType::Array: {
        std::size_t count = r.uint(4);
        // Every component takes at least one byte: a larger count cannot be right.
        if (count > r.n - r.pos)
            Reader::damaged("component count");
        const bool dict = v->type == vresourceType::Dict;
        // Reserving is done after the count check, which limits it to the number of bytes left in
        // the file.
        v->children.reserve(count);
        if (dict)
            v->index.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            std::string key;
            if (dict) {
                key = r.bytes(r.uint(2));
                // Lookups take names as C strings, which end at the first zero byte, so such an
                // entry could not be found by its full name.
                if (key.find('\0') != std::string::npos)
                    Reader::damaged("a name holds a zero byte");
            }
            auto child = read_value(r, depth + 1);
            child->parent = v.get();
            child->key = std::move(key);
            // The key must already be in the child here, since the index takes the name from it.
            if (dict)
                v->index.add(child.get());
            v->children.push_back(std::move(child));
        }
        // Entries are added unsorted and sorted once at the end, which is cheaper than keeping
        // order on every addition. Sorting also brings equal names together, and that reveals
        // duplicates.
        if (dict && !v->index.sort())
            Reader::damaged("duplicate name in a dictionary");
        break;
    }
    }
    return v;
}

// The counterpart of Reader::uint: put(out, 0x1234, 2) appends 34 12.
void put(std::string &out, std::uint64_t v, int bytes) {
    for (int b = 0; b < bytes; ++b)
        out.push_back(char((v >> (8 * b)) & 0xff));
}

// Must write fields in the same order and widths as read_value takes them. Components go out in
// the order of children, not of the sorted index, so a tree that is read and written again keeps
// its order.
void write_value(std::string &out, const vresource *v) {
    out.push_back(char(v->type));
    switch (v->type) {
    case vresourceType::Nil:
        break;
    case vresourceType::Integer:
        put(out, std::uint64_t(v->i), 8);
        break;
    case vresourceType::Real: {
        std::uint64_t bits;
        std::memcpy(&bits, &v->d, sizeof bits);
        put(out, bits, 8);
        break;
    }
    case vresourceType::String:
    case vresourceType::Name:
    case vresourceType::Bytes:
        put(out, v->s.size(), 4);
        out += v->s;
        break;
    case vresourceType::Color:
        put(out, unsigned(v->model), 1);
        for (auto c : v->c)
            put(out, c, 2);
        break;
    case vresourceType::Rect:
        put(out, std::uint16_t(v->rect.x), 2);
        put(out, std::uint16_t(v->rect.y), 2);
        put(out, std::uint16_t(v->rect.w), 2);
        put(out, std::uint16_t(v->rect.h), 2);
        break;
    case vresourceType::Image:
    case vresourceType::Cursor: {
        // An image or cursor node has its image data allocated by reset or read_value, so the
        // pointer can be followed here.
        const vresourceImageData &img = *v->image;
        if (v->type == vresourceType::Cursor) {
            put(out, std::uint16_t(img.hotX), 2);
            put(out, std::uint16_t(img.hotY), 2);
        }
        put(out, unsigned(img.width), 2);
        put(out, unsigned(img.height), 2);
        put(out, unsigned(img.depth), 1);
        // The count is in colours of three bytes. Leftover bytes are cut off so that count and
        // data agree: a palette of 8 bytes is written as 2 colours and 6 bytes.
        put(out, img.palette.size() / 3, 2);
        out += img.palette.substr(0, img.palette.size() / 3 * 3);
        put(out, img.pixels.size(), 4);
        out += img.pixels;
        break;
    }
    case vresourceType::Dict:
    case vresourceType::Array:
        put(out, v->children.size(), 4);
        for (const auto &c : v->children) {
            if (v->type == vresourceType::Dict) {
                put(out, c->key.size(), 2);
                out += c->key;
            }
            write_value(out, c.get());
        }
        break;
    }
}

} // namespace

std::unique_ptr<vresource> parse_resource(const unsigned char *bytes, std::size_t size) {
    // Twelve bytes is the header: 4 of magic, 2 of version, 2 of flags and 4 of size. A failure
    // here or in the version test means another format and raises BadArgument, while later ones
    // report a damaged file.
    if (!bytes || size < 12 || std::memcmp(bytes, vresourceMAGIC, 4) != 0)
        vexRaise(vexKind::BadArgument, "not a resource file");
    Reader r{bytes, size, 4};
    unsigned version = unsigned(r.uint(2));
    unsigned flags = unsigned(r.uint(2));
    std::size_t total = r.uint(4);
    if (version != 1 || flags != 0)
        vexRaise(vexKind::BadArgument, "resource file of an unknown version");
    // Catches a file that was cut short or extended before any value is read.
    if (total != size)
        Reader::damaged("file size");
    auto root = read_value(r, 0);
    if (root->type != vresourceType::Dict)
        Reader::damaged("root is no dictionary");
    // The root must use up the buffer exactly.
    if (r.pos != size)
        Reader::damaged("bytes after the root");
    return root;
}

std::string serialize_resource(const vresource *root) {
    std::string out(reinterpret_cast<const char *>(vresourceMAGIC), 4);
    put(out, 1, 2);
    put(out, 0, 2);
    put(out, 0, 4); // size, filled in below
    write_value(out, root);
    // The size is known only now. Its field starts at offset 8, after magic, version and flags. An
    // empty dictionary gives 12 + 1 + 4 = 17 bytes, so 11 00 00 00 is stored there.
    std::size_t total = out.size();
    for (int b = 0; b < 4; ++b)
        out[8 + b] = char((total >> (8 * b)) & 0xff);
    return out;
}

// Rows are padded to whole bytes and no further. Any depth other than 1, 8 or 24 counts as four
// bytes a pixel; read_image has already refused unknown depths when it calls this.
std::size_t image_row_bytes(int width, int depth) {
    switch (depth) {
    case 1:
        return (std::size_t(width) + 7) / 8;
    case 8:
        return std::size_t(width);
    case 24:
        return std::size_t(width) * 3;
    default:
        return std::size_t(width) * 4;
    }
}

void count_open_file(vresource *root) {
    // Takes the slot first and tests the previous count, so two threads cannot both get the last
    // one. A refused caller returns its slot before raising, and the root stays unmarked.
    if (g_open_files.fetch_add(1) >= vresourceMAX_OPEN_FILES) {
        g_open_files.fetch_sub(1);
        vexRaise(vexKind::TooManyModules, "too many resource files open");
    }
    root->counted = true;
}

void release_open_file() {
    g_open_files.fetch_sub(1);
}
int open_file_count() {
    return g_open_files.load();
}

} // namespace rovuzu

// Gives the first entry whose name is not less than the one sought, which is either the match or
// the place to insert it. The entries must be sorted.
std::vector<vresourceIndex::Entry>::const_iterator
vresourceIndex::lower(std::string_view name) const {
    return std::lower_bound(entries_.begin(), entries_.end(), name,
                            [](const Entry &e, std::string_view n) { return e.first < n; });
}

vresource *vresourceIndex::find(std::string_view name) const {
    auto it = lower(name);
    return it != entries_.end() && it->first == name ? it->second : nullptr;
}

// Keeps the order, so find works straight afterwards. A name already present leaves the index
// unchanged and returns false.
bool vresourceIndex::insert(vresource *entry) {
    auto it = lower(entry->key);
    if (it != entries_.end() && it->first == entry->key)
        return false;
    entries_.emplace(it, entry->key, entry);
    return true;
}

void vresourceIndex::erase(std::string_view name) {
    auto it = lower(name);
    if (it != entries_.end() && it->first == name)
        entries_.erase(it);
}

// Appends without regard to order, for bulk loading; sort must run before the next find, insert or
// erase.
void vresourceIndex::add(vresource *entry) {
    entries_.emplace_back(entry->key, entry);
}

// Returns true when all names are distinct.
bool vresourceIndex::sort() {
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry &a, const Entry &b) { return a.first < b.first; });
    return std::adjacent_find(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) {
               return a.first == b.first;
           }) == entries_.end();
}

using rovuzu::count_open_file;
using rovuzu::parse_resource;

// The tree holds copies of the data, so the buffer may go once this returns. The caller owns the
// root and hands it to vresourceClose. The slot is taken after parsing, so a damaged file uses
// none, and if no slot is free the unique_ptr frees the tree.
vresource *vresourceOpenMemory(const void *bytes, std::size_t size) {
    auto root = parse_resource(static_cast<const unsigned char *>(bytes), size);
    count_open_file(root.get());
    return root.release();
}

vresource *vresourceOpenDescriptor(const vresourceDescriptor *descriptor) {
    if (!descriptor || !descriptor->bytes)
        vexRaise(vexKind::BadArgument, "no resource descriptor");
    return vresourceOpenMemory(descriptor->bytes, descriptor->size);
}

vresource *vresourceOpenFile(const char *path) {
    if (!path || !*path)
        vexRaise(vexKind::BadArgument, "no resource file name");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        vexRaise(vexKind::Io, std::string("cannot open resource file ") + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::string data = ss.str();
    // An empty file arrives here with size 0 and is refused by the header check.
    return vresourceOpenMemory(data.data(), data.size());
}

vresource *vresourceCreateRoot() {
    auto *r = new vresource;
    r->type = vresourceType::Dict;
    return r;
}

// Accepts null. Give it a root only: a component is owned by its parent's list, which would delete
// it a second time. Deleting the root frees the whole tree and ends every pointer into it.
void vresourceClose(vresource *root) {
    if (!root)
        return;
    if (root->counted)
        rovuzu::release_open_file();
    delete root;
}

int vresourceOpenCount() {
    return rovuzu::open_file_count();
}

namespace {
[[noreturn]] void wrong_type(const vresource *r, const char *wanted) {
    vexRaise(vexKind::BadArgument,
             std::string("resource ") + (r ? r->key : std::string("(null)")) + " is not " + wanted);
}
// Lets a getter check for null and read the node in one expression; later tests in the same
// function can then use r directly.
const vresource *need(const vresource *r) {
    if (!r)
        vexRaise(vexKind::BadArgument, "null resource");
    return r;
}
bool is_container(const vresource *r) {
    return r->type == vresourceType::Dict || r->type == vresourceType::Array;
}
} // namespace

std::string vresourceSerialize(const vresource *root) {
    return rovuzu::serialize_resource(need(root));
}

vresourceType vresourceGetType(const vresource *r) {
    return need(r)->type;
}

vbool vresourceTestGet(const vresource *dict, const char *name, vresource **out) {
    // Cleared before any test, so the caller finds null there whenever 0 is returned.
    if (out)
        *out = nullptr;
    if (!dict || !name || dict->type != vresourceType::Dict)
        return 0;
    vresource *found = dict->index.find(name);
    if (!found)
        return 0;
    if (out)
        *out = found;
    return 1;
}

vresource *vresourceGet(const vresource *dict, const char *name) {
    vresource *r = nullptr;
    if (!vresourceTestGet(dict, name, &r))
        vexRaise(vexKind::NotFound,
                 std::string("resource ") + (name ? name : "(null)") + " not found");
    return r;
}

// Null and scalar values count as having no components, so a loop over them simply does not run.
std::size_t vresourceCountComponents(const vresource *r) {
    return r && is_container(r) ? r->children.size() : 0;
}

// Components are numbered in the order they were read or added, not by name.
vresource *vresourceGetNthComponent(const vresource *r, std::size_t n) {
    if (!r || !is_container(r) || n >= r->children.size())
        vexRaise(vexKind::NotFound, "no such resource component");
    return r->children[n].get();
}

vname vresourceGetNthTag(const vresource *r, std::size_t n) {
    return vnameInternGlobal(vresourceGetNthComponent(r, n)->key.c_str());
}

// Null for the root and for array components, which have no name; vresourceGetNthTag instead
// interns the empty key of an array component.
vname vresourceGetTag(const vresource *r) {
    return r && r->parent && r->parent->type == vresourceType::Dict
               ? vnameInternGlobal(r->key.c_str())
               : nullptr;
}

vresource *vresourceGetParent(const vresource *r) {
    return r ? r->parent : nullptr;
}

vresource *vresourceGetRoot(const vresource *r) {
    auto *p = const_cast<vresource *>(r);
    while (p && p->parent)
        p = p->parent;
    return p;
}

long long vresourceGetInteger(const vresource *r) {
    if (need(r)->type != vresourceType::Integer)
        wrong_type(r, "an integer");
    return r->i;
}

// An integer is accepted and converted, so a file may hold 2 where 2.0 is meant.
double vresourceGetReal(const vresource *r) {
    if (need(r)->type == vresourceType::Integer)
        return double(r->i);
    if (r->type != vresourceType::Real)
        wrong_type(r, "a number");
    return r->d;
}

// The pointer refers to the node's own storage and lasts until the node is changed or freed.
const char *vresourceGetString(const vresource *r) {
    if (need(r)->type != vresourceType::String && r->type != vresourceType::Name)
        wrong_type(r, "a string");
    return r->s.c_str();
}

vname vresourceGetName(const vresource *r) {
    return vnameInternGlobal(vresourceGetString(r));
}

const std::string &vresourceGetBytes(const vresource *r) {
    if (need(r)->type != vresourceType::Bytes && r->type != vresourceType::String)
        wrong_type(r, "a byte string");
    return r->s;
}

vrect vresourceGetRect(const vresource *r) {
    if (need(r)->type != vresourceType::Rect)
        wrong_type(r, "a rectangle");
    return r->rect;
}

void vresourceGetColor(const vresource *r, int *model, unsigned short c[3]) {
    if (need(r)->type != vresourceType::Color)
        wrong_type(r, "a colour");
    if (model)
        *model = r->model;
    for (int k = 0; k < 3; ++k)
        c[k] = r->c[k];
}

// Returns the full number of elements, even if out took fewer: five elements with max 3 store
// three and return 5. With max 0 nothing is stored, so the size can be asked for first. Elements
// beyond max are still checked for type.
std::size_t vresourceGetIntegerArray(const vresource *r, long long *out, std::size_t max) {
    if (need(r)->type != vresourceType::Array)
        wrong_type(r, "an array");
    std::size_t n = 0;
    for (const auto &c : r->children) {
        if (c->type != vresourceType::Integer)
            wrong_type(c.get(), "an integer");
        if (n < max)
            out[n] = c->i;
        ++n;
    }
    return n;
}

long long vresourceGetIntegerOr(const vresource *dict, const char *name, long long dflt) {
    vresource *r;
    // The lookup sets r even when it fails, and r is read only after success. A value of another
    // type gives the default instead of raising.
    return vresourceTestGet(dict, name, &r) && r->type == vresourceType::Integer ? r->i : dflt;
}

const char *vresourceGetStringOr(const vresource *dict, const char *name, const char *dflt) {
    vresource *r;
    return vresourceTestGet(dict, name, &r) &&
                   (r->type == vresourceType::String || r->type == vresourceType::Name)
               ? r->s.c_str()
               : dflt;
}

namespace {
// Empties a node for a new type while its key, parent and counted mark stay, so it keeps its place
// in the tree. Old components are destroyed, so pointers to them end here. Images and cursors get
// a fresh image, which the writer and vresourceGetImageData rely on.
void reset(vresource *r, vresourceType type) {
    r->type = type;
    r->i = 0;
    r->d = 0;
    r->s.clear();
    r->children.clear();
    r->index.clear();
    r->image.reset();
    if (type == vresourceType::Image || type == vresourceType::Cursor)
        r->image = std::make_unique<vresourceImageData>();
}
} // namespace

vresource *vresourceMake(vresource *dict, const char *name, vresourceType type) {
    if (!dict || dict->type != vresourceType::Dict || !name)
        vexRaise(vexKind::BadArgument, "resource entries are made in dictionaries, by name");
    vresource *existing = nullptr;
    // An existing entry is emptied and reused, so its address, its position and its index entry
    // remain valid.
    if (vresourceTestGet(dict, name, &existing)) {
        reset(existing, type);
        return existing;
    }
    auto child = std::make_unique<vresource>();
    reset(child.get(), type);
    child->parent = dict;
    child->key = name;
    vresource *p = child.get();
    // The key has to be set before this, as the index sorts by it.
    dict->index.insert(p);
    dict->children.push_back(std::move(child));
    return p;
}

// Array components get no key and no index entry; they are reached by number.
vresource *vresourceAppend(vresource *array, vresourceType type) {
    if (!array || array->type != vresourceType::Array)
        vexRaise(vexKind::BadArgument, "components are appended to arrays");
    auto child = std::make_unique<vresource>();
    reset(child.get(), type);
    child->parent = array;
    vresource *p = child.get();
    array->children.push_back(std::move(child));
    return p;
}

vbool vresourceRemove(vresource *dict, const char *name) {
    vresource *r;
    if (!vresourceTestGet(dict, name, &r))
        return 0;
    // The index entry goes first, while the node that holds the key still exists; erasing the
    // child below destroys it.
    dict->index.erase(r->key);
    for (auto it = dict->children.begin(); it != dict->children.end(); ++it)
        if (it->get() == r) {
            dict->children.erase(it);
            break;
        }
    return 1;
}

void vresourceSetInteger(vresource *r, long long v) {
    reset(const_cast<vresource *>(need(r)), vresourceType::Integer);
    r->i = v;
}
void vresourceSetReal(vresource *r, double v) {
    reset(const_cast<vresource *>(need(r)), vresourceType::Real);
    r->d = v;
}
void vresourceSetString(vresource *r, const char *v) {
    reset(const_cast<vresource *>(need(r)), vresourceType::String);
    // A null string is stored as an empty one, here and in vresourceSetName.
    r->s = v ? v : "";
}
void vresourceSetName(vresource *r, const char *v) {
    reset(const_cast<vresource *>(need(r)), vresourceType::Name);
    r->s = v ? v : "";
}
void vresourceSetBytes(vresource *r, const std::string &v) {
    reset(const_cast<vresource *>(need(r)), vresourceType::Bytes);
    r->s = v;
}
void vresourceSetRect(vresource *r, const vrect *v) {
    reset(const_cast<vresource *>(need(r)), vresourceType::Rect);
    r->rect = *v;
}
void vresourceSetColor(vresource *r, int model, const unsigned short c[3]) {
    reset(const_cast<vresource *>(need(r)), vresourceType::Color);
    r->model = model;
    for (int k = 0; k < 3; ++k)
        r->c[k] = c[k];
}

void vresourceSetImage(vresource *r, const vresourceImageData &img) {
    need(r);
    // A cursor stays a cursor and takes its hot spot from img along with the pixels; a node of any
    // other type becomes an image.
    if (r->type != vresourceType::Cursor)
        reset(r, vresourceType::Image);
    else
        r->image = std::make_unique<vresourceImageData>();
    *r->image = img;
}

const vresourceImageData &vresourceGetImageData(const vresource *r) {
    if (need(r)->type != vresourceType::Image && r->type != vresourceType::Cursor)
        wrong_type(r, "an image");
    return *r->image;
}

// Makes a deep copy of the value. The key and parent of dst are kept, so the copy appears under
// the name dst already has. Copying a node onto itself does nothing, since reset would otherwise
// wipe the source.
void vresourceCopy(const vresource *src, vresource *dst) {
    need(src);
    need(dst);
    if (src == dst)
        return;
    reset(dst, src->type);
    dst->i = src->i;
    dst->d = src->d;
    dst->s = src->s;
    dst->rect = src->rect;
    dst->model = src->model;
    std::memcpy(dst->c, src->c, sizeof dst->c);
    // The reset above has allocated dst's image, as the type is the same.
    if (src->image)
        *dst->image = *src->image;
    const bool dict = dst->type == vresourceType::Dict;
    if (dict)
        dst->index.reserve(src->children.size());
    for (const auto &c : src->children) {
        auto child = std::make_unique<vresource>();
        child->parent = dst;
        // Set here because the recursive call copies the value but not the name.
        child->key = c->key;
        vresourceCopy(c.get(), child.get());
        if (dict)
            dst->index.add(child.get());
        dst->children.push_back(std::move(child));
    }
    // The index was filled in component order, so it needs sorting before lookups work.
    if (dict)
        dst->index.sort(); // the source's names are distinct
}
