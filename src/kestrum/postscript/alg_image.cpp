// Algorithm images of map compositions: the algorithm named by the item is sized to the item's
// box, rendered by the processing engine and written as a hexadecimal PostScript image.

#include "kestrum/postscript/map_compose.h"

#include "param_text.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/cpu_features.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/map_file_names.h"
#include "kestrum/postscript/vector_draw.h"
#include "kestrum/records/algorithm.h"
#include "ps_errors.h"

#include <immintrin.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kestrum::postscript::trimmed;

// Each byte value as its two lowercase hexadecimal digits, in the order they are written; white
// is never written as ff, so 255 is written as fe.
struct HexPairs {
    char pair[256][2];
    constexpr HexPairs() : pair() {
        constexpr char digits[] = "0123456789abcdef";
        for (unsigned v = 0; v < 256; ++v) {
            const unsigned w = v == 255 ? 254 : v;
            pair[v][0] = digits[w >> 4];
            pair[v][1] = digits[w & 15];
        }
    }
};
constexpr HexPairs kHexPairs;

inline char *hex_byte(char *out, unsigned v) {
    std::memcpy(out, kHexPairs.pair[v], 2);
    return out + 2;
}

inline unsigned grey_of(uint32_t cell) {
    const unsigned r = (cell >> 16) & 255, g = (cell >> 8) & 255, b = cell & 255;
    return (77 * r + 150 * g + 29 * b) >> 8;
}

// Bytes (at most 254 each, in each 128-bit lane) as their hexadecimal digits: the digits of the
// lane's first eight bytes in `first`, of its last eight in `second`.
__attribute__((target("avx2"))) inline void hex_digits_avx2(__m256i bytes, __m256i *first,
                                                            __m256i *second) {
    const __m256i digits = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a',
                                            'b', 'c', 'd', 'e', 'f', '0', '1', '2', '3', '4', '5',
                                            '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
    const __m256i nibble = _mm256_set1_epi8(15);
    const __m256i high =
        _mm256_shuffle_epi8(digits, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble));
    const __m256i low = _mm256_shuffle_epi8(digits, _mm256_and_si256(bytes, nibble));
    *first = _mm256_unpacklo_epi8(high, low);
    *second = _mm256_unpackhi_epi8(high, low);
}

// Eight cells at a time as red, green and blue digits (48 characters); returns the cells done.
__attribute__((target("avx2"))) int colour_hex_avx2(const uint32_t *cells, int count, char *out) {
    // Within each lane, the red, green and blue bytes of its four cells in that order, then
    // zeros.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i top = _mm256_set1_epi8(static_cast<char>(254));
    int i = 0;
    for (; i + 8 <= count; i += 8, out += 48) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells + i));
        const __m256i rgb = _mm256_min_epu8(_mm256_shuffle_epi8(v, order), top);
        __m256i first, second;
        hex_digits_avx2(rgb, &first, &second);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(first));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_castsi256_si128(second));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 24), _mm256_extracti128_si256(first, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 40),
                         _mm256_extracti128_si256(second, 1));
    }
    return i;
}

// Eight cells' greys in the 32-bit lanes, the weighted sum of the plain code.
__attribute__((target("avx2"))) inline __m256i greys_avx2(const uint32_t *cells) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cells));
    const __m256i rb = _mm256_madd_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x00FF00FF)),
                                         _mm256_set1_epi32((77 << 16) | 29));
    const __m256i g = _mm256_madd_epi16(
        _mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(255)), _mm256_set1_epi32(150));
    return _mm256_srli_epi32(_mm256_add_epi32(rb, g), 8);
}

// Sixteen cells at a time as grey digits (32 characters); returns the cells done.
__attribute__((target("avx2"))) int grey_hex_avx2(const uint32_t *cells, int count, char *out) {
    const __m256i top = _mm256_set1_epi8(static_cast<char>(254));
    int i = 0;
    for (; i + 16 <= count; i += 16, out += 32) {
        // Sixteen 32-bit greys packed to bytes: the packs interleave the lanes, the permute puts
        // the four groups of four back in order.
        const __m256i words = _mm256_packus_epi32(greys_avx2(cells + i), greys_avx2(cells + i + 8));
        const __m256i packed = _mm256_packus_epi16(words, words);
        const __m256i ordered =
            _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5));
        // The sixteen greys are now the first 16 bytes; the digit step reads the first eight
        // bytes of each lane, so the second eight go to the second lane.
        const __m256i spread =
            _mm256_min_epu8(_mm256_permute4x64_epi64(ordered, _MM_SHUFFLE(1, 1, 1, 0)), top);
        __m256i first, second;
        hex_digits_avx2(spread, &first, &second);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(first));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm256_extracti128_si256(first, 1));
    }
    return i;
}

// The algorithm error with the algorithm item's explanation added.
int cannot_open_algorithm(int code) {
    return kestrum::postscript::append_error_detail(
        code, "Algorithm map object could not open algorithm");
}

} // namespace

extern "C" {

int alg_image_hex_line(const uint32_t *cells, int count, int grey, char *out) {
    int i = 0;
    if (kestrum::cpu::has(kestrum::cpu::Feature::avx2))
        i = grey ? grey_hex_avx2(cells, count, out) : colour_hex_avx2(cells, count, out);
    char *p = out + static_cast<ptrdiff_t>(i) * (grey ? 2 : 6);
    for (; i < count; ++i) {
        if (grey) {
            p = hex_byte(p, grey_of(cells[i]));
        } else {
            p = hex_byte(p, (cells[i] >> 16) & 255);
            p = hex_byte(p, (cells[i] >> 8) & 255);
            p = hex_byte(p, cells[i] & 255);
        }
    }
    return static_cast<int>(p - out);
}

int GetAlgParameters(const LegendRule *rule, const char *parent, int *grey, char **path) {
    *grey = 0;
    *path = nullptr;
    for (int i = 0; i < rule->nr_params; ++i) {
        const UserParameter &p = rule->params[i];
        const std::string name = trimmed(p.Name);
        if (KSS_strcasecmp(name.c_str(), "AlgorithmName") == 0) {
            safe_free(*path);
            *path = nullptr;
            if (int rc = map_comp_data_long_fspec(p.Default, path, ".alg", parent); rc != 0)
                return rc;
        } else if (KSS_strcasecmp(name.c_str(), "GrayscaleImage") == 0) {
            *grey = KSS_strcasecmp(p.Default ? p.Default : "", "YES") == 0;
        }
    }
    if (*path == nullptr || (*path)[0] == '\0') {
        safe_free(*path);
        *path = nullptr;
        return kss_error::internal_error("Algorithm name must be specified");
    }
    return 0;
}

int calculate_alg_size(psinfo *ps, const VectorObject *object, Algorithm *algorithm, int *width,
                       int *height) {
    const LinkInitData *link = ps->link;
    if (link != nullptr && link->DotsPerInchAcross != 0 && link->DotsPerInchDown != 0) {
        int blx, bly, trx, try_;
        if (int rc = get_map_item_bbox(ps, object, &blx, &bly, &trx, &try_); rc != 0)
            return rc;
        ksm_rethink_alg(algorithm, trx - blx + 1, try_ - bly + 1, link->DotsPerInchAcross,
                        link->DotsPerInchDown);
        if (int rc = adjust_for_aspect(algorithm, link->DotsPerInchAcross, link->DotsPerInchDown);
            rc != 0)
            return rc;
    }
    *width = algorithm->OutputWidth;
    *height = algorithm->OutputHeight;
    algorithm->Colour24Flag = 1; // packed red, green and blue, not palette indices
    setup_color24(algorithm);
    return 0;
}

int SendPreGS(psinfo *ps, const VectorObject *, int grey, const Algorithm *algorithm) {
    const int w = algorithm->OutputWidth, h = algorithm->OutputHeight;
    KSMPSprintf(ps, "/KSM_ALGORITHM_EPS 1 def\n");
    KSMPSprintf(ps, "KSM_BBOX_BLX KSM_BBOX_BLY translate\n");
    KSMPSprintf(ps, "/picstr %d string def\n", grey ? w : 3 * w);
    KSMPSprintf(ps, "gsave\n");
    KSMPSprintf(ps, "%d %d scale\n", w, h);
    KSMPSprintf(ps, "%d %d %d\n", w, h, 8);
    KSMPSprintf(ps, "[ %d 0 0 -%d 0 %d ]\n", w, h, h);
    KSMPSprintf(ps, "{ currentfile picstr readhexstring pop }\n");
    if (grey)
        KSMPSprintf(ps, "image\n");
    else
        KSMPSprintf(ps, "false 3\ncolorimage\n");
    return 0;
}

int process_alg_to_gs(psinfo *ps, Algorithm *algorithm, int grey) {
    if (int rc = PE_initialise(nullptr); rc != 0)
        return rc;
    char *error = nullptr;
    VDataset *vds = vds_open_alg_rgbh(algorithm, &error);
    // The engine's dataset is closed on every way out, a failed write's unwinding included.
    struct Closer {
        VDataset *&vds;
        ~Closer() {
            if (vds != nullptr)
                vds_close(&vds);
        }
    } closer{vds};
    if (vds == nullptr) {
        kss_error::internal_error(error ? error : "The algorithm could not be opened");
        safe_free(error);
        return 1;
    }
    const int w = algorithm->OutputWidth, h = algorithm->OutputHeight;
    std::vector<uint32_t> line(static_cast<size_t>(w > 0 ? w : 1));
    // The digits of many lines are handed to the writer at once: a file takes a few large writes
    // at a fraction of the cost of a write a line.
    constexpr size_t kBatch = size_t{1} << 18;
    const size_t line_text = static_cast<size_t>(w > 0 ? w : 1) * 6;
    std::vector<char> text(kBatch + line_text);
    size_t filled = 0;
    void *buffers[1] = {line.data()};
    for (int y = 0; y < h; ++y) {
        const int rc = vds_read(vds, buffers, nullptr, 0);
        if (rc != 0) {
            if (filled > 0)
                KSMPSwrite(ps, text.data(), static_cast<int>(filled));
            kss_error::internal_error(rc > 0 && vds_error_text(vds) ? vds_error_text(vds)
                                                                    : "Too few lines rendered");
            return rc > 0 ? rc : 1;
        }
        filled +=
            static_cast<size_t>(alg_image_hex_line(line.data(), w, grey, text.data() + filled));
        if (filled >= kBatch || y == h - 1) {
            KSMPSwrite(ps, text.data(), static_cast<int>(filled));
            filled = 0;
        }
    }
    return 0;
}

int SendPostGS(psinfo *ps) {
    KSMPSprintf(ps, "grestore\n");
    KSMPSprintf(ps, "KSM_BBOX_BLX neg KSM_BBOX_BLY neg translate\n");
    KSMPSprintf(ps, "\n");
    KSMPSprintf(ps, "%%%%Trailer\n");
    return 0;
}

int gen_alg_image_ps(psinfo *ps, const LegendRule *rule, const VectorObject *object, double tlx,
                     double tly, double brx, double bry, const char *parent) {
    const int kind = ps->link ? ps->link->coordspace.coordinate_type : CoordSys_EN;
    if (!DBBoxIntersect(ps, kind, tlx, tly, brx, bry, object)) {
        KSMPSprintf(ps, "/KSM_ALGORITHM_EPS 1 def\n");
        return 0;
    }
    int grey = 0;
    char *path = nullptr;
    if (int rc = GetAlgParameters(rule, parent, &grey, &path); rc != 0) {
        safe_free(path);
        return cannot_open_algorithm(rc);
    }
    Algorithm *read = nullptr;
    int rc = eg_algorithm(&read, path);
    safe_free(path);
    // Freed on every way out, a failed write's unwinding of the generation included.
    const std::unique_ptr<Algorithm, void (*)(Algorithm *)> algorithm(
        read, [](Algorithm *a) { ef_algorithm(a); });
    if (rc != 0)
        return rc;
    int w = 0, h = 0;
    if ((rc = calculate_alg_size(ps, object, algorithm.get(), &w, &h)) == 0) {
        SendPreGS(ps, object, grey, algorithm.get());
        rc = process_alg_to_gs(ps, algorithm.get(), grey);
        if (rc == 0)
            SendPostGS(ps);
    }
    return rc;
}

} // extern "C"
