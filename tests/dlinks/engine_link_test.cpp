// The processing engine's PostScript layers through the installed link manager: an algorithm's
// single-colour dl_psfile3 layer merged with its raster where stock Ghostscript paints the layer
// after the manager's canvas prologue.
#include "dlinks_support.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "linked_algorithm.h"

#include <gtest/gtest.h>

namespace {

using kestrum_test::EnvGuard;
using kestrum_test::TempDir;

// The picture that stock gs makes of the layer is the judge: each cell it paints must come back in
// the layer's colour, and the other cells must keep the raster's value.
TEST(EngineLinks, MergeWithRasterPaintsTheLayersCellsInItsColour) {
    TempDir dir;
    const std::string box = dir.file("box.ps");
    // A right triangle with corners (1,1), (4,1) and (4,3). At 72 dpi one point is one cell, so it
    // covers part of the 6 x 4 canvas and leaves the rest to the raster.
    kestrum_test::write_file(box, "newpath 1 1 moveto 4 1 lineto 4 3 lineto closepath fill\n");
    // Stock gs's cells of the layer on the 6 x 4 canvas, rows from the top.
    const dlinks_test::Picture p = dlinks_test::stock_gs(
        dir.path(),
        "/Kestrum_HE_dict 10000 dict def Kestrum_HE_dict begin /realshowpage /showpage load def "
        "/showpage {} def /WidthI 6 def /HeightI 4 def /dpiX 72 def /dpiY 72 def\n"
        "/from72pt { 72 72 div mul } def\n0 neg\n4 4 0 add sub neg\ntranslate\ngsave\n" +
            kestrum_test::read_file(box) + "\ngrestore\nrealshowpage\nend\n",
        6, 4);
    ASSERT_EQ(p.width, 6);
    int painted = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            painted += p.painted(x, y);
    // The two bounds keep the comparison from passing on a blank or nearly full picture, as cells
    // of both kinds are needed among the 24.
    ASSERT_GT(painted, 2);
    ASSERT_LT(painted, 20);
    kestrum_test::in_fresh_process([&] {
        const std::string inst = dlinks_test::installation();
        EnvGuard kestrum("KESTRUM", inst.c_str());
        EnvGuard ksmbin("KSMBIN", (inst + "/bin/linux").c_str());
        EnvGuard machine("KSM_MACHINE_TYPE", "linux");
        ASSERT_EQ(PE_initialise("engine_link_test"), 0);
        Algorithm *a = kestrum_test::link_algorithm(dir.path(), ProcessVectors_MergeWithRaster);
        ASSERT_NE(a, nullptr);
        Stream *link = a->surfaces->streams->next;
        ASSERT_NE(link, nullptr);
        // The old string is released before its pointer is overwritten, and the replacement comes
        // from strsave.
        safe_free(link->FilterProgramName);
        link->FilterProgramName = strsave("dl_psfile3");
        safe_free(link->Dataset);
        link->Dataset = strsave(box.c_str());
        link->LinkType = LinkType_Monocolour;
        // The components hold 16 bits: 0xff00 keeps 0xff in its high byte, which is the 0xff0000
        // expected in the packed line below.
        link->colours[0] = 0xff00;
        link->colours[1] = link->colours[2] = 0;
        char *error = nullptr;
        VDataset *vds = vds_open_alg_towin(a, &error, 16, 8, 0, nullptr, nullptr);
        ASSERT_NE(vds, nullptr) << (error ? error : "");
        uint32_t line[6];
        void *buffers[] = {line};
        RasterLineSeg *segs[1] = {};
        for (int y = 0; y < 4; ++y) {
            ASSERT_EQ(vds_read(vds, buffers, segs, 0), 0) << vds_error_text(vds);
            for (int x = 0; x < 6; ++x) {
                // The cells where x + y is a multiple of 4 are not valid in the raster, so they
                // are compared only where the layer paints them. A valid unpainted cell carries 10
                // * y + x in the red byte: x = 5, y = 2 gives 25, or 0x190000.
                const bool valid = (x + y) % 4 != 0;
                if (p.painted(x, y))
                    EXPECT_EQ(line[x] & 0xffffffu, 0xff0000u) << x << " " << y;
                else if (valid)
                    EXPECT_EQ(line[x] & 0xffffffu, static_cast<uint32_t>(10 * y + x) << 16)
                        << x << " " << y;
            }
        }
        // The dataset was opened on the algorithm, so it is closed before the algorithm is freed.
        vds_close(&vds);
        ef_algorithm(a);
    });
}

} // namespace
