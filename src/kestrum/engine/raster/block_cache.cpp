// Band lines kept between reads: shared copies of whole band lines, each with the cells a reduced
// read last took from it evenly spaced, evicted least recently used first beyond the budget,
// dropped with their file when it changes.

#include "block_cache.h"

#include "kestrum/engine/raster.h"
#include "kestrum/platform/cpu_features.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/mapped_writes.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KEPT_CELLS_AVX512 1
#endif

namespace kestrum::engine::blocks {

struct Source {
    uint64_t serial; // the file as it was at the open
    // The first band line of the last file line whose cells were taken, and how far it lay from
    // the one before: set under the cache's lock.
    int64_t last_offset = -1, stride = 0;
};

namespace {

constexpr size_t kBudget = size_t{64} << 20;
constexpr size_t kLongest = kBudget / 16; // the longest band line kept
constexpr int64_t kSettledNs = 2'000'000'000;

thread_local int reuse_depth = 0;

struct FileKey {
    uint64_t device, inode;
    bool operator==(const FileKey &) const = default;
};

struct FileState {
    int64_t size, modified_ns, changed_ns;
    uint64_t serial;
    bool operator==(const FileState &o) const {
        return size == o.size && modified_ns == o.modified_ns && changed_ns == o.changed_ns;
    }
};

// A band line: where it starts in the file as it was, and its length (readers of one file whose
// headers differ in the length of its lines keep their own).
struct BlockKey {
    uint64_t serial;
    int64_t offset;
    size_t length;
    bool operator==(const BlockKey &) const = default;
};

struct Hash {
    size_t operator()(const FileKey &k) const { return mix(k.device, k.inode); }
    static size_t mix(uint64_t a, uint64_t b) {
        uint64_t h = a * 0x9e3779b97f4a7c15ull ^ (b + 0x7f4a7c159e3779b9ull + (a << 6));
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ull;
        return static_cast<size_t>(h ^ (h >> 32));
    }
};

// A band line and its count of users in one allocation.
using Bytes = std::shared_ptr<unsigned char[]>;

// Which cells of a band line a reduced read took: `count` cells of `cell_size` bytes, `step`
// cells apart from cell `first` of the window part from `skip` on.
struct PickShape {
    int64_t skip;
    int32_t cell_size, first, step, count;
    bool operator==(const PickShape &) const = default;
};

// The bytes of the cells a shape takes.
size_t shape_bytes(const PickShape &shape) {
    return size_t(shape.count) * size_t(shape.cell_size);
}

// The cells taken from a kept line, which follow this header in the same allocation (one memory
// line holds both the header and the first cells).
struct Picks {
    PickShape shape;
    size_t size() const { return shape_bytes(shape); } // of the cells
    unsigned char *cells() { return reinterpret_cast<unsigned char *>(this + 1); }
};

struct FreePicks {
    void operator()(Picks *p) const { ::operator delete(p); }
};
using PicksPtr = std::unique_ptr<Picks, FreePicks>;

// The cells of `shape` (count x cell size bytes from `cells`), kept.
PicksPtr make_picks(const PickShape &shape, const void *cells) {
    PicksPtr p(new (::operator new(sizeof(Picks) + shape_bytes(shape))) Picks{shape});
    std::memcpy(p->cells(), cells, p->size());
    return p;
}

struct Block {
    BlockKey key;
    Bytes bytes;
    size_t length;
    PicksPtr picks; // null: none kept
    size_t size() const { return length + (picks ? sizeof(Picks) + picks->size() : 0); }
};

// Where each kept line is: open addressing over the keys, with the time of last use beside them
// so that a lookup touches one entry.
struct Entry {
    BlockKey key;
    uint64_t used; // 0: empty
    size_t block;
    const unsigned char *bytes; // the block's line, which moves with it
    Picks *picks;               // the block's picks
};

struct Cache {
    std::mutex lock;
    std::unordered_map<FileKey, FileState, Hash> files;
    std::vector<Block> blocks;
    std::vector<Entry> table; // a power of two, at most half full
    size_t bytes = 0;
    uint64_t clock = 0;
    uint64_t next_serial = 1;
    uint64_t mapping_changes = 0;
    uint64_t hits = 0, misses = 0, pick_hits = 0;

    void drop_all() {
        blocks.clear();
        table.clear();
        files.clear();
        bytes = 0;
    }
    size_t slot_of(const BlockKey &k) const {
        return Hash::mix(k.serial, static_cast<uint64_t>(k.offset)) & (table.size() - 1);
    }
    Entry *find(const BlockKey &k) {
        if (table.empty())
            return nullptr;
        for (size_t i = slot_of(k);; i = (i + 1) & (table.size() - 1)) {
            Entry &e = table[i];
            if (e.used == 0)
                return nullptr;
            if (e.key == k)
                return &e;
        }
    }
    void place(const Entry &e) {
        size_t i = slot_of(e.key);
        while (table[i].used != 0)
            i = (i + 1) & (table.size() - 1);
        table[i] = e;
    }
    // Rebuilds the table over `kept` (entries of the blocks to keep, in any order).
    void rebuild(std::vector<Entry> kept) {
        std::vector<Block> moved;
        moved.reserve(kept.size());
        size_t size = 64;
        while (size < 2 * kept.size() + 2)
            size *= 2;
        table.assign(size, Entry{});
        bytes = 0;
        for (Entry &e : kept) {
            moved.push_back(std::move(blocks[e.block]));
            bytes += moved.back().size();
            e.block = moved.size() - 1;
            place(e);
        }
        blocks = std::move(moved);
    }
    // Keeps `line` (and `picks` taken from it, when not null), within the budget.
    void add(const BlockKey &k, Bytes line, size_t length, PicksPtr picks) {
        if (2 * (blocks.size() + 1) > table.size()) {
            std::vector<Entry> kept;
            for (const Entry &e : table)
                if (e.used != 0)
                    kept.push_back(e);
            rebuild(std::move(kept));
        }
        const unsigned char *at = line.get();
        Picks *cells = picks.get();
        blocks.push_back(Block{k, std::move(line), length, std::move(picks)});
        bytes += blocks.back().size();
        place(Entry{k, ++clock, blocks.size() - 1, at, cells});
        if (bytes > kBudget)
            shrink();
    }
    // Keeps `cells` (taken from the line of `e` as `shape` says) in place of the picks kept
    // beside it, if any; the caller keeps the budget.
    void keep_picks(Entry &e, const PickShape &shape, const void *cells) {
        Block &b = blocks[e.block];
        bytes -= b.size();
        if (b.picks != nullptr && b.picks->size() == shape_bytes(shape)) {
            b.picks->shape = shape;
            std::memcpy(b.picks->cells(), cells, b.picks->size());
        } else {
            b.picks = make_picks(shape, cells);
        }
        bytes += b.size();
        e.picks = b.picks.get();
    }
    // Keeps the most recently used lines within three quarters of the budget.
    void shrink() {
        std::vector<Entry> kept;
        for (const Entry &e : table)
            if (e.used != 0)
                kept.push_back(e);
        std::sort(kept.begin(), kept.end(),
                  [](const Entry &a, const Entry &b) { return a.used > b.used; });
        size_t total = 0, n = 0;
        while (n < kept.size() && total + blocks[kept[n].block].size() <= kBudget / 4 * 3)
            total += blocks[kept[n++].block].size();
        kept.resize(n);
        rebuild(std::move(kept));
    }
};
// Lines read under a serial whose file has changed since are never asked for again and age out.

Cache &cache() {
    static Cache *c = new Cache; // used until the very end of the process
    return *c;
}

int64_t ns_of(const timespec &t) {
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Writable mappings opened or closed since the last look empty the cache: 0 when none is open.
bool mappings_quiet(Cache &c) {
    const platform::MappedWrites w = platform::mapped_writes();
    if (w.changes != c.mapping_changes) {
        c.drop_all();
        c.mapping_changes = w.changes;
    }
    return w.open == 0;
}

} // namespace

Source *source_for(int fd) {
    if (reuse_depth <= 0 || fd < 0)
        return nullptr;
    struct stat st {};
    timespec now{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || clock_gettime(CLOCK_REALTIME, &now) != 0)
        return nullptr;
    const int64_t settled = ns_of(now) - kSettledNs;
    const FileState state{static_cast<int64_t>(st.st_size), ns_of(st.st_mtim), ns_of(st.st_ctim),
                          0};
    if (state.modified_ns >= settled || state.changed_ns >= settled)
        return nullptr;
    Cache &c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    if (!mappings_quiet(c))
        return nullptr;
    const FileKey key{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    auto it = c.files.find(key);
    if (it == c.files.end() || !(it->second == state)) {
        FileState fresh = state;
        fresh.serial = c.next_serial++;
        it = c.files.insert_or_assign(key, fresh).first;
    }
    return new Source{it->second.serial};
}

void release(Source *source) {
    delete source;
}

namespace {

// Hands the band line of `length` bytes at `offset` to `use`: the kept line, used while the
// cache is locked (so that no other thread drops it meanwhile and no count of users is touched
// in its cold memory), or the line read from the file, kept afterwards when it fits. False for a
// failed or short read.
template <class Use>
bool use_kept_line(Source *source, int fd, int64_t offset, size_t length, Use use) {
    const BlockKey key{source->serial, offset, length};
    Cache &c = cache();
    {
        std::lock_guard<std::mutex> hold(c.lock);
        const bool quiet = mappings_quiet(c);
        if (Entry *e = quiet ? c.find(key) : nullptr) {
            e->used = ++c.clock;
            ++c.hits;
            use(e->bytes);
            return true;
        }
        ++c.misses;
    }
    Bytes fresh = std::make_shared_for_overwrite<unsigned char[]>(length > 0 ? length : 1);
    if (!fdio::pread_full(fd, fresh.get(), length, uint64_t(offset)))
        return false;
    use(fresh.get());
    std::lock_guard<std::mutex> hold(c.lock);
    if (mappings_quiet(c) && c.find(key) == nullptr)
        c.add(key, std::move(fresh), length, nullptr);
    return true;
}

template <class T>
__attribute__((noinline)) void pick(const unsigned char *from, const int32_t *__restrict positions,
                                    int32_t count, void *to) {
    const T *__restrict in = reinterpret_cast<const T *>(from);
    T *__restrict out = static_cast<T *>(to);
    for (int32_t j = 0; j < count; ++j)
        out[j] = in[positions[j]];
}

// Whether positions[j] is positions[0] + j * step for every j from `from` on.
bool evenly_spaced_from(const int32_t *positions, int32_t from, int32_t count, int32_t step) {
    const auto first = static_cast<uint32_t>(positions[0]);
    for (int32_t j = from; j < count; ++j)
        if (static_cast<uint32_t>(positions[j]) !=
            first + static_cast<uint32_t>(j) * static_cast<uint32_t>(step))
            return false;
    return true;
}

#if defined(KEPT_CELLS_AVX512)
bool have_avx512bw() {
    return cpu::has(cpu::Feature::avx512f) && cpu::has(cpu::Feature::avx512bw);
}

// Whether positions[j] is positions[0] + j * step for every j.
__attribute__((target("avx512f"))) bool evenly_spaced_wide(const int32_t *positions, int32_t count,
                                                           int32_t step) {
    const __m512i lanes =
        _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                           _mm512_set1_epi32(step));
    __m512i want = _mm512_add_epi32(_mm512_set1_epi32(positions[0]), lanes);
    const __m512i advance = _mm512_set1_epi32(16 * step);
    int32_t j = 0;
    for (; j + 16 <= count; j += 16) {
        if (_mm512_cmpneq_epi32_mask(_mm512_loadu_si512(positions + j), want) != 0)
            return false;
        want = _mm512_add_epi32(want, advance);
    }
    return evenly_spaced_from(positions, j, count, step);
}

// Cells of `Size` bytes `Lane` bytes apart from cell `first` on, sixty-four bytes of the line at
// a time: each lane holds one cell at the same place, shifted down and narrowed to the cell (the
// operations are written with full masks, which leave no lane undefined).
// Only loads that end within the `span` bytes of the line asked for are made. Returns the cells
// taken.
template <int Lane, int Size>
__attribute__((target("avx512f,avx512bw"))) int32_t pick_spaced(const unsigned char *from,
                                                                int32_t first, int32_t count,
                                                                size_t span, unsigned char *out) {
    const size_t at = size_t(first) * Size;
    const size_t place = at % Lane;
    const unsigned char *base = from + (at - place);
    const __m128i bits = _mm_cvtsi32_si128(static_cast<int>(8 * place));
    constexpr int32_t kPerLoad = 64 / Lane;
    int32_t j = 0;
    for (; j + kPerLoad <= count && (at - place) + size_t(j + kPerLoad) * Lane <= span;
         j += kPerLoad) {
        const __m512i v = _mm512_loadu_si512(base + size_t(j) * Lane);
        unsigned char *o = out + size_t(j) * Size;
        if constexpr (Lane == 8) {
            const __m512i c = _mm512_maskz_srl_epi64(0xff, v, bits);
            if constexpr (Size == 1)
                _mm_storel_epi64(reinterpret_cast<__m128i *>(o),
                                 _mm512_maskz_cvtepi64_epi8(0xff, c));
            else if constexpr (Size == 2)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                                 _mm512_maskz_cvtepi64_epi16(0xff, c));
            else
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(o),
                                    _mm512_maskz_cvtepi64_epi32(0xff, c));
        } else if constexpr (Lane == 4) {
            const __m512i c = _mm512_maskz_srl_epi32(0xffff, v, bits);
            if constexpr (Size == 1)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(o),
                                 _mm512_maskz_cvtepi32_epi8(0xffff, c));
            else
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(o),
                                    _mm512_maskz_cvtepi32_epi16(0xffff, c));
        } else {
            const __m512i c = _mm512_maskz_srl_epi16(0xffffffffu, v, bits);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(o),
                                _mm512_maskz_cvtepi16_epi8(0xffffffffu, c));
        }
    }
    return j;
}

#endif

bool evenly_spaced(const int32_t *positions, int32_t count, int32_t step) {
#if defined(KEPT_CELLS_AVX512)
    if (cpu::has(cpu::Feature::avx512f))
        return evenly_spaced_wide(positions, count, step);
#endif
    return evenly_spaced_from(positions, 1, count, step);
}

// How the cells at `positions` are taken from a line: the leading ones sixty-four bytes at a time
// when the positions are evenly spaced 2, 4 or 8 bytes apart (more cells than a bytewise pick
// takes from each memory line), the rest one by one. Worked out once for the band lines of a
// file line, which share their positions; the spacing is looked for only when the maker of the
// positions does not give it (`known`, 0 when not known), or gives one that their first, second
// and last positions contradict.
class Picker {
  public:
    Picker(size_t cell_size, const int32_t *positions, int32_t count, int32_t last, int32_t known)
        : cell_size_(cell_size), positions_(positions), count_(count),
          span_((size_t(last) + 1) * cell_size) {
        if (count < 2)
            return;
        const int64_t step = int64_t(positions[1]) - positions[0];
        if (step < 2)
            return;
        const bool told =
            known == step && int64_t(positions[count - 1]) == positions[0] + (count - 1) * step;
        if (!told && !evenly_spaced(positions, count, static_cast<int32_t>(step)))
            return;
        step_ = static_cast<int32_t>(step);
#if defined(KEPT_CELLS_AVX512)
        if (step <= 8 && have_avx512bw())
            spaced_ = static_cast<int32_t>(size_t(step) * cell_size * 16 + cell_size);
#endif
    }

    // The spacing of evenly spaced positions at least two cells apart; 0 for others.
    int32_t step() const {
        return step_;
    }

    // Asks for the memory lines that the cells of the window part of a line starting at `from`
    // lie in, to be fetched ahead of their use: only for evenly spaced cells, which leave no
    // memory line of their span untouched.
    void prefetch(const unsigned char *from) const {
        if (spaced_ == 0)
            return;
        const unsigned char *end = from + span_;
        for (const unsigned char *at = from + size_t(positions_[0]) * cell_size_; at < end;
             at += 64)
            __builtin_prefetch(at);
    }

    // The cells of the window part of a line that starts at `from`, into `to`.
    void operator()(const unsigned char *from, void *to) const {
        const int32_t done = pick_spaced_cells(from, to);
        const int32_t *rest = positions_ + done;
        void *into = static_cast<unsigned char *>(to) + size_t(done) * cell_size_;
        switch (cell_size_) {
        case 1:
            pick<uint8_t>(from, rest, count_ - done, into);
            break;
        case 2:
            pick<uint16_t>(from, rest, count_ - done, into);
            break;
        case 4:
            pick<uint32_t>(from, rest, count_ - done, into);
            break;
        default:
            pick<uint64_t>(from, rest, count_ - done, into);
            break;
        }
    }

  private:
    // The leading cells taken sixty-four bytes at a time; 0 when the positions are not evenly
    // spaced so.
    int32_t pick_spaced_cells(const unsigned char *from, void *to) const {
#if defined(KEPT_CELLS_AVX512)
        auto *out = static_cast<unsigned char *>(to);
        const int32_t first = positions_[0];
        switch (spaced_) {
        case 2 * 16 + 1:
            return pick_spaced<2, 1>(from, first, count_, span_, out);
        case 4 * 16 + 1:
            return pick_spaced<4, 1>(from, first, count_, span_, out);
        case 8 * 16 + 1:
            return pick_spaced<8, 1>(from, first, count_, span_, out);
        case 4 * 16 + 2:
            return pick_spaced<4, 2>(from, first, count_, span_, out);
        case 8 * 16 + 2:
            return pick_spaced<8, 2>(from, first, count_, span_, out);
        case 8 * 16 + 4:
            return pick_spaced<8, 4>(from, first, count_, span_, out);
        default:
            return 0;
        }
#else
        (void)from;
        (void)to;
        return 0;
#endif
    }

    size_t cell_size_;
    const int32_t *positions_;
    int32_t count_;
    size_t span_;
    int32_t step_ = 0;
    int32_t spaced_ = 0; // the spacing times sixteen plus the cell size; 0: not evenly spaced
};

// The band lines of one file line taken at a time: a lock of the cache and a lookup of each.
constexpr int32_t kBandsAtOnce = 8;

} // namespace

bool copy_band_line(Source *source, int fd, int64_t offset, size_t length, size_t skip,
                    size_t bytes, void *to) {
    if (skip > length || bytes > length - skip || offset < 0)
        return false;
    // A line too long to keep: only the part asked for is read.
    if (length > kLongest)
        return fdio::pread_full(fd, to, bytes, uint64_t(offset) + skip);
    return use_kept_line(source, fd, offset, length,
                         [&](const unsigned char *line) { std::memcpy(to, line + skip, bytes); });
}

bool copy_line_cells(Source *source, int fd, const int64_t *offsets, int32_t bands, size_t length,
                     size_t skip, size_t cell_size, const int32_t *positions, int32_t count,
                     int32_t last, int32_t step, void *const *to) {
    if (bands < 0 || skip > length || last < 0 || count < 0 ||
        (size_t(last) + 1) * cell_size > length - skip || length > kLongest ||
        !(cell_size == 1 || cell_size == 2 || cell_size == 4 || cell_size == 8))
        return false;
    for (int32_t k = 0; k < bands; ++k)
        if (offsets[k] < 0)
            return false;
    const Picker pick(cell_size, positions, count, last, step);
    // Evenly spaced cells are kept beside each line they are taken from, for a read of the same
    // cells again; one set a line, so that reads of other cells every time keep no more.
    const bool keep = pick.step() != 0;
    const PickShape shape{int64_t(skip), int32_t(cell_size), keep ? positions[0] : 0, pick.step(),
                          count};
    const size_t picked = shape_bytes(shape);
    const auto kept_picks = [&](const Entry *e) {
        return keep && e->picks != nullptr && e->picks->shape == shape;
    };
    Cache &c = cache();
    // File lines taken at an even stride: the next one's kept band lines are fetched while this
    // one is used, so that their memory comes in while the caller works on this line.
    int64_t ahead = 0;
    for (int32_t first = 0; first < bands; first += kBandsAtOnce) {
        const int32_t n = std::min(kBandsAtOnce, bands - first);
        const int64_t *at = offsets + first;
        void *const *into = to + first;
        // Each kept line is used while the cache is locked, as use_kept_line does.
        bool missed[kBandsAtOnce] = {};
        int32_t misses = 0;
        {
            std::lock_guard<std::mutex> hold(c.lock);
            if (first == 0) {
                const int64_t stride = offsets[0] - source->last_offset;
                ahead = source->last_offset >= 0 && stride == source->stride ? stride : 0;
                source->stride = stride;
                source->last_offset = offsets[0];
            }
            const bool quiet = mappings_quiet(c);
            for (int32_t k = 0; k < n; ++k) {
                Entry *e = quiet ? c.find(BlockKey{source->serial, at[k], length}) : nullptr;
                if (e == nullptr) {
                    missed[k] = true;
                    ++misses;
                    ++c.misses;
                    continue;
                }
                e->used = ++c.clock;
                ++c.hits;
                if (kept_picks(e)) {
                    ++c.pick_hits;
                    std::memcpy(into[k], e->picks->cells(), picked);
                    continue;
                }
                pick(e->bytes + skip, into[k]);
                if (keep)
                    c.keep_picks(*e, shape, into[k]);
            }
            if (c.bytes > kBudget)
                c.shrink();
            // The next line's picks when they are kept, else its line.
            int64_t next = 0;
            if (quiet && ahead != 0)
                for (int32_t k = 0; k < n; ++k)
                    if (!__builtin_add_overflow(at[k], ahead, &next))
                        if (const Entry *e = c.find(BlockKey{source->serial, next, length})) {
                            if (!kept_picks(e)) {
                                pick.prefetch(e->bytes + skip);
                                continue;
                            }
                            const auto *from = reinterpret_cast<const unsigned char *>(e->picks);
                            for (size_t b = 0; b < sizeof(Picks) + picked; b += 64)
                                __builtin_prefetch(from + b);
                        }
        }
        if (misses == 0)
            continue;
        Bytes fresh[kBandsAtOnce];
        PicksPtr cells[kBandsAtOnce];
        for (int32_t k = 0; k < n; ++k) {
            if (!missed[k])
                continue;
            fresh[k] = std::make_shared_for_overwrite<unsigned char[]>(length > 0 ? length : 1);
            if (!fdio::pread_full(fd, fresh[k].get(), length, uint64_t(at[k])))
                return false;
            pick(fresh[k].get() + skip, into[k]);
            if (keep)
                cells[k] = make_picks(shape, into[k]);
        }
        std::lock_guard<std::mutex> hold(c.lock);
        if (!mappings_quiet(c))
            continue;
        for (int32_t k = 0; k < n; ++k) {
            const BlockKey key{source->serial, at[k], length};
            if (missed[k] && c.find(key) == nullptr)
                c.add(key, std::move(fresh[k]), length, std::move(cells[k]));
        }
    }
    return true;
}

Counts counts() {
    Cache &c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    return {c.hits, c.misses, c.pick_hits, c.bytes};
}

} // namespace kestrum::engine::blocks

namespace kestrum::engine {

RasterBlockReuse::RasterBlockReuse() {
    ++blocks::reuse_depth;
}

RasterBlockReuse::~RasterBlockReuse() {
    --blocks::reuse_depth;
}

} // namespace kestrum::engine
