#pragma once
// What the raster translator plug-ins share: keeping exceptions inside an entry point, the
// header texts and start of a translated dataset's header, the refusal of positioned writes, the
// output size the save-as dialog shows, the save-as dialog's block, notices and the test for quiet
// runs, and projection names found by their parameters in the geodetic tables. Nothing here
// touches the GUI: the dialogs of the plug-ins live in src/translator_dialogs.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

struct CoordSpace;
struct DatasetHeader;
struct RasterHandle;
struct RasterTranslator;

namespace raster_translators {

// Runs an entry point's body so that no exception leaves the plug-in: running out of memory is
// error 11, anything else error 12 naming the entry point.
int guarded_failure(const char *entry, bool out_of_memory);
template <class F> int guarded(const char *entry, F &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return guarded_failure(entry, true);
    } catch (...) {
        return guarded_failure(entry, false);
    }
}

// A header's text replaced by a copy of `value` (the old text freed); a null value leaves none.
void set_text(char **field, const char *value);
void set_text(char **field, const std::string &value);

// The start of the header of a file that a translator reads in place: `file` as its source and
// data file, a translated raster dataset, no algorithm.
void start_translated_header(DatasetHeader *h, const char *file);

// TranslatorGetInfo of a plug-in of one format: its description, extension list, version and mode.
void describe(RasterTranslator *record, const char *description, const char *extensions,
              const char *version, int32_t mode);

// A coordinate space with no rotation and a unit factor of 1 (the texts as a format names them).
void set_space(CoordSpace *space, const char *datum, const char *projection, const char *units,
               int32_t coordinate_type);

// TranslatorGetFileAttrs of a read-only translator whose header query is `build`: the header of
// the file built into a scratch header; 169 when that fails, else no capability bit and 0.
int file_attrs(DatasetHeader *header, const char *file,
               int (*build)(DatasetHeader *, const char *));

// The file band (from 0) of the k-th selected band of a handle: from its band list (RR_LIST) or
// counted from the list's first entry (RR_RANGE).
int selected_band(const RasterHandle *h, int32_t k);

// Error 6: "<data file>: Raster Translator (<description>) does not support seek function for
// this format.\n" in the seek message.
int refuse_seek(const RasterHandle *handle, const char *description);

// Cell c of a line of 8- or 16-bit unsigned cells (machine order), read or stored; inline, as
// the readers call them for every cell.
inline uint32_t narrow_cell(const unsigned char *line, int32_t c, int32_t cell_size) {
    if (cell_size == 2) {
        uint16_t v;
        std::memcpy(&v, line + size_t(c) * 2, 2);
        return v;
    }
    return line[c];
}
inline void put_narrow_cell(unsigned char *line, int32_t c, int32_t cell_size, uint32_t value) {
    if (cell_size == 2) {
        const auto v = static_cast<uint16_t>(value);
        std::memcpy(line + size_t(c) * 2, &v, 2);
    } else {
        line[c] = static_cast<unsigned char>(value);
    }
}

// The header taken as the core's raw band-interleaved data for the span of a call into the core
// (eow_raster, ep_raster): the way a plug-in whose data file is plain band-interleaved data hands
// the cells to the core.
class RawSpan {
  public:
    explicit RawSpan(DatasetHeader *header);
    ~RawSpan();
    RawSpan(const RawSpan &) = delete;
    RawSpan &operator=(const RawSpan &) = delete;

  private:
    DatasetHeader *header_;
    int32_t type_;
};
// TranslatorWriteLines of such a plug-in: the lines appended by the core's raw writer.
int write_raw_lines(RasterHandle *handle, void **buffers, int32_t count);
// Closes the handle's data file when one is open: 0, or error 2 naming it.
int close_data_file(RasterHandle *handle);

// cells x lines x bytes per cell x bands in 64 bits (negative factors count as 0); 0.
int file_size(int32_t cells, int32_t lines, int32_t bytes_per_cell, int32_t bands, int64_t *size);

// A colour mode the save-as dialog offers: its id and name; a null name ends a list.
struct SaveAsMode {
    int32_t identifier;
    const char *name;
};

// Opens the common save-as dialog with every part shown, the colour modes (a list that lives as
// long as the plug-in), the cell-type mask, a 10000 x 10000 output at 96 dots per inch; 0.
// Defined with the plug-ins' dialogs (translator_dialogs), which a plug-in that has a save-as
// dialog links.
int open_saveas(const SaveAsMode *modes, int32_t cell_types);

// Whether the running program's file name (base name of /proc/self/exe, with or without ".exe")
// is `module`, case ignored. When it cannot be read, `failure` goes to the library's error stream
// and the answer is no.
bool called_by_module(const char *module, const char *failure);
// A quiet run: the raster export program, or "-quiet" anywhere in the command line.
bool quiet_run(const char *failure);
// Shows a notice with the caption "Kestrum" unless the run is quiet (`failure` as above).
void notify(const std::string &text, const char *failure);

// The parameters of a projection that a foreign file gives (angles in radians); `given` uses the
// bits of ProjectionParameterBits.
struct ForeignProjection {
    uint32_t given = 0; // which were read from a definition file
    double false_east = 0, false_north = 0, scale = 1, centre_long = 0, centre_lat = 0;
    double first_paral = 0, second_paral = 0;
};

// The geodetic tables' name of a projection of that type key ("tranmerc", "lambert2", ...) whose
// parameters match, compared by meaning with the parameters the type's tables hold; "lambert2"
// looks in "lambert2" and then "lamcon2". Empty when the type has no look-up or nothing matches.
std::string find_projection_name(const char *type, const ForeignProjection &p);

// The projection definition files searched for a projection's parameters when writing, in order,
// with the type their rows define (empty when none is handled).
struct ProjectionFile {
    const char *table; // file name without ".dat"
    const char *type;
};
extern const ProjectionFile kProjectionFiles[];
extern const int kProjectionFileCount;

// The first definition file (in that order) with a row of that name, any case: its type and the
// row's parameters by meaning (parameters a table lacks keep the defaults above). False when none.
bool read_projection_definition(const char *projection, std::string *type, ForeignProjection *p);

} // namespace raster_translators
