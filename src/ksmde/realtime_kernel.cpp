// The real-time kernel: one tile's kept values, surface by surface, through the window's bins
// into 0x00RRGGBB pixels of the composite buffer, the surfaces stacked bottom first with their
// transparency over the background. One dispatch per run; per pixel only look-ups and, for the
// intensity rules, integer arithmetic. Maps a bin does not hold act as identities.

#include "identity_map.h"
#include "ksmde/driver.h"
#include "ksmde/realtime.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The kinds in the order of their bytes in a pixel.
enum Slot { kRed, kGreen, kBlue, kIntensity, kSaturation, kHue, kPseudo, kSlots };

// A shaded code without its map shows the brightness of its elevation (flat ground under a sun
// straight above is 255).
const uint8_t *elevation_map() {
    static const struct Table {
        uint8_t v[65536];
        Table() {
            for (int i = 0; i < 65536; ++i)
                v[i] = static_cast<uint8_t>(i >> 8);
        }
    } table;
    return table.v;
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff);
}

// The colours of a surface without its look-up table: greys.
const uint32_t *grey_colours() {
    static const struct Table {
        uint32_t v[256];
        Table() {
            for (uint32_t i = 0; i < 256; ++i)
                v[i] = rgb(i, i, i);
        }
    } table;
    return table.v;
}

// trunc(v + 0.5) kept to its low byte.
uint32_t round_byte(double v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v + 0.5)) & 0xff;
}

// How one kind of a run is read: its offset in the pixel's bytes and the map it goes through.
struct Reader {
    int offset = -1; // -1: absent
    bool shaded = false;
    const uint8_t *map = nullptr;
    uint32_t at(const uint8_t *px) const {
        return shaded ? map[(px[offset] << 8) | px[offset + 1]] : map[px[offset]];
    }
    bool present() const { return offset >= 0; }
};

enum Family {
    kNone,
    kChannels,
    kOneChannelPlain,
    kChannelsIntensity, // one, two or three channels with intensity (the M rule)
    kPseudoColour,
    kPseudoShaded,
    kPseudoIntensity,
    kGrey, // intensity alone
    kSatIntensity,
    kHSI,
    kBlack
};

struct Run {
    Family family = kNone;
    int bytes = 0; // bytes a pixel of the run holds
    Reader kind[kSlots];
    int channel = 0;                 // the channel of kOneChannelPlain
    const uint8_t *channel_map[3]{}; // kPseudoIntensity: red, green, blue of the pseudocolour
    const uint32_t *colours{};       // kPseudo
};

const uint8_t *or_identity(const uint8_t *map) {
    return map != nullptr ? map : ksmde::identity_map();
}
const uint8_t *or_elevation(const uint8_t *map) {
    return map != nullptr ? map : elevation_map();
}

// The maps of a kind in a bin.
void bind(Reader &r, const KSMrt_kind_maps &m) {
    r.map = r.shaded ? or_elevation(m.shaded) : or_identity(m.kernel);
}

// Classifies a mask and binds its readers to the bin; the family is kNone outside the table.
Run classify(uint32_t mask, const KSMrt_rtbin &bin) {
    Run run;
    struct Bits {
        uint32_t plain, shaded;
        int slot;
    };
    static const Bits kBits[] = {{RT_RED, RT_RED_SHADED, kRed},
                                 {RT_GREEN, RT_GREEN_SHADED, kGreen},
                                 {RT_BLUE, RT_BLUE_SHADED, kBlue},
                                 {RT_INTENSITY, RT_INTENSITY_SHADED, kIntensity},
                                 {RT_HEIGHT, RT_HEIGHT_SHADED, kIntensity},
                                 {RT_SATURATION, RT_SATURATION_SHADED, kSaturation},
                                 {RT_HUE, RT_HUE_SHADED, kHue},
                                 {RT_PSEUDO, RT_PSEUDO_SHADED, kPseudo}};
    bool valid = (mask & ~0x3fcffu) == 0; // no bits beyond the kinds
    for (const Bits &b : kBits) {
        const bool plain = (mask & b.plain) != 0, shaded = (mask & b.shaded) != 0;
        if (!plain && !shaded)
            continue;
        if ((plain && shaded) || run.kind[b.slot].present())
            valid = false; // a kind twice, or intensity with height
        Reader &r = run.kind[b.slot];
        r.offset = run.bytes;
        r.shaded = shaded;
        run.bytes += (plain ? 1 : 0) + (shaded ? 2 : 0);
    }
    if (!valid) // the bytes its bits announce are passed over
        return Run{kNone, run.bytes + ((mask & RT_RGB24) ? 3 : 0), {}, 0, {}, {}};

    const Reader *k = run.kind;
    const int channels = k[kRed].present() + k[kGreen].present() + k[kBlue].present();
    const bool i = k[kIntensity].present(), s = k[kSaturation].present(), h = k[kHue].present(),
               p = k[kPseudo].present();
    if (channels > 0) {
        if (s || h || p)
            run.family = kNone;
        else if (!i)
            run.family = kChannels;
        else if (channels == 1) {
            run.channel = k[kRed].present() ? kRed : k[kGreen].present() ? kGreen : kBlue;
            run.family = !k[run.channel].shaded && !k[kIntensity].shaded ? kOneChannelPlain
                                                                         : kChannelsIntensity;
        } else
            run.family = kChannelsIntensity;
    } else if (p) {
        if (s || h)
            run.family = kNone;
        else if (i)
            run.family = kPseudoIntensity;
        else
            run.family = k[kPseudo].shaded ? kPseudoShaded : kPseudoColour;
    } else if (h && s && i)
        run.family = kHSI;
    else if (s && i && !h)
        run.family = kSatIntensity;
    else if (i && !s && !h)
        run.family = kGrey;
    else if (h || s)
        run.family = kBlack;

    const KSMrt_kind_maps *maps[] = {&bin.red,       &bin.green,      &bin.blue,
                                     &bin.intensity, &bin.saturation, &bin.hue};
    for (int slot = kRed; slot <= kHue; ++slot)
        if (run.kind[slot].present())
            bind(run.kind[slot], *maps[slot]);
    if (run.family == kOneChannelPlain) // the channel's own map at the intensity byte
        run.kind[kIntensity].map = run.kind[run.channel].map;
    if (p) {
        Reader &r = run.kind[kPseudo];
        run.colours = bin.mapped_colours != nullptr ? bin.mapped_colours : grey_colours();
        for (int c = 0; c < 3; ++c)
            run.channel_map[c] = r.shaded ? or_elevation(bin.pseudo_shaded_channel[c])
                                          : or_identity(bin.pseudo_channel[c]);
        r.map = run.channel_map[0];
    }
    return run;
}

// Each present channel scaled so that the largest becomes I; all I when every one is 0.
uint32_t scale_to_intensity(const uint32_t c[3], const bool present[3], uint32_t i) {
    uint32_t m = 0;
    for (int n = 0; n < 3; ++n)
        if (present[n])
            m = std::max(m, c[n]);
    uint32_t out[3] = {0, 0, 0};
    for (int n = 0; n < 3; ++n)
        if (present[n])
            out[n] = m > 0 ? c[n] * i / m : i;
    return rgb(out[0], out[1], out[2]);
}

uint32_t hexcone(uint32_t hue, uint32_t s, uint32_t v) {
    const double h6 = hue * 0.0234375;
    const int k = static_cast<int>(h6);
    const double f = h6 - k;
    const double vs = static_cast<double>(v) * s / 255;
    const double p = v - vs;
    const double x = f * vs;
    const double V = v;
    switch (k) {
    case 0:
        return rgb(round_byte(V), round_byte(p + x), round_byte(p));
    case 1:
        return rgb(round_byte(V - x), round_byte(V), round_byte(p));
    case 2:
        return rgb(round_byte(p), round_byte(V), round_byte(p + x));
    case 3:
        return rgb(round_byte(p), round_byte(V - x), round_byte(V));
    case 4:
        return rgb(round_byte(p + x), round_byte(p), round_byte(V));
    default:
        return rgb(round_byte(V), round_byte(p), round_byte(V - x));
    }
}

// Writes n pixels of the run from the values at `px`.
void decode(const Run &run, const uint8_t *px, uint32_t *out, uint32_t n) {
    const Reader *k = run.kind;
    const int step = run.bytes;
    switch (run.family) {
    case kChannels:
        if (step == 3 && !k[kRed].shaded && !k[kGreen].shaded && !k[kBlue].shaded) {
            const uint8_t *r = k[kRed].map, *g = k[kGreen].map, *b = k[kBlue].map;
            uint32_t j = 0;
            for (; j + 4 <= n; j += 4, px += 12) {
                out[j] = rgb(r[px[0]], g[px[1]], b[px[2]]);
                out[j + 1] = rgb(r[px[3]], g[px[4]], b[px[5]]);
                out[j + 2] = rgb(r[px[6]], g[px[7]], b[px[8]]);
                out[j + 3] = rgb(r[px[9]], g[px[10]], b[px[11]]);
            }
            for (; j < n; ++j, px += 3)
                out[j] = rgb(r[px[0]], g[px[1]], b[px[2]]);
            return;
        }
        for (uint32_t j = 0; j < n; ++j, px += step)
            out[j] = rgb(k[kRed].present() ? k[kRed].at(px) : 0,
                         k[kGreen].present() ? k[kGreen].at(px) : 0,
                         k[kBlue].present() ? k[kBlue].at(px) : 0);
        return;
    case kOneChannelPlain: {
        const int shift = 16 - 8 * run.channel;
        for (uint32_t j = 0; j < n; ++j, px += step)
            out[j] = k[kIntensity].at(px) << shift;
        return;
    }
    case kChannelsIntensity: {
        const bool present[3] = {k[kRed].present(), k[kGreen].present(), k[kBlue].present()};
        const int count = present[0] + present[1] + present[2];
        for (uint32_t j = 0; j < n; ++j, px += step) {
            const uint32_t i = k[kIntensity].at(px);
            uint32_t c[3] = {0, 0, 0};
            for (int m = 0; m < 3; ++m)
                if (present[m])
                    c[m] = k[m].at(px);
            if (count == 1) {
                const int m = present[0] ? 0 : present[1] ? 1 : 2;
                out[j] = c[m] > 0 ? i << (16 - 8 * m) : rgb(i, i, i);
            } else
                out[j] = scale_to_intensity(c, present, i);
        }
        return;
    }
    case kPseudoColour: {
        const uint32_t *c = run.colours;
        uint32_t j = 0;
        for (; j + 4 <= n; j += 4, px += 4) {
            out[j] = c[px[0]];
            out[j + 1] = c[px[1]];
            out[j + 2] = c[px[2]];
            out[j + 3] = c[px[3]];
        }
        for (; j < n; ++j, ++px)
            out[j] = c[px[0]];
        return;
    }
    case kPseudoShaded: {
        const uint8_t *const *m = run.channel_map;
        const int o = k[kPseudo].offset;
        for (uint32_t j = 0; j < n; ++j, px += step) {
            const int code = (px[o] << 8) | px[o + 1];
            out[j] = rgb(m[0][code], m[1][code], m[2][code]);
        }
        return;
    }
    case kPseudoIntensity: {
        const uint8_t *const *m = run.channel_map;
        const Reader &p = k[kPseudo];
        const bool present[3] = {true, true, true};
        for (uint32_t j = 0; j < n; ++j, px += step) {
            const int v = p.shaded ? (px[p.offset] << 8) | px[p.offset + 1] : px[p.offset];
            const uint32_t c[3] = {m[0][v], m[1][v], m[2][v]};
            out[j] = scale_to_intensity(c, present, k[kIntensity].at(px));
        }
        return;
    }
    case kGrey:
        for (uint32_t j = 0; j < n; ++j, px += step) {
            const uint32_t i = k[kIntensity].at(px);
            out[j] = rgb(i, i, i);
        }
        return;
    case kSatIntensity:
        for (uint32_t j = 0; j < n; ++j, px += step) {
            const uint32_t i = k[kIntensity].at(px), s = k[kSaturation].at(px);
            if (s == 0) {
                out[j] = rgb(i, i, i);
                continue;
            }
            const uint32_t p = round_byte(i - static_cast<double>(i) * s / 255);
            out[j] = rgb(i, p, p);
        }
        return;
    case kHSI:
        for (uint32_t j = 0; j < n; ++j, px += step) {
            const uint32_t i = k[kIntensity].at(px), s = k[kSaturation].at(px);
            out[j] = s == 0 ? rgb(i, i, i) : hexcone(k[kHue].at(px), s, i);
        }
        return;
    case kBlack:
        std::fill(out, out + n, 0u);
        return;
    case kNone:
        return;
    }
}

void blend_bytes(uint32_t *a, const uint32_t *b, double t, uint32_t n) {
    auto *ab = reinterpret_cast<uint8_t *>(a);
    const auto *bb = reinterpret_cast<const uint8_t *>(b);
    for (uint32_t j = 0; j < 4 * n; ++j) {
        const int d = static_cast<int16_t>(static_cast<int32_t>((ab[j] - bb[j]) * t));
        ab[j] = static_cast<uint8_t>(bb[j] + d);
    }
}

const KSMrt_rtbin *find_bin(const KSMrt_rtbins *bins, int32_t id) {
    for (uint32_t i = 0; i < bins->count; ++i)
        if (bins->bins[i].buffer_id == id)
            return &bins->bins[i];
    return nullptr;
}

} // namespace

extern "C" {

int rt_mask_bytes(uint32_t mask) {
    if (mask & RT_RGB24)
        return 3;
    return __builtin_popcount(mask & 0xffu) + 2 * __builtin_popcount(mask & 0x3fc00u);
}

int KSMrt_do_xform(KSMroam_info *rinfo, void *, KSMrt_rtbins *bins, KSMroam_tile *tile,
                   int background_red, int background_green, int background_blue) {
    const uint32_t bg = rgb(static_cast<uint32_t>(background_red) & 0xff,
                            static_cast<uint32_t>(background_green) & 0xff,
                            static_cast<uint32_t>(background_blue) & 0xff);
    std::vector<Surface *> surfaces;
    const Algorithm *alg = rinfo->alg;
    for (Surface *s = alg != nullptr ? alg->surfaces : nullptr; s != nullptr; s = s->next)
        surfaces.push_back(s);
    const uint32_t bytes = ROAM_TILE_PIXELS * 4;
    if (bins->composite == nullptr)
        bins->composite = static_cast<uint32_t *>(malloc_or_die(bytes));
    if (bins->surface == nullptr &&
        (surfaces.size() > 1 || (!surfaces.empty() && surfaces[0]->Transparency != 0)))
        bins->surface = static_cast<uint32_t *>(malloc_or_die(bytes));
    uint32_t *A = bins->composite, *B = bins->surface;
    std::fill(A, A + ROAM_TILE_PIXELS, bg); // nothing stale shows where no surface draws
    const KSMroam_input_image *input = tile->input;

    for (size_t n = surfaces.size(); n-- > 0;) {
        const Surface *s = surfaces[n];
        // Held to 0 to 1: past a 16-bit integer the blend's product would be undefined.
        const double t = ksm_unit_fraction(s->Transparency);
        const bool bottom = n + 1 == surfaces.size();
        uint32_t *target = B;
        if (bottom && t == 0 && s->buffer_id != 0)
            target = A;
        const KSMrt_rtbin *bin = s->buffer_id != 0 ? find_bin(bins, s->buffer_id) : nullptr;
        if (bin == nullptr)
            continue;
        const KSMroam_surface_pixels *pair =
            input != nullptr && s->buffer_id <= input->surface_count
                ? &input->surfaces[s->buffer_id - 1]
                : nullptr;
        if (pair == nullptr || pair->runs == nullptr || pair->values == nullptr) {
            std::fill(target, target + ROAM_TILE_PIXELS, bg);
            continue;
        }
        // Decode, never past the tile's pixels.
        const uint8_t *values = pair->values;
        uint32_t done = 0;
        uint32_t last_mask = 0xffffffffu;
        Run run;
        for (const KSMroam_run *r = pair->runs; r->mask != 0 || r->count != 0; ++r) {
            const uint32_t count = std::min<uint32_t>(r->count, ROAM_TILE_PIXELS - done);
            uint32_t *out = target + done;
            if (r->mask & RT_RGB24) { // the classes' colours, whatever channels the cells had
                for (uint32_t j = 0; j < count; ++j, values += 3)
                    out[j] = rgb(values[0], values[1], values[2]);
            } else {
                if (r->mask != last_mask) {
                    run = classify(r->mask, *bin);
                    last_mask = r->mask;
                }
                if (run.family == kNone) {
                    // No value: the background on the opaque bottom; elsewhere the picture
                    // below, so that blending leaves it as it is.
                    if (target == A)
                        std::fill(out, out + count, bg);
                    else
                        std::copy(A + done, A + done + count, out);
                } else
                    decode(run, values, out, count);
                values += static_cast<size_t>(run.bytes) * count;
            }
            done += count;
            if (done == ROAM_TILE_PIXELS)
                break;
        }
        if (bottom && t == 0)
            continue;
        // Blend the surface's pixels into the picture below.
        done = 0;
        for (const KSMroam_run *r = pair->runs; r->mask != 0 || r->count != 0; ++r) {
            const uint32_t count = std::min<uint32_t>(r->count, ROAM_TILE_PIXELS - done);
            if (r->mask != 0) {
                if (rinfo->driver != nullptr && rinfo->driver->blend != nullptr)
                    rinfo->driver->blend(rinfo, static_cast<int>(done), static_cast<int>(done), t,
                                         static_cast<int>(count));
                else
                    blend_bytes(A + done, B + done, t, count);
            }
            done += count;
            if (done == ROAM_TILE_PIXELS)
                break;
        }
    }
    return 0;
}

} // extern "C"
