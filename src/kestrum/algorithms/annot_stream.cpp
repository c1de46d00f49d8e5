// Annotation, region and ARC/INFO link layers over an algorithm.

#include "kestrum/algorithms/layer_setup.h"

#include "kestrum/blocktext/record_support.h"

using namespace kestrum::records;

extern "C" {

// Turns an existing layer into a dynamic link layer over the algorithm, with programs chosen by
// kind. The layer first gets a contrasting colour and a fresh header made from the algorithm,
// which the kind branches then adjust. Last it takes the algorithm's coordinate space, and the
// general layer set-up works out its extents and gives the result.
int KSS_setup_annot_stream(Stream *l, Algorithm *a, int kind, int reproject) {
    if (l == nullptr || a == nullptr)
        return 0;
    unsigned brightness = 0;
    if (a->BackGroundColourSet)
        brightness = (77u * a->BackGroundColour[0] + 150u * a->BackGroundColour[1] +
                      29u * a->BackGroundColour[2]) /
                     256u;
    // The weights add up to 256, so a grey background of 200 gives brightness 200 and black (0).
    // Brightness 128 or less, or no background set, gives the light value 65279.
    const uint16_t component = brightness > 128 ? 0 : 65279;
    if (l->colours == nullptr || l->colour_count <= 0) {
        safe_free(l->colours);
        l->colours = alloc_array<uint16_t>(3);
        l->colour_count = 1;
    }
    l->colours[0] = l->colours[1] = l->colours[2] = component;
    l->Type = Stream_DynamicLink;
    l->CanEdit = 1;
    take_string(&l->EditProgram, strsave("ksm_vec"));
    ef_dshdr(l->dshdr);
    // Cleared so that the layer holds no pointer to the released header if making the new one
    // fails.
    l->dshdr = nullptr;
    int result = KSS_create_fake_dshdr(&l->dshdr, a);
    if (result != 0)
        return result;
    if (kind == 1 || kind == 2) {
        l->LinkType = LinkType_TrueColour;
        take_string(&l->FileExtent, strsave(".kss"));
        take_string(&l->FilterProgramName,
                    strsave(kind == 1 ? "ksmps_region_outline" : "ksmps_region_fill"));
        take_string(&l->Description,
                    strsave(kind == 1 ? "Region Layer (Outline)" : "Region Layer (Filled)"));
        // Writes into the header made above, so the branches must come after its creation.
        l->dshdr->DataType = DataType_Raster;
    } else if (kind == 3) {
        l->LinkType = LinkType_Monocolour;
        take_string(&l->FileExtent,
                    strsave("$$CHOOSER=ksm_arc_info_chooser $DEFAULT $$MANAGERELATIVEPATHS"));
        take_string(&l->Description, strsave("ARC/INFO Layer"));
        take_string(&l->FilterProgramName, strsave("ksmps_arc_info_full"));
        take_string(&l->InitialisationProgram, strsave("ksmps_arc_info_full"));
    } else {
        l->LinkType = LinkType_TrueColour;
        take_string(&l->FileExtent, strsave(".ksv $$ALG"));
        take_string(&l->Description, strsave("Annotation Layer"));
        take_string(&l->FilterProgramName, strsave("ksmps_ksvec"));
        l->dshdr->vectorinfo.Type = VecType_KSVEC;
    }
    l->MultipleCoordspaces = 0;
    ef_coordspace_contents(&l->coordspace);
    // Emptied between release and copy, so that no pointer to released strings stays in the space.
    l->coordspace = CoordSpace{};
    cp_coordspace_noalloc(&l->coordspace, &a->coordspace);
    return setup_layer_cspace_and_extents_ex(a, l, nullptr, l->Dataset, 1, reproject);
}

} // extern "C"
