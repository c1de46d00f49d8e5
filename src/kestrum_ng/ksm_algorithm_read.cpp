// The algorithm read as an image: views, line reads through the processing engine, the largest
// extents and a run of the whole algorithm that fills the histograms of its transforms.
#include "kestrum_ng/ksm_algorithm.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/algorithms/vds_description.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/transform.h"
#include "kestrum/util/numbers.h"
#include "ksm_transform_histogram.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kMaxDouble = 1.7976931348623157e308;
constexpr double kPi = 3.14159265358979323846;

class Hold {
  public:
    explicit Hold(CKSMMutex &lock) : m_lock(lock) { m_lock.Lock(); }
    ~Hold() { m_lock.UnLock(); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

  private:
    CKSMMutex &m_lock;
};

CKSMError not_reading() {
    return CKSMError(KSS_ERR_DATASET_MESSAGE, "CKSMAlgorithm: no image is being read", __FILE__,
                     __LINE__);
}

struct Bounds {
    double minX = kMaxDouble, minY = kMaxDouble, maxX = -kMaxDouble, maxY = -kMaxDouble;
    bool any = false;
};

bool isGeodetic(const CoordSpace &space) {
    return space.projection != nullptr && std::strcmp(space.projection, "GEODETIC") == 0;
}

// A corner in the form `form` (a space whose type says how it holds the corner) to a cell of the
// algorithm's header. That header takes degrees when it is "GEODETIC", whichever its type, and the
// LL form of a "GEODETIC" space holds radians.
int cornerToCell(const DatasetHeader *header, const CoordSpace &form, Dscoord corner, double *cx,
                 double *cy) {
    if (isGeodetic(header->coordspace) && form.coordinate_type == CoordSys_LL && isGeodetic(form)) {
        corner.x *= 180.0 / kPi;
        corner.y *= 180.0 / kPi;
    }
    return cvt_coord_to_cell(header, &corner, cx, cy);
}

} // namespace

bool CKSMAlgorithm::IsProgressive() const {
    return false;
}

bool CKSMAlgorithm::SetCallbackClient(IKSMImageCallback *client) const {
    m_callback = client;
    return false;
}

CKSMError CKSMAlgorithm::SetView(unsigned int width, unsigned int height, CKSMDSCoord &topLeft,
                                 CKSMDSCoord &bottomRight) {
    m_viewWidth = width;
    m_viewHeight = height;
    m_viewTopLeftX = topLeft.GetX();
    m_viewTopLeftY = topLeft.GetY();
    m_viewBottomRightX = bottomRight.GetX();
    m_viewBottomRightY = bottomRight.GetY();
    return CKSMError(0);
}

CKSMError CKSMAlgorithm::BeginRead(unsigned int width, unsigned int height, CKSMDSCoord &topLeft,
                                   CKSMDSCoord &bottomRight, CellType cellType, bool smooth) {
    Hold hold(m_lock);
    release_reading(); // a reading still open is ended first
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    Algorithm &a = *m_record;
    a.OutputType = cellType;
    m_viewTopLeftX = topLeft.GetX();
    m_viewTopLeftY = topLeft.GetY();
    m_viewBottomRightX = bottomRight.GetX();
    m_viewBottomRightY = bottomRight.GetY();
    m_viewWidth = width;
    m_viewHeight = height;
    m_linesRead = 0;
    a.Colour24Flag = 1;
    setup_color24(&a);
    a.DoCompilation = 0;
    a.SuperSampling = smooth ? SuperSampling_Bilinear : SuperSampling_NearestNeighbour;
    a.ProcessVectors = ProcessVectors_None;
    a.DotsPerInchAcross = 72.0;
    a.DotsPerInchDown = 72.0;
    a.OutputHeight = static_cast<int32_t>(height);
    a.OutputWidth = static_cast<int32_t>(width);
    a.TopLeftCorner.x = m_viewTopLeftX;
    a.TopLeftCorner.y = m_viewTopLeftY;
    a.BottomRightCorner.x = m_viewBottomRightX;
    a.BottomRightCorner.y = m_viewBottomRightY;
    adjust_for_aspect(&a, 72.0, 72.0);
    char *message = nullptr;
    m_reading = vds_open_alg_rgbh(&a, &message);
    if (m_reading == nullptr) {
        const std::string text =
            message != nullptr && message[0] != '\0' ? message : KSS_error_text();
        safe_free(message);
        return CKSMError(KSS_ERR_DATASET_MESSAGE, text.c_str(), __FILE__, __LINE__);
    }
    safe_free(message);
    m_line = static_cast<uint32_t *>(std::calloc(std::max(width, 1u), sizeof(uint32_t)));
    if (m_line == nullptr) {
        release_reading();
        return CKSMError(kss_error::cannot_allocate(static_cast<int>(width * 4)));
    }
    return CKSMError(0);
}

void CKSMAlgorithm::EndRead() const {
    Hold hold(m_lock);
    release_reading();
}

CKSMError CKSMAlgorithm::read_view_line(void *line) const {
    void *lines[1] = {line};
    if (vds_read(m_reading, lines, nullptr, 0) != 0) {
        const char *engine = vds_error_text(m_reading);
        CKSMError error(KSS_ERR_DATASET_MESSAGE,
                        engine != nullptr && engine[0] != '\0' ? engine : "No more lines", __FILE__,
                        __LINE__);
        release_reading();
        return error;
    }
    return CKSMError(0);
}

CKSMError CKSMAlgorithm::ReadLineRGB(unsigned char *line) {
    Hold hold(m_lock);
    if (m_reading == nullptr || m_line == nullptr || line == nullptr)
        return not_reading();
    if (CKSMError read = read_view_line(m_line); !read.Success())
        return read;
    // Blue, green and red: the low three bytes of each word, packed.
    const uint32_t *__restrict in = m_line;
    unsigned char *__restrict out = line;
    const unsigned int width = m_viewWidth;
    unsigned int i = 0;
    if constexpr (std::endian::native == std::endian::little)
        for (; i + 8 <= width; i += 8, out += 24) { // eight pixels as three 64-bit words
            uint64_t p[8];
            for (int k = 0; k < 8; ++k)
                p[k] = in[i + k] & 0xFFFFFFu;
            const uint64_t w0 = p[0] | p[1] << 24 | p[2] << 48;
            const uint64_t w1 = p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56;
            const uint64_t w2 = p[5] >> 8 | p[6] << 16 | p[7] << 40;
            std::memcpy(out, &w0, 8);
            std::memcpy(out + 8, &w1, 8);
            std::memcpy(out + 16, &w2, 8);
        }
    for (; i < width; ++i, out += 3) {
        const uint32_t word = in[i];
        out[0] = static_cast<unsigned char>(word);
        out[1] = static_cast<unsigned char>(word >> 8);
        out[2] = static_cast<unsigned char>(word >> 16);
    }
    ++m_linesRead;
    return CKSMError(0);
}

CKSMError CKSMAlgorithm::ReadLineARGB(unsigned int *line, unsigned char alpha) {
    Hold hold(m_lock);
    if (m_reading == nullptr || line == nullptr)
        return not_reading();
    if (CKSMError read = read_view_line(line); !read.Success())
        return read;
    const uint32_t top = static_cast<uint32_t>(alpha) << 24;
    for (unsigned int i = 0; i < m_viewWidth; ++i)
        line[i] = (line[i] & 0x00FFFFFFu) | top;
    ++m_linesRead;
    return CKSMError(0);
}

CKSMError CKSMAlgorithm::ReadLineBIL(unsigned char **) {
    return CKSMError(KSS_ERR_NOT_IMPLEMENTED, "CKSMAlgorithm::ReadLineBIL()", __FILE__, __LINE__);
}

CKSMString CKSMAlgorithm::GetDatum() {
    if (m_record == nullptr || m_record->coordspace.datum == nullptr)
        return CKSMString("RAW");
    return CKSMString(m_record->coordspace.datum);
}

CKSMString CKSMAlgorithm::GetProjection() {
    if (m_record == nullptr || m_record->coordspace.projection == nullptr)
        return CKSMString("RAW");
    return CKSMString(m_record->coordspace.projection);
}

CKSMString CKSMAlgorithm::GetUnits() {
    if (m_record == nullptr || m_record->coordspace.units == nullptr)
        return CKSMString("natural");
    return CKSMString(m_record->coordspace.units);
}

namespace {
bool output_registration(Algorithm *record, Dscoord &out) {
    if (record == nullptr)
        return false;
    DatasetHeader *header = nullptr;
    int result = KSM_get_algorithm_dsh(&header, record, 1, 0);
    const bool ok = result == 0 && header != nullptr;
    if (ok)
        out = header->rasterinfo.RegistrationCoord;
    if (header != nullptr)
        ef_dshdr(header);
    return ok;
}
} // namespace

double CKSMAlgorithm::GetOriginX() const {
    Dscoord c{};
    return output_registration(m_record, c) ? c.x : ksm_nanval();
}

double CKSMAlgorithm::GetOriginY() const {
    Dscoord c{};
    return output_registration(m_record, c) ? c.y : ksm_nanval();
}

double CKSMAlgorithm::GetCellSizeX() const {
    double x = 0.0, y = 0.0;
    if (m_record == nullptr || KSM_get_algorithm_nominal_cell_size(m_record, &x, &y) != 0)
        return ksm_nanval();
    return x;
}

double CKSMAlgorithm::GetCellSizeY() const {
    double x = 0.0, y = 0.0;
    if (m_record == nullptr || KSM_get_algorithm_nominal_cell_size(m_record, &x, &y) != 0)
        return ksm_nanval();
    const int type = m_record->coordspace.coordinate_type;
    return type == CoordSys_EN || type == CoordSys_LL ? -y : y;
}

unsigned int CKSMAlgorithm::GetWidth() const {
    int32_t lines = 0, cells = 0;
    double x = 0.0, y = 0.0;
    if (m_record == nullptr || KSM_get_algorithm_default_image_and_cell_dimensions(
                                   m_record, &lines, &cells, &x, &y, 0) != 0)
        return 0;
    return static_cast<unsigned int>(std::max(cells, 0));
}

unsigned int CKSMAlgorithm::GetHeight() const {
    int32_t lines = 0, cells = 0;
    double x = 0.0, y = 0.0;
    if (m_record == nullptr || KSM_get_algorithm_default_image_and_cell_dimensions(
                                   m_record, &lines, &cells, &x, &y, 0) != 0)
        return 0;
    return static_cast<unsigned int>(std::max(lines, 0));
}

CKSMError CKSMAlgorithm::GetMaxExtents(double *topLeftX, double *topLeftY, double *bottomRightX,
                                       double *bottomRightY, bool recompute) {
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    auto deliver = [&]() {
        if (topLeftX != nullptr)
            *topLeftX = m_extentTopLeftX;
        if (topLeftY != nullptr)
            *topLeftY = m_extentTopLeftY;
        if (bottomRightX != nullptr)
            *bottomRightX = m_extentBottomRightX;
        if (bottomRightY != nullptr)
            *bottomRightY = m_extentBottomRightY;
    };
    if (!recompute) {
        deliver();
        return CKSMError(0);
    }
    DatasetHeader *header = nullptr;
    int result = KSM_get_algorithm_dsh(&header, m_record, 1, 0);
    if (result != 0 || header == nullptr) {
        CKSMError error(result != 0 ? result : kss_error::no_algorithm());
        if (header != nullptr)
            ef_dshdr(header);
        return error;
    }
    const CoordSpace &space = m_record->coordspace;
    const bool geodeticEN = space.coordinate_type == CoordSys_EN && space.projection != nullptr &&
                            std::strcmp(space.projection, "GEODETIC") == 0;
    Bounds raster, links;
    for (Surface *s = m_record->surfaces; s != nullptr; s = s->next) {
        if (s->TurnedOff != 0)
            continue;
        for (Stream *layer = s->streams; layer != nullptr; layer = layer->next) {
            if (layer->TurnedOff != 0 || !stream_is_valid(layer, s->ColorMode) ||
                layer->Type == Stream_Height)
                continue;
            Dscoord topLeft{}, bottomRight{};
            const CoordSpace *own = nullptr;
            // The form each corner is really in, by the rule the core's extents use (a raster's
            // extents are in the EN form of its space, a link's made-up header holds its reply's
            // corners).
            CoordSpace form{}; // borrows the strings of a record: never freed
            if (layer->dshdr == nullptr) {
                topLeft = layer->TopLeftCorner;
                bottomRight = layer->BottomRightCorner;
                own = &layer->coordspace;
                form = layer_corners_form(m_record, layer, true);
            } else {
                if (setup_extents_from_dsh(layer->dshdr, &topLeft, &bottomRight) != 0)
                    continue;
                own = &layer->dshdr->coordspace;
                form = layer_corners_form(m_record, layer, false);
            }
            CoordSpace topLeftForm = form, bottomRightForm = form;
            bool same = coordspaces_equal(own, &space) != 0;
            if (!same && geodeticEN) {
                const int32_t saved = header->coordspace.coordinate_type;
                header->coordspace.coordinate_type = own->coordinate_type;
                same = coordspaces_equal(own, &header->coordspace) != 0;
                header->coordspace.coordinate_type = saved;
            }
            if (!same) {
                Dscoord a{}, b{};
                if (cvt_any_coord_to_coord(&form, &topLeft, &space, &a) == 0) {
                    topLeft = a;
                    topLeftForm = space;
                }
                if (cvt_any_coord_to_coord(&form, &bottomRight, &space, &b) == 0) {
                    bottomRight = b;
                    bottomRightForm = space;
                }
            }
            Bounds &set = layer->Type == Stream_DynamicLink ? links : raster;
            double cx = 0.0, cy = 0.0;
            if (cornerToCell(header, topLeftForm, topLeft, &cx, &cy) == 0) {
                set.minX = std::min(set.minX, cx);
                set.minY = std::min(set.minY, cy);
                set.any = true;
            }
            if (cornerToCell(header, bottomRightForm, bottomRight, &cx, &cy) == 0) {
                set.maxX = std::max(set.maxX, cx);
                set.maxY = std::max(set.maxY, cy);
                set.any = true;
            }
        }
    }
    Bounds chosen;
    if (raster.any)
        chosen = raster;
    else if (links.any)
        chosen = links;
    else
        chosen.minX = chosen.minY = chosen.maxX = chosen.maxY = 0.0;
    // A set with only one kind of corner keeps the other at cell (0, 0).
    if (chosen.minX == kMaxDouble)
        chosen.minX = chosen.minY = 0.0;
    if (chosen.maxX == -kMaxDouble)
        chosen.maxX = chosen.maxY = 0.0;
    Dscoord topLeft{}, bottomRight{};
    cvt_cell_to_coord(header, chosen.minX, chosen.minY, &topLeft);
    cvt_cell_to_coord(header, chosen.maxX, chosen.maxY, &bottomRight);
    ef_dshdr(header);
    m_extentTopLeftX = topLeft.x;
    m_extentTopLeftY = topLeft.y;
    m_extentBottomRightX = bottomRight.x;
    m_extentBottomRightY = bottomRight.y;
    deliver();
    return CKSMError(0);
}

CKSMError CKSMAlgorithm::GetMaxExtents(double &topLeftX, double &topLeftY, double &bottomRightX,
                                       double &bottomRightY, bool recompute) {
    return GetMaxExtents(&topLeftX, &topLeftY, &bottomRightX, &bottomRightY, recompute);
}

CKSMError CKSMAlgorithm::GetMaxExtents(CKSMDSCoord &topLeft, CKSMDSCoord &bottomRight,
                                       bool recompute) {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
    CKSMError error = GetMaxExtents(&a, &b, &c, &d, recompute);
    if (error.Success()) {
        topLeft.Set(a, b);
        bottomRight.Set(c, d);
    }
    return error;
}

bool CKSMAlgorithm::VdsOpenAlgRgbh(CKSMVDataset *wrapper, char **errorText) {
    if (m_record == nullptr || wrapper == nullptr)
        return false;
    char *message = nullptr;
    VDataset *handle = vds_open_alg_rgbh(m_record, &message);
    if (errorText != nullptr)
        *errorText = message;
    else
        safe_free(message);
    wrapper->SetKssVDataset(handle, false);
    return handle != nullptr;
}

void CKSMAlgorithm::setup_alg_trans_int(double windowWidth, double windowHeight) {
    if (m_record == nullptr)
        return;
    Algorithm &a = *m_record;
    a.CalcHistograms = 1;
    a.EnforceAspect = 1;
    a.DoOptimisation = 1;
    a.DoCompilation = 0;
    a.XOffset = 0;
    a.YOffset = 0;
    for (Surface *s = a.surfaces; s != nullptr; s = s->next) {
        for (Stream *layer = s->streams; layer != nullptr; layer = layer->next) {
            layer->AppliedSunAzimuth = layer->SunAzimuth;
            layer->AppliedSunAngle = layer->SunAngle;
            Transform *last = nullptr;
            for (Transform *t = layer->transforms; t != nullptr; t = t->next) {
                if (t->realtime_copy != nullptr) {
                    ef_transform(t->realtime_copy);
                    t->realtime_copy = nullptr;
                }
                t->output_mark = 0;
                last = t;
            }
            if (last != nullptr && layer->Type != Stream_Classification &&
                layer->Type != Stream_ClassificationDisplay) {
                cp_transform_partial(&last->realtime_copy, last);
                last->output_mark = 1;
            }
        }
    }
    if (a.surfaces != nullptr && a.surfaces->ColorMode == ColorMode_DATASET)
        a.EnforceAspect = 0;
    if (adjust_for_aspect(&a, windowWidth, windowHeight) == 0) {
        a.CanvasTopLeft = a.TopLeftCorner;
        a.CanvasBottomRight = a.BottomRightCorner;
        a.reserved_colour_count = 0;
        a.Colour24Flag = 1;
        a.BackGroundColour[0] = a.BackGroundColour[1] = a.BackGroundColour[2] = 0;
        a.ProcessVectors = ProcessVectors_None;
    }
}

namespace {
void copy_histogram_for(Transform *t, const Histogram *list) {
    for (; t != nullptr; t = t->next) {
        for (const Histogram *h = list; h != nullptr; h = h->next) {
            if (h->TransformID != t->Id)
                continue;
            kestrum_ng::adopt_histogram_copy(t, h);
            break;
        }
    }
}
} // namespace

void CKSMAlgorithm::setup_vds_histograms(VDataset *handle, IKSMStatusClient *client) {
    if (m_record == nullptr || handle == nullptr)
        return;
    const Histogram *list = vds_get_histograms(handle);
    const int n = nr_streams_in_alg(m_record);
    CKSMString text("Calculating histograms... Please wait.");
    int k = 0;
    for (Surface *s = m_record->surfaces; s != nullptr; s = s->next) {
        for (Stream *layer = s->streams; layer != nullptr; layer = layer->next) {
            ++k;
            if (client != nullptr && n > 0)
                client->OnStatus(static_cast<unsigned char>(90 + (10 * k) / n), text);
            for (StreamInput *in = layer->inputs; in != nullptr; in = in->next)
                copy_histogram_for(in->transforms, list);
            copy_histogram_for(layer->transforms, list);
        }
    }
}

CKSMError CKSMAlgorithm::GoAlgorithm(int width, int height, IKSMStatusClient *client) {
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    Algorithm &a = *m_record;
    auto *buffer = static_cast<uint32_t *>(std::calloc(std::max(width, 1), sizeof(uint32_t)));
    if (buffer == nullptr) {
        if (client != nullptr) {
            CKSMString text("Could Not Allocate Memory Buffer Inside GoAlgorithm()");
            client->OnError(text);
        }
        return CKSMError(kss_error::cannot_allocate(width * 4));
    }
    if (a.DotsPerInchAcross < 1.0)
        a.DotsPerInchAcross = 95.0;
    if (a.DotsPerInchDown < 1.0)
        a.DotsPerInchDown = 95.0;
    a.OutputWidth = width;
    a.OutputHeight = height;
    uint8_t background[3];
    std::memcpy(background, a.BackGroundColour, sizeof background);
    setup_alg_trans_int(100.0, 100.0);
    std::memcpy(a.BackGroundColour, background, sizeof background);
    const int32_t viewMode = a.ViewMode;
    a.ViewMode = ViewMode_Planimetric2D;
    CKSMString text("Calculating histograms... Please wait.");
    if (client != nullptr)
        client->OnStatus(10, text);
    char *message = nullptr;
    VDataset *handle = vds_open_alg_rgbh(&a, &message);
    safe_free(message);
    if (handle == nullptr) {
        if (client != nullptr) {
            CKSMString failed("_GoAlgorithm() failed - could not open Virtual Dataset");
            client->OnError(failed);
        }
        a.ViewMode = viewMode;
        std::free(buffer);
        return CKSMError(kss_error::internal_error("could not open Virtual Dataset"));
    }
    CKSMError result(0);
    void *lines[1] = {buffer};
    for (int i = 0; i < height; ++i) {
        if (vds_read(handle, lines, nullptr, 0) != 0) {
            const char *engine = vds_error_text(handle);
            result = CKSMError(KSS_ERR_DATASET_MESSAGE,
                               engine != nullptr && engine[0] != '\0' ? engine : "No more lines",
                               __FILE__, __LINE__);
            break;
        }
        if (i % 10 == 0 && client != nullptr)
            client->OnStatus(static_cast<unsigned char>(10 + (i * 80) / height), text);
    }
    if (result.Success())
        setup_vds_histograms(handle, client); // the layers' progress, 90 + 10 k / n
    a.ViewMode = viewMode;
    vds_close(&handle);
    std::free(buffer);
    return result;
}
