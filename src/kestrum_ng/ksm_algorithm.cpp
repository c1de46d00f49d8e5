// The algorithm class as a whole: life, copies, loading, building, saving and the exchange with
// dataset headers.
#include "kestrum_ng/ksm_algorithm.h"
#include "ksm_record_text.h"

#include "kestrum_ng/ksm_file_name.h"

#include "kestrum/algorithms/default_algorithm.h"
#include "kestrum/algorithms/vds_description.h"
#include "kestrum/blocktext/block_format.h"
#include "kestrum/engine/translator.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <map>
#include <mutex>

namespace {

// The old string is freed before the new one is copied, so text must not point into the member
// being replaced.
void replace_text(char *&member, const char *text) {
    safe_free(member);
    member = KSM_strsave(text);
}

// Headers that borrow an algorithm object's record, and the object that lent it. A header
// leaves the table when its wrapper lets go of the borrowed record; the lender detaches every
// header still in the table before it frees or replaces its record.
std::mutex loans_lock;
// The table is built on first use, which spares it any dependence on static initialisation order.
// Callers hold loans_lock for as long as they use the returned reference.
std::map<DatasetHeader *, const CKSMAlgorithm *> &loans() {
    static std::map<DatasetHeader *, const CKSMAlgorithm *> table;
    return table;
}

bool has_ext(const char *ext, const char *wanted) {
    return ext != nullptr && KSS_strcasecmp(ext, wanted) == 0;
}

} // namespace

namespace kestrum_ng {
// Called when a header stops borrowing, so that a later take_back_lent_record does not touch a
// header that may be gone. Erasing a header that is not in the table does nothing.
void forget_borrowed_algorithm(DatasetHeader *header) {
    std::lock_guard<std::mutex> hold(loans_lock);
    loans().erase(header);
}
} // namespace kestrum_ng

void CKSMAlgorithm::lend_record_to(DatasetHeader *header) {
    std::lock_guard<std::mutex> hold(loans_lock);
    // A header has one lender at a time: lending to it again replaces the earlier entry, and the
    // former lender will then no longer detach it.
    loans()[header] = this;
}

// Has to run while m_record still holds the old pointer and before that record is freed, because
// the pointer is compared with what each borrowing header refers to.
void CKSMAlgorithm::take_back_lent_record() {
    std::lock_guard<std::mutex> hold(loans_lock);
    auto &table = loans();
    for (auto it = table.begin(); it != table.end();) {
        if (it->second == this) {
            // A header that has since been given a different algorithm keeps it; only a pointer to
            // this object's record is cleared. The table entry goes in either case.
            if (it->first->algorithm == m_record)
                it->first->algorithm = nullptr;
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- Life ----

CKSMAlgorithm::CKSMAlgorithm() {
    InitToDefaultValues();
    df_algorithm(&m_record);
}

CKSMAlgorithm::CKSMAlgorithm(const CKSMAlgorithm &source) : IKSMFile() {
    InitToDefaultValues();
    *this = source;
}

// A null source yields a default record, as the plain constructor does. A source object without a
// record yields an object without one, since the assignment then finds two null pointers and
// copies only the extents.
CKSMAlgorithm::CKSMAlgorithm(const CKSMAlgorithm *source) {
    InitToDefaultValues();
    if (source != nullptr)
        *this = *source;
    else
        df_algorithm(&m_record);
}

CKSMAlgorithm &CKSMAlgorithm::operator=(const CKSMAlgorithm &source) {
    if (this == &source)
        return *this;
    // Two null records need no work here. Otherwise the old record is released first, a deep copy
    // is taken and the surface wrappers are rebuilt over it. Contrast, brightness, limits and the
    // view window are not part of the assignment.
    if (m_record != source.m_record) {
        Destroy();
        if (source.m_record != nullptr)
            cp_algorithm(&m_record, source.m_record);
        (void)m_surfaces.Create(this, true);
    }
    m_extentTopLeftX = source.m_extentTopLeftX;
    m_extentTopLeftY = source.m_extentTopLeftY;
    m_extentBottomRightX = source.m_extentBottomRightX;
    m_extentBottomRightY = source.m_extentBottomRightY;
    return *this;
}

CKSMAlgorithm::~CKSMAlgorithm() {
    m_lock.Lock();
    Destroy();
    m_lock.UnLock();
}

// Overwrites the pointers without freeing what they refer to, so it suits only a new object or one
// on which Destroy has just run, as in RemoveDataset. It leaves m_record null; callers that need a
// usable algorithm follow it with df_algorithm.
void CKSMAlgorithm::InitToDefaultValues() {
    m_surfaces.Rebuild(nullptr, false);
    m_transform.Destroy();
    m_contrast = 1.0;
    m_brightness = 0.0;
    m_lowerLimit = 0;
    m_upperLimit = 255;
    m_inMemHeader = nullptr;
    m_inMemRegion = nullptr;
    m_record = nullptr;
    m_reading = nullptr;
    m_line = nullptr;
    m_viewWidth = m_viewHeight = 0;
    m_linesRead = 0;
    m_viewTopLeftX = m_viewTopLeftY = m_viewBottomRightX = m_viewBottomRightY = ksm_nanval();
    m_callback = nullptr;
    invalidate_extents();
}

void CKSMAlgorithm::invalidate_extents() {
    m_extentTopLeftX = m_extentTopLeftY = m_extentBottomRightX = m_extentBottomRightY =
        ksm_nanval();
}

// Can be called repeatedly: the pointers are null afterwards and free accepts null. It is const
// because it touches only the reading state, which is not part of the algorithm's value.
void CKSMAlgorithm::release_reading() const {
    std::free(m_line);
    m_line = nullptr;
    if (m_reading != nullptr)
        vds_close(&m_reading);
    m_reading = nullptr;
    m_linesRead = 0;
}

void CKSMAlgorithm::Destroy() {
    release_reading();
    if (m_record != nullptr) {
        // The order matters. The wrappers refer to the record's structures and borrowing headers
        // point at the record itself, so both let go before ef_algorithm frees it.
        m_surfaces.Rebuild(nullptr, false);
        RemoveAllDuplcatedCachedDatasetHeader();
        take_back_lent_record();
        ef_algorithm(m_record);
        m_record = nullptr;
    }
    m_inMemHeader = nullptr;
    m_inMemRegion = nullptr;
}

// ---- Record access ----

CKSMString CKSMAlgorithm::GetVersion() const {
    return kestrum_ng::record_text(m_record, &Algorithm::Version);
}
CKSMString CKSMAlgorithm::GetFileName() const {
    return kestrum_ng::record_text(m_record, &Algorithm::Name);
}
CKSMString CKSMAlgorithm::GetDescription() const {
    return kestrum_ng::record_text(m_record, &Algorithm::Description);
}
CKSMString CKSMAlgorithm::GetAuthor() const {
    return kestrum_ng::record_text(m_record, &Algorithm::Author);
}
CKSMString CKSMAlgorithm::GetComments() const {
    return kestrum_ng::record_text(m_record, &Algorithm::Comments);
}
void CKSMAlgorithm::SetAuthor(const CKSMString &text) {
    if (m_record != nullptr)
        replace_text(m_record->Author, text.GetCStr());
}
void CKSMAlgorithm::SetDescription(const CKSMString &text) {
    if (m_record != nullptr)
        replace_text(m_record->Description, text.GetCStr());
}
void CKSMAlgorithm::SetComments(const CKSMString &text) {
    if (m_record != nullptr)
        replace_text(m_record->Comments, text.GetCStr());
}

// Without a record *out is left untouched, so the caller should set it beforehand. The pointer
// handed out still belongs to the record.
void CKSMAlgorithm::GetFirstListObjPtr(Surface **out) {
    if (m_record != nullptr)
        *out = m_record->surfaces;
}

void CKSMAlgorithm::UpdateFirstPtr(CKSMSurface &surface) {
    // Only the head pointer changes. The former first surface is neither freed nor relinked here,
    // so the chain has to be in its new order already.
    if (m_record != nullptr && surface.GetPtr() != nullptr)
        m_record->surfaces = surface.GetPtr();
}

void CKSMAlgorithm::Free(CKSMSurface &surface) {
    if (m_record == nullptr || surface.GetPtr() == nullptr || m_record->surfaces == nullptr)
        return;
    kestrum_ng::unlink_and_free(m_record->surfaces, surface);
}

// ---- Loading and building ----

CKSMError CKSMAlgorithm::Load(const CKSMString &name) {
    CKSMString ext = CKSMFileName::GetFileExt(name, u'.', false);
    // Upper-casing makes ".alg" and ".Alg" both match. Any other extension, or none, is treated as
    // a dataset for which a default algorithm is built.
    ext.MakeUpper(std::locale());
    if (ext.GetStdString() == ".ALG")
        return LoadAlgorithmFile(name);
    return LoadNonAlgorithmFile(name);
}

namespace {
// After a failed read the object stays empty.
void drop_record(Algorithm *&record) {
    if (record != nullptr)
        ef_algorithm(record);
    record = nullptr;
}
} // namespace

// Shared path of both file loaders, which differ only in the reader that fills m_record. The
// previous contents are gone even if the read fails. Name is set to the path that was loaded, so
// for an image it holds the dataset's name.
CKSMError CKSMAlgorithm::load_record(int (*reader)(Algorithm **, const char *),
                                     const CKSMString &name) {
    Destroy();
    int result = reader(&m_record, name.GetCStr());
    if (result != 0) {
        CKSMError error(result);
        // A reader may fail after allocating part of the record, so whatever it left is freed
        // before returning.
        drop_record(m_record);
        return error;
    }
    // The extents are computed before Name is set and the wrappers are built; an error here
    // returns at once, with the record just read still in place.
    CKSMError extents = GetMaxExtents(nullptr, nullptr, nullptr, nullptr, true);
    if (!extents.Success())
        return extents;
    replace_text(m_record->Name, name.GetCStr());
    return m_surfaces.Create(this, true);
}

CKSMError CKSMAlgorithm::LoadAlgorithmFile(const CKSMString &name) {
    return load_record(eg_algorithm, name);
}

CKSMError CKSMAlgorithm::LoadNonAlgorithmFile(const CKSMString &name) {
    return load_record(KSM_create_default_algorithm, name);
}

CKSMError CKSMAlgorithm::LoadVirtualDataset(const CKSMString &name, double limitsPercent,
                                            double clipPercent) {
    Destroy();
    int result = KSM_create_algorithm(&m_record, name.GetCStr(), limitsPercent, clipPercent);
    CKSMError error(result);
    if (result != 0)
        drop_record(m_record);
    return error;
}

// With a non-null out the caller owns *out even when an error is returned, because the object is
// created before Load runs and is not deleted on failure.
CKSMError CKSMAlgorithm::Create(CKSMAlgorithm **out, CKSMString &name) {
    if (out == nullptr)
        return CKSMError(KSS_ERR_CANNOT_ALLOCATE, "Could not allocate CKSMAlgorithm.", __FILE__,
                         __LINE__);
    *out = new CKSMAlgorithm;
    return (*out)->Load(name);
}

CKSMError CKSMAlgorithm::CreateAlgorithmFromDatasetFile(const CKSMString &name) {
    Destroy();
    char *ext = KSM_get_ext(name.GetCStr());
    const bool algorithm = has_ext(ext, ".ALG");
    const bool vector = has_ext(ext, ".KSV");
    // A vector dataset builds nothing and is no error, although no raster format serves it.
    if (vector) {
        safe_free(ext);
        return CKSMError(0);
    }
    if (ext == nullptr || !IsFileFormatSupported(name)) {
        safe_free(ext);
        return CKSMError(kss_error::raster_filetype_unknown());
    }
    safe_free(ext);
    if (algorithm)
        return Load(name);
    int result = KSM_create_default_algorithm(&m_record, name.GetCStr());
    if (result != 0) {
        CKSMError error(result);
        drop_record(m_record);
        // Unlike load_record, a failed build ends with a default record, so the object can still
        // take datasets afterwards.
        df_algorithm(&m_record);
        return error;
    }
    // Done before m_surfaces.Create so that the wrappers are built over the final layer order.
    if (m_record->surfaces != nullptr && m_record->surfaces->ColorMode == ColorMode_RGB)
        reverse_streams_in_alg(m_record);
    replace_text(m_record->Comments, "Algorithm generated by CKSMAlgorithm");
    replace_text(m_record->Description, "Algorithm generated by CKSMAlgorithm");
    replace_text(m_record->Author, "CKSMAlgorithm");
    (void)m_surfaces.Create(this, false);
    return CKSMError(0);
}

bool CKSMAlgorithm::IsAlgorithmFile(const CKSMString &name) {
    const std::string text = name.GetStdString();
    // The length test comes first because size() - 4 would wrap round for a shorter name and make
    // substr throw. Only the two spellings below match: "map.Alg" gives false.
    if (text.size() < 4)
        return false;
    const std::string tail = text.substr(text.size() - 4);
    return tail == ".alg" || tail == ".ALG";
}

bool CKSMAlgorithm::IsFileFormatSupported(const CKSMString &name) const {
    const std::string text = name.GetStdString();
    if (text.empty())
        return false;
    char *ext = KSM_get_ext(text.c_str());
    if (ext == nullptr)
        return false;
    // The decision rests on the extension alone: three types are accepted directly and others need
    // a registered translator. The case of the letters does not matter.
    bool supported = has_ext(ext, ".KSS") || has_ext(ext, ".UDF") || has_ext(ext, ".ALG");
    if (!supported)
        supported = find_translator_from_ext(ext) != nullptr;
    safe_free(ext);
    return supported;
}

CKSMError CKSMAlgorithm::EgFromBuffer(char *text) {
    Destroy();
    // Destroy has already run, so a null text still empties the object.
    if (text == nullptr)
        return CKSMError(kss_error::null_file_spec());
    int result = kestrum::eg_from_buffer_of<eg_algorithm>(text, &m_record);
    if (result != 0) {
        CKSMError error(result);
        drop_record(m_record);
        return error;
    }
    (void)GetMaxExtents(nullptr, nullptr, nullptr, nullptr, true);
    return m_surfaces.Create(this, true);
}

CKSMError CKSMAlgorithm::EpToBuffer(char **text) {
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    return CKSMError(kestrum::ep_to_buffer_of<ep_algorithm>(m_record, text));
}

CKSMError CKSMAlgorithm::Save(const CKSMString &name) {
    // Without a record nothing is written and success is returned. A path needs at least two
    // characters, so "a" is refused.
    if (m_record == nullptr)
        return CKSMError(0);
    const std::string path = name.GetStdString();
    if (path.size() < 2)
        return CKSMError(kss_error::null_file_spec());
    // Name is changed before the file is written and keeps the new path even if writing fails.
    replace_text(m_record->Name, path.c_str());
    return CKSMError(ep_algorithm(m_record, path.c_str()));
}

// ---- Exchange with dataset headers ----

CKSMError CKSMAlgorithm::GetDataSetHeader(CKSMDatasetHeader &out, bool fitCellSize,
                                          bool embedCopy) {
    out.Destroy();
    // Both ownership flags are set before the first return, so out is in a consistent empty state
    // on failure. A header that was built in part is freed rather than attached.
    out.m_ownHeader = true;
    out.m_ownAlgorithm = true;
    if (m_record == nullptr)
        return CKSMError(kss_error::no_algorithm());
    DatasetHeader *header = nullptr;
    int result = KSM_get_algorithm_dsh(&header, m_record, fitCellSize ? 1 : 0, embedCopy ? 1 : 0);
    CKSMError error(result);
    if (header != nullptr) {
        if (result == 0)
            out.attach(header, true, false);
        else
            ef_dshdr(header);
    }
    return error;
}

CKSMError CKSMAlgorithm::SetupDshFromAlg(CKSMDatasetHeader &header) {
    if (m_record == nullptr || !header.CreateDefault())
        return CKSMError(kss_error::no_algorithm());
    // The old contents are freed before the record is lent. In the other order FreeContents would
    // meet a pointer that belongs to this object.
    header.FreeContents();
    header.m_header->algorithm = m_record;
    header.SetOwnAlgMem(false);
    lend_record_to(header.m_header);
    // The first surface's colour mode is saved and put back because the setup works on the lent
    // record itself, not on a copy.
    const int32_t mode = m_record->surfaces != nullptr ? m_record->surfaces->ColorMode : 0;
    int result = KSS_setup_dsh_from_alg(header.m_header);
    CKSMError error(result);
    if (m_record->surfaces != nullptr)
        m_record->surfaces->ColorMode = mode;
    return error;
}

CKSMError CKSMAlgorithm::SetDshdrAsVirtual(CKSMDatasetHeader &header) {
    if (header.m_header == nullptr)
        return CKSMError(kss_error::null_dataset_header());
    DatasetHeader *record = header.m_header;
    // The header's former algorithm is freed only if the header owned it and it is not this
    // object's record, which is about to be lent back to it.
    if (record->algorithm != nullptr && record->algorithm != m_record && header.m_ownAlgorithm)
        ef_algorithm(record->algorithm);
    record->algorithm = m_record;
    header.SetOwnAlgMem(false);
    if (m_record != nullptr)
        lend_record_to(record);
    return CKSMError(0);
}

bool CKSMAlgorithm::CreateFromVirtualDatasetHeader(CKSMDatasetHeader &header) {
    // The object needs a record of its own beforehand; a newly constructed one has the default
    // record. On success via the paths below, the header loses its algorithm and is no longer
    // virtual.
    if (m_record == nullptr || !header.IsVirtual())
        return false;
    DatasetHeader *record = header.m_header;
    if (record->algorithm == m_record) // the header borrows this very record: views rebuilt
        return m_surfaces.Create(this, false).Success();
    Algorithm *taken = nullptr;
    if (header.m_ownAlgorithm) {
        taken = record->algorithm; // ownership passes to this object
    } else {
        // Another object lent the header its record: this object takes a copy of its own.
        cp_algorithm(&taken, record->algorithm);
    }
    // The header is detached and its loan forgotten before Destroy, so the record just taken has
    // one owner and the table keeps no stale entry.
    record->algorithm = nullptr;
    kestrum_ng::forget_borrowed_algorithm(record);
    Destroy();
    m_record = taken;
    return m_surfaces.Create(this, true).Success();
}

bool CKSMDatasetHeader::GetNumBitsAndSignage(int &bits, bool &isSigned, double &low, double &high,
                                             int, bool, double, void (*)()) const {
    if (IsVirtual()) {
        // The algorithm is built over a copy, which it takes: this header keeps its own.
        CKSMDatasetHeader copy(m_header, false, true);
        CKSMAlgorithm algorithm;
        if (!algorithm.CreateFromVirtualDatasetHeader(copy))
            return false;
        return algorithm.GetNumBitsAndSignage(bits, isSigned, low, high, false, true);
    }
    // For a plain dataset the range follows from the cell size alone: one byte gives 8 bits and a
    // high of 256, two bytes give 16 and 65536.
    bits = 8 * NrOfBytesPerCellPerBand();
    low = 0.0;
    high = std::ldexp(1.0, bits);
    isSigned = Signed(GetCellType());
    return true;
}

CKSMError CKSMDatasetHeader::SetAsVirtualBasedOnAlg(CKSMAlgorithm *algorithm) {
    if (algorithm == nullptr)
        return CKSMError(kss_error::no_algorithm());
    // The header borrows the record and does not own it. When the algorithm object is destroyed,
    // the header's pointer is cleared instead of left dangling.
    return algorithm->SetDshdrAsVirtual(*this);
}

CKSMError CKSMDatasetHeader::SetupDshFromAlg(CKSMAlgorithm *algorithm) {
    if (algorithm == nullptr)
        return CKSMError(kss_error::no_algorithm());
    return algorithm->SetupDshFromAlg(*this);
}
