// Many windows' worth of changes made on the GUI thread while each window's worker renders:
// creation, roams that shift the tile grid while blocks are chosen, rescaling, new algorithms,
// stopping and resuming, and destruction while blocks render or right after a stop. Run under
// ThreadSanitizer as well (scripts/tsan_stress.sh), where every access the two threads share must
// be ordered.

#include "test_driver.h"

#include "ksmde/roam.h"

#include "kestrum/records/algorithm.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using kestrum_test::TempDir;

// A raster much larger than the window, so that roaming shifts the tile grid.
constexpr int kCells = 2400, kLines = 1600;

std::string write_fixture(const TempDir &dir) {
    std::string data(static_cast<size_t>(kCells) * kLines * 3, '\0');
    for (int l = 0; l < kLines; l++)
        for (int b = 0; b < 3; b++)
            for (int c = 0; c < kCells; c++)
                data[(static_cast<size_t>(l) * 3 + b) * kCells + c] =
                    static_cast<char>((c * (b + 3) + l * 7) & 0xFF);
    kestrum_test::write_file(dir.file("big"), data);
    kestrum_test::write_file(
        dir.file("big.kss"),
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
        "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
        "\t\tNrOfLines\t= " +
            std::to_string(kLines) + "\n\t\tNrOfCellsPerLine\t= " + std::to_string(kCells) +
            "\n\t\tNrOfBands\t= 3\n\tRasterInfo End\nDatasetHeader End\n");
    std::string layers;
    const char *kinds[] = {"Red", "Green", "Blue"};
    for (int b = 0; b < 3; b++)
        layers +=
            std::string("\t\tStream Begin\n\t\t\tType\t= ") + kinds[b] +
            "\n\t\t\tDataset\t= \"big.kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= "
            "1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
            "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= " +
            std::to_string(b + 1) + "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n";
    kestrum_test::write_file(
        dir.file("big.alg"),
        "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"big\"\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
        "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n"
        "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tMetersX\t= 400\n\t\tMetersY\t= 300\n"
        "\tBottomRightCorner End\n\tSuperSampling\t= NearestNeighbour\n\tSurface Begin\n"
        "\t\tName\t= \"big\"\n\t\tColorMode\t= RGB\n" +
            layers + "\tSurface End\nAlgorithm End\n");
    return dir.file("big.alg");
}

void poll_for(KSMroam_info *r, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        KSMroam_poll(r);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void move_to(KSMroam_info *r, double x, double y, double w, double h) {
    const Dscoord tl{x, y, 0}, br{x + w, y + h, 0};
    KSMroam_update_extents(r, &tl, &br);
}

TEST(Stress, WindowsChangeWhileTheirWorkersRender) {
    ksmde_test::define_test_driver();
    TempDir dir;
    const std::string path = write_fixture(dir);
    const int rounds =
        std::getenv("KSMDE_STRESS_ROUNDS") ? atoi(std::getenv("KSMDE_STRESS_ROUNDS")) : 3;
    for (int round = 0; round < rounds; round++) {
        Algorithm *alg = nullptr, *alg2 = nullptr;
        ASSERT_EQ(eg_algorithm(&alg, path.c_str()), 0);
        ASSERT_EQ(eg_algorithm(&alg2, path.c_str()), 0);
        ksmde_test::TestCanvas c1(400, 300), c2(200, 150);
        KSMroam_info *a = KSMroam_create_info(&c1.canvas, 0, 0, 0, 0, 400, 300, alg);
        KSMroam_info *b = KSMroam_create_info(&c2.canvas, 0, 0, 0, 0, 200, 150, alg2);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        poll_for(a, 5);
        // Roams of whole windows (pure roams keep the grid and shift it by whole tiles).
        for (int i = 0; i < 12; i++) {
            move_to(a, 100.0 * i, 53.0 * i, 400, 300);
            poll_for(a, 2);
            poll_for(b, 1);
        }
        // The grid followed the view: it was shifted by whole tiles, not rebuilt at 0.
        EXPECT_GT(a->grid.first->column, 0);
        // Rescaling: a new tile space while blocks are out.
        move_to(a, 0, 0, 800, 600);
        poll_for(a, 3);
        move_to(b, 500, 500, 100, 75);
        poll_for(b, 3);
        // A new algorithm, then stop and resume.
        KSMroam_update_algorithm(a, alg);
        poll_for(a, 3);
        KSMroam_stop_processing(b);
        poll_for(b, 2);
        KSMroam_refresh_image(b);
        poll_for(b, 3);
        // Destroyed while blocks render.
        EXPECT_TRUE(KSMroam_destroy_info(a));
        poll_for(b, 2);
        // Destroyed right after the user stopped it with histograms on: the poll that ends its
        // busy state arms the histogram deadline, which the destruction has a worker clear.
        KSMroam_enable(ROAM_FEATURE_HISTOGRAMS);
        move_to(b, 900, 700, 200, 150);
        KSMroam_poll(b);
        KSMroam_stop_processing(b);
        KSMroam_poll(b);
        KSMroam_lock(b);
        EXPECT_NE(b->hist_deadline, 0u);
        KSMroam_unlock(b);
        EXPECT_TRUE(KSMroam_destroy_info(b));
        KSMroam_disable(ROAM_FEATURE_HISTOGRAMS);
        ef_algorithm(alg);
        ef_algorithm(alg2);
    }
}

} // namespace
