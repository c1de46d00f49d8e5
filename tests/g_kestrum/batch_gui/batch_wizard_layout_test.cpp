// Wizard pages: containers sized along their rows and columns, placed edge to edge, scroll bars
// when the natural sizes do not fit, and the messages of pages that cannot be laid out; the file
// chooser of ASK FILE items by their type lists.
#include "be_wizard_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

BeWizardBox box(const char *name, const char *left = "", const char *above = "", double width = -1,
                double height = -1, int natural_w = 0, int natural_h = 0) {
    BeWizardBox b;
    b.name = name;
    b.left = left;
    b.above = above;
    b.requested_width = width;
    b.requested_height = height;
    b.natural_width = natural_w;
    b.natural_height = natural_h;
    return b;
}

TEST(BatchWizardLayout, ContainersShareTheirRowsAndColumns) {
    struct Case {
        const char *what;
        std::vector<BeWizardBox> boxes;
        // x, y, width, height of each container
        std::vector<std::vector<int>> placed;
        bool horizontal_bar, vertical_bar;
    } cases[] = {
        {"three in a row",
         {box("A", "B"), box("B", "C"), box("C")},
         {{0, 0, 146, 320}, {146, 0, 146, 320}, {292, 0, 146, 320}},
         false,
         false},
        {"one of 200 pixels",
         {box("A", "B", "", 200), box("B")},
         {{0, 0, 200, 320}, {200, 0, 240, 320}},
         false,
         false},
        {"a column",
         {box("A", "", "B"), box("B")},
         {{0, 0, 440, 160}, {0, 160, 440, 160}},
         false,
         false},
        {"a row and a container below it",
         {box("A", "B", "C"), box("B"), box("C", "", "", -1, 100)},
         {{0, 0, 220, 220}, {220, 0, 220, 320}, {0, 220, 440, 100}},
         false,
         false},
        // Natural widths of 441: the page loses 15 pixels of height to the horizontal bar.
        {"too wide",
         {box("A", "B", "", -1, -1, 241, 10), box("B", "", "", -1, -1, 200, 10)},
         {{0, 0, 220, 305}, {220, 0, 220, 305}},
         true,
         false},
        {"too high",
         {box("A", "", "B", -1, -1, 10, 300), box("B", "", "", -1, -1, 10, 21)},
         {{0, 0, 425, 160}, {0, 160, 425, 160}},
         false,
         true},
    };
    for (auto &c : cases) {
        BeWizardPage page;
        std::string message;
        ASSERT_TRUE(be_wizard_layout(c.boxes, page, message)) << c.what << ": " << message;
        ASSERT_EQ(c.boxes.size(), c.placed.size()) << c.what;
        for (size_t i = 0; i < c.boxes.size(); i++) {
            const BeWizardBox &b = c.boxes[i];
            EXPECT_EQ((std::vector<int>{b.x, b.y, b.width, b.height}), c.placed[i])
                << c.what << ": " << b.name;
        }
        EXPECT_EQ(page.horizontal_bar, c.horizontal_bar) << c.what;
        EXPECT_EQ(page.vertical_bar, c.vertical_bar) << c.what;
    }
}

TEST(BatchWizardLayout, PagesThatCannotBeLaidOutSayWhy) {
    struct Case {
        std::vector<BeWizardBox> boxes;
        std::string message;
    } cases[] = {
        {{}, "No containers for wizard"},
        {{box("A"), box("a")}, "More than one container with the same name: A"},
        {{box("A", "B"), box("B", "A")},
         "Containers connect in a horizontal cycle. Container name: A"},
        {{box("A", "", "B"), box("B", "", "C"), box("C", "", "A")},
         "Containers connect in a vertical cycle. Container name: A"},
        // X and Z both end where Y begins, at 100 and at 200 pixels.
        {{box("X", "Y", "", 100), box("Y"), box("Z", "Y", "", 200)},
         "Container: Z. Spring solution has horizontal connection error."},
        {{box("X", "", "Y", -1, 100), box("Y"), box("Z", "", "Y", -1, 50)},
         "Container: Z. Spring solution has vertical connection error."},
    };
    for (auto &c : cases) {
        BeWizardPage page;
        std::string message;
        EXPECT_FALSE(be_wizard_layout(c.boxes, page, message)) << c.message;
        EXPECT_EQ(message, c.message);
    }
}

TEST(BatchWizardLayout, FileChoosersFollowTheirTypeLists) {
    struct Case {
        std::string types;
        int type;
        std::string current;
        std::vector<std::pair<std::string, std::string>> filters;
    } cases[] = {
        {".alg,.kss", 10, ".alg", {{".kss", "Kestrum Raster Dataset "}}},
        {".kss,.alg", 10, ".kss", {{".alg", ""}}},
        {"", 36, "", {}},
        {"ANYVECTOR,.kss", 14, "", {{".kss", "Kestrum Raster Dataset "}}},
        {".kss,ANYRASTER", 10, ".kss", {}},
        {".hc", 16, ".hc", {}},
        {".frm,ANYVECTOR", 14, ".frm", {{".ksv", "Vector Map "}}},
        {".lut", 8, ".lut", {}},
        {".dig", 34, ".dig", {}},
        {".xyz", 0, ".xyz", {}},
    };
    for (auto &c : cases) {
        const BeFileChooserSetup s = be_file_chooser_setup(c.types);
        EXPECT_EQ(s.type, c.type) << c.types;
        EXPECT_EQ(s.current, c.current) << c.types;
        EXPECT_EQ(s.filters, c.filters) << c.types;
    }
}

} // namespace
