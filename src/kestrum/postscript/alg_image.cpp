// Algorithm images of map compositions: the algorithm named by the item is sized to the item's
// box, rendered by the processing engine and written as a hexadecimal PostScript image.

#include "kestrum/postscript/map_compose.h"

#include "param_text.h"

#include "kestrum/algorithms/alg_extents.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/map_file_names.h"
#include "kestrum/postscript/vector_draw.h"
#include "kestrum/records/algorithm.h"
#include "ps_errors.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using kestrum::postscript::trimmed;

constexpr char kHex[] = "0123456789abcdef";

inline char *hex_byte(char *out, unsigned v) {
    if (v == 255)
        v = 254; // white is never written as ff
    out[0] = kHex[v >> 4];
    out[1] = kHex[v & 15];
    return out + 2;
}

// The algorithm error with the algorithm item's explanation added.
int cannot_open_algorithm(int code) {
    return kestrum::postscript::append_error_detail(
        code, "Algorithm map object could not open algorithm");
}

} // namespace

extern "C" {

int alg_image_hex_line(const uint32_t *cells, int count, int grey, char *out) {
    char *p = out;
    for (int i = 0; i < count; ++i) {
        const unsigned r = (cells[i] >> 16) & 255, g = (cells[i] >> 8) & 255, b = cells[i] & 255;
        if (grey) {
            p = hex_byte(p, (77 * r + 150 * g + 29 * b) >> 8);
        } else {
            p = hex_byte(p, r);
            p = hex_byte(p, g);
            p = hex_byte(p, b);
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
    std::vector<char> text(static_cast<size_t>(w > 0 ? w : 1) * 6);
    void *buffers[1] = {line.data()};
    for (int y = 0; y < h; ++y) {
        const int rc = vds_read(vds, buffers, nullptr, 0);
        if (rc != 0) {
            kss_error::internal_error(rc > 0 && vds_error_text(vds) ? vds_error_text(vds)
                                                                    : "Too few lines rendered");
            return rc > 0 ? rc : 1;
        }
        const int n = alg_image_hex_line(line.data(), w, grey, text.data());
        KSMPSwrite(ps, text.data(), n);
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
