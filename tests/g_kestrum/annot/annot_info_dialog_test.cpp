// The texts of the annotation information dialog: the file and kind of each annotation kind
// (a coverage shows its cover), and the pointer mode of each tool class.
#include "annot_info_dialog.h"

#include <gtest/gtest.h>

#include <string>

TEST(AnnotInfoTexts, FileAndKind) {
    struct Case {
        int kind;
        const char *file;
        const char *want_file, *want_kind;
    };
    const Case cases[] = {
        {0, nullptr, "Not yet saved", "Vector File"},
        {0, "", "Not yet saved", "Vector File"},
        {0, "/data/notes/roads.ksv", "roads.ksv", "Vector File"},
        {1, "/data/regions/fields.alg", "fields.alg", "Raster Region"},
        {1, nullptr, "Not yet saved", "Raster Region"},
        {2, "/tmp|streams|", "streams", "ARC/INFO Coverage"},
        {2, "/tmp|streams|tics", "streams", "ARC/INFO Coverage"},
        // Not a coverage name: the name part of the text.
        {2, "/data/work/streams", "streams", "ARC/INFO Coverage"},
        {2, "", "Not yet saved", "ARC/INFO Coverage"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + (c.file ? c.file : "(null)"));
        EXPECT_EQ(annot_info_file_text(c.kind, c.file), c.want_file);
        EXPECT_STREQ(annot_info_kind_text(c.kind), c.want_kind);
    }
    EXPECT_STREQ(annot_info_kind_text(-1), "");
    EXPECT_STREQ(annot_info_kind_text(3), "");
}

TEST(AnnotInfoTexts, ModeOfEachToolClass) {
    const std::pair<int, const char *> cases[] = {
        {1, "Select and edit points mode"},
        {2, "Select and move/resize mode"},
        {3, "Zoom mode"},
        {4, "Add new vector object mode"},
        {5, "Add point to existing vector mode"},
        {6, "Transient internal mode: 6"},
        {0, "Transient internal mode: 0"},
        {-7, "Transient internal mode: -7"},
    };
    for (const auto &[tool_class, want] : cases)
        EXPECT_EQ(annot_info_mode_text(tool_class), want) << tool_class;
}
