// The raster translators' test probe: drives the installed translator plug-ins through the core
// library as the suite's programs do. Every failure prints "error N: <library error text>" and
// exits 1; every notice shown prints "notice: <text>" with line feeds written as \n.
//
//   list                                  DESCRIPTION|EXTENSIONS|MODE|LIBRARY of each record
//   header FILE OUT.kss                   the header of FILE written to OUT.kss; prints
//                                         "translator: DESCRIPTION" and "caps: N"
//   read FILE OUT [X0 Y0 CELLS LINES [BANDS]]
//                                         the window (bands 1-based, comma-separated; default all)
//                                         read one line per call; OUT holds each line's bands one
//                                         after another, in the cell type and machine byte order
//   view FILE CELLS LINES OUT             the whole dataset as a CELLS x LINES grid, as the
//                                         engine's dataset input asks a resampling translator
//   point FILE LINE CELL                  the single-cell read of every band, one value a line
//   cached FILE LINE CELL [LINE CELL...]  each cell read through the cache of recent cells, its
//                                         bands on one line
//   write DESCRIPTION IN OUT [wN=V...] [-quiet]
//                                         IN saved through the writing translator of that
//                                         description, feature-set words N (1-9) set to V
//   tiff-write IN OUT [wN=V...]           the same through the TIFF writer exports of
//                                         ksm_raster_arcinfo_hdr, with IN's colour statistics
//   options DESCRIPTION W1,...,W9 STEP... the format's options dialog, offscreen (probe_options)
//   serve                                 the commands above, one a line of standard input: the
//                                         folder to run it in, then its words, separated by
//                                         tabs; each runs in a process of its own, forked once
//                                         the translators are loaded, and is answered with
//                                         "STATUS OUT ERR", its status (the negated signal when
//                                         one ended it) and the sizes of what it printed on its
//                                         standard output and error, then those bytes (its
//                                         command line stays "raster_probe serve")
#include "probe_options.h"

#include "../../support/tab_fields.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/raster_point.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/transform.h"
#include "kestrum/util/convtype.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/numbers.h"
#include "write_options/write_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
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
    std::fprintf(stderr, "raster_probe: %s\n", what);
    std::exit(64);
}

std::string escaped(const char *text) {
    std::string s;
    for (const char *p = text; *p != '\0'; ++p)
        s += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    return s;
}

void print_notice(const char *text, const char *, int) {
    std::printf("notice: %s\n", escaped(text).c_str());
    std::fflush(stdout);
}

DatasetHeader *read_header(const char *file) {
    DatasetHeader *h = nullptr;
    check(eg_dshdr(&h, file));
    return h;
}

std::vector<int> band_list(const DatasetHeader *h, const char *text) {
    std::vector<int> bands;
    if (text == nullptr) {
        for (int b = 1; b <= h->rasterinfo.NrOfBands; ++b)
            bands.push_back(b);
        return bands;
    }
    for (const char *p = text; *p != '\0';) {
        char *end = nullptr;
        bands.push_back(int(std::strtol(p, &end, 10)));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p != '\0')
            usage("bad band list");
    }
    return bands;
}

// Reads the window line by line (one line per call, in increasing order) into `out`.
void read_window(DatasetHeader *h, int x0, int y0, int cells, int lines,
                 const std::vector<int> &bands, FILE *out) {
    std::vector<std::string> names;
    for (int b : bands)
        names.push_back(std::to_string(b));
    std::vector<char *> texts;
    for (std::string &n : names)
        texts.push_back(n.data());
    RasterHandle handle{};
    const int rc =
        eo_raster(&handle, h, y0, lines, x0, cells, 1, int32_t(texts.size()), texts.data());
    if (rc != 0) {
        ec_raster(&handle);
        fail(rc);
    }
    const size_t bytes = size_t(cells) * size_t(celltypesize(h->rasterinfo.CellType));
    std::vector<std::vector<unsigned char>> buffers(bands.size(),
                                                    std::vector<unsigned char>(bytes));
    std::vector<void *> pointers;
    for (auto &b : buffers)
        pointers.push_back(b.data());
    for (int line = y0; line < y0 + lines; ++line) {
        const int r = handle.read_lines(&handle, pointers.data(), line, 1);
        if (r != 0) {
            ec_raster(&handle);
            fail(r);
        }
        for (auto &b : buffers)
            std::fwrite(b.data(), 1, b.size(), out);
    }
    check(ec_raster(&handle));
}

FILE *open_output(const char *path) {
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr)
        usage("cannot create the output file");
    return out;
}

int cmd_list() {
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t != nullptr; t = t->next)
        std::printf("%s|%s|%d|%s\n", t->description ? t->description : "",
                    t->extensions ? t->extensions : "", int(t->mode), t->dll ? t->dll : "");
    return 0;
}

int cmd_header(int argc, char **argv) {
    if (argc != 2)
        usage("header FILE OUT.kss");
    DatasetHeader *h = read_header(argv[0]);
    const RasterTranslator *t = h->rasterinfo.translator;
    std::printf("translator: %s\ncaps: %d\n", t && t->description ? t->description : "",
                int(TranslatorGetCaps(h)));
    check(ep_dshdr(h, argv[1]));
    ef_dshdr(h);
    return 0;
}

int cmd_read(int argc, char **argv) {
    if (argc != 2 && argc != 6 && argc != 7)
        usage("read FILE OUT [X0 Y0 CELLS LINES [BANDS]]");
    DatasetHeader *h = read_header(argv[0]);
    int x0 = 0, y0 = 0, cells = h->rasterinfo.NrOfCellsPerLine, lines = h->rasterinfo.NrOfLines;
    if (argc >= 6) {
        x0 = std::atoi(argv[2]);
        y0 = std::atoi(argv[3]);
        cells = std::atoi(argv[4]);
        lines = std::atoi(argv[5]);
    }
    FILE *out = open_output(argv[1]);
    read_window(h, x0, y0, cells, lines, band_list(h, argc == 7 ? argv[6] : nullptr), out);
    std::fclose(out);
    ef_dshdr(h);
    return 0;
}

int cmd_view(int argc, char **argv) {
    if (argc != 4)
        usage("view FILE CELLS LINES OUT");
    DatasetHeader *h = read_header(argv[0]);
    const int cells = std::atoi(argv[1]), lines = std::atoi(argv[2]);
    if (cells <= 0 || lines <= 0)
        usage("a view has cells and lines");
    // The real header behind the view, and the view resized over the same extent.
    ef_dshdr(h->rasterinfo.dshdr);
    h->rasterinfo.dshdr = nullptr;
    DatasetHeader *real = nullptr;
    cp_dshdr(&real, h);
    h->rasterinfo.dshdr = real;
    RasterInfo &r = h->rasterinfo;
    r.cellinfo.Xdimension *= double(r.NrOfCellsPerLine) / cells;
    r.cellinfo.Ydimension *= double(r.NrOfLines) / lines;
    r.NrOfCellsPerLine = cells;
    r.NrOfLines = lines;
    FILE *out = open_output(argv[3]);
    read_window(h, 0, 0, cells, lines, band_list(h, nullptr), out);
    std::fclose(out);
    ef_dshdr(h);
    return 0;
}

// One cell without the cache, or (cached) each cell of the list through the cache of recent
// cells, one line of band values a cell.
int cmd_point(int argc, char **argv, bool cached) {
    if (cached ? argc < 3 || argc % 2 != 1 : argc != 3)
        usage(cached ? "cached FILE LINE CELL [LINE CELL...]" : "point FILE LINE CELL");
    DatasetHeader *h = read_header(argv[0]);
    RasterHandle handle{};
    int rc = eo_raster_point(&handle, h);
    if (rc != 0) {
        ec_raster_point(&handle);
        fail(rc);
    }
    const int bands = h->rasterinfo.NrOfBands;
    std::vector<double> values(size_t(bands > 0 ? bands : 1));
    std::vector<void *> pointers;
    for (double &v : values)
        pointers.push_back(&v);
    for (int k = 1; k + 1 < argc; k += 2) {
        const int line = std::atoi(argv[k]), cell = std::atoi(argv[k + 1]);
        rc = cached ? eg_raster_point_cache(&handle, pointers.data(), line, cell)
                    : eg_raster_point(&handle, pointers.data(), line, cell);
        if (rc != 0) {
            ec_raster_point(&handle);
            fail(rc);
        }
        for (int b = 0; b < bands; ++b) {
            double v = 0;
            convtype1(pointers[size_t(b)], h->rasterinfo.CellType, &v, CellType_IEEE8ByteReal);
            std::printf("%.17g%s", v, cached && b + 1 < bands ? " " : "\n");
        }
    }
    check(ec_raster_point(&handle));
    ef_dshdr(h);
    return 0;
}

// Applies the wN=V words; false for a word that is not one.
bool set_words(raster_feature_set *set, const char *word) {
    int n = 0, v = 0;
    if (std::sscanf(word, "w%d=%d", &n, &v) != 2 || n < 1 || n > 9)
        return false;
    set->words[n - 1] = v;
    return true;
}

// The output header: IN's, translated by the record into OUT.
DatasetHeader *output_header(const DatasetHeader *in, const char *out,
                             const raster_feature_set &features, RasterTranslator *record) {
    DatasetHeader *h = nullptr;
    cp_dshdr(&h, in);
    ef_dshdr(h->rasterinfo.dshdr);
    h->rasterinfo.dshdr = nullptr;
    h->rasterinfo.translator = record;
    h->rasterinfo.translator_word = 0;
    h->DataSetType = DataSetType_Translated;
    h->HeaderOffset = 0;
    h->ByteOrder = byteorder(); // the lines are read in the machine's order
    safe_free(h->Name);
    h->Name = strsave(out);
    safe_free(h->DataFile);
    h->DataFile = KSM_strip_ext(out);
    ef_raster_feature_set_contents(&h->rasterinfo.feature_set);
    cp_raster_feature_set_noalloc(&h->rasterinfo.feature_set, &features);
    return h;
}

// Copies every line of IN into the output opened for the header.
void copy_lines(DatasetHeader *in, DatasetHeader *out) {
    RasterHandle writer{};
    writer.write_options = raster_write_options_from_preferences();
    int rc = eow_raster(&writer, out);
    if (rc != 0) {
        ec_raster(&writer);
        fail(rc);
    }
    const RasterInfo &r = in->rasterinfo;
    std::vector<std::string> names;
    for (int b = 1; b <= r.NrOfBands; ++b)
        names.push_back(std::to_string(b));
    std::vector<char *> texts;
    for (std::string &n : names)
        texts.push_back(n.data());
    RasterHandle reader{};
    rc =
        eo_raster(&reader, in, 0, r.NrOfLines, 0, r.NrOfCellsPerLine, 1, r.NrOfBands, texts.data());
    if (rc != 0)
        fail(rc);
    const size_t bytes = size_t(r.NrOfCellsPerLine) * size_t(celltypesize(r.CellType));
    std::vector<std::vector<unsigned char>> lines(size_t(r.NrOfBands),
                                                  std::vector<unsigned char>(bytes));
    std::vector<void *> pointers;
    for (auto &l : lines)
        pointers.push_back(l.data());
    for (int line = 0; line < r.NrOfLines; ++line) {
        check(reader.read_lines(&reader, pointers.data(), line, 1));
        check(ep_raster(&writer, pointers.data(), 1));
    }
    check(ec_raster(&reader));
    check(ec_raster(&writer));
}

int cmd_write(int argc, char **argv) {
    if (argc < 3)
        usage("write DESCRIPTION IN OUT [wN=V...] [-quiet]");
    RasterTranslator *record = probe_writer_of(argv[0]);
    DatasetHeader *in = read_header(argv[1]);
    raster_feature_set features{};
    cp_raster_feature_set_noalloc(&features, &record->feature_query.set);
    for (int k = 3; k < argc; ++k)
        if (std::strcmp(argv[k], "-quiet") != 0 && !set_words(&features, argv[k]))
            usage("bad feature-set word");
    ksm_set_message_box_hook(print_notice);
    DatasetHeader *out = output_header(in, argv[2], features, record);
    copy_lines(in, out);
    ef_raster_feature_set_contents(&features);
    ef_dshdr(out);
    ef_dshdr(in);
    return 0;
}

// ---- tiff-write: the TIFF writer's exports bound into a record of their own ----

using OpenFn = int (*)(RasterHandle *, DatasetHeader *);
using WriteFn = int (*)(RasterHandle *, void **);
using CloseFn = int (*)(RasterHandle *);
using InfoFn = int (*)(RasterTranslator *);
WriteFn g_write_line = nullptr;

int write_lines(RasterHandle *h, void **buffers, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (int rc = g_write_line(h, buffers))
            return rc;
    return 0;
}

// The colour statistics of IN's first three bands: each band's histogram and the 32 x 32 x 32
// cube of the top five bits of its colours.
void colour_statistics(DatasetHeader *in, RasterRGBStats *stats) {
    const RasterInfo &r = in->rasterinfo;
    if (r.NrOfBands < 3 || celltypesize(r.CellType) != 1)
        usage("colour statistics need three 8-bit bands");
    Histogram **channel[3] = {&stats->red, &stats->green, &stats->blue};
    for (Histogram **h : channel) {
        ea_histogram(h);
        (*h)->MinimumValue = 255;
        (*h)->MaximumValue = 0;
        (*h)->NrOfCells = r.NrOfLines * r.NrOfCellsPerLine;
    }
    std::string data;
    {
        char path[] = "/tmp/raster_probe_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0)
            usage("no temporary file");
        FILE *f = fdopen(fd, "w+b");
        read_window(in, 0, 0, r.NrOfCellsPerLine, r.NrOfLines, {1, 2, 3}, f);
        std::rewind(f);
        const size_t size = size_t(r.NrOfLines) * size_t(r.NrOfCellsPerLine) * 3;
        data.resize(size);
        if (std::fread(data.data(), 1, size, f) != size)
            usage("short temporary file");
        std::fclose(f);
        std::remove(path);
    }
    const size_t cells = size_t(r.NrOfCellsPerLine);
    for (int line = 0; line < r.NrOfLines; ++line) {
        const auto *base =
            reinterpret_cast<const unsigned char *>(data.data()) + size_t(line) * cells * 3;
        for (size_t c = 0; c < cells; ++c) {
            unsigned v[3];
            for (int k = 0; k < 3; ++k) {
                v[k] = base[size_t(k) * cells + c];
                Histogram *h = *channel[k];
                h->Bins[v[k]]++;
                h->MinimumValue = std::min(h->MinimumValue, double(v[k]));
                h->MaximumValue = std::max(h->MaximumValue, double(v[k]));
            }
            stats->cube[(v[0] >> 3) * 1024 + (v[1] >> 3) * 32 + (v[2] >> 3)]++;
        }
    }
}

int cmd_tiff_write(int argc, char **argv) {
    if (argc < 2)
        usage("tiff-write IN OUT [wN=V...]");
    char dir[KSM_INSTALL_PATH_SIZE + 1] = "";
    check(KSM_get_raster_translator_dir(dir));
    const std::string library = std::string(dir) + "/ksm_raster_arcinfo_hdr.so";
    void *lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
        usage(dlerror());
    auto info = reinterpret_cast<InfoFn>(dlsym(lib, "ksm_raster_get_trans_info_geotiff"));
    auto open = reinterpret_cast<OpenFn>(dlsym(lib, "ksm_raster_open_write_geotiff"));
    g_write_line = reinterpret_cast<WriteFn>(dlsym(lib, "ksm_raster_write_geotiff"));
    auto close = reinterpret_cast<CloseFn>(dlsym(lib, "ksm_raster_close_geotiff"));
    if (!info || !open || !g_write_line || !close)
        usage("the TIFF writer's exports are missing");
    RasterTranslator *record = nullptr;
    df_translator(&record);
    info(record);
    record->library = lib;
    record->OpenDatasetWrite = open;
    record->WriteLines = write_lines;
    record->CloseDataset = close;
    DatasetHeader *in = read_header(argv[0]);
    raster_feature_set features{};
    cp_raster_feature_set_noalloc(&features, &record->feature_query.set);
    for (int k = 2; k < argc; ++k)
        if (!set_words(&features, argv[k]))
            usage("bad feature-set word");
    ksm_set_message_box_hook(print_notice);
    DatasetHeader *out = output_header(in, argv[1], features, record);
    RasterRGBStats *stats = nullptr;
    if (features.words[4] == 2) {
        out->rasterinfo.feature_set.block = malloc_or_die(RASTER_FEATURE_BLOCK_SIZE);
        stats = static_cast<RasterRGBStats *>(out->rasterinfo.feature_set.block);
        colour_statistics(in, stats);
    }
    copy_lines(in, out);
    if (stats != nullptr)
        ef_raster_rgb_stats(stats);
    ef_raster_feature_set_contents(&features);
    ef_dshdr(out);
    ef_dshdr(in);
    ef_translator(record);
    return 0;
}

} // namespace

static std::string trimmed(const char *text) {
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

RasterTranslator *probe_writer_of(const char *description) {
    for (RasterTranslator *t = ksm_raster_get_translator_list(); t != nullptr; t = t->next)
        if ((t->mode == TRANSLATOR_WRITE || t->mode == TRANSLATOR_READ_WRITE) &&
            trimmed(t->description) == trimmed(description))
            return t;
    std::fprintf(stderr, "raster_probe: no writing translator of that description\n");
    std::exit(64);
}

namespace {

int run(int argc, char **argv) {
    if (argc < 2)
        usage("a subcommand");
    const std::string cmd = argv[1];
    int n = argc - 2;
    char **args = argv + 2;
    int status;
    if (cmd == "list")
        status = cmd_list();
    else if (cmd == "header")
        status = cmd_header(n, args);
    else if (cmd == "read")
        status = cmd_read(n, args);
    else if (cmd == "view")
        status = cmd_view(n, args);
    else if (cmd == "point" || cmd == "cached")
        status = cmd_point(n, args, cmd == "cached");
    else if (cmd == "write")
        status = cmd_write(n, args);
    else if (cmd == "tiff-write")
        status = cmd_tiff_write(n, args);
    else if (cmd == "options")
        status = probe_options::run(argv[0], n, args);
    else
        usage("unknown subcommand");
    std::fflush(stdout);
    return status;
}

std::string contents(int fd) {
    std::string text;
    char buffer[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    return text;
}

// Runs each request in a child forked from this process, whose translators are loaded once: a
// sanitized probe spends longer loading them than on most commands.
int serve(char *program) {
    (void)ksm_raster_get_translator_list();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> request = tab_fields::split(line);
        const int out = memfd_create("raster_probe_out", 0);
        const int err = memfd_create("raster_probe_err", 0);
        if (out < 0 || err < 0)
            usage("no memory file for a request's output");
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0)
            usage("no process for a request");
        if (child == 0) {
            const int none = open("/dev/null", O_RDONLY);
            if (none < 0 || dup2(none, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                _exit(70);
            if (chdir(request[0].c_str()) != 0)
                usage("cannot enter the request's folder");
            std::vector<char *> argv{program};
            for (size_t k = 1; k < request.size(); ++k)
                argv.push_back(request[k].data());
            argv.push_back(nullptr);
            std::exit(run(int(argv.size()) - 1, argv.data()));
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0)
            if (errno != EINTR)
                usage("lost a request's process");
        const std::string said = contents(out), complained = contents(err);
        close(out);
        close(err);
        std::printf("%d %zu %zu\n", WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status),
                    said.size(), complained.size());
        std::fwrite(said.data(), 1, said.size(), stdout);
        std::fwrite(complained.data(), 1, complained.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0)
        return serve(argv[0]);
    return run(argc, argv);
}
