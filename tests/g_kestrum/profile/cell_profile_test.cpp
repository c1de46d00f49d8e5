// The cell profile without its window: reference-spectrum lines, sensor wavelengths, signature
// slots, and the plot's value range, curves and tick steps.
#include "cell_profile_data.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<ReferencePoint> read_lines(const std::string &text) {
    kestrum_test::TempDir dir;
    const std::string path = dir.file("spectrum.txt");
    std::ofstream(path, std::ios::binary) << text;
    RefSpectrumStruct s;
    profile_read_reference_file(&s, path.c_str());
    return s.points;
}

TEST(ReferenceSpectrum, LinesGivePointsInFileOrder) {
    const auto points = read_lines("450,0.31\n460 0.32\n470\t0.33\n480, 0.34\n490 ,0.35\n500\n"
                                   "# c\nabc 1\n");
    ASSERT_EQ(points.size(), 4u);
    const double x[] = {450, 460, 470, 480}, y[] = {0.31, 0.32, 0.33, 0.34};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(points[i].x, x[i]);
        EXPECT_EQ(points[i].y, y[i]);
    }
    // Unsorted files stay as they are; a CR before the newline and text after the numbers go.
    const auto crlf = read_lines("700,0.5\r\n400,0.1 measured\r\n 550 , 2\n,,600,1e-1\n");
    ASSERT_EQ(crlf.size(), 3u);
    EXPECT_EQ(crlf[0].x, 700);
    EXPECT_EQ(crlf[1].x, 400);
    EXPECT_EQ(crlf[1].y, 0.1);
    EXPECT_EQ(crlf[2].x, 600);
    EXPECT_EQ(crlf[2].y, 0.1);
}

TEST(ReferenceSpectrum, LineCases) {
    struct Case {
        const char *line;
        int accepted;
        double x, y;
    } cases[] = {
        {"450,0.31", 1, 450, 0.31}, {"\t, 450\t-2.5e1", 1, 450, -25},
        {"500 abc", 0, 0, 0},       {"500", 0, 0, 0},
        {"500,", 0, 0, 0},          {"500, ", 0, 0, 0},
        {"x1 2", 0, 0, 0},          {"", 0, 0, 0},
        {"1 2 3", 1, 1, 2},
    };
    for (const Case &c : cases) {
        double x = 0, y = 0;
        EXPECT_EQ(profile_parse_reference_line(c.line, &x, &y), c.accepted) << c.line;
        if (c.accepted) {
            EXPECT_EQ(x, c.x) << c.line;
            EXPECT_EQ(y, c.y) << c.line;
        }
    }
}

TEST(ReferenceSpectrum, FilesWithoutPoints) {
    RefSpectrumStruct s;
    s.points = {{1, 2}};
    // An empty name leaves the spectrum alone; a missing file or one of comments empties it.
    EXPECT_EQ(profile_read_reference_file(&s, ""), 0);
    EXPECT_EQ(s.points.size(), 1u);
    EXPECT_EQ(profile_read_reference_file(&s, "/nonexistent/spectrum.txt"), 0);
    EXPECT_TRUE(s.points.empty());
    EXPECT_TRUE(read_lines("# only\n# comments\n").empty());
    // A line longer than a read is read in pieces: the second piece is a line of its own.
    EXPECT_EQ(read_lines(std::string(2047, ' ') + "5 6\n").size(), 1u);
}

DatasetHeader *sensor(const std::vector<const char *> &values) {
    DatasetHeader *h = nullptr;
    EXPECT_EQ(df_raster_dshdr(&h, "sensor", 1, 1, int(values.size()), CellType_Unsigned8BitInteger),
              0);
    for (size_t b = 0; b < values.size(); b++)
        h->rasterinfo.bandids[b].Value = values[b] ? strsave(values[b]) : nullptr;
    return h;
}

TEST(SensorWavelengths, BandIdsMustBeginWithADigit) {
    WavelengthTable table;
    DatasetHeader *h = sensor({"450nm", "0.45", nullptr});
    ASSERT_TRUE(profile_wavelengths_from_header(h, &table));
    ASSERT_EQ(table.wavelength.size(), 3u);
    EXPECT_EQ(table.wavelength[0], 450);
    EXPECT_EQ(table.wavelength[1], 0.45);
    EXPECT_TRUE(std::isnan(table.wavelength[2])); // no Value: no wavelength
    ef_dshdr(h);
    for (const char *refused : {"Blue", "-1", ".45", " 450"}) {
        h = sensor({"450", "550", refused});
        EXPECT_FALSE(profile_wavelengths_from_header(h, &table)) << refused;
        EXPECT_EQ(table.wavelength[0], 450) << "the table stays as it was";
        EXPECT_EQ(table.wavelength.size(), 3u);
        ef_dshdr(h);
    }
}

TEST(ProfilePlot, TickSteps) {
    const double cases[][2] = {{2, 0.25},    {7, 1},  {15, 2.5}, {101, 25},
                               {0.05, 0.01}, {10, 1}, {1, 0.25}, {1000, 100}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(profile_tick_step(c[0]), c[1]) << c[0];
}

// A profile of `bands` bands whose slot 1 holds one reading.
ProfileStruct reading(const std::vector<double> &values) {
    ProfileStruct p;
    profile_slot_add(&p, values.data(), int(values.size()));
    return p;
}

TEST(ProfilePlot, SensorOrderPlacesBandsByWavelength) {
    ProfileStruct p = reading({10, 20, 30});
    ProfileSettings s;
    s.use_wavelengths = 1;
    s.wavelength_file = "sensor.kss";
    s.table.wavelength = {800, 500, 650};
    const PlotGeometry g = profile_plot_compute(&p, s, 302, 100);
    ASSERT_TRUE(g.drawn);
    EXPECT_EQ(g.xlo, 500);
    EXPECT_EQ(g.xhi, 800);
    const PlotCurve &c = g.slots[0];
    EXPECT_EQ(c.bands, (std::vector<int>{1, 2, 0}));
    // 300 pixels over 300 nm; the first point starts at x = 2.
    ASSERT_EQ(c.points.size(), 3u);
    EXPECT_EQ(c.points[0].x, 2);
    EXPECT_EQ(c.points[1].x, 150);
    EXPECT_EQ(c.points[2].x, 300);
    // Without wavelengths the bands are evenly spaced in band order.
    s.use_wavelengths = 0;
    const PlotGeometry even = profile_plot_compute(&p, s, 302, 100);
    EXPECT_EQ(even.slots[0].bands, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(even.slots[0].points[2].x, 300);
    EXPECT_EQ(even.xlo, -10000);
    // A sensor with fewer bands plots only those.
    s.use_wavelengths = 1;
    s.table.wavelength = {600, 400};
    EXPECT_EQ(profile_plot_compute(&p, s, 302, 100).slots[0].bands, (std::vector<int>{1, 0}));
}

TEST(ProfilePlot, ReferenceSpectraTakeGainAndOffset) {
    ProfileStruct p = reading({0, 20});
    ProfileSettings s;
    s.use_wavelengths = 1;
    s.wavelength_file = "sensor.kss";
    s.table.wavelength = {400, 800};
    RefSpectrumStruct &r = s.spectra[1];
    r.use = 1;
    r.gain = 50;
    r.offset = 10;
    r.points = {{400, 0.4}, {600, 20}};
    const PlotGeometry g = profile_plot_compute(&p, s, 402, 100);
    ASSERT_EQ(g.spectra.size(), 1u);
    EXPECT_EQ(g.spectra[0].index, 2);
    EXPECT_DOUBLE_EQ(g.spectra[0].values[0], 10.2);
    EXPECT_EQ(g.spectra[0].points[0].x, 0);
    EXPECT_EQ(g.spectra[0].points[1].x, 200);
    EXPECT_EQ(g.spectra[0].points[1].y, 100); // 20 at the top of 0..20
    // Switched off, or without wavelengths, the spectrum is not drawn.
    s.use_wavelengths = 0;
    EXPECT_TRUE(profile_plot_compute(&p, s, 402, 100).spectra.empty());
}

TEST(ProfilePlot, ValueRangeGrowsAtOnceAndShrinksWithHysteresis) {
    ProfileSettings s;
    ProfileStruct p;
    EXPECT_FALSE(profile_plot_compute(&p, s, 102, 100).drawn) << "no sample";
    const double ten[] = {0, 10}, fifty[] = {0, 50}, thirty[] = {0, 30};
    profile_slot_add(&p, ten, 2);
    profile_plot_compute(&p, s, 102, 100);
    EXPECT_EQ(p.ymax, 10);
    profile_slot_add(&p, fifty, 2);
    profile_plot_compute(&p, s, 102, 100);
    EXPECT_EQ(p.ymax, 50);
    profile_slot_add(&p, thirty, 2);
    profile_plot_compute(&p, s, 102, 100);
    EXPECT_EQ(p.ymax, 50) << "30 / 50 is not below 0.49";
    profile_slot_add(&p, ten, 2);
    profile_plot_compute(&p, s, 102, 100);
    EXPECT_EQ(p.ymax, 10);
    EXPECT_EQ(p.ymin, 0);

    ProfileStruct fives = reading({5, 5});
    const PlotGeometry g = profile_plot_compute(&fives, s, 102, 100);
    EXPECT_TRUE(g.drawn);
    EXPECT_EQ(fives.ymin, 2.5);
    EXPECT_EQ(fives.ymax, 7.5);
    ProfileStruct zeros = reading({0, 0});
    EXPECT_FALSE(profile_plot_compute(&zeros, s, 102, 100).drawn) << "a zero range";
    // Values no range can hold are left out of it; a span beyond a double draws nothing.
    ProfileStruct odd = reading({NAN, 1e-310, 4, 6});
    profile_plot_compute(&odd, s, 102, 100);
    EXPECT_EQ(odd.ymin, 4);
    EXPECT_EQ(odd.ymax, 6);
    ProfileStruct huge = reading({-1.7e308, 1.7e308});
    EXPECT_FALSE(profile_plot_compute(&huge, s, 102, 100).drawn);
}

TEST(SignatureSlots, AveragingWidthsAndResets) {
    ProfileStruct p;
    p.average = 1;
    p.current = &p.slots[1];
    for (double v : {2.0, 4.0, 9.0}) {
        const double values[] = {v, 1};
        profile_slot_add(&p, values, 2);
    }
    EXPECT_EQ(p.slots[1].count, 3);
    ProfileSettings s;
    PlotGeometry g = profile_plot_compute(&p, s, 102, 100);
    EXPECT_EQ(g.slots[1].values[0], 5);
    EXPECT_EQ(g.slots[1].width, 2);
    EXPECT_EQ(g.slots[0].width, 2) << "an empty slot";
    EXPECT_EQ(g.slots[0].values[0], p.ymin) << "an empty slot lies along the bottom";
    // A null reading leaves the slot; 12 samples draw 3 pixels wide, one sample 1.
    profile_slot_add(&p, nullptr, 2);
    EXPECT_EQ(p.slots[1].count, 3);
    for (int i = 0; i < 9; i++) {
        const double values[] = {1, 1};
        profile_slot_add(&p, values, 2);
    }
    p.current = &p.slots[2];
    const double once[] = {3, 3};
    profile_slot_add(&p, once, 2);
    g = profile_plot_compute(&p, s, 102, 100);
    EXPECT_EQ(g.slots[1].width, 3);
    EXPECT_EQ(g.slots[2].width, 1);
    // Another band count empties every slot and the range.
    const double three[] = {1, 2, 3};
    profile_slot_add(&p, three, 3);
    EXPECT_EQ(p.slots[1].count, 0);
    EXPECT_EQ(p.slots[2].count, 1);
    EXPECT_EQ(p.slots[1].values.size(), 3u);
    // A copy keeps its own current slot.
    ProfileStruct copy = p;
    EXPECT_EQ(copy.current, &copy.slots[2]);
}

TEST(ProfilePlot, SingleBandAndTickLabels) {
    ProfileStruct p = reading({7});
    ProfileSettings s;
    PlotGeometry g = profile_plot_compute(&p, s, 102, 100);
    ASSERT_TRUE(g.drawn);
    EXPECT_TRUE(g.single_band_tick);
    ASSERT_EQ(g.slots[0].points.size(), 2u) << "a horizontal line to the right edge";
    EXPECT_EQ(g.slots[0].points[1].x, 100);
    // 3.5 .. 10.5 at 100 pixels: ticks every 1 from 4; a label needs text_height pixels of room
    // after the last labelled tick and before the top.
    p.text_height = 20;
    g = profile_plot_compute(&p, s, 102, 100);
    std::vector<double> labelled;
    for (const PlotTick &t : g.yticks)
        if (t.label)
            labelled.push_back(t.value);
    EXPECT_EQ(g.yticks.size(), 7u);
    EXPECT_EQ(labelled, (std::vector<double>{5, 7, 9}));
}

} // namespace
