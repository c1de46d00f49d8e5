// Datasets in an algorithm: adding images and algorithms as layers of the first surface, binding
// layers to datasets, removing and moving the layers of a dataset, and which datasets are used.
#include "kestrum_ng/ksm_algorithm.h"

#include "kestrum/algorithms/default_algorithm.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

bool ext_is(const char *ext, const char *wanted) {
    return ext != nullptr && KSS_strcasecmp(ext, wanted) == 0;
}

bool starts_with_nocase(const char *text, const char *prefix) {
    return text != nullptr && KSS_strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

void set_text(char *&member, const char *text) {
    safe_free(member);
    member = KSM_strsave(text);
}

// The invalid-file-type error of a name whose extension is not `extension` (`wanted`) or is
// it (not `wanted`); nothing when the name will do.
std::optional<CKSMError> type_refused(const CKSMString &name, const char *extension, bool wanted) {
    char *ext = KSM_get_ext(name.GetCStr());
    if (ext_is(ext, extension) == wanted) {
        safe_free(ext);
        return std::nullopt;
    }
    // The error is built before ext is freed because its text is made from that string.
    CKSMError error(kss_error::invalid_file_type(ext != nullptr ? ext : ""));
    safe_free(ext);
    return error;
}

} // namespace

CKSMError CKSMAlgorithm::AddDataset(CKSMString &name) {
    CKSMError result(0);
    // A missing or default algorithm is replaced by one built from the file; an algorithm already
    // in use gets the file as extra layers instead.
    if (m_record == nullptr || CKSMHelper::IsDefault(m_record)) {
        result = CreateAlgorithmFromDatasetFile(name);
    } else if (IsFileFormatSupported(name)) {
        char *ext = KSM_get_ext(name.GetCStr());
        const bool algorithm = ext_is(ext, ".ALG");
        safe_free(ext);
        result = algorithm ? AddAlgorithmFile(name) : AddRasterImageFile(name);
    }
    // A vector dataset reports success without leaving a record, hence the second test. Otherwise
    // the extents are widened or narrowed to what the layers now cover.
    if (result.Success() && m_record != nullptr) {
        CKSMDSCoord topLeft, bottomRight;
        if (GetMaxExtents(topLeft, bottomRight, true).Success())
            (void)SetExtents(topLeft, bottomRight);
    }
    (void)m_surfaces.Create(this, false);
    return result;
}

// Reads the other algorithm into a temporary record and adds copies of its layers, so the
// temporary can be freed whole at the end.
CKSMError CKSMAlgorithm::AddAlgorithmFile(CKSMString &name) {
    if (const std::optional<CKSMError> refused = type_refused(name, ".ALG", true))
        return *refused;
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    Algorithm *other = nullptr;
    int result = eg_algorithm(&other, name.GetCStr());
    CKSMError error(result);
    if (result == 0 && other != nullptr && IsCompatibleWith(other) &&
        m_record->surfaces != nullptr && other->surfaces != nullptr) {
        // Each layer of the other algorithm's first surface once, its last layer first.
        Stream *last = other->surfaces->streams;
        while (last != nullptr && last->next != nullptr)
            last = last->next;
        // AddStream inserts before the first layer that is on, so going backwards keeps the order.
        // With X present and A, B, C loading successfully, C is added first, then B, then A,
        // giving A, B, C, X.
        for (Stream *source = last; source != nullptr; source = source->previous) {
            Stream *copy = nullptr;
            if (cp_stream(&copy, source) != 0 || copy == nullptr)
                continue;
            copy->previous = copy->next = nullptr;
            copy->BeingAnnotated = 0;
            AddStream(copy, nullptr);
            // Loading the dataset can fill an empty Description with a band name; this puts the
            // source layer's own text back.
            set_text(copy->Description, source->Description);
        }
        Surface *first = m_record->surfaces;
        // AddStream's type check does not survive a successful load, which ends by turning the
        // layer on. The types are therefore checked again here, for the whole first surface
        // including layers that were there before.
        for (Stream *layer = first->streams; layer != nullptr; layer = layer->next)
            layer->TurnedOff = check_stream_type(first->ColorMode, layer) ? 0 : 1;
    }
    if (other != nullptr)
        ef_algorithm(other);
    return result == 0 ? CKSMError(0) : error;
}

CKSMError CKSMAlgorithm::AddRasterImageFile(CKSMString &name) {
    if (const std::optional<CKSMError> refused = type_refused(name, ".KSV", false))
        return *refused;
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    Algorithm *other = nullptr;
    int result = KSM_create_default_algorithm(&other, name.GetCStr());
    if (result != 0) {
        CKSMError error(result);
        if (other != nullptr)
            ef_algorithm(other);
        return error;
    }
    if (!IsCompatibleWith(other)) {
        ef_algorithm(other);
        return CKSMError(kss_error::incompatible_coordinate_systems());
    }
    ef_algorithm(other); // it served only for the compatibility test
    Surface *surface = m_record->surfaces;
    if (surface == nullptr)
        return CKSMError(0);
    // AddStream takes a non-const char pointer, so the name is kept in a local string that
    // outlives the calls of both lambdas.
    std::string path = name.GetStdString();
    char *dataset = path.data();
    // Unlinked, added to the first surface and turned on.
    auto attach = [this](Stream *layer, char *datasetName) {
        layer->previous = layer->next = nullptr;
        AddStream(layer, datasetName);
        // Set after AddStream on purpose: it overrides a layer switched off there and makes it the
        // one before which the next layer is inserted.
        layer->TurnedOff = 0;
    };
    auto add_new = [&](int32_t type) -> Stream * {
        Stream *layer = nullptr;
        if (df_stream(&layer, type) != 0 || layer == nullptr)
            return nullptr;
        attach(layer, dataset);
        return layer;
    };
    switch (surface->ColorMode) {
    case ColorMode_RGB: {
        const int32_t types[3] = {Stream_Red, Stream_Green, Stream_Blue};
        // Bands 1, 2 and 3 go to red, green and blue. As each new layer is placed before the
        // previous one, the chain reads blue, green, red.
        for (int band = 1; band <= 3; ++band) {
            Stream *layer = add_new(types[band - 1]);
            if (layer == nullptr)
                continue;
            // Loading may have left the layer without a header. It is then read here, because
            // new_band needs one to bind the band; a layer that still has none keeps its formula
            // as it is.
            if (layer->dshdr == nullptr && layer->Dataset != nullptr) {
                DatasetHeader *header = nullptr;
                if (eg_dshdr(&header, layer->Dataset) == 0)
                    layer->dshdr = header;
                else if (header != nullptr)
                    ef_dshdr(header);
            }
            if (layer->dshdr != nullptr)
                new_band(layer, 1, band, layer->dshdr);
        }
        break;
    }
    case ColorMode_HSI: {
        Stream *hue = add_new(Stream_Hue);
        if (hue == nullptr)
            break;
        const struct {
            int32_t type;
            const char *description;
        } others[2] = {{Stream_Saturation, "Saturation Layer"},
                       {Stream_Intensity, "Intensity Layer"}};
        for (const auto &o : others) {
            // Saturation and intensity are copied from the hue layer after it has been loaded, so
            // they carry its dataset name and need none passed in. The description is set before
            // attaching, so loading does not take it for an empty one.
            Stream *copy = nullptr;
            if (cp_stream(&copy, hue) != 0 || copy == nullptr)
                continue;
            copy->Type = o.type;
            set_text(copy->Description, o.description);
            attach(copy, nullptr);
        }
        break;
    }
    case ColorMode_PSEUDO:
        add_new(Stream_Pseudo);
        break;
    default:
        break;
    }
    return CKSMError(0);
}

// Links the layer into the first surface, makes it the current layer and loads its dataset if
// there is one. The layer must not be in a chain already, as both its links are overwritten.
unsigned char CKSMAlgorithm::AddStream(Stream *layer, char *datasetName) {
    if (layer == nullptr || m_record == nullptr || m_record->surfaces == nullptr)
        return 0;
    const int reproject = KSM_get_reproject_on_fly_pref(1);
    Surface *surface = m_record->surfaces;
    // Before the first layer that is on; without one, at the end of the chain.
    Stream *before = surface->streams;
    Stream *tail = nullptr;
    // For a chain of P (off) and Q (on), the loop stops at Q with tail at P, and the new layer
    // goes between them. If no layer is on, tail is the last layer, or null for an empty chain.
    while (before != nullptr && before->TurnedOff != 0) {
        tail = before;
        before = before->next;
    }
    if (before != nullptr) {
        layer->previous = before->previous;
        layer->next = before;
        if (before->previous != nullptr)
            before->previous->next = layer;
        else
            surface->streams = layer;
        before->previous = layer;
    } else {
        layer->previous = tail;
        layer->next = nullptr;
        if (tail != nullptr)
            tail->next = layer;
        else
            surface->streams = layer;
    }
    m_record->current_layer = layer;
    if (!check_stream_type(surface->ColorMode, layer))
        layer->TurnedOff = 1;
    if (layer->Dataset != nullptr && layer->Dataset[0] != '\0') {
        // A copied layer names its own dataset.
        std::string own = layer->Dataset;
        _LoadDatasetIntoLayer(layer, nullptr, datasetName != nullptr ? datasetName : own.data(), 1,
                              1, 1, static_cast<unsigned char>(reproject));
    }
    if (datasetName != nullptr)
        return _LoadDatasetIntoLayer(layer, nullptr, datasetName, 1, 1, 1,
                                     static_cast<unsigned char>(reproject));
    return 1;
}

// Binds a dataset to a layer in stages: header and coordinate space, formula, layers sharing the
// old dataset, then the algorithm's own space and extents. It returns 0 on success; an error part
// way through leaves the stages already done in place.
unsigned char CKSMAlgorithm::_LoadDatasetIntoLayer(Stream *layer, char *directory,
                                                   char *datasetName, unsigned char keepOthers,
                                                   unsigned char adaptAlgorithm,
                                                   unsigned char rereadHeader,
                                                   unsigned char reproject) {
    if (layer == nullptr || m_record == nullptr)
        return static_cast<unsigned char>(kss_error::null_stream());
    const bool link = layer->Type == Stream_DynamicLink;
    std::string name = datasetName != nullptr ? datasetName : "";
    // The directory is put in front only for ordinary datasets; a dynamic link's name is used as
    // given.
    if (!link && directory != nullptr && directory[0] != '\0') {
        char *joined = nullptr;
        KSM_concat_filepath(&joined, directory, name.c_str());
        if (joined != nullptr)
            name = joined;
        safe_free(joined);
    }
    // Saved before the setup call, which can change layer->Dataset. The old name is needed further
    // down to find the other layers that used the same dataset.
    const std::string previous = layer->Dataset != nullptr ? layer->Dataset : "";
    DatasetHeader *kept = nullptr;
    if (!rereadHeader) {
        // The old header is held aside while setup runs. Afterwards it is either put back, when
        // setup failed and left no header, or freed, so it is neither lost nor owned twice.
        kept = layer->dshdr;
        layer->dshdr = nullptr;
    }
    int result = setup_layer_cspace_and_extents_ex(m_record, layer, nullptr, name.c_str(),
                                                   rereadHeader, reproject);
    if (result != 0) {
        if (layer->dshdr == nullptr) {
            if (kept != nullptr)
                layer->dshdr = kept;
            else
                layer->TurnedOff = 1;
        } else if (kept != nullptr) {
            ef_dshdr(kept);
        }
        const CoordSpace &cs = layer->coordspace;
        // Even after a failure the layer should not keep an invalid coordinate space: it takes the
        // header's if that is valid, otherwise a default one.
        if (!coordspace_valid(cs.datum, cs.projection, cs.units)) {
            const DatasetHeader *h = layer->dshdr;
            if (h != nullptr && coordspace_valid(h->coordspace.datum, h->coordspace.projection,
                                                 h->coordspace.units))
                cp_coordspace_noalloc(&layer->coordspace, &h->coordspace);
            else
                df_coordspace_noalloc(&layer->coordspace);
        }
        return static_cast<unsigned char>(result);
    }
    if (kept != nullptr)
        ef_dshdr(kept);
    // Without permission to adapt the algorithm, a layer in a different coordinate space is
    // switched off and refused before its formula is touched.
    if (!adaptAlgorithm && check_2_regs(&m_record->coordspace, &layer->coordspace, 1) != 0) {
        layer->TurnedOff = 1;
        return static_cast<unsigned char>(kss_error::incompatible_coordinate_systems());
    }
    if (!link) {
        result = KSS_merge_new_d_with_f(&layer->formula, layer->dshdr);
        if (result != 0) {
            layer->TurnedOff = 1;
            return static_cast<unsigned char>(result);
        }
        DatasetHeader *h = layer->dshdr;
        // Only an empty description is filled, from the first formula argument's band or else the
        // header's first band. With a frequency level of 0, "(Re) B1" from a virtual dataset is
        // used, while plain "B1" leaves the description empty.
        if (h != nullptr && (layer->Description == nullptr || layer->Description[0] == '\0')) {
            const char *band = nullptr;
            if (layer->formula.args != nullptr && layer->formula.nr_args > 0)
                band = layer->formula.args[0].bandid.Value;
            else if (h->rasterinfo.bandids != nullptr && h->rasterinfo.NrOfBands > 0)
                band = h->rasterinfo.bandids[0].Value;
            if (band != nullptr) {
                if (h->fftinfo.FrequencyLevel > 0)
                    set_text(layer->Description, band);
                else if (h->algorithm != nullptr &&
                         (starts_with_nocase(band, "(Re) ") || starts_with_nocase(band, "(Im) ")))
                    set_text(layer->Description, band);
            }
        }
    }
    // Unless told to leave them, the surface's other layers on the old dataset move to the new one
    // too. Names are compared without regard to case, and dynamic links are passed over.
    if (!keepOthers && (!link || _IsRegionEditOverlay(layer))) {
        Surface *surface = surface_of_stream(m_record, layer);
        for (Stream *other = surface != nullptr ? surface->streams : nullptr; other != nullptr;
             other = other->next) {
            if (other == layer || other->Type == Stream_DynamicLink || other->Dataset == nullptr ||
                KSS_strcasecmp(other->Dataset, previous.c_str()) != 0)
                continue;
            // The sibling's header describes the old dataset, so it is dropped and setup reads a
            // new one.
            if (other->dshdr != nullptr) {
                ef_dshdr(other->dshdr);
                other->dshdr = nullptr;
            }
            result = setup_layer_cspace_and_extents_ex(m_record, other, nullptr, name.c_str(), 1,
                                                       reproject);
            if (result == 0)
                result = KSS_merge_new_d_with_f(&other->formula, other->dshdr);
            // The first sibling that fails is switched off and ends the work. Siblings handled
            // earlier keep the new dataset, and the algorithm's extents are not adapted.
            if (result != 0) {
                other->TurnedOff = 1;
                return static_cast<unsigned char>(result);
            }
        }
    }
    // On a mismatch the algorithm takes over the layer's space first and its corners second, since
    // the corners are expressed in that space. If the spaces agree, the extents change only when
    // no other dataset is in use.
    if (check_2_regs(&m_record->coordspace, &layer->coordspace, 1) != 0) {
        _ChangeAlgCspace(&layer->coordspace);
        _ChangeAlgExtents(&layer->TopLeftCorner, &layer->BottomRightCorner);
    } else if (adaptAlgorithm && _CanChangeExtents()) {
        _ChangeAlgExtents(&layer->TopLeftCorner, &layer->BottomRightCorner);
    }
    layer->TurnedOff = 0;
    return 0;
}

unsigned char CKSMAlgorithm::_IsRegionEditOverlay(Stream *layer) {
    return layer != nullptr && layer->Type == Stream_DynamicLink && layer->FileExtent != nullptr &&
           KSS_strcasecmp(layer->FileExtent, ".kss") == 0;
}

// Gives the algorithm a new coordinate space and then deals with the layers that no longer fit.
// Those are switched off, not removed; layers already off are left alone.
void CKSMAlgorithm::_ChangeAlgCspace(CoordSpace *space) {
    if (m_record == nullptr || space == nullptr)
        return;
    const int reproject = KSM_get_reproject_on_fly_pref(1);
    // Zeroed so that the copy starts with null pointers; the strings it receives are freed again
    // once the record has its own.
    CoordSpace copy{};
    cp_coordspace_noalloc(&copy, space); // the source may be a layer's space about to change
    cp_coordspace_noalloc(&m_record->coordspace, &copy);
    ef_coordspace_contents(&copy);
    for (Surface *s = m_record->surfaces; s != nullptr; s = s->next) {
        for (Stream *layer = s->streams; layer != nullptr; layer = layer->next) {
            if (layer->TurnedOff != 0 ||
                check_2_regs(&m_record->coordspace, &layer->coordspace, 1) == 0)
                continue;
            // A layer marked for several coordinate spaces gets a second chance: its header is
            // read again against the new space, and it stays on if the two now agree.
            if (layer->MultipleCoordspaces) {
                if (layer->dshdr != nullptr) {
                    ef_dshdr(layer->dshdr);
                    layer->dshdr = nullptr;
                }
                std::string dataset = layer->Dataset != nullptr ? layer->Dataset : "";
                if (setup_layer_cspace_and_extents_ex(m_record, layer, nullptr, dataset.c_str(), 1,
                                                      reproject) == 0 &&
                    check_2_regs(&m_record->coordspace, &layer->coordspace, 1) == 0)
                    continue;
            }
            layer->TurnedOff = 1;
        }
    }
}

void CKSMAlgorithm::_ChangeAlgExtents(DSCoord *topLeft, DSCoord *bottomRight) {
    if (m_record == nullptr || topLeft == nullptr || bottomRight == nullptr)
        return;
    // Local copies are taken first, so the arguments may point at the record's own corners. Both
    // extra points are reset to the top left corner.
    const Dscoord tl = *topLeft, br = *bottomRight;
    cp_dscoord(&m_record->TopLeftCorner, &tl);
    cp_dscoord(&m_record->BottomRightCorner, &br);
    cp_dscoord(&m_record->extra_point[0], &tl);
    cp_dscoord(&m_record->extra_point[1], &tl);
}

// Returns 1 when the layers that count all name the first layer's dataset. "a.kss" and "A.KSS"
// give 1; adding "b.kss" gives 0. Layers without a dataset, and dynamic links without an
// initialisation program, do not count.
unsigned char CKSMAlgorithm::_CanChangeExtents() {
    if (m_record == nullptr || m_record->surfaces == nullptr ||
        m_record->surfaces->streams == nullptr)
        return 1;
    const char *first = m_record->surfaces->streams->Dataset;
    for (Surface *s = m_record->surfaces; s != nullptr; s = s->next) {
        for (Stream *layer = s->streams; layer != nullptr; layer = layer->next) {
            if (layer->Dataset == nullptr || layer->Dataset[0] == '\0')
                continue;
            if (layer->Type == Stream_DynamicLink && (layer->InitialisationProgram == nullptr ||
                                                      layer->InitialisationProgram[0] == '\0'))
                continue;
            if (first == nullptr || KSS_strcasecmp(first, layer->Dataset) != 0)
                return 0;
        }
    }
    return 1;
}

CKSMError CKSMAlgorithm::RemoveDataset(const CKSMString &name) {
    CKSMError result = m_surfaces.RemoveDataset(name);
    // Destroy has to come before InitToDefaultValues, which would otherwise drop the record
    // pointer without freeing it. The reset also returns contrast, limits and view window to their
    // defaults.
    if (m_record == nullptr || nr_streams_in_alg(m_record) == 0) {
        // Nothing left: the algorithm starts afresh, as a newly constructed one.
        Destroy();
        InitToDefaultValues();
        df_algorithm(&m_record);
    }
    return result;
}

// Clears the record's references to a layer about to go. It must run while the layer is still
// linked and its transforms and kernels exist, because their next pointers supply the
// replacements.
void CKSMAlgorithm::PreprocessLayerRemoval(CKSMLayer *layer) {
    if (layer == nullptr || m_record == nullptr || layer->GetPtr() == nullptr)
        return;
    Stream *record = layer->GetPtr();
    // A layer of an in-memory algorithm leaves the shared header to the algorithm.
    if (m_inMemHeader != nullptr && record->dshdr == m_inMemHeader)
        record->dshdr = nullptr;
    // The following layer becomes current, or none if this was the last in the chain.
    if (m_record->current_layer == record)
        m_record->current_layer = record->next;
    // At most one transform can be the current one, so the search ends at the first match; a null
    // entry ends it as well. The kernels below are handled the same way.
    for (CKSMTransform *t : layer->GetTransforms()) {
        if (t == nullptr || t->GetPtr() == nullptr)
            break;
        if (m_record->current_transform == t->GetPtr()) {
            m_record->current_transform = t->GetPtr()->next;
            break;
        }
    }
    for (CKSMKernel *k : layer->GetKernels()) {
        if (k == nullptr || k->GetPtr() == nullptr)
            break;
        if (m_record->current_kernel == k->GetPtr()) {
            m_record->current_kernel = k->GetPtr()->next;
            break;
        }
    }
    // The inputs that the current transform and kernel belonged to go with them.
    m_record->current_transform_input = nullptr;
    m_record->current_kernel_input = nullptr;
}

CKSMError CKSMAlgorithm::MoveDataset(const CKSMString &from, const CKSMString &to) {
    return m_surfaces.MoveDataset(from, to);
}

bool CKSMAlgorithm::ContainsDataset(const CKSMString &name) const {
    return m_surfaces.ContainsDataset(name) != nullptr;
}

int CKSMAlgorithm::GetDatasetFileNames(std::vector<CKSMString> &names, bool firstActiveOnly) const {
    return m_surfaces.GetDatasetFileNames(names, firstActiveOnly);
}

int CKSMAlgorithm::GetNumOfDatasetFiles(bool firstActiveOnly) const {
    return m_surfaces.GetNumOfDatasetFiles(firstActiveOnly);
}

bool CKSMAlgorithm::IsCompatibleWith(const CKSMAlgorithm &other) const {
    return IsCompatibleWith(other.m_record);
}

// Takes a bare record so that a file just read can be tested before any wrapper exists. Both the
// coordinate space and the colour mode must agree; the tolerance is the double epsilon, 2 to the
// power -52.
bool CKSMAlgorithm::IsCompatibleWith(Algorithm *other) const {
    return CKSMHelper::IsCoordSpaceCompatible(m_record, other, 2.220446049250313e-16) &&
           CKSMHelper::IsColorModeCompatible(m_record, other);
}
