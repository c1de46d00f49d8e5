#pragma once
// The in-memory form of resource trees, shared by the reader, the writer and the loaders.
#include "rovuzu/vresource.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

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
    std::map<std::string, vresource *, std::less<>> index; // dictionaries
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
