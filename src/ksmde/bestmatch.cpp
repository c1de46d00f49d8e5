// Logical palettes composed for palette devices: a base palette completed with a grey ramp and a
// colour cube, and the logical palette of a device from a caller's palette or the reserved
// colours of the system palette.
#include "ksmde/palette.h"

#include "kestrum/platform/memory.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

inline bool is_grey(const KSMde_palette_entry &e) {
    return e.red == e.green && e.green == e.blue;
}

// The next empty position from *from upwards; -1 when none is left.
int next_empty(const KSMde_palette *p, int *from) {
    while (*from < p->count && p->entries[*from].kind != 0)
        ++*from;
    return *from < p->count ? (*from)++ : -1;
}

void put(KSMde_palette *p, int at, int r, int g, int b) {
    KSMde_palette_entry &e = p->entries[at];
    e.red = static_cast<uint8_t>(r);
    e.green = static_cast<uint8_t>(g);
    e.blue = static_cast<uint8_t>(b);
    e.index = static_cast<uint8_t>(at);
    e.flags = 0;
    e.kind = 3;
}

int level_value(int k, int levels) {
    return levels == 1 ? 0
                       : static_cast<int>(std::trunc(static_cast<double>(k) / (levels - 1) * 255));
}

} // namespace

extern "C" {

KSMde_palette *KSMde_get_bestmatch_depalette(const KSMde_palette *base, int, int size) {
    if (size < 0)
        size = 0;
    auto *p = static_cast<KSMde_palette *>(malloc_or_die(sizeof(KSMde_palette)));
    p->count = size;
    p->entries = static_cast<KSMde_palette_entry *>(
        malloc_or_die(sizeof(KSMde_palette_entry) * static_cast<size_t>(size > 0 ? size : 1)));
    memset(p->entries, 0, sizeof(KSMde_palette_entry) * static_cast<size_t>(size));
    // Base entries go to their own index; one whose index lies beyond the size is left out.
    int taken = 0, greys = 0;
    if (base != nullptr)
        for (int i = 0; i < base->count; ++i) {
            const KSMde_palette_entry &e = base->entries[i];
            if (e.index >= size)
                continue;
            p->entries[e.index] = e;
            ++taken;
            if (is_grey(e))
                ++greys;
        }
    int free_count = size - taken;
    int search = 0;

    int g = size / 8 < free_count ? size / 8 : free_count;
    if (g > greys) {
        std::vector<bool> occupied(static_cast<size_t>(g));
        if (base != nullptr)
            for (int i = 0; i < base->count; ++i) {
                const KSMde_palette_entry &e = base->entries[i];
                if (e.index < size && is_grey(e))
                    occupied[static_cast<size_t>(std::trunc(e.red * (1.0 / 255) * (g - 1)))] = true;
            }
        for (int k = 0; k < g; ++k) {
            if (occupied[static_cast<size_t>(k)])
                continue;
            int at = next_empty(p, &search);
            if (at < 0)
                break;
            int v = level_value(k, g);
            put(p, at, v, v, v);
            --free_count;
        }
    }

    if (free_count >= 1) {
        int r = 1, gr = 1, b = 1;
        if (free_count > 1)
            for (;;) {
                if ((gr + 1) * r * b > free_count)
                    break;
                ++gr;
                if ((r + 1) * gr * b > free_count)
                    break;
                ++r;
                if ((b + 1) * r * gr > free_count)
                    break;
                ++b;
                if (r * gr * b >= free_count)
                    break;
            }
        for (int a = 0; a < r; ++a)
            for (int c = 0; c < gr; ++c)
                for (int d = 0; d < b; ++d) {
                    int at = next_empty(p, &search);
                    if (at < 0)
                        break;
                    put(p, at, level_value(a, r), level_value(c, gr), level_value(d, b));
                    --free_count;
                }
    }
    p->count = size - free_count;
    return p;
}

void KSMde_system_palette(int count, KSMde_logpalette_entry *entries) {
    for (int i = 0; i < count; ++i) {
        auto v = static_cast<uint8_t>(count > 1 ? i * 255 / (count - 1) : 0);
        entries[i] = KSMde_logpalette_entry{v, v, v, 0};
    }
}

KSMde_logpalette *KSMde_get_bestmatch_palette(int depth, const KSMde_logpalette *palette) {
    if (depth > 8)
        return nullptr;
    const int n = depth == 1 ? 2 : depth == 4 ? 16 : 256;
    const int reserved = depth == 1 ? 2 : depth == 4 ? 16 : 10;
    KSMde_palette base{0, nullptr};
    KSMde_palette_entry entries[256];
    if (palette != nullptr) {
        // A caller's palette of more entries than the device holds gives its first ones.
        int count = palette->count < n ? palette->count : n;
        for (int i = 0; i < count; ++i) {
            const KSMde_logpalette_entry &e = palette->entries[i];
            entries[i] =
                KSMde_palette_entry{e.red, e.green, e.blue, static_cast<uint8_t>(i), e.flags, 1};
        }
        base.count = count;
    } else {
        KSMde_logpalette_entry system[256];
        KSMde_system_palette(n, system);
        for (int i = 0; i < reserved; ++i) {
            int at = n - reserved + i;
            const KSMde_logpalette_entry &e = system[at];
            entries[i] =
                KSMde_palette_entry{e.red, e.green, e.blue, static_cast<uint8_t>(at), e.flags, 2};
        }
        base.count = reserved;
    }
    base.entries = entries;
    KSMde_palette *record = KSMde_get_bestmatch_depalette(&base, depth, n);
    auto *out = static_cast<KSMde_logpalette *>(malloc_or_die(sizeof(KSMde_logpalette)));
    memset(out, 0, sizeof *out);
    out->version = 0x300;
    out->count = static_cast<uint16_t>(record->count);
    for (int i = 0; i < n; ++i) {
        const KSMde_palette_entry &e = record->entries[i];
        if (e.kind == 1)
            out->entries[i] = KSMde_logpalette_entry{e.red, e.green, e.blue, e.flags};
        else if (e.kind == 3)
            out->entries[i] = KSMde_logpalette_entry{e.red, e.green, e.blue, KSMDE_PC_NOCOLLAPSE};
    }
    KSMde_free_palette(record);
    return out;
}

} // extern "C"
