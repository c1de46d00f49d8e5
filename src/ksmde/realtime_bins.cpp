// Real-time transform edits: the calls around an edit, the per-tile entry that recolours a tile
// from its kept values, the window's bins (per-surface maps from kept values to what the edited
// transform, sun or look-up table gives), the shade tables of shaded layers, the surface buffer
// ids that tie surfaces, bins and kept values together, and the dithering query.

#include "engine_internal.h"
#include "identity_map.h"
#include "ksmde/realtime.h"

#include "kestrum/geo/directions.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/lut.h"
#include "kestrum/records/transform.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// For kind 8 the presence flag is byte 7 and the shaded flag byte 19. Code below writes the second
// as kShadedBase + k - 1, which is the same k + 11.
enum { kEntryBytes = 25, kShadedBase = 12 }; // byte k - 1: kind k present; k + 11: shaded

// The maps of kinds 2 to 7 (Red to Intensity) in a bin; null for other kinds.
KSMrt_kind_maps *kind_maps(KSMrt_rtbin &bin, int kind) {
    switch (kind) {
    case Stream_Red:
        return &bin.red;
    case Stream_Green:
        return &bin.green;
    case Stream_Blue:
        return &bin.blue;
    case Stream_Hue:
        return &bin.hue;
    case Stream_Saturation:
        return &bin.saturation;
    case Stream_Intensity:
        return &bin.intensity;
    default:
        return nullptr;
    }
}

// The shade-table slot of a kind (2 to 8).
uint8_t **shade_slot(KSMrt_rtbin &bin, int kind) {
    if (kind == Stream_Pseudo)
        return &bin.pseudo_shade;
    KSMrt_kind_maps *m = kind_maps(bin, kind);
    return m != nullptr ? &m->shade : nullptr;
}

// Takes the pointer by reference and clears it, so a bin that has been emptied can be emptied
// again or refilled.
void free_table(uint8_t *&table) {
    safe_free(table);
    table = nullptr;
}

// The bin itself and its buffer_id survive; only the tables go. A bin without tables is a valid
// state, the one KSMrt_alloc_rtbins creates.
void free_bin_tables(KSMrt_rtbin &bin) {
    for (KSMrt_kind_maps *m :
         {&bin.red, &bin.green, &bin.blue, &bin.hue, &bin.saturation, &bin.intensity}) {
        free_table(m->value);
        free_table(m->shade);
        free_table(m->kernel);
        free_table(m->shaded);
    }
    safe_free(bin.base_colours);
    safe_free(bin.mapped_colours);
    bin.base_colours = bin.mapped_colours = nullptr;
    free_table(bin.pseudo_shade);
    for (int c = 0; c < 3; ++c) {
        free_table(bin.pseudo_channel[c]);
        free_table(bin.pseudo_shaded_channel[c]);
    }
}

// The index counts from 0 while buffer ids count from 1, so callers holding an id pass buffer_id -
// 1. A surface beyond the table gives null and is skipped by the callers.
const uint8_t *surface_entry(const KSMroam_info *r, int index) {
    if (r->surface_table == nullptr || index < 0 || index >= r->surface_count)
        return nullptr;
    return r->surface_table + index * kEntryBytes;
}

// The kind a layer's Type gives (Height counts as Intensity); 0 for none.
int layer_kind(const Stream *layer) {
    if (layer->Type == Stream_Height)
        return Stream_Intensity;
    return layer->Type >= Stream_Red && layer->Type <= Stream_Pseudo ? layer->Type : 0;
}

// Ids are handed out from 1, so 0 marks a surface that KSMrt_setup_surfbuf_ids has not numbered
// and that therefore cannot be tied to kept values.
bool any_unnumbered_surface(const Algorithm *alg) {
    for (const Surface *s = alg->surfaces; s != nullptr; s = s->next)
        if (s->buffer_id == 0)
            return true;
    return false;
}

} // namespace

extern "C" {

bool KSMrt_layer_shaded(int32_t colour_mode, const Stream *layer) {
    return check_stream_type(colour_mode, layer) && layer->DoStaticShade && !layer->TurnedOff;
}

// Empties the bins but leaves the array and its count in place, so the result can be filled again.
// KSMrt_free_rtbins calls this first because the table pointers live inside the array it then
// frees.
void KSMrt_free_rtbin_tables(KSMrt_rtbins *bins) {
    for (uint32_t i = 0; i < bins->count; ++i)
        free_bin_tables(bins->bins[i]);
    safe_free(bins->composite);
    safe_free(bins->surface);
    safe_free(bins->dither_rows[0]);
    safe_free(bins->dither_rows[1]);
    bins->composite = bins->surface = nullptr;
    bins->dither_rows[0] = bins->dither_rows[1] = nullptr;
}

void KSMrt_free_rtbins(KSMroam_info *rinfo) {
    if (rinfo == nullptr)
        return;
    KSMrt_rtbins &b = rinfo->rtbins;
    KSMrt_free_rtbin_tables(&b);
    safe_free(b.bins);
    b.bins = nullptr;
    b.count = 0;
}

void KSMrt_alloc_rtbins(KSMroam_info *rinfo) {
    KSMrt_free_rtbins(rinfo);
    const Algorithm *alg = rinfo->alg;
    const int count = alg != nullptr ? nr_surfaces_in_alg(alg) : 0;
    KSMrt_rtbins &b = rinfo->rtbins;
    // Room for at least one bin is taken even without surfaces, so that bins is not null
    // afterwards: KSMrt_trans_go reads a null pointer as a need to rebuild. The count still says
    // 0.
    b.bins = static_cast<KSMrt_rtbin *>(
        malloc_or_die(sizeof(KSMrt_rtbin) * static_cast<size_t>(count > 0 ? count : 1)));
    // Zeroing makes every table pointer null, which both the freeing code and the test for a shade
    // table in KSMrt_build_rtbin_maps depend on.
    std::memset(static_cast<void *>(b.bins), 0,
                sizeof(KSMrt_rtbin) * static_cast<size_t>(count > 0 ? count : 1));
    b.count = static_cast<uint32_t>(count);
    int i = 0;
    for (const Surface *s = alg != nullptr ? alg->surfaces : nullptr; s != nullptr && i < count;
         s = s->next, ++i)
        b.bins[i].buffer_id = s->buffer_id;
}

// Returns 1 when the maps of this kind are complete and 0 for a bad index, an unsupported kind or
// failed memory. Tables made before a failure stay in the bin and go with it later. Pointers are
// overwritten without being freed, so the bin must be fresh, with its shade tables already set.
int KSMrt_build_rtbin_maps(KSMrt_rtbins *bins, const Surface *surface, int index, int kind,
                           Transform *transform, int edited) {
    if (index < 0 || static_cast<uint32_t>(index) >= bins->count)
        return 0;
    KSMrt_rtbin &bin = bins->bins[index];
    if (KSMrt_kind_maps *m = kind_maps(bin, kind)) {
        m->value = static_cast<uint8_t *>(malloc(256));
        if (m->value == nullptr)
            return 0;
        std::memcpy(m->value, ksmde::identity_map(), 256); // also what a map left unwritten shows
        if (edited)
            get_realtrans_colors(m->value, ksmde::identity_map(), transform, 0);
        m->kernel = static_cast<uint8_t *>(malloc(256));
        if (m->kernel == nullptr)
            return 0;
        // The copy is taken after the edit has been applied, so value and kernel agree at this
        // point.
        std::memcpy(m->kernel, m->value, 256);
        if (m->shade != nullptr) {
            m->shaded = static_cast<uint8_t *>(malloc(65536));
            if (m->shaded == nullptr)
                return 0;
            // Shading and transform are folded into one look-up: if the shade table gives 40 for
            // an index and the transform turns 40 into 90, the combined table holds 90 there.
            for (int i = 0; i < 65536; ++i)
                m->shaded[i] = m->value[m->shade[i]];
        }
        return 1;
    }
    if (kind != Stream_Pseudo)
        return 0;
    // Cleared memory matters when the look-up table has fewer than 256 entries: the colours past
    // its end stay 0, which is black.
    bin.base_colours = static_cast<uint32_t *>(calloc(256, sizeof(uint32_t)));
    if (bin.base_colours == nullptr)
        return 0;
    const LookUpTable *lut = surface != nullptr ? surface->lut : nullptr;
    if (lut != nullptr && lut->entries != nullptr && lut->NrEntries > 0) {
        // Entries past 256 are ignored. Each 16-bit component keeps its high byte, so red 0xFF00,
        // green 0x8000 and blue 0 pack to 0xFF8000.
        const int n = lut->NrEntries < 256 ? lut->NrEntries : 256;
        for (int i = 0; i < n; ++i) {
            const LutEntry &e = lut->entries[i];
            bin.base_colours[i] = (static_cast<uint32_t>(e.red >> 8) << 16) |
                                  (static_cast<uint32_t>(e.green >> 8) << 8) | (e.blue >> 8);
        }
    } else {
        // Without a look-up table the values show as greys: 128 becomes 0x808080.
        for (uint32_t i = 0; i < 256; ++i)
            bin.base_colours[i] = (i << 16) | (i << 8) | i;
    }
    bin.mapped_colours = static_cast<uint32_t *>(malloc(256 * sizeof(uint32_t)));
    if (bin.mapped_colours == nullptr)
        return 0;
    std::memcpy(bin.mapped_colours, bin.base_colours, 256 * sizeof(uint32_t));
    if (edited)
        get_realtrans_colors(bin.mapped_colours, bin.base_colours, transform, 1);
    // Splits the packed colours into one byte table per channel, with shifts of 16, 8 and 0 for
    // red, green and blue. The shaded variant runs the index through the shade table first, then
    // through the edited colours.
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        bin.pseudo_channel[c] = static_cast<uint8_t *>(malloc(256));
        if (bin.pseudo_channel[c] == nullptr)
            return 0;
        for (int i = 0; i < 256; ++i)
            bin.pseudo_channel[c][i] = static_cast<uint8_t>(bin.mapped_colours[i] >> shift);
        if (bin.pseudo_shade == nullptr)
            continue;
        bin.pseudo_shaded_channel[c] = static_cast<uint8_t *>(malloc(65536));
        if (bin.pseudo_shaded_channel[c] == nullptr)
            return 0;
        for (int i = 0; i < 65536; ++i)
            bin.pseudo_shaded_channel[c][i] =
                static_cast<uint8_t>(bin.mapped_colours[bin.pseudo_shade[i]] >> shift);
    }
    return 1;
}

// Returns 3 when the layers' shading no longer agrees with the flags stored beside the kept
// values, and 0 otherwise. That 0 also covers missing arguments and failed memory, so it does not
// promise that each shaded layer has a table.
int KSMrt_setup_shade_tables(KSMroam_info *rinfo, KSMrt_rtbins *bins, const Stream *edited) {
    const Algorithm *alg = rinfo->alg;
    if (bins == nullptr || alg == nullptr || rinfo->surface_table == nullptr || edited == nullptr)
        return 0;
    const int surfaces = nr_surfaces_in_alg(alg);
    // Seen is indexed by position in the surface list here and by buffer_id - 1 further down, so
    // it is sized for the larger of the two counts.
    const size_t width = static_cast<size_t>(
        static_cast<int>(bins->count) > surfaces ? static_cast<int>(bins->count) : surfaces);
    std::vector<uint8_t> seen[9]; // by kind 2 to 8
    for (int k = Stream_Red; k <= Stream_Pseudo; ++k)
        seen[k].assign(width, 0);

    int p = 0;
    for (const Surface *s = alg->surfaces; s != nullptr; s = s->next, ++p) {
        if (s->buffer_id == 0)
            continue;
        const uint8_t *entry = surface_entry(rinfo, s->buffer_id - 1);
        for (const Stream *l = s->streams; l != nullptr; l = l->next) {
            const int k = l->Type;
            if (k < Stream_Red || k > Stream_Pseudo || entry == nullptr)
                continue;
            // The kept values of this kind were stored unshaded. If the layer now wants shading,
            // no table can supply it from them, and the caller has to be told.
            if (!entry[kShadedBase + k - 1]) {
                if (KSMrt_layer_shaded(s->ColorMode, l))
                    return 3;
                continue;
            }
            // One table per kind and surface is enough. A second layer of the same kind has to be
            // skipped, or it would overwrite the slot and lose the first table.
            if (!l->DoStaticShade || seen[k][static_cast<size_t>(p)] ||
                static_cast<uint32_t>(p) >= bins->count)
                continue;
            seen[k][static_cast<size_t>(p)] = 1;
            uint8_t **slot = shade_slot(bins->bins[p], k);
            *slot = static_cast<uint8_t *>(malloc(65536));
            if (*slot == nullptr)
                return 0;
            // Layers of the edited layer's type take their sun from the edited layer, on other
            // surfaces too, so moving the sun acts on all of them together. Other types keep their
            // own.
            const Stream *sun = l->Type == edited->Type ? edited : l;
            KSMrt_light light{};
            geog_az_el_to_geom(sun->SunAzimuth, sun->SunAngle, &light.azimuth, &light.elevation);
            get_realtime_colors16(*slot, &light);
        }
    }
    static const int kOrder[] = {Stream_Pseudo, Stream_Red,        Stream_Green,    Stream_Blue,
                                 Stream_Hue,    Stream_Saturation, Stream_Intensity};
    // This is the opposite check: values kept as shaded need a layer that is still shaded. If that
    // layer was removed or its shading switched off, no table was made above and the mismatch is
    // reported.
    for (const Surface *s = alg->surfaces; s != nullptr; s = s->next) {
        const uint8_t *entry = s->buffer_id != 0 ? surface_entry(rinfo, s->buffer_id - 1) : nullptr;
        if (entry == nullptr || static_cast<size_t>(s->buffer_id - 1) >= width)
            continue;
        for (int k : kOrder)
            if (entry[kShadedBase + k - 1] && !seen[k][static_cast<size_t>(s->buffer_id - 1)])
                return 3;
    }
    return 0;
}

// The order is fixed: new empty bins, then shade tables, then maps, because the maps fold in
// whatever shade table they find.
void KSMrt_rebuild_rtbins(KSMroam_info *rinfo, Stream *edited) {
    KSMrt_alloc_rtbins(rinfo);
    KSMrt_rtbins *bins = &rinfo->rtbins;
    if (KSMrt_setup_shade_tables(rinfo, bins, edited) != 0)
        return; // shading changed since the set-up: the bins hold no maps (identities)
    const Algorithm *alg = rinfo->alg;
    const Surface *edited_surface = edited != nullptr ? surface_of_stream(alg, edited) : nullptr;
    Transform *t = edited != nullptr ? last_stream_output_transform(edited) : nullptr;
    const int edited_kind = edited != nullptr ? layer_kind(edited) : 0;
    // An edit is either an output transform or a sun that differs from the one last applied. If
    // neither holds, the edited layer gets the same unedited maps as the rest.
    const bool changed =
        edited != nullptr && (t != nullptr || edited->SunAzimuth != edited->AppliedSunAzimuth ||
                              edited->SunAngle != edited->AppliedSunAngle);
    int i = 0;
    for (const Surface *s = alg->surfaces; s != nullptr; s = s->next, ++i) {
        const uint8_t *entry = surface_entry(rinfo, i);
        if (entry == nullptr)
            continue;
        // Maps are built only for kinds whose values were kept. The edit reaches a single map set,
        // that of the edited layer's kind on its own surface; a Height layer counts as Intensity
        // here.
        for (int k = Stream_Red; k <= Stream_Pseudo; ++k)
            if (entry[k - 1])
                KSMrt_build_rtbin_maps(bins, s, i, k, t,
                                       changed && s == edited_surface && k == edited_kind);
    }
}

// Returns 0 when the tile was recoloured, 1 when something needed for it is absent, such as the
// kept values, the output image or the device tables, and 3 when a surface has no buffer id yet.
int KSMrt_trans_go(KSMroam_info *rinfo, KSMroam_tile *tile) {
    const KSMroam_input_image *input = tile->input;
    Algorithm *alg = rinfo->alg;
    if (input == nullptr || tile->output == nullptr || alg == nullptr ||
        input->surfaces == nullptr || input->surface_count < 1 ||
        input->surfaces[0].values == nullptr || rinfo->device == nullptr ||
        !rinfo->device->tables_ready)
        return 1;
    if (any_unnumbered_surface(alg))
        return 3;
    // The bins are shared by the whole window, so the first tile after an edit pays for the
    // rebuild and clears rt_pending; the tiles after it reuse the maps.
    if (rinfo->rtbins.bins == nullptr || rinfo->rt_pending) {
        // Without a current layer nothing is edited: identity maps show the kept picture.
        if (alg->current_layer != nullptr)
            KSMrt_rebuild_rtbins(rinfo, alg->current_layer);
        else
            KSMrt_alloc_rtbins(rinfo);
        rinfo->rt_pending = 0;
    }
    KSMrt_do_xform(rinfo, rinfo->device, &rinfo->rtbins, tile, alg->BackGroundColour[0],
                   alg->BackGroundColour[1], alg->BackGroundColour[2]);
    return 0;
}

void KSMrt_trans_init(KSMroam_info *rinfo) {
    if (rinfo == nullptr)
        return;
    KSMroam_kill_dlinks(rinfo);
    if (rinfo->driver != nullptr && rinfo->driver->free_memory_bitmap != nullptr)
        rinfo->driver->free_memory_bitmap(rinfo);
    // Marks the edit as open, which KSMrt_trans_fini requires before it does anything.
    rinfo->rt_edit = 1;
}

void KSMrt_trans_update(KSMroam_info *rinfo) {
    if (rinfo == nullptr)
        return;
    // Only tiles that kept their input can be made again (an RGB window releases it once the
    // tile is converted).
    for (tilenode *t = rinfo->grid.first; t != nullptr; t = t->next) {
        auto *tile = reinterpret_cast<KSMroam_tile *>(t);
        const int state = KSMroam_get_tile_state(tile);
        // Back at PROCESSED, a tile is converted again from its kept values instead of being
        // loaded anew. EMPTY and SPOOLED tiles have nothing to convert yet and are left alone.
        if (tile->input != nullptr && (state == ROAM_TILE_TRANSFORMED || state == ROAM_TILE_STALE ||
                                       state == ROAM_TILE_DRAWN))
            KSMroam_set_tile_state(tile, ROAM_TILE_PROCESSED);
    }
    rinfo->transform_count = 0;
    // Has to be set before the draw: otherwise the first KSMrt_trans_go would recolour with the
    // maps of the previous edit.
    rinfo->rt_pending = 1;
    KSMroam_draw_tiles(rinfo, 0, 0, rinfo->width, rinfo->height, 1);
}

// Has work only when links are enabled, the window has some and an edit is open. The link
// generation is reset before the exposure so that the redraw sees it.
void KSMrt_trans_fini(KSMroam_info *rinfo) {
    if (rinfo == nullptr || !KSMroam_is_enabled(ROAM_FEATURE_DLINKS) ||
        !KSMroam_have_dlinks(rinfo) || !rinfo->rt_edit)
        return;
    rinfo->link_generation = 0;
    KSMroam_expose(rinfo, 0, 0, rinfo->width, rinfo->height);
    rinfo->rt_edit = 0;
}

void KSMrt_new_lut(KSMroam_info *rinfo) {
    // Allocating frees the old bins first, so no colour map made from the former look-up table
    // survives.
    if (rinfo != nullptr)
        KSMrt_alloc_rtbins(rinfo);
}

void KSMrt_clone_transform_ids(Algorithm *from, Algorithm *to) {
    // The callee takes the target first, the reverse of this function's own order.
    if (from != nullptr && to != nullptr)
        clone_transform_ids(to, from);
}

void KSMrt_setup_surfbuf_ids(KSMroam_info *rinfo, Algorithm *alg) {
    if (rinfo == nullptr || alg == nullptr || rinfo->surface_table == nullptr)
        return;
    // Numbers the surfaces 1, 2, 3 and so on in list order, replacing any earlier ids. A surface
    // past surface_count still gets an id but has no table entry to clear.
    int id = 1;
    for (Surface *s = alg->surfaces; s != nullptr; s = s->next, ++id) {
        s->buffer_id = id;
        // Bytes 13 to 24 hold the shaded flags from kind 2 on; the presence flags before them are
        // kept. Until the flags are set again, a shaded layer makes KSMrt_setup_shade_tables
        // return 3.
        if (id <= rinfo->surface_count)
            std::memset(rinfo->surface_table + (id - 1) * kEntryBytes + 13, 0, 12);
    }
}

void KSMrt_setup_rtbin_ids(KSMroam_info *rinfo, Algorithm *alg) {
    if (rinfo == nullptr || alg == nullptr)
        return;
    const Surface *s = alg->surfaces;
    // Bins and surfaces are paired by position and the shorter list ends the loop. Run it after
    // the surfaces are numbered, or the bins keep the old ids.
    for (uint32_t i = 0; i < rinfo->rtbins.count && s != nullptr; ++i, s = s->next)
        rinfo->rtbins.bins[i].buffer_id = s->buffer_id;
}

void KSMrt_save_transforms(Algorithm *alg) {
    for (Surface *s = alg != nullptr ? alg->surfaces : nullptr; s != nullptr; s = s->next) {
        // Surfaces that are turned off are passed over entirely, so their layers keep the copy
        // saved earlier.
        if (s->TurnedOff)
            continue;
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            Transform *t = last_stream_output_transform(l);
            if (t == nullptr)
                continue;
            // The old copy is freed and the pointer cleared before the type test, so a
            // classification layer ends with no copy instead of a pointer to freed memory.
            ef_transform(t->realtime_copy);
            t->realtime_copy = nullptr;
            if (l->Type != Stream_ClassificationDisplay && l->Type != Stream_Classification)
                cp_transform_partial(&t->realtime_copy, t);
        }
    }
}

// One device with a depth of 12 or less is enough, the same limit KSMroam_check_palette_change
// uses. The global lock keeps the device list steady during the walk.
bool KSMrt_can_dither(void) {
    KSMroam_lock_global_info();
    bool can = false;
    for (const KSMroam_device *d = KSMroam_get_global_info()->devices; d != nullptr; d = d->next)
        if (d->info.depth <= 12)
            can = true;
    KSMroam_unlock_global_info();
    return can;
}

} // extern "C"
