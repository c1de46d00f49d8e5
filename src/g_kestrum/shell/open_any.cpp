// Reading a name once, as whatever it is, and taking an algorithm out of it in the form a window
// shows.
#include "open_any.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/held_header.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

// Reads a name once and sorts the result into an algorithm or a dataset header, then turns what
// was read into an algorithm ready for a window. open_any picks the reader, frees partial results
// on failure and hands back an OpenedFile that owns what was read. take_opened_algorithm moves the
// algorithm out of that record, resets the record, then sets the current layer, the sun angles and
// the colour mode. The OpenedFile moves leave their source empty, so that one record frees each
// pointer.
bool ends_with_alg(const char *path) {
    const size_t n = std::strlen(path);
    // The length test comes first so that the pointer never starts before the string. For
    // "DEM.ALG", n is 7 and the comparison starts at offset 3, ignoring case.
    return n >= 4 && strcasecmp(path + n - 4, ".alg") == 0;
}

// The translated test comes first, so a vector dataset that is also translated counts as
// translator_dataset.
OpenedKind kind_of(const DatasetHeader *h) {
    if (h->DataSetType == DataSetType_Translated)
        return OpenedKind::translator_dataset;
    if (h->DataType == DataType_Vector)
        return OpenedKind::vector_file;
    return OpenedKind::dataset_header;
}

// A shaded layer gives its sun to the other layers of its type in the surface.
void spread_sun(Surface *s, const Stream *from) {
    for (Stream *o = s->streams; o; o = o->next)
        if (o != from && o->Type == from->Type) {
            o->SunAzimuth = from->SunAzimuth;
            o->SunAngle = from->SunAngle;
        }
}

// Older colour modes take the mode the layers that are on give.
void update_colour_mode(Algorithm *a) {
    // The first surface's mode alone decides whether anything is done, and it alone is rewritten,
    // though the layers of all surfaces are looked at.
    Surface *first = a->surfaces;
    if (!first || (first->ColorMode != ColorMode_RTSHADE && first->ColorMode != ColorMode_DATASET))
        return;
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next) {
            if (l->TurnedOff)
                continue;
            // The loop goes on after a match, so the last layer that gives a mode wins: Red
            // followed by Hue ends as HSI.
            switch (l->Type) {
            case Stream_Red:
            case Stream_Green:
            case Stream_Blue:
                first->ColorMode = ColorMode_RGB;
                break;
            case Stream_Hue:
            case Stream_Saturation:
                first->ColorMode = ColorMode_HSI;
                break;
            case Stream_Pseudo:
                // True only while no earlier layer has changed the mode; the shading has to be set
                // before the mode is overwritten below.
                if (first->ColorMode == ColorMode_RTSHADE) {
                    l->DoStaticShade = 1;
                    spread_sun(s, l);
                }
                first->ColorMode = ColorMode_PSEUDO;
                break;
            default:
                break;
            }
        }
    // No layer that is on gave a mode, so pseudocolour is the fallback.
    if (first->ColorMode == ColorMode_RTSHADE || first->ColorMode == ColorMode_DATASET)
        first->ColorMode = ColorMode_PSEUDO;
}

} // namespace

OpenedFile::OpenedFile(OpenedFile &&other) noexcept
    : kind(std::exchange(other.kind, OpenedKind::none)), error(std::exchange(other.error, 0)),
      algorithm(std::exchange(other.algorithm, nullptr)),
      header(std::exchange(other.header, nullptr)), hold(std::exchange(other.hold, nullptr)) {}

OpenedFile &OpenedFile::operator=(OpenedFile &&other) noexcept {
    // Without this test a self-assignment would free the very records it is about to keep.
    if (this != &other) {
        reset();
        kind = std::exchange(other.kind, OpenedKind::none);
        error = std::exchange(other.error, 0);
        algorithm = std::exchange(other.algorithm, nullptr);
        header = std::exchange(other.header, nullptr);
        hold = std::exchange(other.hold, nullptr);
    }
    return *this;
}

OpenedFile::~OpenedFile() {
    reset();
}

bool OpenedFile::holds_algorithm() const {
    return algorithm || (header && header->algorithm);
}

void OpenedFile::reset() {
    if (algorithm)
        ef_algorithm(algorithm);
    if (header)
        ef_dshdr(header);
    // Called with a null hold too, unlike the two frees above.
    KSS_release_held_dshdr(hold);
    algorithm = nullptr;
    header = nullptr;
    hold = nullptr;
    kind = OpenedKind::none;
    error = 0;
}

KssHeldHeader *OpenedFile::take_hold() {
    return std::exchange(hold, nullptr);
}

OpenedFile open_any(const char *path, OpenAs as, HoldHeader hold) {
    OpenedFile opened;
    const bool algorithm_file =
        as == OpenAs::algorithm_file || (as == OpenAs::by_name && path && ends_with_alg(path));
    if (algorithm_file) {
        Algorithm *a = nullptr;
        opened.error = eg_algorithm(&a, path);
        if (opened.error != 0) {
            if (a)
                ef_algorithm(a);
            return opened;
        }
        opened.algorithm = a;
        opened.kind = OpenedKind::algorithm;
        return opened;
    }
    DatasetHeader *h = nullptr;
    opened.error =
        hold == HoldHeader::yes ? eg_dshdr_and_hold(&h, path, &opened.hold) : eg_dshdr(&h, path);
    // opened.kind is still none here, so read() is false; a hold that was filled in stays in the
    // record until its reset().
    if (opened.error != 0 || !h) {
        if (h)
            ef_dshdr(h);
        return opened;
    }
    opened.header = h;
    opened.kind = kind_of(h);
    return opened;
}

int take_opened_algorithm(OpenedFile &opened, const char *path, Algorithm **slot) {
    if (!opened.read())
        return opened.error;
    Algorithm *a = nullptr;
    if (opened.kind == OpenedKind::algorithm) {
        a = std::exchange(opened.algorithm, nullptr);
    } else {
        DatasetHeader *h = opened.header;
        if (!h->algorithm)
            return kss_error::not_a_virtual_dataset(path);
        // Detached before reset() frees the header, so that the algorithm outlives it.
        a = std::exchange(h->algorithm, nullptr);
        if (!a->Name || !a->Name[0]) {
            free(a->Name);
            // Has to run before reset(), while the header's name still exists.
            a->Name = KSM_get_filename(h->Name);
        }
        // A dataset stores its layers in the opposite order.
        reverse_alg_stack(a);
    }
    // This ends the hold as well; a caller that needs it calls take_hold() first.
    opened.reset();
    if (a->surfaces) {
        a->current_surface = a->surfaces;
        a->current_layer = a->surfaces->streams;
    }
    // With two shaded layers of one type the first wins: suns at 45 and 90 both become 45, since
    // the second has already taken the first's when its turn comes.
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next)
            if (!l->TurnedOff && l->DoStaticShade)
                spread_sun(s, l);
    update_colour_mode(a);
    *slot = a;
    return 0;
}
