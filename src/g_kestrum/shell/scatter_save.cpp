// The scattergram saved as a three-band dataset of its picture and an algorithm that shows it.
#include "scatter.h"
#include "scatter_internal.h"

#include "kestrum/engine/raster.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "ksmguig/notices.h"

#include <cstdlib>
#include <cstring>

namespace {

// Saves the scattergram's picture as a three-band 8-bit dataset, then writes an algorithm that
// displays that dataset in red, green and blue. scatter_save_to derives the output names from one
// path and reports failures in a warning, while scatter_write_outputs uses names already in the
// ScatterInfo and hands the error text back. Both write the dataset first and go on to the
// algorithm only when that succeeded. Functions returning int give 0 for success and 1 for
// failure.
void set_text(char **field, const char *text) {
    free(*field);
    *field = strsave(text);
}

// Cuts at the last dot only when it lies in the final path component: "out/s1.ksd" gives "out/s1",
// while "run.2/s1" comes back whole because its dot precedes the last slash.
std::string strip_extension(const std::string &path) {
    const size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash)
               ? path
               : path.substr(0, dot);
}

// A copy of the scattergram algorithm showing the saved dataset in red, green and blue.
int write_algorithm(const ScatterInfo *si, std::string *error) {
    // The edits below are made on a copy, so the algorithm behind the live scattergram keeps its
    // layers.
    Algorithm *a = nullptr;
    if (cp_algorithm(&a, si->p_algorithm) != 0 || !a) {
        *error = KSS_error_text();
        return 1;
    }
    Surface *s = a->surfaces;
    Stream *first = s->streams;
    // A leading layer with this description is unlinked before it is freed, so that the layer
    // after it becomes the template for the three bands.
    if (first && first->Description && std::strcmp(first->Description, "x_axis_inregion") == 0) {
        s->streams = first->next;
        first->next = nullptr;
        ef_stream(first);
        first = s->streams;
        first->previous = nullptr;
    }
    // Only the first layer is kept. The next pointer is read before each layer is freed, and the
    // links are cleared so that no freed layer still points at its neighbours.
    for (Stream *l = first->next; l;) {
        Stream *next = l->next;
        l->next = l->previous = nullptr;
        ef_stream(l);
        l = next;
    }
    first->next = nullptr;
    set_text(&first->Dataset, si->out_dataset_name.c_str());
    if (first->dshdr)
        ef_dshdr(first->dshdr);
    // The copied header described the former dataset; it is dropped because the layer now names
    // the saved one.
    first->dshdr = nullptr;
    ef_coordspace_contents(&a->coordspace);
    df_coordspace_noalloc(&a->coordspace);
    // The extents are in picture pixels, from (0, 0) to the view's width and height, which match
    // the columns and lines of the saved dataset.
    a->TopLeftCorner.x = a->TopLeftCorner.y = 0;
    a->BottomRightCorner.x = si->view_width;
    a->BottomRightCorner.y = si->pixels_height;
    a->AdjustedBottomRight = a->BottomRightCorner;
    if (!si->lut_name.empty())
        set_text(&s->LookupTable, "rgb");
    s->ColorMode = ColorMode_RGB;
    const struct {
        int type;
        const char *description, *band;
    } bands[3] = {{Stream_Red, "b1:red", "1"},
                  {Stream_Green, "b2:green", "2"},
                  {Stream_Blue, "b3:blue", "3"}};
    Stream *previous = nullptr;
    // The kept layer itself becomes red; green and blue are copies of it, taken after its dataset
    // name was changed, and each is linked behind the previous one.
    for (const auto &b : bands) {
        Stream *l = first;
        if (previous && (cp_stream(&l, first) != 0 || !l))
            break;
        l->Type = b.type;
        set_text(&l->Description, b.description);
        if (l->formula.nr_args > 0) {
            set_text(&l->formula.args[0].BandNumber, b.band);
            set_text(&l->formula.args[0].bandid.Value, "");
        }
        if (previous) {
            previous->next = l;
            l->previous = previous;
        }
        previous = l;
    }
    a->current_surface = s;
    a->current_layer = first;
    // The result is held in r so that the copy is freed whether or not the write succeeded.
    const int r = ep_algorithm(a, si->out_algorithm_name.c_str());
    if (r != 0)
        *error = KSS_error_text();
    ef_algorithm(a);
    return r != 0;
}

} // namespace

int scatter_write_dataset(const ScatterInfo *si, const char *path, std::string *error) {
    const int w = si->view_width, h = si->pixels_height;
    // The size test guarantees that the row reads below stay inside p_pixels; the cast makes the
    // product a size_t, so it does not overflow an int.
    if (!si->p_algorithm || w <= 0 || h <= 0 || si->p_pixels.size() != static_cast<size_t>(w) * h) {
        *error = "No Scattergram to save";
        return 1;
    }
    DatasetHeader *header = nullptr;
    const std::string data = strip_extension(path);
    if (df_raster_dshdr(&header, data.c_str(), w, h, 3, CellType_Unsigned8BitInteger) != 0 ||
        !header) {
        *error = KSS_error_text();
        return 1;
    }
    header->rasterinfo.null_value_set = 1;
    header->rasterinfo.NullCellValue = 0;
    const char *names[3] = {"red", "green", "blue"};
    for (int b = 0; b < 3; b++)
        set_text(&header->rasterinfo.bandids[b].Value, names[b]);
    int failed = ep_dshdr(header, path);
    RasterHandle raster{};
    if (!failed)
        failed = eow_raster(&raster, header);
    std::vector<uint8_t> lines(static_cast<size_t>(w) * 3);
    // One allocation holds a line of all three bands: red starts at 0, green at w and blue at 2w.
    void *buffers[3] = {lines.data(), lines.data() + w, lines.data() + 2 * w};
    for (int n = 0; !failed && n < h; n++) {
        const uint32_t *row = si->p_pixels.data() + static_cast<size_t>(n) * w;
        for (int c = 0; c < w; c++) {
            // Unpacks one pixel into its bands: 0x00FF8040 gives red 255, green 128 and blue 64,
            // and the top byte is ignored.
            lines[size_t(c)] = static_cast<uint8_t>(row[c] >> 16);
            lines[size_t(w + c)] = static_cast<uint8_t>(row[c] >> 8);
            lines[size_t(2 * w + c)] = static_cast<uint8_t>(row[c]);
        }
        failed = ep_raster(&raster, buffers, 1);
    }
    if (failed)
        *error = KSS_error_text();
    // A failed close also fails the save, but its text is taken only if nothing failed earlier, so
    // the first error is the one reported.
    if (ec_raster(&raster) != 0 && !failed) {
        *error = KSS_error_text();
        failed = 1;
    }
    ef_dshdr(header);
    return failed != 0;
}

// Needs out_dataset_name and out_algorithm_name set beforehand. If the algorithm fails, the
// dataset already written stays in place.
int scatter_write_outputs(ScatterInfo *si, std::string *error) {
    if (scatter_write_dataset(si, si->out_dataset_name.c_str(), error) != 0)
        return 1;
    return write_algorithm(si, error);
}

void scatter_save_to(ScatterInfo *si, const char *path) {
    si->out_dataset_name = path;
    // For "plots/s1.ksd" the names become "plots/s1_mean_vecs.ksv" and "plots/s1.alg".
    si->out_vector_name = strip_extension(path) + "_mean_vecs.ksv";
    si->out_algorithm_name = strip_extension(path) + ".alg";
    scatter_busy_on();
    std::string error;
    // Without its dataset the vector file and the algorithm would name a missing file.
    if (scatter_write_dataset(si, path, &error) != 0)
        g_pop_warning(si->p_dialog, "%s", error.c_str());
    else if (write_algorithm(si, &error) != 0)
        g_pop_warning(si->p_dialog, "%s", error.c_str());
    scatter_busy_off();
}
