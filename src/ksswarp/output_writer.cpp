// The output side of a run: the strip of whole output lines that the engines fill, written
// strip by strip into a native data file (replaced on disk only when complete), through the
// raster translator of a GeoTIFF or other foreign output, or handed line by line to the KWV
// compressor on a thread of its own; the output header; progress for a parent program.

#include "kwv_compress.h"
#include "kwv_output.h"
#include "warp_run.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/world_file.h"
#include "ksmguig/status.h"
#include "write_options/write_options.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace ksswarp {

// The native data file, written into a private temporary file beside it.
struct NativeFile {
    kestrum::FileReplacement file;
    bool committed = false;
};

namespace {

// An event with automatic reset: each signal releases one wait.
class Event {
  public:
    void signal() {
        std::lock_guard<std::mutex> lock(m_);
        set_ = true;
        cv_.notify_one();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return set_; });
        set_ = false;
    }
    // Waits for the event unless the flag (set together with `ended`'s signal) says the other
    // side has gone; false then.
    bool wait_unless(const std::atomic<bool> &ended) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return set_ || ended.load(); });
        const bool got = set_;
        set_ = false;
        return got;
    }
    void wake() {
        std::lock_guard<std::mutex> lock(m_);
        cv_.notify_all();
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool set_ = false;
};

const KwvCompressor *g_compressor = &kKwvLibraryCompressor;

} // namespace

struct KwvWriter {
    WarpRun *run = nullptr;
    Event line_ready, line_taken, writer_status;
    std::atomic<bool> ended{false};
    std::atomic<bool> stopping{false}; // the main thread gives up: no further line comes
    std::atomic<uint8_t> writer_ok{0};
    // The compression library's code of a failure after the compressor was opened (0: none), and
    // whether its text has been shown.
    std::atomic<int> failure{0};
    bool failure_shown = false;
    int strip_line_index = 0;
    bool first_pull = true;
    ksm_thread thread{};
};

const KwvCompressor &kwv_compressor() {
    return *g_compressor;
}

void set_kwv_compressor(const KwvCompressor *compressor) {
    g_compressor = compressor ? compressor : &kKwvLibraryCompressor;
}

namespace {

int kwv_pull_line(void *context, unsigned char **band_lines) {
    auto *k = static_cast<KwvWriter *>(context);
    if (k->first_pull) {
        k->writer_ok = 1;
        k->writer_status.signal();
        k->first_pull = false;
    }
    if (!k->line_ready.wait_unless(k->stopping))
        return 1;
    WarpRun &run = *k->run;
    const size_t bytes =
        static_cast<size_t>(run.out_cells) * static_cast<size_t>(run.in_cell_bytes);
    for (int b = 0; b < run.in_bands; ++b)
        std::memcpy(band_lines[b],
                    run.out.strip[static_cast<size_t>(b)] +
                        static_cast<size_t>(k->strip_line_index) * bytes,
                    bytes);
    ++k->strip_line_index;
    k->line_taken.signal();
    return 0;
}

int kwv_compress_output(KwvWriter *k) {
    WarpRun &run = *k->run;
    const KwvCompressor &c = kwv_compressor();
    void *client = c.alloc_client(run);
    if (client == nullptr)
        return 1;
    set_output_header(run);
    if (int rc = c.open(client, run, kwv_pull_line, k)) {
        warp_message(run, c.error_text(rc));
        warp_message(run, "\n");
        if (c.release)
            c.release(client);
        return 1;
    }
    const int rc = c.run(client);
    if (rc == 53) {
        // Stopped by its read callback: the file is abandoned, not closed.
        k->failure = rc;
        k->writer_ok = 0;
        k->writer_status.signal();
        if (c.release)
            c.release(client);
        return 1;
    }
    if (rc != 0) {
        k->failure = rc;
        k->writer_ok = 0;
        k->writer_status.signal();
        c.close(client);
        return 1;
    }
    if (int closed = c.close(client)) {
        // The end of the file could not be written: the image is not whole.
        k->failure = closed;
        return 1;
    }
    return 0;
}

void kwv_writer_thread(void *context) {
    auto *holder = static_cast<std::shared_ptr<KwvWriter> *>(context);
    std::shared_ptr<KwvWriter> k = std::move(*holder);
    delete holder;
    const int rc = kwv_compress_output(k.get());
    k->writer_ok = rc == 0 ? 1 : 0;
    k->ended = true;
    k->writer_status.signal();
    // A main thread waiting for a line to be taken is released by the end as well.
    k->line_taken.wake();
    k.reset();
    ksm_thread_exit(0);
}

// Waits until the compression thread has ended.
void kwv_wait_end(KwvWriter &k) {
    while (!k.ended)
        k.writer_status.wait_unless(k.ended);
}

// Shows, once, the compression library's text of the failure that ended the compression thread.
void kwv_show_failure(WarpRun &run, KwvWriter &k) {
    if (k.failure_shown || k.failure == 0 || k.stopping)
        return;
    k.failure_shown = true;
    warp_message(run, kwv_compressor().error_text(k.failure));
    warp_message(run, "\n");
}

// The main thread's side of a strip: each line is released in turn and taken by the
// compressor. A compressor that has stopped pulling ends the hand-over with a failure.
int kwv_hand_over(WarpRun &run, int lines) {
    KwvWriter *k = run.out.kwv.get();
    k->strip_line_index = 0;
    for (int i = 0; i < lines; ++i) {
        if (k->ended) {
            kwv_show_failure(run, *k);
            return 1;
        }
        k->line_ready.signal();
        if (!k->line_taken.wait_unless(k->ended)) {
            kwv_show_failure(run, *k);
            return 1;
        }
    }
    return 0;
}

void show_open_failure(WarpRun &run) {
    char text[1200];
    std::snprintf(text, sizeof text, "Could not open output dataset '%s'\n", run.to_path.c_str());
    warp_message(run, text);
    warp_message(run, KSS_error_text());
}

// The code of a compression in the writing translator's own table (its texts "None", "LZW"),
// or `fallback` when the table has no such entry.
int32_t compression_code(const WarpRun &run, const char *name, int32_t fallback) {
    const RasterTranslator *t = run.to_header->rasterinfo.translator;
    if (t == nullptr)
        return fallback;
    const raster_feature_query &q = t->feature_query;
    for (int i = 0; i < q.first_count; ++i)
        if (q.first[i].text && KSS_strcasecmp(q.first[i].text, name) == 0)
            return q.first[i].word;
    return fallback;
}

// The GeoTIFF translator's words of the output's feature set: 96 dots an inch, the colour mode by
// cell type and bands (4 greyscale and 1 RGB for bytes, 3 for anything else) and the compression
// (1 none and 5 LZW, unless the translator's table numbers them otherwise).
void set_geotiff_options(WarpRun &run) {
    const RasterInfo &from = run.from_header->rasterinfo;
    int32_t colour = 3;
    if (from.CellType == CellType_Unsigned8BitInteger && from.NrOfBands == 1)
        colour = 4;
    else if (from.CellType == CellType_Unsigned8BitInteger && from.NrOfBands == 3)
        colour = 1;
    const int32_t compression =
        run.tiff_lzw ? compression_code(run, "LZW", 5) : compression_code(run, "None", 1);
    const int32_t words[9] = {0, 96, 96, 1, colour, 0, 0, 0, compression};
    std::memcpy(run.to_header->rasterinfo.feature_set.words, words, sizeof words);
}

// The name under which a library writes the file `path` beside it (kestrum::WriteBeside).
// Empty after the message when none can be made.
std::string make_beside(WarpRun &run, const std::string &path) {
    if (!run.out.beside_folder.begin(path)) {
        kss_syserror::cannot_create_file(path.c_str());
        show_open_failure(run);
        return {};
    }
    return run.out.beside_folder.path();
}

// Removes the private folder of make_beside with what is left in it.
void remove_beside(OutputState &o) {
    o.beside_folder.remove();
}

// The name a file made for `beside` takes for `real` (a world file of a data file written
// beside: same extension, the real name's stem).
std::string renamed_like(const std::string &file, const std::string &beside,
                         const std::string &real) {
    const size_t b = beside.rfind('.');
    const size_t r = real.rfind('.');
    const std::string beside_stem = b == std::string::npos ? beside : beside.substr(0, b);
    const std::string real_stem = r == std::string::npos ? real : real.substr(0, r);
    if (file.compare(0, beside_stem.size(), beside_stem) != 0)
        return {};
    return real_stem + file.substr(beside_stem.size());
}

// The world file of a translated output, when one exists now.
std::string world_file_of(const WarpRun &run) {
    const RasterTranslator *t = run.to_header->rasterinfo.translator;
    char *found = nullptr;
    std::string name;
    if (t && run.to_header->DataFile &&
        KSM_check_for_world_file(&found, run.to_header->DataFile, t->extensions) == 0 && found)
        name = found;
    safe_free(found);
    return name;
}

} // namespace

int open_output(WarpRun &run) {
    OutputState &o = run.out;
    o.strip_lines = std::min(run.tile_width, run.tile_height);
    if (o.strip_lines < 1) {
        char text[1200];
        std::snprintf(text, sizeof text, "Could not open malloc memory for output dataset '%s'\n",
                      run.to_path.c_str());
        warp_message(run, text);
        return 1;
    }
    const size_t bytes = static_cast<size_t>(run.in_cell_bytes) *
                         static_cast<size_t>(o.strip_lines) * static_cast<size_t>(run.out_cells);
    for (int b = 0; b < run.in_bands; ++b)
        o.strip.push_back(static_cast<unsigned char *>(malloc_or_die(bytes)));
    // The old header and data file stay held until the new ones are both in place: a failed
    // or stopped run puts them back.
    o.held.hold({run.to_header_path, run.to_data_path});
    if (run.output_kind == kKwvOutput) {
        // The compressor creates its file in place: under a name beside the output, which the
        // file replaces when whole.
        o.beside = make_beside(run, run.to_path);
        if (o.beside.empty())
            return 1;
        register_output_file(o.beside.c_str());
        register_output_file(o.beside_folder.folder().c_str());
        o.kwv = std::make_shared<KwvWriter>();
        o.kwv->run = &run;
        auto *holder = new std::shared_ptr<KwvWriter>(o.kwv);
        if (ksm_thread_spawn(&o.kwv->thread, nullptr, kwv_writer_thread, holder) != 2) {
            delete holder;
            o.kwv.reset();
            return 1;
        }
        o.opened = true;
        o.kwv->writer_status.wait();
        return o.kwv->writer_ok ? 0 : 1;
    }
    if (run.output_kind == kGeoTiffOutput)
        set_geotiff_options(run);
    set_output_header(run);
    run.to_header->ByteOrder = run.output_kind == kGeoTiffOutput ? ByteOrder_LSBFirst : byteorder();
    if (run.output_kind == kNativeOutput) {
        o.native = new NativeFile;
        if (!o.native->file.begin(run.to_header->DataFile)) {
            errno = o.native->file.error();
            kss_syserror::cannot_create_file(run.to_header->DataFile);
            show_open_failure(run);
            return 1;
        }
        register_output_file(o.native->file.temporary().c_str());
        o.opened = true;
        return 0;
    }
    // A translator writes its file in place, and its world file beside it: both under a name
    // beside the output, which they replace when whole.
    const std::string old_world = world_file_of(run);
    if (!old_world.empty())
        o.held.hold({old_world});
    const std::string real = run.to_header->DataFile ? run.to_header->DataFile : "";
    o.beside = make_beside(run, real);
    if (o.beside.empty())
        return 1;
    register_output_file(o.beside.c_str());
    register_output_file(o.beside_folder.folder().c_str());
    // The translator names its file after the header's Name, the world file after DataFile.
    o.real_name = run.to_header->Name ? run.to_header->Name : "";
    kestrum::text::set_out(&run.to_header->DataFile, o.beside);
    kestrum::text::set_out(&run.to_header->Name, o.beside);
    o.raster = static_cast<RasterHandle *>(malloc_or_die(sizeof(RasterHandle)));
    o.raster->write_options = raster_write_options_from_preferences();
    const int opened = eow_raster(o.raster, run.to_header);
    const std::string world = world_file_of(run);
    if (!world.empty())
        register_output_file(world.c_str());
    if (opened != 0) {
        kestrum::text::set_out(&run.to_header->DataFile, real);
        kestrum::text::set_out(&run.to_header->Name, o.real_name);
        show_open_failure(run);
        ec_raster(o.raster);
        safe_free(o.raster);
        o.raster = nullptr;
        return 1;
    }
    // The translator writes under the data file's name until it closes: the name beside stays
    // there until then.
    o.real_data = real;
    o.opened = true;
    return 0;
}

void set_output_grid(WarpRun &run, double top) {
    RasterInfo &r = run.to_header->rasterinfo;
    r.RegistrationCoord.x = run.out_x_min;
    r.RegistrationCoord.y = top;
    r.RegistrationCellX = 0.0;
    r.RegistrationCellY = 0.0;
    r.cellinfo.Xdimension = run.cell_width;
    r.cellinfo.Ydimension = run.cell_height;
}

void set_output_header(WarpRun &run) {
    DatasetHeader *to = run.to_header;
    const DatasetHeader *from = run.from_header;
    RasterInfo &r = to->rasterinfo;
    if (run.output_kind == kNativeOutput)
        r.NullCellValue = run.null_value;
    if (run.has_null)
        r.null_value_set = 1;
    if (run.output_kind == kKwvOutput)
        r.CellType = CellType_Unsigned8BitInteger;
    const double degrees = 180.0 / M_PI;
    if (to->coordspace.projection && std::strcmp(to->coordspace.projection, "GEODETIC") == 0) {
        r.cellinfo.Xdimension = run.cell_width * degrees;
        r.cellinfo.Ydimension = run.cell_height * degrees;
    } else {
        r.cellinfo.Xdimension = run.cell_width;
        r.cellinfo.Ydimension = run.cell_height;
    }
    r.NrOfLines = run.out_lines;
    r.NrOfCellsPerLine = run.out_cells;
    r.NrOfBands = from->rasterinfo.NrOfBands;
    const CoordSpace *s = warp_space(from);
    if (s->coordinate_type == CoordSys_LL) {
        CoordSpace en{};
        cp_coordspace_noalloc(&en, s);
        en.coordinate_type = CoordSys_EN;
        const Dscoord corner{run.out_x_min, run.out_y_max, 0.0};
        Dscoord ll{};
        cvt_any_coord_to_coord(&en, &corner, s, &ll);
        ef_coordspace_contents(&en);
        r.RegistrationCoord.x = ll.x;
        r.RegistrationCoord.y = ll.y;
    } else {
        r.RegistrationCoord.x = run.out_x_min;
        r.RegistrationCoord.y =
            to->coordspace.coordinate_type == CoordSys_RAW ? run.out_y_min : run.out_y_max;
    }
    r.RegistrationCellX = 0.0;
    r.RegistrationCellY = 0.0;
    cp_coordspace_noalloc(&to->coordspace, s);
    if (run.warp_type == Warp_Rotation)
        to->coordspace.rotation = from->coordspace.rotation + run.rotation * M_PI / 180.0;
}

int write_strip(WarpRun &run, int lines) {
    OutputState &o = run.out;
    const size_t line_bytes =
        static_cast<size_t>(run.out_cells) * static_cast<size_t>(run.in_cell_bytes);
    if (o.native) {
        // A single band's lines lie in the file as in the strip, which goes in one piece;
        // several bands go line by line, each line band after band.
        const int pieces = run.in_bands == 1 ? 1 : lines;
        const size_t piece_bytes =
            run.in_bands == 1 ? line_bytes * static_cast<size_t>(lines) : line_bytes;
        for (int i = 0; i < pieces; ++i)
            for (int b = 0; b < run.in_bands; ++b)
                if (!o.native->file.write(o.strip[static_cast<size_t>(b)] +
                                              static_cast<size_t>(i) * piece_bytes,
                                          piece_bytes)) {
                    errno = o.native->file.error();
                    kss_syserror::cannot_write_file(run.to_header->DataFile);
                    warp_message(run, KSS_error_text());
                    return 1;
                }
        return 0;
    }
    if (o.kwv)
        return kwv_hand_over(run, lines);
    void *band_lines[64];
    std::vector<void *> many;
    void **pointers = band_lines;
    if (run.in_bands > 64) {
        many.resize(static_cast<size_t>(run.in_bands));
        pointers = many.data();
    }
    for (int i = 0; i < lines; ++i) {
        for (int b = 0; b < run.in_bands; ++b)
            pointers[b] = o.strip[static_cast<size_t>(b)] + static_cast<size_t>(i) * line_bytes;
        if (ep_raster(o.raster, pointers, 1) != 0) {
            warp_message(run, KSS_error_text());
            return 1;
        }
    }
    return 0;
}

void report_progress(const WarpRun &run, int percent) {
    if (!run.child_mode)
        return;
    if (percent > 99)
        percent = 99;
    if (std::fmod(static_cast<double>(percent), 3.0) == 0.0)
        g_status_update_gauge(percent);
}

int close_output(WarpRun &run) {
    OutputState &o = run.out;
    // A compressed file is whole only when the compression thread has ended well; its header is
    // not written for a file that is not.
    if (o.kwv) {
        kwv_wait_end(*o.kwv);
        if (!o.kwv->writer_ok) {
            kwv_show_failure(run, *o.kwv);
            return 1;
        }
    }
    // The data file is whole first; the header that describes it follows. Both replace the old
    // ones, which stay held until both are in place.
    if (o.raster) {
        const std::string real = o.real_data;
        const std::string world = world_file_of(run);
        const int rc = ec_raster(o.raster);
        kestrum::text::set_out(&run.to_header->DataFile, real);
        kestrum::text::set_out(&run.to_header->Name, o.real_name);
        safe_free(o.raster);
        o.raster = nullptr;
        if (rc != 0) {
            show_failure(run, rc);
            return 1;
        }
        const std::string real_world = world.empty() ? world : renamed_like(world, o.beside, real);
        if (!real_world.empty())
            o.held.hold({real_world});
        // Each synchronised and handed to the set of the header, which puts them in place
        // with it.
        if ((!real_world.empty() && !o.beside_folder.place(real_world)) ||
            !o.beside_folder.place(real)) {
            kss_syserror::cannot_write_file(real.c_str());
            warp_message(run, KSS_error_text());
            return 1;
        }
        o.beside.clear();
    }
    if (o.kwv && !o.beside.empty()) {
        // A compressor that made no file (none of the library's does) leaves nothing to move.
        if (!o.beside_folder.place(run.to_path) && errno != ENOENT) {
            kss_syserror::cannot_write_file(run.to_path.c_str());
            warp_message(run, KSS_error_text());
            return 1;
        }
        o.beside.clear();
    }
    if (o.native) {
        if (!o.native->file.commit()) {
            errno = o.native->file.error();
            kss_syserror::cannot_write_file(run.to_header->DataFile);
            warp_message(run, KSS_error_text());
            return 1;
        }
        o.native->committed = true;
    }
    if (ep_dshdr(run.to_header, run.to_path.c_str()) != 0) {
        char text[1024];
        std::snprintf(text, sizeof text, "Could not write TO dataset header file to disk:\n%s",
                      KSS_error.text ? KSS_error.text : "");
        append_system_error(text, sizeof text);
        warp_message(run, text);
        return 1;
    }
    o.header_written = true;
    remove_beside(o);
    // The files beside the output belong to the set now: once its record is written, the next
    // open finishes it even when this commit fails.
    forget_output_files();
    if (!o.held.keep()) {
        warp_message(run, KSS_error_text());
        return 1;
    }
    for (unsigned char *b : o.strip)
        safe_free(b);
    o.strip.clear();
    return 0;
}

void discard_unfinished_output(WarpRun &run) {
    OutputState &o = run.out;
    if (o.kwv) {
        o.kwv->stopping = true;
        o.kwv->line_ready.wake();
        kwv_wait_end(*o.kwv);
        o.kwv.reset();
    }
    delete o.native; // a data file not yet in place is abandoned
    o.native = nullptr;
    if (o.raster) {
        ec_raster(o.raster);
        safe_free(o.raster);
        o.raster = nullptr;
    }
}

void discard_output(WarpRun &run) {
    discard_unfinished_output(run);
    // The files written beside the output go; the old output is put back as it was.
    remove_output_files();
    run.out.beside.clear();
    remove_beside(run.out);
    run.out.held.give_up(true);
}

} // namespace ksswarp
