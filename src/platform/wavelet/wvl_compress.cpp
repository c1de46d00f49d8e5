// The KWV compressor on OpenJPEG: a JP2 file of 8-bit components, tiled in the client's block
// size, written tile row by tile row as the read callback delivers the lines, and a georeference
// box appended after the code stream when the file is closed. Where threads are to spare, the
// tiles are coded apart, each by a codec of its own on one of several threads, to the same bytes
// (TileCoding), or else a tile row is coded on a thread of its own while the next is read.

#include "wavelet/wvl_compress.h"

#include <openjpeg.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <vector>

const unsigned char kWVLGeorefUuid[16] = {0x6b, 0x77, 0x76, 0x67, 0x65, 0x6f, 0x2d, 0x31,
                                          0x9b, 0x3e, 0x47, 0x1c, 0xa2, 0x58, 0x0d, 0x61};

namespace {

std::atomic<int> g_encoder_threads{0};

// The processors this process may run on.
int usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// The threads the encoder codes a tile of `blocks` code-blocks with: one for each processor the
// process may use, or fewer when a setting asks for fewer; 0 leaves the count to OpenJPEG's own
// variable OPJ_NUM_THREADS, which a user who sets it gets as it is. OpenJPEG shares out the
// code-blocks of one tile at a time, so a thread needs several blocks a tile to gain anything:
// small tiles (ksswarp's 64 x 64) code faster on one thread than on four.
int encoder_threads(int64_t blocks) {
    const int set = g_encoder_threads.load();
    const int usable = static_cast<int>(std::min<int64_t>(usable_processors(), blocks / 8));
    if (set > 0)
        return std::max(1, std::min(set, usable));
    const char *user = std::getenv("OPJ_NUM_THREADS");
    if (user != nullptr && *user != '\0')
        return 0;
    return usable > 1 ? usable : 1;
}

// The code-blocks of a tile of the image with `p`, in every component.
int64_t tile_blocks(const opj_cparameters_t &p, const opj_image_t &image) {
    const auto per_side = [](int64_t size, int64_t block) {
        return block > 0 ? (size + block - 1) / block : 1;
    };
    const int64_t tile_w = p.tile_size_on ? p.cp_tdx : image.x1 - image.x0;
    const int64_t tile_h = p.tile_size_on ? p.cp_tdy : image.y1 - image.y0;
    return per_side(tile_w, p.cblockw_init) * per_side(tile_h, p.cblockh_init) *
           static_cast<int64_t>(image.numcomps);
}

// The threads that code tiles apart, each tile by a codec of its own: one for each processor the
// process may use, or fewer when a setting asks for fewer; none when OpenJPEG's own variable
// OPJ_NUM_THREADS is set, whose count the user gets as it is, within each tile.
int tile_threads() {
    const int set = g_encoder_threads.load();
    const int usable = usable_processors();
    if (set > 0)
        return std::min(set, usable);
    const char *user = std::getenv("OPJ_NUM_THREADS");
    return user != nullptr && *user != '\0' ? 0 : usable;
}

// The output file as OpenJPEG's stream writes it, with the first write failure remembered.
struct OutFile {
    std::FILE *f = nullptr;
    int error = 0; // errno of the first failure
};

OPJ_SIZE_T out_write(void *buffer, OPJ_SIZE_T bytes, void *data) {
    auto *o = static_cast<OutFile *>(data);
    if (o->error != 0)
        return static_cast<OPJ_SIZE_T>(-1);
    errno = 0;
    const size_t n = std::fwrite(buffer, 1, bytes, o->f);
    if (n != bytes) {
        o->error = errno != 0 ? errno : EIO;
        return static_cast<OPJ_SIZE_T>(-1);
    }
    return n;
}

OPJ_OFF_T out_skip(OPJ_OFF_T bytes, void *data) {
    auto *o = static_cast<OutFile *>(data);
    if (o->error != 0 || std::fseek(o->f, bytes, SEEK_CUR) != 0) {
        if (o->error == 0)
            o->error = errno != 0 ? errno : EIO;
        return -1;
    }
    return bytes;
}

OPJ_BOOL out_seek(OPJ_OFF_T at, void *data) {
    auto *o = static_cast<OutFile *>(data);
    if (o->error != 0 || std::fseek(o->f, at, SEEK_SET) != 0) {
        if (o->error == 0)
            o->error = errno != 0 ? errno : EIO;
        return OPJ_FALSE;
    }
    return OPJ_TRUE;
}

void quiet(const char *, void *) {}

// The encoder's last complaint, kept for the error text.
void remember(const char *text, void *data) {
    auto *s = static_cast<std::string *>(data);
    if (s->empty()) {
        *s = text;
        while (!s->empty() && (s->back() == '\n' || s->back() == '\r'))
            s->pop_back();
    }
}

CWVLError failure(int32_t code, const std::string &text) {
    return CWVLError(static_cast<WVLError>(code), __FILE__, __LINE__, 1, text.c_str());
}

unsigned char to_sample(float v) {
    if (!(v > 0.0f)) // NaN too
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<unsigned char>(std::lround(v));
}

// The GMLJP2 box of a pulled file's georeference (below).
std::vector<unsigned char> gml_box(const WVLFileViewFileInfoEx &info);

void put_be32(unsigned char *p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// Whether the tiles are coded on a thread of their own beside the reading of the lines: where
// the process may use more than one processor, unless a setting asks for a single thread.
bool code_beside_reading() {
    return g_encoder_threads.load() != 1 && usable_processors() > 1;
}

// Codes the tiles handed to it on a thread of its own, so that the lines of the next tile row are
// read while one is coded. Each job writes tiles to the encoder; the jobs run one at a time, in
// the order they are handed over.
class TileCoder {
  public:
    TileCoder() : thread_([this] { run(); }) {}
    ~TileCoder() {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !job_; });
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    TileCoder(const TileCoder &) = delete;
    TileCoder &operator=(const TileCoder &) = delete;

    // Hands `job` over once the one before it is done: the data the job before it read may be
    // refilled when this returns. False, handing nothing over, when a job failed.
    bool code(std::function<bool()> job) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
        if (failed_)
            return false;
        job_ = std::move(job);
        changed_.notify_all();
        return true;
    }
    // Waits until the last job is done; whether every job succeeded.
    bool finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !job_; });
        return !failed_;
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return job_ || stop_; });
            if (!job_)
                return;
            lock.unlock();
            const bool ok = job_();
            lock.lock();
            failed_ = failed_ || !ok;
            job_ = nullptr;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<bool()> job_;
    bool stop_ = false, failed_ = false;
    std::thread thread_; // last: it starts once the members above are made
};

// A code stream or JP2 file that an encoder writes into memory.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    size_t at = 0;
};

OPJ_SIZE_T memory_write(void *buffer, OPJ_SIZE_T n, void *data) {
    auto *m = static_cast<MemoryFile *>(data);
    if (m->bytes.size() < m->at + n)
        m->bytes.resize(m->at + n);
    std::memcpy(m->bytes.data() + m->at, buffer, n);
    m->at += n;
    return n;
}

OPJ_OFF_T memory_skip(OPJ_OFF_T n, void *data) {
    auto *m = static_cast<MemoryFile *>(data);
    m->at += static_cast<size_t>(n);
    if (m->bytes.size() < m->at)
        m->bytes.resize(m->at);
    return n;
}

OPJ_BOOL memory_seek(OPJ_OFF_T at, void *data) {
    auto *m = static_cast<MemoryFile *>(data);
    m->at = static_cast<size_t>(at);
    if (m->bytes.size() < m->at)
        m->bytes.resize(m->at);
    return OPJ_TRUE;
}

// An image of `comps` (their sizes and places set here) over cells left .. left + cells - 1 of
// lines top .. top + lines - 1.
opj_image_t *tile_image(std::vector<opj_image_cmptparm_t> comps, OPJ_COLOR_SPACE space,
                        bool opacity, uint32_t left, uint32_t top, uint32_t cells, uint32_t lines) {
    for (opj_image_cmptparm_t &c : comps) {
        c.x0 = left;
        c.y0 = top;
        c.w = cells;
        c.h = lines;
    }
    opj_image_t *image =
        opj_image_tile_create(static_cast<OPJ_UINT32>(comps.size()), comps.data(), space);
    if (image == nullptr)
        return nullptr;
    image->x0 = left;
    image->y0 = top;
    image->x1 = left + cells;
    image->y1 = top + lines;
    if (opacity)
        image->comps[comps.size() - 1].alpha = 1;
    return image;
}

// Codes `image` (with `p`) into memory on the calling thread, with the tile of `bytes` at `tile`
// as its only tile, or none; empty on a failure.
std::vector<unsigned char> code_in_memory(OPJ_CODEC_FORMAT format, opj_cparameters_t p,
                                          opj_image_t *image, const unsigned char *tile,
                                          size_t bytes) {
    MemoryFile m;
    opj_codec_t *codec = opj_create_compress(format);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_stream_t *stream = opj_stream_create(1 << 20, OPJ_FALSE);
    opj_stream_set_user_data(stream, &m, nullptr);
    opj_stream_set_write_function(stream, memory_write);
    opj_stream_set_skip_function(stream, memory_skip);
    opj_stream_set_seek_function(stream, memory_seek);
    bool ok = opj_setup_encoder(codec, &p, image) != 0;
    if (ok)
        opj_codec_set_threads(codec, 0);
    ok = ok && opj_start_compress(codec, image, stream) &&
         (tile == nullptr || opj_write_tile(codec, 0, const_cast<unsigned char *>(tile),
                                            static_cast<OPJ_UINT32>(bytes), stream)) &&
         opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    if (!ok)
        m.bytes.clear();
    return m.bytes;
}

uint32_t be32(const unsigned char *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Where the first tile-part of a code stream starts after its main header (0 when the stream
// does not end in the end-of-code-stream marker or has no tile-part).
size_t first_tile_part(const std::vector<unsigned char> &cs) {
    if (cs.size() < 4 || cs[cs.size() - 2] != 0xff || cs[cs.size() - 1] != 0xd9)
        return 0;
    for (size_t i = 2; i + 4 <= cs.size();) {
        const unsigned marker = unsigned{cs[i]} << 8 | cs[i + 1];
        if (marker == 0xff90)
            return i;
        i += 2 + (unsigned{cs[i + 2]} << 8 | cs[i + 3]);
    }
    return 0;
}

// OpenJPEG gives each tile a budget of bytes it works out from the target rate, the tile's cells
// and the bytes written before the first tile spread over all the tiles (in single precision,
// at least 30). The rate a tile's own codec, whose header is `own_head` bytes before its only
// tile, is given so that its budget is to the bit the one the whole image's codec gives the
// tile; 0 when no rate gives it.
float tile_rate(float rate, double cell_bits, uint64_t head, uint32_t tiles, uint64_t own_head) {
    const auto budget = [cell_bits](float r, float spread) {
        const float b = static_cast<float>(cell_bits / static_cast<double>(r * 8.0f)) - spread;
        return b < 30.0f ? 30.0f : b;
    };
    const float want = budget(rate, static_cast<float>(head) / static_cast<float>(tiles));
    // A tile whose budget is at the floor is cut otherwise by the whole image's codec than by a
    // codec of the tile alone given the same budget (a narrow tile at the image's right edge).
    if (want <= 30.0f)
        return 0;
    const float own = static_cast<float>(own_head);
    const float scaled = static_cast<float>(cell_bits / static_cast<double>(want + own));
    for (int step = 0; step < 64; ++step)
        for (const float toward : {0.0f, 1e30f}) {
            float q = scaled;
            for (int k = 0; k < step; ++k)
                q = std::nextafter(q, toward);
            if (q / 8.0f > 1.0f && budget(q / 8.0f, own) == want)
                return q / 8.0f;
        }
    return 0;
}

// The tiles of a file coded apart, each by a codec of its own on one of several threads, and
// their tile-parts written in order behind the main header of the whole image's codec: the same
// bytes as that codec coding them in turn, as each tile's codec is given the tile's budget
// (tile_rate) and the tile-parts are renumbered. The main header and the JP2 boxes before it
// come from the whole image's codec run without tiles.
struct TileCoding {
    opj_cparameters_t params{};
    std::vector<opj_image_cmptparm_t> comps;
    OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNSPECIFIED;
    bool opacity = false;
    uint32_t width = 0, height = 0, tile_w = 0, tile_h = 0, across = 0;
    // The rate and the comment of the codec of a whole tile and of those cut short at the right
    // and at the bottom ([short across][short down]): the comment's length moves the tile codec's
    // header, which its budget depends on, to where a rate gives the budget exactly (the header
    // itself is not written).
    float rate[2][2] = {};
    std::string comment[2][2];
    std::vector<unsigned char> head; // up to the first tile-part
    size_t code_stream_box = 0;      // where the JP2 code stream box starts in `head`
    int threads = 0;

    // Sets the coding up for `coders` threads; false when the tiles are better coded by one
    // codec in turn.
    bool prepare(const opj_cparameters_t &p, const opj_image_t &image,
                 std::vector<opj_image_cmptparm_t> image_comps, OPJ_COLOR_SPACE image_space,
                 bool alpha, int coders) {
        params = p;
        comps = std::move(image_comps);
        space = image_space;
        opacity = alpha;
        width = image.x1 - image.x0;
        height = image.y1 - image.y0;
        tile_w = static_cast<uint32_t>(p.cp_tdx);
        tile_h = static_cast<uint32_t>(p.cp_tdy);
        threads = coders;
        if (!p.tile_size_on || tile_w == 0 || tile_h == 0 || coders < 2)
            return false;
        across = (width + tile_w - 1) / tile_w;
        const uint64_t tiles = uint64_t{across} * ((height + tile_h - 1) / tile_h);
        if (tiles < 2 || tiles > 0xffff)
            return false;
        head = code_in_memory(OPJ_CODEC_JP2, p, const_cast<opj_image_t *>(&image), nullptr, 0);
        if (head.size() < 2)
            return false;
        head.resize(head.size() - 2); // the end-of-code-stream marker
        for (size_t at = 0; at + 8 <= head.size(); at += be32(&head[at])) {
            if (std::memcmp(&head[at + 4], "jp2c", 4) == 0) {
                code_stream_box = at;
                break;
            }
            if (be32(&head[at]) < 8)
                return false;
        }
        if (std::memcmp(&head[code_stream_box + 4], "jp2c", 4) != 0)
            return false;
        const double bits_per_cell = static_cast<double>(image.numcomps) * image.comps[0].prec;
        const auto rate_of = [&](uint32_t cells, uint32_t lines, std::string &text) -> float {
            text = "-";
            // OpenJPEG codes a rate of 1 or less without a budget, as at rate 0.
            if (p.tcp_rates[0] <= 1.0f)
                return 0.0f;
            opj_cparameters_t own = p;
            own.cp_tx0 = own.cp_ty0 = 0;
            own.cp_comment = text.data();
            opj_image_t *one = tile_image(comps, space, opacity, 0, 0, cells, lines);
            if (one == nullptr)
                return 0;
            const std::vector<unsigned char> cs =
                code_in_memory(OPJ_CODEC_J2K, own, one, nullptr, 0);
            opj_image_destroy(one);
            if (cs.size() < 2)
                return 0;
            for (size_t more = 0; more < 64; ++more) {
                const float r =
                    tile_rate(p.tcp_rates[0], bits_per_cell * cells * lines, head.size(),
                              static_cast<uint32_t>(tiles), cs.size() - 2 + more);
                if (r > 0) {
                    text.append(more, '-');
                    return r;
                }
            }
            return 0;
        };
        for (int short_across = 0; short_across < 2; ++short_across)
            for (int short_down = 0; short_down < 2; ++short_down) {
                const uint32_t cells = short_across ? width % tile_w : tile_w;
                const uint32_t lines = short_down ? height % tile_h : tile_h;
                if ((short_across && cells == 0) || (short_down && lines == 0) ||
                    (!short_across && width < tile_w) || (!short_down && height < tile_h))
                    continue;
                rate[short_across][short_down] =
                    rate_of(cells, lines, comment[short_across][short_down]);
                if (p.tcp_rates[0] > 1.0f && rate[short_across][short_down] <= 0)
                    return false;
            }
        return true;
    }

    // Tile `index` of `bytes` at `tile` coded, as the tile-part the whole image's codec writes
    // for it; empty on a failure.
    std::vector<unsigned char> code(uint32_t index, const unsigned char *tile, size_t bytes) const {
        const uint32_t left = index % across * tile_w, top = index / across * tile_h;
        const uint32_t cells = std::min(tile_w, width - left);
        const uint32_t lines = std::min(tile_h, height - top);
        const int short_across = cells < tile_w ? 1 : 0, short_down = lines < tile_h ? 1 : 0;
        opj_cparameters_t own = params;
        own.cp_tx0 = static_cast<int>(left);
        own.cp_ty0 = static_cast<int>(top);
        own.tcp_rates[0] = rate[short_across][short_down];
        std::string text = comment[short_across][short_down];
        own.cp_comment = text.data();
        opj_image_t *image = tile_image(comps, space, opacity, left, top, cells, lines);
        if (image == nullptr)
            return {};
        std::vector<unsigned char> cs = code_in_memory(OPJ_CODEC_J2K, own, image, tile, bytes);
        opj_image_destroy(image);
        const size_t at = first_tile_part(cs);
        if (at == 0)
            return {};
        std::vector<unsigned char> part(cs.begin() + static_cast<std::ptrdiff_t>(at), cs.end() - 2);
        part[4] = static_cast<unsigned char>(index >> 8); // the tile's number in the whole image
        part[5] = static_cast<unsigned char>(index);
        return part;
    }
};

// The tiles being coded: a ring of tile buffers, twice as many as the coding threads, which the
// calling thread fills in turn; a buffer is filled again once its tile-part is written, in order.
// While the calling thread waits for a tile-part, it asks `cancelled` every 20 ms whether to stop.
class CodedTiles {
  public:
    CodedTiles(const TileCoding &coding, size_t tile_bytes, OutFile &out,
               std::function<bool()> cancelled)
        : coding_(coding), out_(out), cancelled_(std::move(cancelled)),
          slots_(2 * static_cast<size_t>(coding.threads)) {
        for (Slot &s : slots_)
            s.tile.assign(tile_bytes, 0);
        for (int k = 0; k < coding.threads; ++k)
            threads_.emplace_back([this] { work(); });
    }
    // Tiles being coded are finished first; those still queued are not coded.
    ~CodedTiles() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            queue_.clear();
        }
        changed_.notify_all();
        for (std::thread &t : threads_)
            t.join();
    }
    CodedTiles(const CodedTiles &) = delete;
    CodedTiles &operator=(const CodedTiles &) = delete;

    // The buffer of tile `index`, once the tile before it in the ring is written; null after a
    // failure.
    unsigned char *buffer(uint32_t index) {
        Slot &s = slots_[index % slots_.size()];
        if (index >= slots_.size() && !write(index - static_cast<uint32_t>(slots_.size())))
            return nullptr;
        return s.tile.data();
    }
    // Codes tile `index`, whose buffer holds its `bytes`.
    void code(uint32_t index, size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            Slot &s = slots_[index % slots_.size()];
            s.bytes = bytes;
            s.index = index;
            s.state = Slot::kQueued;
            queue_.push_back(index);
        }
        changed_.notify_all();
    }
    // Whether a wait ended because the compression was to stop.
    bool was_cancelled() const { return was_cancelled_; }
    // Writes tile-parts up to tile `count` - 1 and the end of the code stream, and sets the code
    // stream box's length; false after a failure.
    bool finish(uint32_t count) {
        for (uint32_t i = count > slots_.size() ? count - static_cast<uint32_t>(slots_.size()) : 0;
             i < count; ++i)
            if (!write(i))
                return false;
        static const unsigned char kEnd[2] = {0xff, 0xd9};
        if (!put(kEnd, 2))
            return false;
        errno = 0;
        const long end = std::ftell(out_.f);
        unsigned char length[4];
        put_be32(length, static_cast<uint32_t>(end - static_cast<long>(coding_.code_stream_box)));
        if (end < 0 ||
            std::fseek(out_.f, static_cast<long>(coding_.code_stream_box), SEEK_SET) != 0 ||
            !put(length, 4) || std::fseek(out_.f, 0, SEEK_END) != 0) {
            if (out_.error == 0)
                out_.error = errno != 0 ? errno : EIO;
            return false;
        }
        return true;
    }

  private:
    struct Slot {
        enum State { kFree, kQueued, kCoding, kCoded, kFailed } state = kFree;
        uint32_t index = 0;
        size_t bytes = 0;
        std::vector<unsigned char> tile, part;
    };

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            const uint32_t index = queue_.front();
            queue_.erase(queue_.begin());
            Slot &s = slots_[index % slots_.size()];
            s.state = Slot::kCoding;
            lock.unlock();
            std::vector<unsigned char> part = coding_.code(index, s.tile.data(), s.bytes);
            lock.lock();
            s.state = part.empty() ? Slot::kFailed : Slot::kCoded;
            s.part = std::move(part);
            changed_.notify_all();
        }
    }
    // Waits for tile `index`'s part and writes it; false when it failed or was not written.
    bool write(uint32_t index) {
        Slot &s = slots_[index % slots_.size()];
        std::vector<unsigned char> part;
        {
            std::unique_lock lock(mutex_);
            const auto done = [&s] { return s.state == Slot::kCoded || s.state == Slot::kFailed; };
            while (!changed_.wait_for(lock, std::chrono::milliseconds(20), done)) {
                lock.unlock();
                was_cancelled_ = cancelled_();
                lock.lock();
                if (was_cancelled_)
                    return false;
            }
            if (s.state == Slot::kFailed)
                return false;
            part.swap(s.part);
            s.state = Slot::kFree;
        }
        return put(part.data(), part.size());
    }
    bool put(const unsigned char *data, size_t n) {
        if (out_.error != 0)
            return false;
        errno = 0;
        if (std::fwrite(data, 1, n, out_.f) != n) {
            out_.error = errno != 0 ? errno : EIO;
            return false;
        }
        return true;
    }

    const TileCoding &coding_;
    OutFile &out_;
    const std::function<bool()> cancelled_;
    bool was_cancelled_ = false;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint32_t> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_; // last: they start once the members above are made
};

} // namespace

struct CWVLJP2FileView::Encoder {
    OutFile out;
    std::string filename;
    opj_codec_t *codec = nullptr;
    opj_stream_t *stream = nullptr;
    opj_image_t *image = nullptr;
    std::string complaint;
    uint32_t width = 0, height = 0, bands = 0, block_w = 64, block_h = 64;
    uint32_t tiles_across = 0;
    std::vector<float> float_lines;        // one line per band
    std::vector<float *> band_lines;       // into float_lines
    std::vector<unsigned char> row;        // block_h lines of every band: [band][line][cell]
    std::vector<unsigned char> tile;       // one tile, component after component
    bool written = false;                  // every tile is in the stream
    std::optional<TileCoding> tiles_apart; // the tiles coded apart (TileCoding)
    // Pulled files: each band's bytes a sample in a tile (1, 2 or 4), its range, and the offset
    // of its samples in a strip tile.
    bool pulled = false;
    std::vector<int> sample_bytes;
    std::vector<int64_t> low, high;
    std::vector<bool> is_signed;
    // The caller's 1-bit opacity band goes out as an 8-bit alpha channel (0 or 255): 1-bit
    // components are refused by common decoders' PNG and TIFF writers.
    bool opacity = false;

    ~Encoder() { release(); }
    void release() {
        if (stream)
            opj_stream_destroy(stream);
        stream = nullptr;
        if (codec)
            opj_destroy_codec(codec);
        codec = nullptr;
        if (image)
            opj_image_destroy(image);
        image = nullptr;
        if (out.f)
            std::fclose(out.f);
        out.f = nullptr;
    }
    std::string write_failure() const {
        return "Could not write KWV file '" + filename + "': " + std::strerror(out.error);
    }
    // Makes the codec over the image and the output stream and starts the compression.
    bool start(opj_cparameters_t *p) {
        codec = opj_create_compress(OPJ_CODEC_JP2);
        opj_set_info_handler(codec, quiet, nullptr);
        opj_set_warning_handler(codec, quiet, nullptr);
        opj_set_error_handler(codec, remember, &complaint);
        stream = opj_stream_create(1 << 20, OPJ_FALSE);
        opj_stream_set_user_data(stream, &out, nullptr);
        opj_stream_set_write_function(stream, out_write);
        opj_stream_set_skip_function(stream, out_skip);
        opj_stream_set_seek_function(stream, out_seek);
        if (!opj_setup_encoder(codec, p, image))
            return false;
        // OpenJPEG takes its thread count between the set-up and the start; its code-blocks are
        // coded in the same order whatever the count, so the bytes do not depend on it.
        const int threads = encoder_threads(tile_blocks(*p, *image));
        // One thread codes in the calling thread itself: OpenJPEG's pool of one would hand every
        // job to a worker and wait for it.
        if (threads > 0)
            opj_codec_set_threads(codec, threads > 1 ? threads : 0);
        return opj_start_compress(codec, image, stream);
    }
    // Where threads are to spare and the image has more than one tile, sets the tiles up to be
    // coded apart, each by a codec of its own, and writes the header before them; false when
    // one codec is to code them in turn (start), or the header could not be written (out.error).
    bool start_apart(const opj_cparameters_t &p, const std::vector<opj_image_cmptparm_t> &comps,
                     OPJ_COLOR_SPACE space, bool alpha) {
        TileCoding apart;
        if (!code_beside_reading() ||
            !apart.prepare(p, *image, comps, space, alpha, tile_threads()))
            return false;
        errno = 0;
        if (std::fwrite(apart.head.data(), 1, apart.head.size(), out.f) != apart.head.size()) {
            out.error = errno != 0 ? errno : EIO;
            return false;
        }
        tiles_apart = std::move(apart);
        return true;
    }
    CWVLError encoder_failure() const {
        if (out.error != 0)
            return failure(WVL_ERR_FILE_WRITE, write_failure());
        return failure(WVL_ERR_ENCODER, "The JPEG 2000 encoder failed" +
                                            (complaint.empty() ? "" : ": " + complaint));
    }
};

void CWVLJP2File::SetKeySize() {}

CWVLJP2FileView::CWVLJP2FileView() = default;

CWVLJP2FileView::~CWVLJP2FileView() {
    delete m_pEncoder;
}

void CWVLJP2FileView::SetCompressClient(WVLKwvCompressClient *client) {
    m_pClient = client;
}

double CWVLJP2FileView::GetStatistic(WVLStatistic which) const {
    switch (which) {
    case WVL_STAT_ACTUAL_COMPRESSION:
        return m_fActualCompression;
    case WVL_STAT_COMPRESSION_SECONDS:
        return m_fCompressionSeconds;
    case WVL_STAT_LINES_DONE:
        return m_nLinesDone;
    }
    return 0;
}

CWVLFile::CWVLFile() = default;

CWVLFile::~CWVLFile() {
    std::free(m_szDatum);
    std::free(m_szProjection);
    std::free(m_szFilename);
}

CWVLError CWVLFile::SetFileInfo(const WVLFileViewFileInfoEx &info) {
    if (info.nSizeX == 0 || info.nSizeY == 0 || info.nBands == 0)
        return failure(WVL_ERR_FILE_INFO, "The KWV image has no cells or no bands");
    // An opacity band (the last, of 1 bit) may follow the colour bands of a pulled file.
    const bool opacity =
        info.pBands != nullptr && info.nBands > 1 && info.pBands[info.nBands - 1].nBits == 1;
    const unsigned colour_bands = info.nBands - (opacity ? 1 : 0);
    if (info.eColorSpace == WVL_COMPRESS_RGB && colour_bands != 3)
        return failure(WVL_ERR_FILE_INFO, "An RGB KWV image has three bands");
    if (info.eColorSpace == WVL_COMPRESS_GREYSCALE && colour_bands != 1)
        return failure(WVL_ERR_FILE_INFO, "A greyscale KWV image has one band");
    m_bands.clear();
    if (info.pBands != nullptr) {
        if (info.eCellType < WVL_CELL_UINT8 || info.eCellType > WVL_CELL_IEEE8)
            return failure(WVL_ERR_FILE_INFO, "The KWV image's cell type is not known");
        for (unsigned b = 0; b < info.nBands; ++b) {
            const WVLFileBandInfo &band = info.pBands[b];
            if (band.nBits < 1 || band.nBits > kWVLMaxBandBits || (band.bSigned && band.nBits < 2))
                return failure(WVL_ERR_FILE_INFO,
                               "A KWV band has from 1 to 24 bits (2 or more when signed)");
            m_bands.push_back(WVLFileBandInfo{band.nBits, band.bSigned, nullptr});
        }
    }
    m_info = info;
    std::free(m_szDatum);
    std::free(m_szProjection);
    m_szDatum = WVLStrdup(info.szDatum ? info.szDatum : "RAW");
    m_szProjection = WVLStrdup(info.szProjection ? info.szProjection : "RAW");
    m_info.szDatum = m_szDatum;
    m_info.szProjection = m_szProjection;
    m_info.pBands = nullptr;
    m_bInfoSet = true;
    return CWVLError(WVL_SUCCESS);
}

CWVLError CWVLFile::Open(const char *szFilename, bool, bool bWrite) {
    if (!bWrite || szFilename == nullptr || *szFilename == '\0')
        return failure(WVL_ERR_ARGUMENT, "KWV files are opened here for writing only");
    if (!m_bInfoSet)
        return failure(WVL_ERR_FILE_INFO, "The KWV image was opened without its file information");
    if (m_pClient == nullptr)
        return open_pulled(szFilename);
    delete m_pEncoder;
    m_pEncoder = new Encoder;
    Encoder &e = *m_pEncoder;
    e.filename = szFilename;
    std::free(m_szFilename);
    m_szFilename = WVLStrdup(szFilename);
    e.width = m_info.nSizeX;
    e.height = m_info.nSizeY;
    e.bands = m_info.nBands;
    e.block_w = m_pClient && m_pClient->nBlockSizeX > 0 ? m_pClient->nBlockSizeX : 64;
    e.block_h = m_pClient && m_pClient->nBlockSizeY > 0 ? m_pClient->nBlockSizeY : 64;
    e.tiles_across = (e.width + e.block_w - 1) / e.block_w;

    e.out.f = std::fopen(szFilename, "wb");
    if (e.out.f == nullptr) {
        const std::string text =
            "Could not create KWV file '" + e.filename + "': " + std::strerror(errno);
        delete m_pEncoder;
        m_pEncoder = nullptr;
        return failure(WVL_ERR_FILE_CREATE, text);
    }

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.cp_disto_alloc = 1;
    const int ratio = m_info.nCompressionRate;
    p.tcp_rates[0] = static_cast<float>(ratio);
    p.irreversible = ratio > 0 ? 1 : 0; // ratio 0: lossless
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = static_cast<int>(e.block_w);
    p.cp_tdy = static_cast<int>(e.block_h);
    p.cblockw_init = static_cast<int>(std::min<uint32_t>(64, e.block_w));
    p.cblockh_init = static_cast<int>(std::min<uint32_t>(64, e.block_h));
    // As many resolutions as the smaller block side has halvings, at most 6.
    int levels = 1;
    for (uint32_t side = std::min(e.block_w, e.block_h); side > 1 && levels < 6; side /= 2)
        ++levels;
    p.numresolution = levels;
    p.tcp_mct = m_info.eColorSpace == WVL_COMPRESS_RGB ? 1 : 0;

    std::vector<opj_image_cmptparm_t> comps(e.bands);
    for (auto &c : comps) {
        std::memset(&c, 0, sizeof c);
        c.dx = 1;
        c.dy = 1;
        c.w = e.width;
        c.h = e.height;
        c.prec = 8;
        c.sgnd = 0;
    }
    const OPJ_COLOR_SPACE space = m_info.eColorSpace == WVL_COMPRESS_RGB ? OPJ_CLRSPC_SRGB
                                  : e.bands == 1                         ? OPJ_CLRSPC_GRAY
                                                                         : OPJ_CLRSPC_UNSPECIFIED;
    e.image = opj_image_tile_create(e.bands, comps.data(), space);
    if (e.image == nullptr) {
        delete m_pEncoder;
        m_pEncoder = nullptr;
        return failure(WVL_ERR_MEMORY, "No memory for the KWV image");
    }
    e.image->x0 = 0;
    e.image->y0 = 0;
    e.image->x1 = e.width;
    e.image->y1 = e.height;

    if (!e.start_apart(p, comps, space, false) && !e.start(&p)) {
        const CWVLError err = e.encoder_failure();
        delete m_pEncoder;
        m_pEncoder = nullptr;
        return err;
    }
    e.float_lines.assign(static_cast<size_t>(e.width) * e.bands, 0.0f);
    e.band_lines.resize(e.bands);
    for (uint32_t b = 0; b < e.bands; ++b)
        e.band_lines[b] = e.float_lines.data() + static_cast<size_t>(b) * e.width;
    e.row.assign(static_cast<size_t>(e.width) * e.block_h * e.bands, 0);
    e.tile.assign(static_cast<size_t>(e.block_w) * e.block_h * e.bands, 0);
    m_nLinesDone = 0;
    return CWVLError(WVL_SUCCESS);
}

CWVLError CWVLFile::Write() {
    if (m_pEncoder != nullptr && m_pEncoder->pulled &&
        (m_pEncoder->codec != nullptr || m_pEncoder->tiles_apart))
        return write_pulled();
    if (m_pEncoder == nullptr || (m_pEncoder->codec == nullptr && !m_pEncoder->tiles_apart) ||
        m_pClient == nullptr || m_pClient->pReadCallback == nullptr)
        return failure(WVL_ERR_NOT_OPEN, "The KWV file was never opened");
    Encoder &e = *m_pEncoder;
    const auto start = std::chrono::steady_clock::now();
    const size_t row_band = static_cast<size_t>(e.width) * e.block_h;
    // Tiles coded apart, or beside the reading a tile row coded while the next is read into a
    // second row.
    std::optional<CodedTiles> apart;
    std::optional<TileCoder> coder;
    std::vector<unsigned char> spare;
    const auto stop_asked = [this] {
        return m_pClient->pCancelCallback && m_pClient->pCancelCallback(m_pClient);
    };
    if (e.tiles_apart) {
        apart.emplace(*e.tiles_apart, e.tile.size(), e.out, stop_asked);
    } else if (code_beside_reading()) {
        coder.emplace();
        spare.assign(e.row.size(), 0);
    }
    // The file abandoned (a close finds nothing open) when the reading stopped, else closed as
    // far as it got; the tiles being coded are done first.
    const auto stop = [&](bool stopped) {
        apart.reset();
        coder.reset();
        if (stopped) {
            delete m_pEncoder;
            m_pEncoder = nullptr;
            return failure(WVL_ERR_READ_STOPPED, "The compression was stopped before its end");
        }
        const CWVLError err = e.encoder_failure();
        e.release();
        return err;
    };
    uint32_t tile_index = 0;
    for (uint32_t top = 0; top < e.height; top += e.block_h) {
        const uint32_t th = std::min(e.block_h, e.height - top);
        unsigned char *row = (coder && (top / e.block_h) % 2 != 0 ? spare : e.row).data();
        for (uint32_t l = 0; l < th; ++l) {
            if (stop_asked() || !m_pClient->pReadCallback(m_pClient, top + l, e.band_lines.data()))
                return stop(true);
            for (uint32_t b = 0; b < e.bands; ++b) {
                unsigned char *dst = row + b * row_band + static_cast<size_t>(l) * e.width;
                const float *src = e.band_lines[b];
                for (uint32_t c = 0; c < e.width; ++c)
                    dst[c] = to_sample(src[c]);
            }
        }
        // Tile `tx` of the row, band after band, into `dst`; its bytes.
        const auto cut = [&e, row, row_band, th](uint32_t tx, unsigned char *dst) {
            const uint32_t left = tx * e.block_w;
            const uint32_t tw = std::min(e.block_w, e.width - left);
            unsigned char *const first = dst;
            for (uint32_t b = 0; b < e.bands; ++b)
                for (uint32_t l = 0; l < th; ++l) {
                    std::memcpy(dst, row + b * row_band + static_cast<size_t>(l) * e.width + left,
                                tw);
                    dst += tw;
                }
            return static_cast<size_t>(dst - first);
        };
        if (apart) {
            for (uint32_t tx = 0; tx < e.tiles_across; ++tx) {
                unsigned char *tile = apart->buffer(tile_index + tx);
                if (tile == nullptr)
                    return stop(apart->was_cancelled());
                apart->code(tile_index + tx, cut(tx, tile));
            }
        } else {
            const auto code_row = [&e, cut, first = tile_index] {
                for (uint32_t tx = 0; tx < e.tiles_across; ++tx) {
                    const size_t bytes = cut(tx, e.tile.data());
                    if (!opj_write_tile(e.codec, first + tx, e.tile.data(),
                                        static_cast<OPJ_UINT32>(bytes), e.stream))
                        return false;
                }
                return true;
            };
            if (coder ? !coder->code(code_row) : !code_row())
                return stop(false);
        }
        tile_index += e.tiles_across;
        m_nLinesDone = top + th;
        if (m_pClient->pStatusCallback)
            m_pClient->pStatusCallback(m_pClient, m_nLinesDone);
    }
    if (apart) {
        if (!apart->finish(tile_index) || e.out.error != 0)
            return stop(apart->was_cancelled());
        apart.reset();
    } else {
        if (coder && !coder->finish())
            return stop(false);
        coder.reset();
        if (!opj_end_compress(e.codec, e.stream) || e.out.error != 0)
            return stop(false);
    }
    e.written = true;
    m_fCompressionSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return CWVLError(WVL_SUCCESS);
}

CWVLError CWVLFile::Close(bool) {
    if (m_pEncoder == nullptr)
        return failure(WVL_ERR_NOT_OPEN, "The KWV file was never opened");
    Encoder &e = *m_pEncoder;
    CWVLError result(WVL_SUCCESS);
    if (e.pulled) {
        if (e.written && e.out.f != nullptr) {
            if (e.stream != nullptr)
                opj_stream_destroy(e.stream);
            e.stream = nullptr;
            errno = 0;
            const std::vector<unsigned char> gml = gml_box(m_info);
            if ((!gml.empty() && (std::fseek(e.out.f, 0, SEEK_END) != 0 ||
                                  std::fwrite(gml.data(), 1, gml.size(), e.out.f) != gml.size())) ||
                std::fflush(e.out.f) != 0) {
                e.out.error = errno != 0 ? errno : EIO;
                result = failure(WVL_ERR_FILE_WRITE, e.write_failure());
            }
            if (std::fclose(e.out.f) != 0 && result.GetErrorNum() == WVL_SUCCESS) {
                e.out.error = errno != 0 ? errno : EIO;
                result = failure(WVL_ERR_FILE_WRITE, e.write_failure());
            }
            e.out.f = nullptr;
            m_nOutputBytes = static_cast<int64_t>(WVLFileSizeBytes(e.filename.c_str()));
        }
        // A pulled file that was stopped or failed is closed as far as it got.
        e.release();
        delete m_pEncoder;
        m_pEncoder = nullptr;
        return result;
    }
    if (e.written && e.out.f != nullptr) {
        if (e.stream != nullptr)
            opj_stream_destroy(e.stream);
        e.stream = nullptr;
        char text[1024];
        std::string body;
        std::snprintf(text, sizeof text,
                      "OriginX=%.17g\nOriginY=%.17g\nCellIncrementX=%.17g\nCellIncrementY=%.17g\n"
                      "CellSizeUnits=%d\n",
                      m_info.fOriginX, m_info.fOriginY, m_info.fCellIncrementX,
                      m_info.fCellIncrementY, static_cast<int>(m_info.eCellSizeUnits));
        body = text;
        body +=
            std::string("Datum=") + m_info.szDatum + "\nProjection=" + m_info.szProjection + "\n";
        std::vector<unsigned char> box(8 + 16 + body.size());
        put_be32(box.data(), static_cast<uint32_t>(box.size()));
        std::memcpy(box.data() + 4, "uuid", 4);
        std::memcpy(box.data() + 8, kWVLGeorefUuid, 16);
        std::memcpy(box.data() + 24, body.data(), body.size());
        errno = 0;
        if (std::fseek(e.out.f, 0, SEEK_END) != 0 ||
            std::fwrite(box.data(), 1, box.size(), e.out.f) != box.size() ||
            std::fflush(e.out.f) != 0) {
            e.out.error = errno != 0 ? errno : EIO;
            result = failure(WVL_ERR_FILE_WRITE, e.write_failure());
        }
        if (std::fclose(e.out.f) != 0 && result.GetErrorNum() == WVL_SUCCESS) {
            e.out.error = errno != 0 ? errno : EIO;
            result = failure(WVL_ERR_FILE_WRITE, e.write_failure());
        }
        e.out.f = nullptr;
        const uint64_t size = WVLFileSizeBytes(e.filename.c_str());
        if (size > 0)
            m_fActualCompression =
                static_cast<double>(e.width) * e.height * e.bands / static_cast<double>(size);
    }
    e.release();
    delete m_pEncoder;
    m_pEncoder = nullptr;
    return result;
}

CWVLError CWVLFile::WriteReadLine(uint32_t, void **) {
    return failure(WVL_ERR_READ_STOPPED, "The KWV file has no source of lines");
}

void CWVLFile::WriteStatus(uint32_t) {}

bool CWVLFile::WriteCancel() {
    return false;
}

CWVLError CWVLFile::GetStatistic(int statistic, int64_t &value) const {
    if (statistic == WVL_STATISTIC_COMPRESSION_MS) {
        value = m_nCompressionMs;
        return CWVLError(WVL_SUCCESS);
    }
    if (statistic == WVL_STATISTIC_OUTPUT_BYTES) {
        value = m_nOutputBytes;
        return CWVLError(WVL_SUCCESS);
    }
    return failure(WVL_ERR_ARGUMENT, "No such statistic of a KWV file");
}

namespace {

size_t cell_bytes(int32_t type) {
    switch (type) {
    case WVL_CELL_UINT8:
    case WVL_CELL_INT8:
        return 1;
    case WVL_CELL_UINT16:
    case WVL_CELL_INT16:
        return 2;
    case WVL_CELL_UINT32:
    case WVL_CELL_INT32:
    case WVL_CELL_IEEE4:
        return 4;
    default:
        return 8;
    }
}

// One band's line of `cells` values of `type` into `n` samples of `bytes` each, clamped to the
// band's range.
template <class In>
void put_samples(const In *in, uint32_t cells, int64_t low, int64_t high, int bytes, bool sgnd,
                 unsigned char *out) {
    auto value = [&](uint32_t i) -> int64_t {
        if constexpr (std::is_floating_point_v<In>) {
            const double v = static_cast<double>(in[i]);
            if (!(v == v))
                return 0;
            if (v <= static_cast<double>(low))
                return low;
            if (v >= static_cast<double>(high))
                return high;
            return static_cast<int64_t>(std::nearbyint(v));
        } else {
            const auto v = static_cast<int64_t>(in[i]);
            return v < low ? low : v > high ? high : v;
        }
    };
    if (bytes == 1) {
        if (sgnd)
            for (uint32_t i = 0; i < cells; ++i)
                reinterpret_cast<int8_t *>(out)[i] = static_cast<int8_t>(value(i));
        else
            for (uint32_t i = 0; i < cells; ++i)
                out[i] = static_cast<uint8_t>(value(i));
    } else if (bytes == 2) {
        if (sgnd)
            for (uint32_t i = 0; i < cells; ++i) {
                const auto v = static_cast<int16_t>(value(i));
                std::memcpy(out + 2 * i, &v, 2);
            }
        else
            for (uint32_t i = 0; i < cells; ++i) {
                const auto v = static_cast<uint16_t>(value(i));
                std::memcpy(out + 2 * i, &v, 2);
            }
    } else {
        for (uint32_t i = 0; i < cells; ++i) {
            const auto v = static_cast<int32_t>(value(i));
            std::memcpy(out + 4 * i, &v, 4);
        }
    }
}

void put_line(int32_t type, const void *in, uint32_t cells, int64_t low, int64_t high, int bytes,
              bool sgnd, unsigned char *out) {
    switch (type) {
    case WVL_CELL_UINT8:
        if (bytes == 1 && !sgnd && low == 0 && high == 255) {
            std::memcpy(out, in, cells);
            return;
        }
        return put_samples(static_cast<const uint8_t *>(in), cells, low, high, bytes, sgnd, out);
    case WVL_CELL_UINT16:
        return put_samples(static_cast<const uint16_t *>(in), cells, low, high, bytes, sgnd, out);
    case WVL_CELL_UINT32:
        return put_samples(static_cast<const uint32_t *>(in), cells, low, high, bytes, sgnd, out);
    case WVL_CELL_UINT64:
        return put_samples(static_cast<const uint64_t *>(in), cells, low, high, bytes, sgnd, out);
    case WVL_CELL_INT8:
        return put_samples(static_cast<const int8_t *>(in), cells, low, high, bytes, sgnd, out);
    case WVL_CELL_INT16:
        return put_samples(static_cast<const int16_t *>(in), cells, low, high, bytes, sgnd, out);
    case WVL_CELL_INT32:
        return put_samples(static_cast<const int32_t *>(in), cells, low, high, bytes, sgnd, out);
    case WVL_CELL_INT64:
        return put_samples(static_cast<const int64_t *>(in), cells, low, high, bytes, sgnd, out);
    case WVL_CELL_IEEE4:
        return put_samples(static_cast<const float *>(in), cells, low, high, bytes, sgnd, out);
    default:
        return put_samples(static_cast<const double *>(in), cells, low, high, bytes, sgnd, out);
    }
}

// A JP2 box of `type` around `body`.
void append_box(std::vector<unsigned char> &out, const char *type,
                const std::vector<unsigned char> &body) {
    const size_t at = out.size();
    out.resize(at + 8);
    put_be32(out.data() + at, static_cast<uint32_t>(8 + body.size()));
    std::memcpy(out.data() + at + 4, type, 4);
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<unsigned char> text_bytes(const std::string &text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// The GMLJP2 box of a projected georeference that names an EPSG code: a rectified grid whose
// origin is the centre of the top-left cell. Empty when there is none (the dataset header beside
// the file georeferences it then).
std::vector<unsigned char> gml_box(const WVLFileViewFileInfoEx &info) {
    int epsg = 0;
    if (info.eCellSizeUnits == CELL_UNITS_DEGREES || info.szProjection == nullptr ||
        info.szDatum == nullptr ||
        CWVLJP2FileView::GetEPSGCode(info.szProjection, info.szDatum, &epsg).GetErrorNum() != 0 ||
        epsg <= 0)
        return {};
    char text[3072];
    const std::string srs = "urn:ogc:def:crs:EPSG::" + std::to_string(epsg);
    std::snprintf(
        text, sizeof text,
        "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.opengis.net/gml "
        "http://schemas.opengis.net/gml/3.1.1/profiles/gmlJP2Profile/1.0.0/gmlJP2Profile.xsd\">\n"
        "  <gml:boundedBy><gml:Null>withheld</gml:Null></gml:boundedBy>\n"
        "  <gml:featureMember>\n    <gml:FeatureCollection>\n      <gml:featureMember>\n"
        "        <gml:RectifiedGridCoverage dimension=\"2\" gml:id=\"RGC0001\">\n"
        "          <gml:rectifiedGridDomain>\n"
        "            <gml:RectifiedGrid dimension=\"2\">\n"
        "              <gml:limits><gml:GridEnvelope><gml:low>0 0</gml:low>"
        "<gml:high>%u %u</gml:high></gml:GridEnvelope></gml:limits>\n"
        "              <gml:axisName>x</gml:axisName><gml:axisName>y</gml:axisName>\n"
        "              <gml:origin><gml:Point gml:id=\"P0001\" srsName=\"%s\">"
        "<gml:pos>%.17g %.17g</gml:pos></gml:Point></gml:origin>\n"
        "              <gml:offsetVector srsName=\"%s\">%.17g 0</gml:offsetVector>\n"
        "              <gml:offsetVector srsName=\"%s\">0 %.17g</gml:offsetVector>\n"
        "            </gml:RectifiedGrid>\n          </gml:rectifiedGridDomain>\n"
        "          <gml:rangeSet><gml:File><gml:fileName>gmljp2://codestream/0</gml:fileName>"
        "<gml:fileStructure>Record Interleaved</gml:fileStructure></gml:File></gml:rangeSet>\n"
        "        </gml:RectifiedGridCoverage>\n      </gml:featureMember>\n"
        "    </gml:FeatureCollection>\n  </gml:featureMember>\n</gml:FeatureCollection>\n",
        info.nSizeX - 1, info.nSizeY - 1, srs.c_str(), info.fOriginX + info.fCellIncrementX / 2,
        info.fOriginY + info.fCellIncrementY / 2, srs.c_str(), info.fCellIncrementX, srs.c_str(),
        info.fCellIncrementY);
    std::vector<unsigned char> label, xml, inner, outer, box;
    append_box(label, "lbl ", text_bytes("gml.root-instance"));
    append_box(xml, "xml ", text_bytes(text));
    inner = label;
    inner.insert(inner.end(), xml.begin(), xml.end());
    std::vector<unsigned char> data_label;
    append_box(data_label, "lbl ", text_bytes("gml.data"));
    outer = data_label;
    append_box(outer, "asoc", inner);
    append_box(box, "asoc", outer);
    return box;
}

// Lines of a strip tile: the whole image up to this many.
constexpr uint32_t kStripLines = 256;

} // namespace

CWVLError CWVLFile::open_pulled(const char *szFilename) {
    if (m_bands.size() != m_info.nBands)
        return failure(WVL_ERR_FILE_INFO, "The KWV image was opened without its band information");
    delete m_pEncoder;
    m_pEncoder = new Encoder;
    Encoder &e = *m_pEncoder;
    e.pulled = true;
    e.filename = szFilename;
    std::free(m_szFilename);
    m_szFilename = WVLStrdup(szFilename);
    e.width = m_info.nSizeX;
    e.height = m_info.nSizeY;
    e.bands = m_info.nBands;
    e.block_w = e.width;
    e.block_h = std::min(e.height, kStripLines);
    e.tiles_across = 1;
    const bool opacity =
        e.bands > 1 && m_bands.back().nBits == 1 &&
        (m_info.eColorSpace == WVL_COMPRESS_RGB || m_info.eColorSpace == WVL_COMPRESS_GREYSCALE);
    e.opacity = opacity;
    unsigned data_bits = 0;
    for (unsigned b = 0; b < e.bands; ++b) {
        const int bits = m_bands[b].nBits; // the opacity band's 1: its samples are 0 or 1
        const bool sgnd = m_bands[b].bSigned;
        e.sample_bytes.push_back(bits <= 8 ? 1 : bits <= 16 ? 2 : 4);
        e.is_signed.push_back(sgnd);
        e.low.push_back(sgnd ? -(int64_t{1} << (bits - 1)) : 0);
        e.high.push_back(sgnd ? (int64_t{1} << (bits - 1)) - 1 : (int64_t{1} << bits) - 1);
        if (!(opacity && b + 1 == e.bands))
            data_bits += static_cast<unsigned>(bits);
    }

    e.out.f = std::fopen(szFilename, "wb");
    if (e.out.f == nullptr) {
        const std::string text =
            "Could not create KWV file '" + e.filename + "': " + std::strerror(errno);
        delete m_pEncoder;
        m_pEncoder = nullptr;
        return failure(WVL_ERR_FILE_CREATE, text);
    }

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.cp_disto_alloc = 1;
    const int ratio = m_info.nCompressionRate;
    if (ratio <= 1) {
        p.tcp_rates[0] = 0; // lossless
        p.irreversible = 0;
    } else {
        // OpenJPEG sizes its rate by the first band's bits times the bands; the ratio is meant
        // of the data bands alone.
        p.tcp_rates[0] = static_cast<float>(static_cast<double>(ratio) * e.bands *
                                            m_bands[0].nBits / std::max(1u, data_bits));
        p.irreversible = 1;
    }
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = static_cast<int>(e.block_w);
    p.cp_tdy = static_cast<int>(e.block_h);
    int levels = 1;
    for (uint32_t side = std::min(e.block_w, e.block_h); side > 1 && levels < 6; side /= 2)
        ++levels;
    p.numresolution = levels;
    const bool rgb = m_info.eColorSpace == WVL_COMPRESS_RGB && e.bands >= 3 &&
                     m_bands[0].nBits == m_bands[1].nBits && m_bands[1].nBits == m_bands[2].nBits;
    p.tcp_mct = rgb ? 1 : 0;

    std::vector<opj_image_cmptparm_t> comps(e.bands);
    for (unsigned b = 0; b < e.bands; ++b) {
        opj_image_cmptparm_t &c = comps[b];
        std::memset(&c, 0, sizeof c);
        c.dx = 1;
        c.dy = 1;
        c.w = e.width;
        c.h = e.height;
        c.prec = opacity && b + 1 == e.bands ? 8 : m_bands[b].nBits;
        c.sgnd = m_bands[b].bSigned ? 1 : 0;
    }
    const OPJ_COLOR_SPACE space = m_info.eColorSpace == WVL_COMPRESS_RGB ? OPJ_CLRSPC_SRGB
                                  : m_info.eColorSpace == WVL_COMPRESS_GREYSCALE
                                      ? OPJ_CLRSPC_GRAY
                                      : OPJ_CLRSPC_UNSPECIFIED;
    e.image = opj_image_tile_create(e.bands, comps.data(), space);
    if (e.image == nullptr) {
        delete m_pEncoder;
        m_pEncoder = nullptr;
        return failure(WVL_ERR_MEMORY, "No memory for the KWV image");
    }
    e.image->x0 = 0;
    e.image->y0 = 0;
    e.image->x1 = e.width;
    e.image->y1 = e.height;
    if (opacity)
        e.image->comps[e.bands - 1].alpha = 1; // written as the opacity channel (cdef)

    if (!e.start_apart(p, comps, space, opacity) && !e.start(&p)) {
        const CWVLError err = e.encoder_failure();
        delete m_pEncoder;
        m_pEncoder = nullptr;
        return err;
    }
    size_t tile_bytes = 0;
    for (unsigned b = 0; b < e.bands; ++b)
        tile_bytes += static_cast<size_t>(e.sample_bytes[b]) * e.width * e.block_h;
    e.tile.assign(tile_bytes, 0);
    e.row.assign(cell_bytes(m_info.eCellType) * e.width * e.bands, 0);
    m_nLinesDone = 0;
    m_nCompressionMs = 0;
    m_nOutputBytes = 0;
    return CWVLError(WVL_SUCCESS);
}

CWVLError CWVLFile::write_pulled() {
    Encoder &e = *m_pEncoder;
    const auto start = std::chrono::steady_clock::now();
    const size_t line_bytes = cell_bytes(m_info.eCellType) * e.width;
    std::vector<void *> buffers(e.bands);
    for (uint32_t b = 0; b < e.bands; ++b)
        buffers[b] = e.row.data() + b * line_bytes;
    // Strips coded apart, or beside the reading a strip coded while the next is read into a
    // second one.
    std::optional<CodedTiles> apart;
    std::optional<TileCoder> coder;
    std::vector<unsigned char> spare;
    if (e.tiles_apart) {
        apart.emplace(*e.tiles_apart, e.tile.size(), e.out, [this] { return WriteCancel(); });
    } else if (code_beside_reading()) {
        coder.emplace();
        spare.assign(e.tile.size(), 0);
    }
    auto abandon = [&](const CWVLError &err) {
        apart.reset(); // the tiles being coded are done first
        coder.reset();
        e.release(); // the partial file stays as far as it got
        return err;
    };
    const auto apart_failure = [&] {
        return apart->was_cancelled() ? failure(WVL_ERR_CANCELLED, "The compression was cancelled")
                                      : e.encoder_failure();
    };
    uint32_t tile_index = 0;
    for (uint32_t top = 0; top < e.height; top += e.block_h, ++tile_index) {
        const uint32_t th = std::min(e.block_h, e.height - top);
        unsigned char *tile = apart ? apart->buffer(tile_index)
                                    : (coder && tile_index % 2 != 0 ? spare : e.tile).data();
        if (tile == nullptr)
            return abandon(apart_failure());
        for (uint32_t l = 0; l < th; ++l) {
            const uint32_t line = top + l;
            if (WriteCancel())
                return abandon(failure(WVL_ERR_CANCELLED, "The compression was cancelled"));
            (void)GetFileInfo();
            const CWVLError got = WriteReadLine(line, buffers.data());
            if (got.GetErrorNum() != WVL_SUCCESS) {
                char text[96];
                std::snprintf(text, sizeof text, "Line %u of the image could not be read", line);
                return abandon(failure(got.GetErrorNum(), text));
            }
            unsigned char *dst = tile;
            for (uint32_t b = 0; b < e.bands; ++b) {
                const size_t band_line = static_cast<size_t>(e.sample_bytes[b]) * e.width;
                unsigned char *out = dst + band_line * l;
                put_line(m_info.eCellType, buffers[b], e.width, e.low[b], e.high[b],
                         e.sample_bytes[b], e.is_signed[b], out);
                if (e.opacity && b + 1 == e.bands)
                    for (uint32_t c = 0; c < e.width; ++c)
                        out[c] = out[c] != 0 ? 255 : 0;
                dst += band_line * th;
            }
            m_nLinesDone = line + 1;
            WriteStatus(line);
        }
        size_t bytes = 0;
        for (uint32_t b = 0; b < e.bands; ++b)
            bytes += static_cast<size_t>(e.sample_bytes[b]) * e.width * th;
        if (apart) {
            apart->code(tile_index, bytes);
            continue;
        }
        const auto code_tile = [&e, tile_index, tile, bytes] {
            return opj_write_tile(e.codec, tile_index, tile, static_cast<OPJ_UINT32>(bytes),
                                  e.stream) != 0;
        };
        if (coder ? !coder->code(code_tile) : !code_tile())
            return abandon(e.encoder_failure());
    }
    if (apart) {
        if (!apart->finish(tile_index) || e.out.error != 0)
            return abandon(apart_failure());
        apart.reset();
    } else {
        if (coder && !coder->finish())
            return abandon(e.encoder_failure());
        coder.reset();
        if (!opj_end_compress(e.codec, e.stream) || e.out.error != 0)
            return abandon(e.encoder_failure());
    }
    e.written = true;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    m_nCompressionMs = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    m_fCompressionSeconds = std::chrono::duration<double>(elapsed).count();
    return CWVLError(WVL_SUCCESS);
}

extern "C" void *WVLMalloc(size_t size, bool bClear) {
    return bClear ? std::calloc(1, size > 0 ? size : 1) : std::malloc(size > 0 ? size : 1);
}

extern "C" char *WVLStrdup(const char *text) {
    const size_t n = text ? std::strlen(text) : 0;
    auto *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr)
        return nullptr;
    if (n > 0)
        std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

void WVLFreeClient(WVLKwvCompressClient *client) {
    if (client == nullptr)
        return;
    std::free(client->szInputFilename);
    std::free(client->szOutputFilename);
    std::free(client->szDatum);
    std::free(client->szProjection);
    std::free(client);
}

void WVLkwvSetConfig(int key, int value) {
    if (key == WVL_CONFIG_ENCODER_THREADS)
        g_encoder_threads = std::max(0, value);
}

uint64_t WVLFileSizeBytes(const char *szFilename) {
    struct stat st {};
    if (szFilename == nullptr || ::stat(szFilename, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

const char *WVLGetErrorText(int code) {
    return WVLGetLastErrorText(static_cast<WVLError>(code));
}

char *WVLFormatSizeText(uint64_t bytes, char *text, std::size_t size) {
    if (text == nullptr || size == 0)
        return text;
    if (bytes < 1024) {
        std::snprintf(text, size, "%llu bytes", static_cast<unsigned long long>(bytes));
        return text;
    }
    static const char *const kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // A value that would show as 1000 or more moves on to the next unit.
    while (value >= 999.5 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024.0;
        ++unit;
    }
    const int decimals = value < 9.995 ? 2 : value < 99.95 ? 1 : 0;
    std::snprintf(text, size, "%.*f %s", decimals, value, kUnits[unit]);
    return text;
}
