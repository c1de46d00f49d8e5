// The records of CEOS CD-ROM scenes: which volume descriptors name a scene that is read, and the
// numbers of the file pointer, leader and image descriptor records.

#include "ceos_scene.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds records in memory as blanks with a few fields at fixed offsets, and checks what the ceos
// readers make of them. Volume descriptors come from this helper, which puts the product at byte
// 76, the agency at 140 and the system at 148, each over as many blanks, so the record stays 360
// bytes long. The first test reads a table of such records and one cut short; the second writes
// its own pointer, depth and image records and changes one field between calls.
std::string volume_record(const std::string &product, const std::string &agency = "NASDA",
                          const std::string &system = "EOC-HMCS") {
    std::string r(360, ' ');
    r.replace(76, product.size(), product);
    r.replace(140, agency.size(), agency);
    r.replace(148, system.size(), system);
    return r;
}

// The agency matches in either case, but the product must be a known one: SPOTX and SPOTP are
// read, SPOTZ is not. A product without BSQ or BIL is still read, with kNoLayout.
TEST(CeosScene, VolumeDescriptorsNameTheirPlatformSensorAndLayout) {
    const struct {
        std::string product, agency;
        bool read;
        const char *platform, *sensor, *prefix;
        int bands;
        ceos::Layout layout;
    } cases[] = {
        {"LANDSAT-5 TM BSQ", "NASDA", true, "LANDSAT", "TM", "imgy", 7, ceos::kBandSequential},
        {"LANDSAT-5 MSS BIL", "nasda", true, "LANDSAT", "MSS", "imgy", 1, ceos::kBandInterleaved},
        {"SPOTX BIL", "NASDA", true, "SPOT", "XS", "imgy", 3, ceos::kBandInterleaved},
        {"SPOTP", "NASDA", true, "SPOT", "PAN", "imgy", 1, ceos::kNoLayout},
        {"JERS-1 VNIR BSQ", "NASDA", true, "JERS", "VNIR", "imop", 3, ceos::kBandSequential},
        {"JERS-1 SAR BIL", "NASDA", true, "JERS", "SAR", nullptr, 3, ceos::kBandInterleaved},
        {"MOS-1 MESSR", "NASDA", true, "MOS", "MESSR", nullptr, 1, ceos::kNoLayout},
        {"SPOTZ BIL", "NASDA", false, "", "", nullptr, 1, ceos::kNoLayout},
        {"SPOTX BIL", "ESA", false, "", "", nullptr, 1, ceos::kNoLayout},
        {"ERS-1", "NASDA", false, "", "", nullptr, 1, ceos::kNoLayout},
    };
    for (const auto &c : cases) {
        const std::string r = volume_record(c.product, c.agency);
        ceos::Volume v;
        EXPECT_EQ(ceos::read_volume_descriptor(reinterpret_cast<const unsigned char *>(r.data()),
                                               r.size(), &v),
                  c.read)
            << c.product;
        // The other columns of a refused row are only placeholders, so they are not compared.
        if (!c.read)
            continue;
        EXPECT_EQ(v.platform, c.platform) << c.product;
        EXPECT_EQ(v.sensor, c.sensor) << c.product;
        EXPECT_EQ(v.layout, c.layout) << c.product;
        EXPECT_EQ(ceos::band_count(v), c.bands) << c.product;
        // Null is an expected answer here, as for MESSR. A std::string cannot be built from null,
        // so both sides turn it into a dash.
        const char *prefix = ceos::image_prefix(v);
        EXPECT_EQ(std::string(prefix ? prefix : "-"), std::string(c.prefix ? c.prefix : "-"))
            << c.product;
    }
    // A record cut before the system field names nothing.
    const std::string cut = volume_record("SPOTX BIL").substr(0, 150);
    ceos::Volume v;
    EXPECT_FALSE(ceos::read_volume_descriptor(reinterpret_cast<const unsigned char *>(cut.data()),
                                              cut.size(), &v));
}

TEST(CeosScene, RecordsGiveTheirNumbers) {
    std::string pointer(360, ' ');
    // Two numbers of eight columns each: 720 ends at byte 115 and 100 at byte 123. Both are in
    // place before the first call, so only the missing IM makes it fail.
    pointer.replace(108, 16, "     720     100");
    int64_t first = 0, image = 0;
    // The pointer lives only as long as the string. A literal passed in makes a temporary that
    // lasts to the end of the full expression, so use the result within the same call.
    auto bytes = [](const std::string &s) {
        return reinterpret_cast<const unsigned char *>(s.data());
    };
    EXPECT_FALSE(ceos::read_file_pointer(bytes(pointer), pointer.size(), &first, &image));
    pointer.replace(62, 2, "IM");
    ASSERT_TRUE(ceos::read_file_pointer(bytes(pointer), pointer.size(), &first, &image));
    EXPECT_EQ(first, 720);
    EXPECT_EQ(image, 100);
    pointer.replace(62, 2, "  ");
    pointer.replace(63, 2, "IM"); // beyond the bytes searched
    EXPECT_FALSE(ceos::read_file_pointer(bytes(pointer), pointer.size(), &first, &image));

    int size = 0;
    EXPECT_EQ(ceos::cell_type_of_depth(bytes("  16"), 4, &size), 3);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(ceos::cell_type_of_depth(bytes("32  "), 4, &size), 4);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(ceos::cell_type_of_depth(bytes("   8"), 4, &size), 2);
    EXPECT_EQ(ceos::cell_type_of_depth(bytes("  12"), 4, &size), 2);

    std::string descriptor(300, ' ');
    // The line count fills bytes 236 to 243 and the cell count 244 to 255, with the digits of 6000
    // in the last four.
    descriptor.replace(236, 20, "     120        6000");
    int32_t lines = 0, cells = 0;
    ASSERT_TRUE(ceos::read_image_descriptor(bytes(descriptor), descriptor.size(), &lines, &cells));
    EXPECT_EQ(lines, 120);
    EXPECT_EQ(cells, 6000);
    // A size of 252 stops just before those digits.
    EXPECT_FALSE(ceos::read_image_descriptor(bytes(descriptor), 252, &lines, &cells));
    descriptor.replace(252, 4, "   0");
    EXPECT_FALSE(ceos::read_image_descriptor(bytes(descriptor), descriptor.size(), &lines, &cells));
}

} // namespace
