// Arbitrary vector dataset text through the 3-D overlay builder into a surface's display list,
// on a view without a window: no read outside an object, a pattern or a style table, and the
// list is deleted again.
#include "ksm3d_internal.h"
#include "surface.h"

#include "kestrum/records/algorithm.h"
#include "scratch_directory.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The first input builds one view and its algorithm, kept for the life of the process. Each input
// then replaces only the data file "marks", which lies beside the header "marks.ksv" that the
// algorithm's link stream names. The overlay is created, drawn and destroyed in that order on the
// same surface, so each run must leave that surface without a list for the next.
const char *kHeader = R"(DatasetHeader Begin
	Version		= "7.1"
	Name		= "marks.ksv"
	DataSetType	= None
	DataType	= Vector
	ByteOrder	= LSBFirst
	CoordinateSpace Begin
		Datum		= "WGS84"
		Projection	= "SUTM25"
		CoordinateType	= EN
		Units		= "METERS"
		Rotation	= 0:0:0.0
	CoordinateSpace End
	VectorInfo Begin
		Type		= KSVEC
		FileFormat	= ASCII
	VectorInfo End
DatasetHeader End
)";

struct Setup {
    std::string dir, data;
    KSM3d_view *view = nullptr;
    Algorithm *algorithm = nullptr;
    // Any early return leaves view null, which is the only sign of failure the entry point tests.
    Setup() {
        dir = fuzz_files::scratch_directory("ksv-overlay-");
        data = dir + "/marks";
        const std::string header = data + ".ksv", alg = dir + "/a.alg";
        FILE *f = fopen(header.c_str(), "w");
        fputs(kHeader, f);
        fclose(f);
        f = fopen(alg.c_str(), "w");
        fprintf(f, R"(Algorithm Begin
	Version	= "7.1"
	CoordinateSpace Begin
		Datum	= "WGS84"
		Projection	= "SUTM25"
		CoordinateType	= EN
	CoordinateSpace End
	TopLeftCorner Begin
		Eastings	= 290000
		Northings	= 9120000
	TopLeftCorner End
	BottomRightCorner Begin
		Eastings	= 298000
		Northings	= 9112000
	BottomRightCorner End
	Surface Begin
		Stream Begin
			Type	= Height
			Dataset	= "%s/none.kss"
		Stream End
		Stream Begin
			Type	= DynamicLink
			Dataset	= "%s"
			FilterProgramName	= "ksmps_ksvec"
		Stream End
	Surface End
Algorithm End
)",
                dir.c_str(), header.c_str());
        fclose(f);
        if (eg_algorithm_with_transients(&algorithm, alg.c_str()) != 0 || !algorithm)
            return;
        algorithm->OutputWidth = algorithm->OutputHeight = 9;
        algorithm->CanvasWidth = algorithm->CanvasHeight = 9;
        algorithm->DotsPerInchAcross = algorithm->DotsPerInchDown = 72;
        algorithm->AdjustedBottomRight = algorithm->BottomRightCorner;
        view =
            KSM3d_create_grafix(nullptr, nullptr, nullptr, algorithm, 0, 0, 16, 16, 1, 1, nullptr);
        if (!view)
            return;
        // The surface number set up here is what the entry point later passes to the overlay
        // builder.
        ksm3d_number_surfaces(algorithm);
        view->surfbufs.grid_side = 9;
        ksm3d_create_mri(nullptr, nullptr, nullptr, algorithm, 0, &view->surfbufs, nullptr, nullptr,
                         view, nullptr);
        // A view without a surface or grid header is reported as no view at all, so the entry
        // point can use both unchecked.
        if (!ksm3d_surface(view) || !ksm3d_surface(view)->grid_header)
            view = nullptr;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    static Setup setup;
    if (!setup.view)
        abort();
    // Opening with "wb" truncates, so a short input keeps no tail of a longer one before it.
    // Closing flushes the bytes before the builder reads the file by name.
    FILE *f = fopen(setup.data.c_str(), "wb");
    fwrite(bytes, 1, size, f);
    fclose(f);
    mri *m = ksm3d_surface(setup.view);
    // Display lists belong to the current GL context, so this comes before the list is built,
    // drawn or deleted.
    ksm3d_make_current(setup.view);
    ksm3d_create_vectors_ksv(setup.view, setup.algorithm, m->surfaces[0].number);
    ksm3d_draw_vectors_ksv(setup.view, &m->surfaces[0]);
    ksm3d_destroy_vectors_ksv(setup.view, &m->surfaces[0]);
    // GL never gives out 0 as a list name, so 0 means no list is held.
    if (m->surfaces[0].vector_list != 0 || m->surfaces[0].kept_objects)
        abort();
    return 0;
}
