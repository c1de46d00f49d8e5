// Debugging dumps: a container, a dialog or a spring domain written into a resource file, as the
// entry "test" ("springtest" for a domain) of the file's root. An existing file keeps its other
// entries; a missing one is created. Nothing is reported.
#include "kestrum/platform/files.h"
#include "ksmguig/widgets.h"

namespace {

template <class Store> void dump(const char *file, const char *entry, Store store) {
    if (!file || !*file)
        return;
    vexFrame([&] {
        vresource *root = nullptr;
        if (fileexists(file))
            vexFrame([&] { root = vresourceOpenFile(file); });
        if (!root)
            root = vresourceCreateRoot();
        vexFrame([&] {
            store(vresourceMake(root, entry, vresourceType::Dict));
            vresourceWriteFile(root, file);
        });
        vresourceClose(root);
    });
}

} // namespace

int g_dump_cont(vcontainer *container, const char *file) {
    if (container)
        dump(file, "test", [&](vresource *r) { vobjectStore(container, r); });
    return 1;
}

int g_dump_dialog(vdialog *dialog, const char *file) {
    if (dialog)
        dump(file, "test", [&](vresource *r) { vobjectStore(dialog, r); });
    return 1;
}

void g_dump_springdom(vspringdom *domain, const char *file) {
    if (domain)
        dump(file, "springtest", [&](vresource *r) { vspringdomStore(domain, r); });
}
