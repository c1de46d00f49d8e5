// Band groups of an algorithm: the layers of each surface grouped by name, as the bands of the
// algorithm's output.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/region_list.h"
#include "layer_groups.h"

#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

// Appends the surface's groups at the end of the list whose last node is *tail.
void add_surface(MsInfo ***tail, const Surface *s) {
    struct Group {
        std::string name;
        std::vector<Stream *> layers;
    };
    std::vector<Group> groups;
    for (Stream *l = s->streams; l != nullptr; l = l->next) {
        const std::string name = layer_group_name(l);
        Group *g = nullptr;
        for (Group &candidate : groups)
            if (KSS_strcasecmp(candidate.name.c_str(), name.c_str()) == 0) {
                g = &candidate;
                break;
            }
        if (g == nullptr) {
            groups.push_back(Group{name, {}});
            g = &groups.back();
        }
        g->layers.push_back(l);
    }
    for (const Group &g : groups) {
        MsInfo *node = alloc_record<MsInfo>();
        node->name = strsave(g.name.c_str());
        node->surface = const_cast<Surface *>(s);
        node->count = static_cast<int32_t>(g.layers.size());
        node->layers = alloc_array<Stream *>(g.layers.size());
        for (size_t i = 0; i < g.layers.size(); ++i)
            node->layers[i] = g.layers[i];
        **tail = node;
        *tail = &node->next;
    }
}

} // namespace

std::string kestrum::records::layer_group_name(const Stream *l) {
    if (l->Type == Stream_DynamicLink)
        return "Vector";
    if (!is_empty(l->Description))
        return l->Description;
    const char *type = stream_type_name(l->Type);
    return type ? type : "";
}

extern "C" {

int KSS_setup_msinfo_surface(MsInfo **list, const Surface *surface) {
    *list = nullptr;
    MsInfo **tail = list;
    if (surface != nullptr)
        add_surface(&tail, surface);
    return 0;
}

int KSS_setup_msinfo(MsInfo **list, const Algorithm *algorithm) {
    *list = nullptr;
    MsInfo **tail = list;
    if (algorithm != nullptr)
        for (const Surface *s = algorithm->surfaces; s != nullptr; s = s->next)
            add_surface(&tail, s);
    return 0;
}

void KSS_free_msinfos(MsInfo **list) {
    if (list == nullptr)
        return;
    while (*list != nullptr) {
        MsInfo *next = (*list)->next;
        safe_free((*list)->name);
        safe_free((*list)->layers);
        safe_free(*list);
        *list = next;
    }
}

} // extern "C"
