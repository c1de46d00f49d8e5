// The CEOS CD-ROM translator (read only): optical scenes of RESTEC and NASDA (LANDSAT, SPOT,
// JERS) as datasets. Naming any ".dat" file of a scene directory opens the scene: its volume
// directory, leader and image files, band interleaved by line in one image file or band
// sequential in one file a band.

#include "ceos_scene.h"

#include "raster_translators/translator_base.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kestrum::text::format_text;
using raster_translators::set_text;

// Both entry paths run recognise(), which follows the directory's files in a fixed order: volume
// descriptor, file pointers, leader, then images, each step needing lengths or codes from the one
// before. build_header uses a temporary Scene whose files close on return, and reports any failure
// as an unknown file type. open_read recognises the scene afresh and hands the Scene to the
// handle's translator_data. read_lines works from that Scene, and close_dataset destroys it.
// Everything is located by absolute offsets computed from the record lengths found at recognition.
constexpr const char *kDescription = "RESTEC/NASDA CEOS ";

// Lets a File close itself, so the many early returns in recognise leave no file open.
struct FileCloser {
    void operator()(FILE *f) const {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A file of the scene directory: its name as given, else in upper case (discs mounted here may
// show either). The path opened, or empty.
File open_scene_file(const std::string &dir, const std::string &name, std::string *path) {
    *path = dir + name;
    if (FILE *f = std::fopen(path->c_str(), "rb"))
        return File(f);
    // Only the file name changes case: "lead_01.dat" is retried as "LEAD_01.DAT" in the directory
    // as given.
    std::string upper = name;
    // Taking unsigned char matters, because toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string other = dir + upper;
    if (FILE *f = std::fopen(other.c_str(), "rb")) {
        *path = other;
        return File(f);
    }
    // When both spellings fail, path still holds the name as given, which recognise puts in its
    // error text.
    return File();
}

// Leaves the file positioned at its end, which does no harm because read_at seeks from the start.
// A failure gives -1, which the callers' "too short" comparisons reject.
int64_t size_of(FILE *f) {
    if (std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    return static_cast<int64_t>(std::ftell(f));
}

// A short read counts as failure, and this is how the file pointer loop in recognise ends at the
// end of the file.
bool read_at(FILE *f, int64_t offset, unsigned char *buffer, size_t size) {
    return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0 &&
           std::fread(buffer, 1, size, f) == size;
}

struct Scene {
    std::string named;
    ceos::Volume volume;
    // Lengths in bytes from the file pointer record: image records start at first_record and
    // follow each other every image_record bytes.
    int64_t first_record = 0, image_record = 0;
    int32_t lines = 0, cells = 0, bands = 0;
    int32_t cell_type = 2;
    int cell_size = 1;
    std::vector<std::string> image_names; // one, or one a band
    std::vector<File> images;             // open files of the selected bands (or the one file)
    // Scratch for one full-width line, sized by open_read and overwritten for each band and line
    // read. It and the file positions are shared by all reads on a handle.
    std::vector<unsigned char> line;
};

// Recognises the scene of a named file, its image files left open in the scene. 0; else 169
// when not `detailed` (the header pass), or the 171 or 1 of what failed (opening).
int recognise(const char *named, Scene *s, bool detailed) {
    // Every failure after the null check passes through here, so the header pass stays quiet about
    // files that are simply not such scenes, while opening tells the user what went wrong.
    auto refuse = [&](int code, const std::string &text) {
        if (!detailed)
            return kss_error::raster_filetype_unknown();
        if (code == 1)
            return kss_error::cannot_open_file(text.c_str());
        return kss_error::raster_error(text.c_str());
    };
    if (!named)
        return kss_error::raster_filetype_unknown();
    s->named = named;
    const char *slash = std::strrchr(named, '/');
    if (!slash)
        return refuse(171, "Could not determine scene directory name");
    // The slash is kept, so names can be appended directly: "/cd/scene/lead_01.dat" gives
    // "/cd/scene/".
    const std::string dir(named, static_cast<size_t>(slash - named + 1));
    std::string path;
    File vold = open_scene_file(dir, "vold.dat", &path);
    if (!vold)
        return refuse(1, dir + "vold.dat");
    unsigned char record[ceos::kVolumeRecordBytes];
    if (!read_at(vold.get(), 0, record, sizeof record) ||
        !ceos::read_volume_descriptor(record, sizeof record, &s->volume))
        return refuse(171, "Could not extract required information from volume descriptor file");
    bool found = false;
    // Record 0 is the volume descriptor, so pointers start at record 1 (byte 360). The first one
    // that points at imagery ends the search.
    for (int64_t k = 1; !found; ++k) {
        if (!read_at(vold.get(), k * int64_t{ceos::kVolumeRecordBytes}, record, sizeof record))
            break;
        found = ceos::read_file_pointer(record, sizeof record, &s->first_record, &s->image_record);
    }
    // Lengths below 1 are refused here because the descriptor buffer and all record offsets are
    // built from them.
    if (!found || s->first_record < 1 || s->image_record < 1)
        return refuse(171, "Could not extract required information from volume descriptor file");
    const char *prefix = ceos::image_prefix(s->volume);
    if (!prefix)
        return refuse(171, "Satellite platform not yet supported");
    File lead = open_scene_file(dir, "lead_01.dat", &path);
    if (!lead)
        return refuse(1, path);
    unsigned char depth[4];
    if (size_of(lead.get()) < ceos::kLeaderMinimumBytes ||
        !read_at(lead.get(), ceos::kLeaderDepthOffset, depth, sizeof depth))
        return refuse(171, "Could not extract required information from the leader file");
    s->cell_type = ceos::cell_type_of_depth(depth, sizeof depth, &s->cell_size);
    s->bands = ceos::band_count(s->volume);
    // An undetermined layout also yields 1 here, but the next check refuses it before the count is
    // used.
    const int files = s->volume.layout == ceos::kBandSequential ? s->bands : 1;
    if (s->volume.layout == ceos::kNoLayout)
        return refuse(171, "Could not determine file layout");
    for (int b = 0; b < files; ++b) {
        // Numbering starts at 1, so with prefix "imgy" band index 0 is "imgy_01.dat" and index 6
        // is "imgy_07.dat".
        std::string name = std::string(prefix) + format_text("_%02d.dat", b + 1);
        File f = open_scene_file(dir, name, &path);
        if (!f)
            return refuse(1, path);
        // Names and open files are pushed together, so one index serves both lists, and for band
        // sequential scenes it is the band.
        s->image_names.push_back(path);
        s->images.push_back(std::move(f));
    }
    // The length comes from the file, so the buffer is capped at 1 MiB (1 << 20) whatever it
    // claims.
    std::vector<unsigned char> descriptor(
        static_cast<size_t>(std::min<int64_t>(s->first_record, 1 << 20)));
    // Only the first image file's descriptor is read; its lines and cells are applied to all band
    // files, which the size check below then tests.
    if (!read_at(s->images[0].get(), 0, descriptor.data(), descriptor.size()) ||
        !ceos::read_image_descriptor(descriptor.data(), descriptor.size(), &s->lines, &s->cells))
        return refuse(171, "Could not determine number of lines and cells in image");
    // The records must hold the cells, and the files the records.
    const int64_t records_per_file =
        int64_t{s->lines} * (s->volume.layout == ceos::kBandInterleaved ? s->bands : 1);
    // With 1000 cells of 2 bytes, a record needs at least 2000 + 32 = 2032 bytes. This keeps a
    // full-line read inside its own record.
    if (int64_t{s->cells} * s->cell_size + ceos::kImagePrefixBytes > s->image_record)
        return refuse(171, "Could not determine number of lines and cells in image");
    // For 100 interleaved lines of 7 bands the one file must hold 700 records after the first; a
    // band sequential file needs only 100.
    for (File &f : s->images)
        if (size_of(f.get()) < s->first_record + records_per_file * s->image_record)
            return refuse(171, "Could not determine number of lines and cells in image");
    return 0;
}

// Also serves GetFileAttrs, whose base form runs it on a scratch header.
int build_header(DatasetHeader *h, const char *file) {
    Scene s;
    if (recognise(file, &s, false) != 0)
        return kss_error::raster_filetype_unknown();
    raster_translators::start_translated_header(h, file);
    set_text(&h->Version, "1.0");
    h->ByteOrder = 1; // the files' cells are most significant byte first
    raster_translators::set_space(&h->coordspace, "WGS84", "LOCAL", "natural", CoordSys_EN);
    RasterInfo &r = h->rasterinfo;
    r.RegistrationCoord = Dscoord{0, 0, 0};
    r.RegistrationCellX = r.RegistrationCellY = 0;
    r.cellinfo.Xdimension = r.cellinfo.Ydimension = 1.0;
    r.NrOfLines = s.lines;
    r.NrOfCellsPerLine = s.cells;
    r.CellType = s.cell_type;
    r.CellSize = s.cell_size;
    // Must precede the loop, which writes into r.bandids for each band.
    ea_rasterinfo_bandids(&r, s.bands);
    for (int b = 0; b < s.bands; ++b)
        r.bandids[b].Value = strsave(format_text("%d", b + 1).c_str());
    return 0;
}

// The header's DataFile takes precedence over the handle's own file name. translator_data is set
// only once everything has succeeded; on any earlier exit the unique_ptr frees the Scene.
int open_read(RasterHandle *h, DatasetHeader *header) {
    auto s = std::make_unique<Scene>();
    const char *file = header && header->DataFile ? header->DataFile : h->file_name;
    if (const int rc = recognise(file, s.get(), true); rc != 0)
        return rc;
    s->line.assign(size_t(s->cells) * size_t(s->cell_size), 0);
    h->translator_data = s.release();
    return 0;
}

// Reverses the bytes within each cell, not the order of cells: for size 2, 12 34 56 78 becomes 34
// 12 78 56.
void reverse_cells(unsigned char *cells, int32_t count, int size) {
    for (int32_t c = 0; c < count; ++c)
        std::reverse(cells + int64_t{c} * size, cells + int64_t{c + 1} * size);
}

// Fills one buffer per selected band with count lines, packed at nr_cells cells each.
int read_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    auto *s = static_cast<Scene *>(h->translator_data);
    if (!s)
        return kss_error::raster_error("No translator data. Could not read lines.");
    // The sum is taken in 64 bits so it cannot overflow. With 1000 cells, a window of 100 may
    // start at 900 but not at 901.
    if (h->first_cell_nr < 0 || int64_t{h->first_cell_nr} + h->nr_cells > s->cells)
        return kss_error::read_error(s->named.c_str());
    const size_t bytes = size_t(h->nr_cells) * size_t(s->cell_size);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t line = first_line + i;
        // Checked line by line, so a request running past the end has already delivered its
        // earlier lines when the error is returned.
        if (line < 0 || line >= s->lines)
            return kss_error::lines_outside_dataset();
        for (int32_t k = 0; k < h->nr_bands; ++k) {
            const int band = raster_translators::selected_band(h, k);
            if (band < 0 || band >= s->bands)
                return kss_error::invalid_band_number();
            const bool bil = s->volume.layout == ceos::kBandInterleaved;
            FILE *f = s->images[bil ? 0 : size_t(band)].get();
            const int64_t record = bil ? int64_t{line} * s->bands + band : line;
            const int64_t offset =
                s->first_record + record * s->image_record + ceos::kImagePrefixBytes;
            if (!read_at(f, offset, s->line.data(), s->line.size()))
                return kss_error::raster_error(
                    format_text("Error reading line %d from file %s", first_line,
                                s->image_names[bil ? 0 : size_t(band)].c_str())
                        .c_str());
            auto *out = static_cast<unsigned char *>(buffers[k]) + size_t(i) * bytes;
            // The whole line was read; only the handle's cell window is copied out.
            std::memcpy(out, s->line.data() + size_t(h->first_cell_nr) * size_t(s->cell_size),
                        bytes);
            // The core leaves the cells a translator delivers as they are: reverse them here
            // when the file's order is not the machine's.
            if (h->swap && s->cell_size > 1)
                reverse_cells(out, h->nr_cells, s->cell_size);
        }
    }
    return 0;
}

// The translator's entry points.
struct CeosTranslator : raster_translators::Translator<CeosTranslator> {
    static int get_info(RasterTranslator *t) {
        raster_translators::describe(t, kDescription, ".dat", "1.0", TRANSLATOR_READ);
        return 0;
    }
    // These pointers give the functions above the member names that the export macro and the base
    // class call through Own.
    static constexpr auto get_dataset_header = build_header;
    static constexpr auto open_dataset_read = open_read;
    // The leading :: is needed, since the member has the same name as the function.
    static constexpr auto read_lines = ::read_lines;
    // Clearing translator_data makes a second close report an error instead of freeing the Scene
    // twice.
    static int close_dataset(RasterHandle *h) {
        std::unique_ptr<Scene> s(static_cast<Scene *>(h->translator_data));
        h->translator_data = nullptr;
        if (!s)
            return kss_error::cannot_close_file("NULL pointer in file structure.");
        return 0;
    }
    // This and write_lines replace base forms that would need Own::kNotSupported, which this class
    // does not define.
    static int open_dataset_write(RasterHandle *, DatasetHeader *) {
        return kss_error::raster_error("Write option not yet supported");
    }
    static int write_lines(RasterHandle *, void **, int32_t) {
        return kss_error::cannot_write_file("This function is not yet supported by the translator");
    }
};

} // namespace

// Must stand outside the namespace, as it defines the exported C functions. Seek and ReadPoint are
// not listed; their base forms would need kDescription and kNotSupported as members of the class.
KESTRUM_RASTER_TRANSLATOR(CeosTranslator, GetInfo, FreeInfo, GetFileAttrs, GetDatasetHeader,
                          OpenDatasetRead, ReadLines, CloseDataset, GetFileSize, OpenDatasetWrite,
                          WriteLines)
