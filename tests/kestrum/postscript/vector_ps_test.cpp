// Vector datasets as PostScript pages: ksmps_ksvec on a dataset of every drawer, judged by
// Ghostscript and gdal_rasterize; descriptors, write errors, refused pages, page placement and
// old maps.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/vector_ps.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_object.h"
#include "map_page.h"
#include "ps_render.h"
#include "system_call_override.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ps_test::MapPage;

// realpath allocates its result, so it is copied into a string and freed here. A folder that
// cannot be resolved gives an empty string, and paths built from it then start at the root.
std::string data_dir() {
    char *full = realpath(kestrum_test::data_path("ps").c_str(), nullptr);
    const std::string path = full ? full : "";
    free(full);
    return path;
}

// The fields of a link file, one a line, with @DIR@ standing for the test data folder.
std::vector<std::string> link_fields(const std::string &name) {
    std::string text = kestrum_test::read_file(data_dir() + "/" + name);
    std::vector<std::string> fields;
    size_t start = 0;
    // A final newline adds no field, because start then equals the size: "a\nb\n" gives two
    // fields. An empty line in the middle does give an empty field, which keeps its place as an
    // argument.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string f = text.substr(start, end - start);
        // The search starts again from the front after each replacement, so a field may name the
        // folder more than once. It ends only because the folder's own path does not contain the
        // marker.
        for (size_t at = f.find("@DIR@"); at != std::string::npos; at = f.find("@DIR@"))
            f.replace(at, 5, data_dir());
        fields.push_back(f);
        start = end + 1;
    }
    return fields;
}

// Single quotes keep blanks and dollar signs from the shell. Nothing is escaped, so the string
// must not hold a single quote itself.
std::string quoted(const std::string &s) {
    return "'" + s + "'";
}

// The rows (from the top) and columns of a window where `inked` holds, as its outer edges.
struct Edges {
    // The starting values are beyond any pixel on the wrong side, so the first inked pixel sets
    // all four. A window without ink keeps right below left.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

// The window's bounds are inclusive, and the edges come back in page coordinates, not relative to
// the window. inked gets a pixel index, not a byte offset: at width 800, pixel (80, 80) is 64080,
// which a caller reading RGB multiplies by 3.
template <class F> Edges edges_of(int width, int x0, int y0, int x1, int y1, F inked) {
    Edges e;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (inked(static_cast<size_t>(y) * static_cast<size_t>(width) +
                      static_cast<size_t>(x))) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    return e;
}

// GDAL's burn of one feature of the GeoJSON twin over the page: 800 x 600 bytes, rows from the
// top.
std::string gdal_burn(int id, const kestrum_test::TempDir &dir) {
    const std::string out = dir.file("burn" + std::to_string(id) + ".raw");
    int rc = -1;
    // 8000 by 6000 ground units over 800 by 600 pixels make 10 units a pixel. The ENVI driver with
    // type Byte writes bare pixel bytes, so the file can be indexed without parsing a header.
    kestrum_test::command_output( // PostScript paints every pixel a shape touches: GDAL burns the
                                  // same with -at.
        "gdal_rasterize -q -at -burn 255 -ot Byte -of ENVI -where 'id=" + std::to_string(id) +
            "' -te 500000 6000000 508000 6006000 -ts 800 600 " +
            quoted(data_dir() + "/objects.geojson") + " " + quoted(out) + " 2>&1",
        rc);
    // An ASSERT cannot stand in a function that returns a value. A failed burn is reported here,
    // and the caller's size check then stops the test.
    EXPECT_EQ(rc, 0);
    return kestrum_test::read_file(out);
}

// The checks go from strict to approximate: the exact text, then a clean render, then the shapes'
// edges against GDAL's. Changing what a drawer writes fails the golden comparison even when the
// picture stays the same.
TEST(VectorLink, DrawsEveryKindOfObjectWhereGdalPutsIt) {
    std::string command =
        "KSM_OVERLAY_COLOR=000000 " + quoted(kestrum_test::installed_binary("ksmps_ksvec"));
    for (const std::string &f : link_fields("objects.args"))
        command += " " + quoted(f);
    int rc = -1;
    // Standard error is dropped so that messages cannot land inside the text compared with the
    // golden file.
    const std::string ps = kestrum_test::command_output(command + " 2>/dev/null", rc);
    ASSERT_EQ(rc, 0) << ps;
    // What the drawers write, exactly (the macro file before it is installed data).
    const size_t start = ps.find("%% Start of PS generated from KSVEC file\n");
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(ps.substr(start), kestrum_test::read_file(data_dir() + "/objects.golden"));

    // Rendered at the size of GDAL's burns, so one pixel index means the same place in all three
    // pictures.
    const ps_test::Picture pic = ps_test::render(ps, 800, 600);
    ASSERT_EQ(pic.status, 0) << pic.output;
    EXPECT_EQ(pic.output.find("Error"), std::string::npos) << pic.output;
    ASSERT_EQ(pic.rgb.size(), 800u * 600u * 3u);

    kestrum_test::TempDir dir;
    const std::string box = gdal_burn(1, dir), triangle = gdal_burn(2, dir);
    ASSERT_EQ(box.size(), 800u * 600u);
    ASSERT_EQ(triangle.size(), 800u * 600u);
    auto gdal_box = [&](size_t i) { return box[i] != 0; };
    auto gdal_triangle = [&](size_t i) { return triangle[i] != 0; };
    // Black needs all three channels below 128, while red needs the first above it. A pixel of
    // 255, 0, 0 therefore counts as red only, and the fill cannot be taken for an outline.
    auto black = [&](size_t i) {
        return pic.rgb[i * 3] < 128 && pic.rgb[i * 3 + 1] < 128 && pic.rgb[i * 3 + 2] < 128;
    };
    auto red = [&](size_t i) {
        return pic.rgb[i * 3] > 128 && pic.rgb[i * 3 + 1] < 128 && pic.rgb[i * 3 + 2] < 128;
    };
    // The box's outline against GDAL's box, within one pixel on every side.
    const Edges ours = edges_of(800, 80, 80, 320, 270, black);
    // Both pictures are searched in the same window, so shapes outside it cannot move either set
    // of edges.
    const Edges theirs = edges_of(800, 80, 80, 320, 270, gdal_box);
    EXPECT_NEAR(ours.left, theirs.left, 1);
    EXPECT_NEAR(ours.right, theirs.right, 1);
    EXPECT_NEAR(ours.top, theirs.top, 1);
    EXPECT_NEAR(ours.bottom, theirs.bottom, 1);
    // The filled triangle, row by row.
    const Edges t_ours = edges_of(800, 380, 80, 720, 320, red);
    const Edges t_theirs = edges_of(800, 380, 80, 720, 320, gdal_triangle);
    EXPECT_NEAR(t_ours.top, t_theirs.top, 1);
    EXPECT_NEAR(t_ours.bottom, t_theirs.bottom, 1);
    // Every seventh row is compared. Two rows are left out at each end, because there the one-row
    // difference allowed above could shift the left and right edges by more than a pixel.
    for (int y = t_theirs.top + 2; y < t_theirs.bottom - 2; y += 7) {
        const Edges a = edges_of(800, 380, y, 720, y, red);
        const Edges b = edges_of(800, 380, y, 720, y, gdal_triangle);
        EXPECT_NEAR(a.left, b.left, 1) << y;
        EXPECT_NEAR(a.right, b.right, 1) << y;
    }
    // The curve's ends carry arrowheads, the text is drawn.
    EXPECT_TRUE(pic.dark(50, 100) || pic.dark(51, 101));
    // Either of two diagonal neighbours will do, which leaves room for a pixel of rounding.
    EXPECT_TRUE(pic.dark(500, 250) || pic.dark(499, 249));
}

TEST(VectorLink, TooFewFieldsOrAnLlPageFail) {
    int rc = -1;
    const std::string bin = kestrum_test::installed_binary("ksmps_ksvec");
    std::string out = kestrum_test::command_output(quoted(bin) + " POSTSCRIPT WGS84 2>&1", rc);
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    // The count includes the program's own name: two words on the command line make 3.
    EXPECT_EQ(out, "Expected 16 args, received 3, exiting.\n");
    std::vector<std::string> fields = link_fields("objects.args");
    // Only the fourth field changes. The rest is the command that succeeds in the test above, so
    // the failure comes from LL alone.
    fields[3] = "LL";
    std::string command = "KSM_OVERLAY_COLOR=000000 " + quoted(bin);
    for (const std::string &f : fields)
        command += " " + quoted(f);
    // The order of the redirections matters: standard error is first sent to the pipe, then
    // standard output is thrown away. The other way round, both would be lost and out would be
    // empty.
    out = kestrum_test::command_output(command + " 2>&1 >/dev/null", rc);
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    EXPECT_NE(out.find("ksmps_ksvec: ksvec_to_ps failed: Incompatible coordinate systems\nOnly RAW "
                       "or Easting / Northing map "
                       "projections are supported"),
              std::string::npos)
        << out;
}

// Counts the directory entries as they come, so ".", ".." and the descriptor opendir itself holds
// are included: with 0, 1 and 2 open the result is 6. The surplus is the same on each call, so
// compare two counts and do not use one alone.
int open_descriptors() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr)
            ++n;
        closedir(d);
    }
    return n;
}

// A page through the generator with the test page's algorithm and header.
struct Generation {
    MapPage page;
    kestrum_test::TempDir dir;
    // Holds what file() opened, for the destructor to close. Descriptors a test opens itself, such
    // as the pipe's, are the test's to close.
    std::vector<int> fds;
    Generation() {
        // The generator runs inside this process here, so the colour is set in the test's own
        // environment. It stays set after the test ends.
        setenv("KSM_OVERLAY_COLOR", "000000", 1);
        // The destructor frees this string. A test that wants another name must free the old one
        // and store another allocated string, never a literal.
        page.link.params = strsave("page.ksv");
    }
    ~Generation() {
        for (int fd : fds)
            close(fd);
        safe_free(page.link.params);
    }
    // Opening with O_TRUNC empties a file left by an earlier call with the same name, as when
    // part.ps is asked for again in each round below. Each call leaves one more descriptor open
    // until the destructor runs.
    int file(const std::string &name) {
        fds.push_back(open(dir.file(name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        return fds.back();
    }
    // The list is taken by value so that tests can pass braces and to.data() still gives a
    // writable pointer. Zero means success.
    int run(VectorObject *object, std::vector<int> to) {
        return vecobj_to_ps(&page.alg, &page.link, nullptr, object, to.data(),
                            static_cast<int>(to.size()));
    }
    // The file is opened again by name while the generator's descriptor is still open, so the text
    // is there only if the generator has really written it out.
    std::string text(const std::string &name) { return kestrum_test::read_file(dir.file(name)); }
};

TEST(VectorPs, EveryDescriptorReceivesTheSamePage) {
    Generation g;
    VectorObject *point = nullptr;
    // The page's bottom-left corner is device 0, 0.
    vs_point(&point, CoordSys_EN, ps_test::kLeft, ps_test::kBottom);
    ASSERT_EQ(g.run(point, {g.file("a.ps"), g.file("b.ps")}), 0) << KSS_error_text();
    const std::string a = g.text("a.ps");
    EXPECT_NE(a.find("0 0 () PT\n"), std::string::npos) << a;
    // rfind with position 0 tries only the very start, so this is a "begins with" test.
    EXPECT_EQ(a.rfind("%!\n", 0), 0u);
    const std::string tail = "%% End of Generated PS\nGR\nshowpage\n";
    EXPECT_EQ(a.substr(a.size() - tail.size()), tail);
    EXPECT_EQ(a, g.text("b.ps"));
    vf_obj(point);
}

TEST(VectorPs, WriteIntoAClosedPipeEndsTheGenerationWithFive) {
    Generation g;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // With the reading end gone, a write raises SIGPIPE, whose default action ends the process.
    // Getting a return value at all shows that the signal was not left to that default.
    close(pipe_fds[0]);
    VectorObject *point = nullptr;
    vs_point(&point, CoordSys_EN, ps_test::kLeft, ps_test::kBottom);
    // Counted once the pipe is set up, so only the generator can change the number. Equality works
    // both ways: it must leave nothing open and must not close the caller's descriptor either.
    const int before = open_descriptors();
    EXPECT_EQ(g.run(point, {pipe_fds[1]}), 5);
    EXPECT_EQ(open_descriptors(), before);
    const std::string expected =
        "Cannot write to file \"KSMPSwrite error(fd = " + std::to_string(pipe_fds[1]) + "):";
    EXPECT_EQ(std::string(KSS_error_text()).rfind(expected, 0), 0u) << KSS_error_text();
    close(pipe_fds[1]);
    vf_obj(point);
}

// Output that takes a given number of bytes and then fails as a full disk does.
size_t g_room = 0;
// g_room is the number of bytes still accepted. With 200 left, a write of 512 returns 200, a short
// write, and the caller meets ENOSPC when it comes back for the rest. Set g_room before each run,
// since it is used up.
ssize_t write_into_room(int fd, const void *bytes, size_t count) {
    if (g_room == 0) {
        errno = ENOSPC;
        return -1;
    }
    const size_t n = count < g_room ? count : g_room;
    g_room -= n;
    return write(fd, bytes, n);
}

// A write that fails anywhere in a page, while an include file is copied, an item's definitions
// are written, an algorithm's image is rendered or a group's members are drawn, in new maps and
// old ones, ends the generation with 5 and leaves nothing open or allocated behind (the leak
// checker sees the rest).
TEST(VectorPs, AWriteFailingAnywhereLeavesNothingBehind) {
    for (const bool old_map : {false, true}) {
        Generation g;
        if (old_map) {
            // Version 4.0 together with a .map name makes the page an old map. Both strings are
            // owned by the page, so each is freed before an allocated one takes its place.
            safe_free(g.page.header->Version);
            g.page.header->Version = strsave("4.0");
            safe_free(g.page.link.params);
            g.page.link.params = strsave("old.map");
        }
        ps_test::write_image_dataset(g.dir.file("rgb"));
        ps_test::write_image_algorithm(g.dir.file("rgb.alg"), g.dir.file("rgb.kss"));
        // The z-scale reads the page algorithm's colour table.
        Surface surface{};
        Stream layer{};
        surface.ColorMode = ColorMode_PSEUDO;
        surface.LookupTable = const_cast<char *>("greyscale");
        surface.streams = &layer;
        layer.Type = Stream_Pseudo;
        // The page only borrows these locals and the literal in LookupTable. They have to be
        // detached before the page is destroyed.
        g.page.alg.surfaces = &surface;
        const std::string texts[] = {
            "Name = \"Legends/NorthArrow\"\n",
            "Name = \"Legends/ScaleBar\"\nNumberOfDivisions = \"3\"\n",
            "Name = \"Legends/ZScale\"\n",
            "Name = \"Grids/ENLineGrid\"\nGridSpacingX = \"2,000 m\"\nGridSpacingY = \"2,000 m\"\n",
            "Name = \"Images/AlgorithmImage\"\nAlgorithmName = \"" + g.dir.file("rgb.alg") +
                "\"\n"};
        VectorObject *members = nullptr;
        vs_point(&members, CoordSys_EN, ps_test::kLeft + 10, ps_test::kBottom + 10);
        // Each item goes in at the front, so the finished list runs from the algorithm image
        // through the grid, the z-scale and the scale bar to the north arrow, with the point last.
        for (const std::string &text : texts) {
            VectorObject *item = nullptr;
            vs_map_box(&item, CoordSys_EN, 503000, 6005000, 503030, 6004970);
            v_set_attrib(item, text.c_str(), 0);
            item->next = members;
            members->prev = item;
            members = item;
        }
        // vs_group is given both ends of the chain, the tail before the head, so the tail has to
        // be found first.
        VectorObject *last = members;
        while (last->next != nullptr)
            last = last->next;
        VectorObject *group = nullptr;
        vs_group(&group, CoordSys_EN, last, members);
        // One run without a limit gives the full length and shows that each item is really drawn.
        // Otherwise the rounds below could pass without reaching some item's code.
        ASSERT_EQ(g.run(group, {g.file("whole.ps")}), 0) << KSS_error_text();
        const std::string whole = g.text("whole.ps");
        for (const char *drawn : {"KSM_NORTHARROW_ROTATION", "KSM_SCALEBAR_KM_INFO",
                                  "KSM_ZSCALE_COLORMAP", "ENLineGrid", "colorimage", "() PT"})
            ASSERT_NE(whole.find(drawn), std::string::npos) << drawn << "\n" << whole;
        // The room stays below the page's length, so each round is at least one byte short and has
        // to fail. A page of 1000 bytes would be tried with 0, 200, 400, 600 and 800.
        for (size_t room = 0; room < whole.size(); room += 200) {
            SCOPED_TRACE(std::to_string(room) + (old_map ? " old" : " new"));
            kestrum_test::SystemCallOverride override;
            override.calls().write = write_into_room;
            g_room = room;
            const int fd = g.file("part.ps");
            // Counted after file(), which itself opens one descriptor.
            const int before = open_descriptors();
            EXPECT_EQ(g.run(group, {fd}), 5);
            EXPECT_EQ(open_descriptors(), before);
        }
        vf_obj(group);
        // surface and layer are destroyed before g, so without this the page would hold a dangling
        // pointer when its own destructor runs.
        g.page.alg.surfaces = nullptr;
    }
}

TEST(VectorPs, LlPagesAndPagesWithoutAlgorithmsAreRefused) {
    {
        Generation g;
        g.page.link.coordspace.coordinate_type = CoordSys_LL;
        VectorObject *point = nullptr;
        vs_point(&point, CoordSys_EN, ps_test::kLeft, ps_test::kBottom);
        EXPECT_EQ(g.run(point, {g.file("ll.ps")}), 16);
        // The empty file shows that the refusal comes before the first byte is written. The point
        // itself is in EN, so it is the page that is refused.
        EXPECT_EQ(g.text("ll.ps"), "");
        vf_obj(point);
    }
    {
        // Without an algorithm, a parameter string of one name cannot name one.
        Generation g;
        int fd = g.file("none.ps");
        EXPECT_EQ(ksvec_to_ps(nullptr, nullptr, &g.page.link, &fd, 1), 160);
    }
}

// A RAW page of 1000 x 1000 units, y running down: its bottom-left corner is (0, 1000).
TEST(VectorPs, RawPagesRunDown) {
    // A device y is 1000 less the map y: (250, 100) lands at 250 900. At y 1100 the result would
    // be -100, below the page.
    struct Case {
        double x, y;
        const char *drawn; // empty: off the page
    } cases[] = {
        {0, 1000, "0 0 () PT\n"},
        {1000, 0, "1000 1000 () PT\n"},
        {250, 100, "250 900 () PT\n"},
        {250, 1100, ""},
    };
    for (const Case &c : cases) {
        Generation g;
        Algorithm *a = &g.page.alg;
        a->coordspace.datum = a->coordspace.projection = const_cast<char *>("RAW");
        a->coordspace.coordinate_type = CoordSys_RAW;
        a->TopLeftCorner = a->pagesize.PageExtents.TopLeftCorner = {0, 0, 0};
        a->BottomRightCorner = a->pagesize.PageExtents.BottomRightCorner = {1000, 1000, 0};
        // The link and the header get the algorithm's space and corners too, so the page is the
        // same wherever the generator looks for it.
        g.page.link.coordspace = g.page.alg.coordspace;
        g.page.link.TopLeftCorner = g.page.alg.TopLeftCorner;
        g.page.link.BottomRightCorner = g.page.alg.BottomRightCorner;
        ef_coordspace_contents(&g.page.header->coordspace);
        cp_coordspace_noalloc(&g.page.header->coordspace, &g.page.alg.coordspace);
        g.page.header->vectorinfo.extents.TopLeftCorner = g.page.alg.TopLeftCorner;
        g.page.header->vectorinfo.extents.BottomRightCorner = g.page.alg.BottomRightCorner;
        VectorObject *point = nullptr;
        vs_point(&point, CoordSys_RAW, c.x, c.y);
        ASSERT_EQ(g.run(point, {g.file("raw.ps")}), 0) << KSS_error_text();
        const std::string text = g.text("raw.ps");
        // A point off the page is no error: the run has returned 0, and no point at all is drawn.
        if (c.drawn[0] != '\0')
            EXPECT_NE(text.find(c.drawn), std::string::npos) << c.x << " " << c.y << text;
        else
            EXPECT_EQ(text.find(" PT\n"), std::string::npos) << c.x << " " << c.y << text;
        vf_obj(point);
    }
}

TEST(VectorPs, MapBoxesWriteTheirItemsAndBlankOnesNothing) {
    const std::string head = "%% Start of PS generated from KSVEC file\nGS\n";
    const std::string tail = "%% End of Generated PS\n";
    {
        Generation g;
        VectorObject *blank = nullptr;
        vs_map_box(&blank, CoordSys_EN, 501000, 6009000, 502000, 6008000);
        v_set_attrib(blank, " \t", 0);
        ASSERT_EQ(g.run(blank, {g.file("blank.ps")}), 0) << KSS_error_text();
        const std::string text = g.text("blank.ps");
        // Head and tail must touch, so a box whose attributes are only blanks leaves nothing
        // between them.
        EXPECT_NE(text.find(head + tail), std::string::npos) << text;
        vf_obj(blank);
    }
    {
        Generation g;
        VectorObject *item = nullptr;
        vs_map_box(&item, CoordSys_EN, 501000, 6009000, 502000, 6008000);
        v_set_attrib(item, "Name = \"Legends/NorthArrow\"\n", 0);
        ASSERT_EQ(g.run(item, {g.file("item.ps")}), 0) << KSS_error_text();
        const std::string text = g.text("item.ps");
        const std::string arrow =
            kestrum_test::read_file(std::string(getenv("KESTRUM")) + "/legendps/northarrow.ps");
        // This position is where the search for the macro file starts, so the item's definitions
        // have to come before the macros that use them. The file's text must appear unchanged,
        // followed at once by GR and the tail.
        const size_t defs = text.find("/KSM_NORTHARROW_ROTATION 0.000000 def\n");
        ASSERT_NE(defs, std::string::npos) << text;
        EXPECT_NE(text.find("/KSM_BBOX_BLX 100 def\n"), std::string::npos) << text;
        EXPECT_NE(text.find(arrow + "GR\n" + tail, defs), std::string::npos) << text;
        vf_obj(item);
    }
}

// A group inside a group: every point of both is drawn, in new maps and old ones, and the
// caller's group stays whole.
TEST(VectorPs, NestedGroupsDrawEveryMember) {
    for (const bool old_map : {false, true}) {
        Generation g;
        if (old_map) {
            safe_free(g.page.header->Version);
            g.page.header->Version = strsave("4.0");
            safe_free(g.page.link.params);
            g.page.link.params = strsave("old.map");
        }
        VectorObject *inner_a = nullptr, *inner_b = nullptr, *outer = nullptr;
        VectorObject *inner = nullptr, *group = nullptr;
        vs_point(&inner_a, CoordSys_EN, ps_test::kLeft + 10, ps_test::kBottom + 10);
        vs_point(&inner_b, CoordSys_EN, ps_test::kLeft + 20, ps_test::kBottom + 20);
        // Steps of 10 ground units are one device unit each, which gives the expected 1 1, 2 2 and
        // 3 3.
        vs_point(&outer, CoordSys_EN, ps_test::kLeft + 30, ps_test::kBottom + 30);
        inner_a->next = inner_b;
        inner_b->prev = inner_a;
        vs_group(&inner, CoordSys_EN, inner_b, inner_a);
        // The inner group is an ordinary member of the outer chain and needs both links, as the
        // points inside it do.
        inner->next = outer;
        outer->prev = inner;
        vs_group(&group, CoordSys_EN, outer, inner);
        ASSERT_EQ(g.run(group, {g.file("nested.ps")}), 0) << KSS_error_text();
        const std::string text = g.text("nested.ps");
        for (const char *drawn : {"1 1 () PT", "2 2 () PT", "3 3 () PT"})
            EXPECT_NE(text.find(drawn), std::string::npos) << old_map << " " << drawn << text;
        vf_obj(group);
    }
}

TEST(VectorPs, OldMapsDrawPlainObjectsAfterTheirItems) {
    Generation g;
    safe_free(g.page.header->Version);
    g.page.header->Version = strsave("4.0");
    safe_free(g.page.link.params);
    g.page.link.params = strsave("old.map");
    VectorObject *point = nullptr, *item = nullptr, *group = nullptr;
    vs_point(&point, CoordSys_EN, ps_test::kLeft + 10, ps_test::kBottom + 10);
    vs_map_box(&item, CoordSys_EN, 501000, 6009000, 502000, 6008000);
    v_set_attrib(item, "Name = \"Legends/NorthArrow\"\n", 0);
    // The point comes first in the chain, yet the arrow must come first in the output. The order
    // checked below is therefore the generator's doing and not the list's.
    point->next = item;
    item->prev = point;
    vs_group(&group, CoordSys_EN, item, point);
    ASSERT_EQ(g.run(group, {g.file("old.ps")}), 0) << KSS_error_text();
    const std::string text = g.text("old.ps");
    const size_t arrow = text.find("/KSM_NORTHARROW_ROTATION"), drawn = text.find("1 1 () PT");
    ASSERT_NE(arrow, std::string::npos) << text;
    ASSERT_NE(drawn, std::string::npos) << text;
    EXPECT_LT(arrow, drawn);
    vf_obj(group); // still the caller's
}

} // namespace
