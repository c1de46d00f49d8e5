// The point extractors' test probe: drives the installed extractor plug-ins through the core
// library's loader as the gridding does. Every failure prints "error N: <library error text>" and
// exits 1.
//
//   list                         LIBRARY|DESCRIPTION|EXTENSION|VERSION of each extractor, in list
//                                order
//   read [--window X0 Y0 X1 Y1] [--null H] [--again] ENTRY...
//                                a data source of the "label=value" entries, bound to the first
//                                extractor that initialises it; prints "extractor: LIBRARY",
//                                "description: TEXT", "cspace: DATUM|PROJECTION|TYPE",
//                                "extents: X0 Y0 X1 Y1", then opens, reads and closes it and
//                                prints "points: N" and N lines "x y z"; --again reads a
//                                second time before the close and prints "again: N"
//   check LIBRARY ENTRY...       that extractor's format test: "result: N", "text: TEXT"
//   dialog LIBRARY ENTRY... -- STEP...
//                                the library's data-source dialog, offscreen (probe_dialog)
#include "probe_dialog.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"
#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(int code) {
    std::printf("error %d: %s\n", code, KSS_error_text() ? KSS_error_text() : "");
    std::fflush(stdout);
    std::exit(1);
}

void check(int code) {
    if (code != 0)
        fail(code);
}

[[noreturn]] void usage(const char *what) {
    std::fprintf(stderr, "extractor_probe: %s\n", what);
    std::exit(64);
}

double number(const char *text) {
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0')
        usage("a number was expected");
    return v;
}

KSMProjectgridlayerinputinfo *source_of(char **entries, int count) {
    KSMProjectgridlayerinputinfo *s = nullptr;
    df_KSMProjectgridlayerinputinfo(&s);
    for (int i = 0; i < count; ++i) {
        const char *eq = std::strchr(entries[i], '=');
        if (eq == nullptr)
            usage("entries are label=value");
        const std::string label(entries[i], static_cast<size_t>(eq - entries[i]) + 1);
        check(KSMgrid_put_label_value_in_specification(&s->DataSourceSpecification, label.c_str(),
                                                       eq + 1));
    }
    return s;
}

point_extractor *find(const char *library) {
    for (point_extractor *e = ksm_point_extractor_get_extractor_list(); e; e = e->next)
        if (std::strcmp(e->library_file_name, library) == 0 ||
            std::string(e->library_file_name) == std::string(library) + ".so")
            return e;
    usage("no such extractor");
}

int list() {
    for (point_extractor *e = ksm_point_extractor_get_extractor_list(); e; e = e->next)
        std::printf("%s|%s|%s|%s\n", e->library_file_name, e->description, e->extension,
                    e->version);
    return 0;
}

int read(int argc, char **argv) {
    int i = 0;
    Extents window{};
    bool windowed = false;
    double null_height = 0;
    bool again = false;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        if (std::strcmp(argv[i], "--window") == 0 && i + 4 < argc) {
            window.TopLeftCorner.x = number(argv[++i]);
            window.TopLeftCorner.y = number(argv[++i]);
            window.BottomRightCorner.x = number(argv[++i]);
            window.BottomRightCorner.y = number(argv[++i]);
            windowed = true;
        } else if (std::strcmp(argv[i], "--null") == 0 && i + 1 < argc) {
            null_height = number(argv[++i]);
        } else if (std::strcmp(argv[i], "--again") == 0) {
            again = true;
        } else {
            usage("unknown option");
        }
    }
    KSMProjectgridlayerinputinfo *s = source_of(argv + i, argc - i);
    check(eg_point_extractor(s));
    point_extractor *e = s->extractor;
    std::printf("extractor: %s\ndescription: %s\n", e->library_file_name,
                s->description ? s->description : "");
    const CoordSpace *c = s->coordspace;
    std::printf("cspace: %s|%s|%d\n", c && c->datum ? c->datum : "",
                c && c->projection ? c->projection : "", c ? c->coordinate_type : 0);
    const Extents *x = s->extents;
    if (x)
        std::printf("extents: %.17g %.17g %.17g %.17g\n", x->TopLeftCorner.x, x->TopLeftCorner.y,
                    x->BottomRightCorner.x, x->BottomRightCorner.y);
    check(ksm_point_extractor_load_symbols(e));
    s->null_height = null_height;
    check(e->OpenDataSource(s));
    const int rc = e->ReadDataSource(s, windowed ? &window : nullptr);
    if (rc != 0)
        e->CloseDataSource(s);
    check(rc);
    std::printf("points: %d\n", s->point_count);
    for (int32_t k = 0; k < s->point_count; ++k)
        std::printf("%.17g %.17g %.17g\n", s->points[3 * k], s->points[3 * k + 1],
                    s->points[3 * k + 2]);
    if (again) {
        const int second = e->ReadDataSource(s, windowed ? &window : nullptr);
        e->CloseDataSource(s);
        check(second);
        std::printf("again: %d\n", s->point_count);
    } else {
        e->CloseDataSource(s);
    }
    ef_KSMProjectgridlayerinputinfo(s);
    return 0;
}

int check_source(int argc, char **argv) {
    if (argc < 1)
        usage("check LIBRARY ENTRY...");
    point_extractor *e = find(argv[0]);
    check(ksm_point_extractor_load_symbols(e));
    KSMProjectgridlayerinputinfo *s = source_of(argv + 1, argc - 1);
    const int rc = e->CheckIsValidDataSource ? e->CheckIsValidDataSource(s) : -1;
    std::printf("result: %d\ntext: %s\n", rc, rc && KSS_error_text() ? KSS_error_text() : "");
    ef_KSMProjectgridlayerinputinfo(s);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        usage("list | read | check");
    const std::string command = argv[1];
    if (command == "list")
        return list();
    if (command == "read")
        return read(argc - 2, argv + 2);
    if (command == "check")
        return check_source(argc - 2, argv + 2);
    if (command == "dialog")
        return probe_dialog::run(argv[0], argc - 2, argv + 2);
    usage("unknown command");
}
