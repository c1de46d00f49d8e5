// The `.vr` resource container reader: any input is refused with the toolkit's exception or
// read into a tree that writes back to the same bytes.
#include "resource_tree.h"
#include "rovuzu/vexception.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Checks a node's children and then calls itself on each of them, so a call on the root covers the
// whole tree. The root has depth 0, and a node at depth 101 aborts, which keeps the recursion
// bounded.
void walk(const vresource *r, int depth) {
    if (depth > 100)
        std::abort();
    std::size_t n = vresourceCountComponents(r);
    for (std::size_t k = 0; k < n; ++k) {
        vresource *c = vresourceGetNthComponent(r, k);
        if (vresourceGetParent(c) != r)
            std::abort();
        // Looking a child up by its key must give that very child. Two children of one dictionary
        // under the same key would abort here, since the lookup can return just one of them.
        if (vresourceGetType(r) == vresourceType::Dict) {
            vresource *byName = nullptr;
            if (!vresourceTestGet(r, c->key.c_str(), &byName) || byName != c)
                std::abort();
        }
        switch (vresourceGetType(c)) {
        case vresourceType::Image:
        case vresourceType::Cursor: {
            const vresourceImageData &img = vresourceGetImageData(c);
            if (img.width < 0 || img.height < 0)
                std::abort();
            break;
        }
        case vresourceType::Array: {
            long long tmp[4];
            vexFrame([&] { vresourceGetIntegerArray(c, tmp, 4); });
            break;
        }
        default:
            break;
        }
        walk(c, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::unique_ptr<vresource> root;
    try {
        root = rovuzu::parse_resource(data, size);
    } catch (const vexception &) {
        // A refusal is a valid outcome. Only vexception counts as one; any other exception leaves
        // the function and ends the run.
        return 0;
    }
    walk(root.get(), 0);
    std::string again = rovuzu::serialize_resource(root.get());
    // The explicit size keeps zero bytes inside the data in the comparison.
    if (again != std::string(reinterpret_cast<const char *>(data), size))
        std::abort();
    return 0;
}
