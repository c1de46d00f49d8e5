// Resource files and look-ups: the library's own file, the program's, those registered at run
// time; dialogs, dictionaries, images, cursors and items by name; command spaces.
#include "ksmguig/resources.h"

#include "glue_internal.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "ksmguig/commands.h"
#include "ksmguig/prefs.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const vresourceDescriptor *g_program_descriptor = nullptr;
std::string g_vr_file_name;
vresource *g_library_resource = nullptr;
vresource *g_program_resource = nullptr;
bool g_opened = false;
std::vector<vresource *> g_registered;
int g_dialog_count = 0;
vcommandSpace *g_application_space = nullptr;

// The core library's error for an exception of the toolkit while a resource file is opened.
int error_of_exception(vexKind kind, const char *name) {
    switch (kind) {
    case vexKind::NullResult:
        return kss_error::resource_btree_problem();
    case vexKind::BadArgument:
        return kss_error::not_a_resource_file();
    case vexKind::TooManyModules:
        return kss_error::too_many_resource_files();
    default:
        return kss_error::cannot_open_resource_file(name);
    }
}

int open_resource(vresource **out, const char *name, const char *file,
                  const vresourceDescriptor *compiled_in, bool force) {
    *out = nullptr;
    if (!std::getenv("KSM_RESOURCE_FROM_FILE")) {
        const vresourceDescriptor *d = nullptr;
        if (KSS_strcasecmp(name, "ksmguig") == 0 || force)
            d = compiled_in;
        else
            d = g_program_descriptor;
        if (d)
            vexFrame([&] { *out = vresourceOpenDescriptor(d); });
    }
    if (*out)
        return 0;
    const char *home = std::getenv("KESTRUM");
    if (!home)
        return kss_error::environment_variable_not_set("KESTRUM");
    std::string path = std::string(home) + "/bin/lib/" + (file ? file : "");
    vexFrame([&] { *out = vresourceOpenFile(path.c_str()); });
    if (*out)
        return 0;
    // The toolkit's search: it finds and opens in one step, so a file found but unreadable
    // reports by the kind of its failure, and one found nowhere "cannot open".
    vexKind kind = vexKind::NotFound;
    if (vexFrame([&] { *out = vinstFindResource(vapplicationGetName(), file); }, &kind))
        return 0;
    *out = nullptr;
    if (kind == vexKind::NotFound)
        return kss_error::cannot_open_resource_file(name);
    return error_of_exception(kind, name);
}

const char *program_name() {
    return g_vr_file_name.empty() ? vapplicationGetName() : g_vr_file_name.c_str();
}

bool lookup(vresource *file, const char *name, vresource **out) {
    if (!file)
        return false;
    bool found = false;
    vexFrame([&] { found = vresourceTestGet(file, name, out) != 0; });
    return found;
}

void warn(const char *what, const char *file, int line) {
    ksmguig::print_error_stream(
        ksmguig::format_text("WARNING: %s\nFILE:'%s',LINE:%d\n", what, file ? file : "", line)
            .c_str());
}

// An image or cursor stored under a name in a resource: a null resource is reported as the
// caller's (`what` names the function), a missing entry or a failed load gives null silently.
template <class T>
T *load_entry(vresource *resource, const char *name, const char *what, const char *file, int line,
              T *(*load)(vresource *)) {
    if (!resource) {
        ksmguig::print_error_stream(
            ksmguig::format_text("WARNING: NULL dict passed to '%s()\nFILE:'%s',LINE:%d\n", what,
                                 file ? file : "", line)
                .c_str());
        return nullptr;
    }
    T *loaded = nullptr;
    vexFrame([&] {
        vresource *entry = nullptr;
        if (vresourceTestGet(resource, name, &entry))
            loaded = load(entry);
    });
    return loaded;
}

// The first dialog of the process takes the command line's -geometry and -title.
void apply_window_options(vdialog *d) {
    const ksmguig::WindowOptions &o = ksmguig::window_options();
    if (o.geometry) {
        vrect r = *vwindowGetRect(d);
        if (ksmguig::geometry_apply(o.geometry, &r, vwindowGetRoot()->rect.h) > 0)
            vwindowSetRect(d, &r);
    }
    if (o.title)
        vwindowSetTitle(d, o.title);
}

} // namespace

void g_get_preferences_init(const vresourceDescriptor *descriptor) {
    if (descriptor)
        g_program_descriptor = descriptor;
}

void g_set_vr_file_name(const char *name) {
    g_vr_file_name = name ? name : "";
}

int g_get_resource(vresource **out, const char *name, const char *file) {
    return open_resource(out, name, file, vresourceGetCompiledIn("ksmguig"), false);
}

int g_library_resources(vresource **out) {
    *out = nullptr;
    if (!g_library_resource)
        if (int err = g_get_resource(&g_library_resource, "ksmguig", "ksmguig.vr"))
            return err;
    *out = g_library_resource;
    return 0;
}

int g_register_vr_resource(const char *name, const vresourceDescriptor *descriptor) {
    std::string file = std::string(name ? name : "") + ".vr";
    vresource *r = nullptr;
    int err = open_resource(&r, name ? name : "", file.c_str(), descriptor, true);
    if (err == 0)
        g_registered.push_back(r);
    return err;
}

int g_find_resource_with_name(vresource **out, const char *name) {
    if (!name || !*name) {
        ksmguig::print_error_stream(
            ksmguig::format_text("\t name = %s\nReturning...\n", name ? name : "(null)").c_str());
        return kss_error::null_resource_name();
    }
    if (!g_opened) {
        vresource *library = nullptr;
        int err = g_library_resources(&library);
        if (err)
            return err;
        std::string prog = program_name();
        if (g_get_resource(&g_program_resource, prog.c_str(), (prog + ".vr").c_str()) != 0)
            g_program_resource = nullptr;
        g_opened = true;
    }
    vresource *found = nullptr;
    bool hit = lookup(g_program_resource, name, &found) || lookup(g_library_resource, name, &found);
    for (std::size_t k = 0; !hit && k < g_registered.size(); ++k)
        hit = lookup(g_registered[k], name, &found);
    if (!hit)
        return kss_error::resource_not_found(name);
    *out = found;
    return 0;
}

vdialog *g_dialog_plus(const char *name, const char *file, int line) {
    vresource *r = nullptr;
    if (g_find_resource_with_name(&r, name) != 0) {
        warn(KSS_error_text(), file, line);
        return nullptr;
    }
    vdialog *d = nullptr;
    vexFrame([&] {
        vobject *o = vobjectLoad(r);
        d = dynamic_cast<vdialog *>(o);
        if (!d && o)
            vobjectDestroy(o);
    });
    if (!d) {
        warn(ksmguig::format_text("Problem loading dialog with name %s", name).c_str(), file, line);
        return nullptr;
    }
    if (++g_dialog_count == 1)
        apply_window_options(d);
    vwindowGetMSWWindow(d); // makes the native window exist
    return d;
}

vdialog *g_dialog_main_plus(const char *name) {
    vdialog *d = g_dialog_plus(name, __FILE__, 527);
    if (d)
        vwindowSetStyle(d, 0x80);
    return d;
}

vresource *g_dictionary_plus(const char *name, const char *file, int line) {
    vresource *r = nullptr;
    if (g_find_resource_with_name(&r, name) != 0) {
        warn(KSS_error_text(), file, line);
        return nullptr;
    }
    return r;
}

vimage *g_image_plus(vresource *resource, const char *name, const char *file, int line) {
    return load_entry(resource, name, "g_image", file, line, &vimageLoad);
}

vcursor *g_cursor_plus(vresource *resource, const char *name, const char *file, int line) {
    return load_entry(resource, name, "g_cursor", file, line, &vcursorLoad);
}

vdialogItem *g_item_plus(vdialog *dialog, const char *name, const char *, int) {
    if (!dialog || !name)
        return nullptr;
    return vdialogFindItem(dialog, name);
}

vdialogItem *g_item_recurse_plus(vdialog *dialog, const char *name, const char *, int) {
    if (!dialog || !name)
        return nullptr;
    return vcontainerFindItemRecursive(vdialogGetItemList(dialog), name);
}

void *small_win32_icon() {
    return nullptr;
}

void g_set_title_icon(vwindow *) {}

void g_show_raised(vdialog *d) {
    if (vwindowIsIconified(d))
        vwindowUniconify(d);
    vdialogOpen(d);
    g_set_title_icon(d);
    vwindowRaise(d);
}

void g_open_over(vdialog *d, vwindow *parent) {
    if (parent)
        vwindowBlock(parent);
    vwindowRaise(d);
    vdialogOpen(d);
    if (parent)
        vwindowUnblock(parent);
}

vcommandSpace *g_get_application_space() {
    if (!g_application_space)
        g_application_space = vapplicationGetSpace();
    return g_application_space;
}

void g_create_dialog_command_space(vdialog *dialog, const g_command_entry *table,
                                   vcommandHandler default_handler) {
    // The command class carrying a handler: one per handler, made once and kept, since the
    // commands of every dialog built with it refer to it.
    static auto *classes = new std::map<vcommandHandler, vclass *>;
    vclass *&cls = (*classes)[default_handler];
    if (!cls) {
        cls = vclassSpawn(vcommandGetDefaultClass());
        vcommandSetClassHandler(cls, default_handler);
    }
    vdict *commands = commandCreateCommandDict(table, cls);
    vdict *keys = commandCreateKeyDict(table);
    vcommandSpace *space;
    if (dialog) {
        space = vcommandSpaceCreate();
        vwindowSetSpace(dialog, space);
    } else {
        space = g_get_application_space();
        vapplicationSetSpace(space);
    }
    vcommandSpaceAddDict(space, vname_Command, commands);
    vcommandSpaceAddDict(space, vname_Key, keys);
}

void g_create_application_command_space(const g_command_entry *table,
                                        vcommandHandler default_handler) {
    g_create_dialog_command_space(nullptr, table, default_handler);
}
