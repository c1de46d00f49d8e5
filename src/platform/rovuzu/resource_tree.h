#pragma once
// The in-memory form of resource trees, shared by the reader, the writer and the loaders.
#include "rovuzu/vresource.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct vresource;

// The names of a dictionary's entries in order, each a view of the entry's own key (which does
// not change while the entry is in the dictionary): one block for a whole dictionary.
class vresourceIndex {
  public:
    vresource *find(std::string_view name) const;
    // Adds an entry under its key; false (and nothing added) when the name is taken.
    bool insert(vresource *entry);
    void erase(std::string_view name);
    void clear() { entries_.clear(); }
    // A dictionary read whole: `add` each entry, then `sort`, which is false when two share a
    // name.
    void reserve(std::size_t n) { entries_.reserve(n); }
    void add(vresource *entry);
    bool sort();

  private:
    using Entry = std::pair<std::string_view, vresource *>;
    std::vector<Entry> entries_;
    std::vector<Entry>::const_iterator lower(std::string_view name) const;
};

struct vresource {
    vresourceType type = vresourceType::Nil;
    vresource *parent = nullptr;
    std::string key; // the entry's name within its dictionary
    long long i = 0;
    double d = 0;
    std::string s; // strings, names and byte strings
    vrect rect{};
    int model = 0;
    unsigned short c[3] = {0, 0, 0};
    std::unique_ptr<vresourceImageData> image;
    std::vector<std::unique_ptr<vresource>> children;
    vresourceIndex index; // dictionaries
    bool counted = false; // a root that counts as an open resource file
};

namespace rovuzu {
// Parses a resource file image; raises BadArgument (not a resource file) or NullResult
// (damaged).
std::unique_ptr<vresource> parse_resource(const unsigned char *bytes, std::size_t size);
std::string serialize_resource(const vresource *root);
// Bytes of one packed row of an image of a depth (see vresourceImageData).
std::size_t image_row_bytes(int width, int depth);
// Counts an open resource file, raising TooManyModules past the limit.
void count_open_file(vresource *root);
} // namespace rovuzu
