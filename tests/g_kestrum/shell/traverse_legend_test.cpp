// The traverse graph's legend: bands numbered from 1 in band-list order, each with the
// description of its band identifier (value and units) when the header gives one.
#include "traverse.h"

#include "kestrum/records/dshdr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TraverseLegend, NumbersFromOneWithTheBandsDescription) {
    char red[] = "Red", nm[] = "nm", near[] = "850", empty[] = "";
    BandId ids[3] = {};
    ids[0].Value = red;
    ids[1].Value = near;
    ids[1].Units = nm;
    ids[2].Value = empty;
    DatasetHeader h{};
    h.rasterinfo.NrOfBands = 3;
    h.rasterinfo.bandids = ids;
    // {band, position in the list, label}
    const struct {
        int band, position;
        const char *label;
    } cases[] = {{1, 0, "1 : 850_nm"}, {2, 1, "2 :"}, {0, 2, "3 : Red"}, {5, 3, "4 :"}};
    for (const auto &c : cases)
        EXPECT_EQ(traverse_legend_label(&h, c.band, c.position), c.label) << c.band;
    h.rasterinfo.bandids = nullptr;
    EXPECT_EQ(traverse_legend_label(&h, 0, 0), "1 :");
    EXPECT_EQ(traverse_legend_label(nullptr, 0, 1), "2 :");
}

} // namespace
