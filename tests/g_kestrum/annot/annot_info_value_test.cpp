// INFO values of coverage features: formatting by type and mode, checking typed values, storing
// them (the same expanded, stripped text the check reads), summaries and record numbers.
#include "annot_info_value.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// A field with room for records 0 to 2. f.values points into the object itself, and the destructor
// frees the name and texts, so an Item must not be copied: the copy would still use the source's
// slots and free the same strings again.
struct Item {
    ArcInfoField f{};
    ArcInfoValue slots[3]{};
    Item(const char *name, int type, int width, int output, int decimals) {
        f.name = strsave(name);
        f.type = type;
        f.width = width;
        f.output_width = output;
        f.decimals = decimals;
        f.values = slots;
    }
    ~Item() {
        // Only types 1 to 4 keep their value as a string in the slot. The tests fill types 5 and 6
        // through integer and real, so there is no text to free for them.
        if (f.type >= 1 && f.type <= 4)
            for (auto &s : slots)
                safe_free(s.text);
        safe_free(f.name);
    }
};

TEST(AnnotInfoValue, FormatsByTypeAndMode) {
    Item text("NOTE", 2, 10, 10, -1), integer("COUNT", 5, 4, 5, -1), real("AREA", 6, 8, 12, 3);
    text.slots[1].text = strsave("river");
    integer.slots[1].integer = 42;
    real.slots[1].real = 3.5;
    // The last argument picks the part: 1 is the name with its colon, 2 the value alone, 0 both.
    EXPECT_EQ(format_info_value(&text.f, 1, 1), "NOTE:");
    EXPECT_EQ(format_info_value(&text.f, 1, 2), "river     ");
    EXPECT_EQ(format_info_value(&text.f, 1, 0), "NOTE:river     ");
    // A null string: an empty value, two quotes after the name.
    EXPECT_EQ(format_info_value(&text.f, 2, 2), "");
    EXPECT_EQ(format_info_value(&text.f, 2, 0), "NOTE:''");
    // Numbers are right-aligned in the output width, while text is padded on the right: 42 in 5
    // gets three leading blanks, and 3.500 in 12 gets seven.
    EXPECT_EQ(format_info_value(&integer.f, 1, 2), "   42");
    EXPECT_EQ(format_info_value(&integer.f, 1, 0), "COUNT:   42");
    EXPECT_EQ(format_info_value(&real.f, 1, 2), "       3.500");
    // An unknown type gives an empty text, without even the name that mode 0 would show.
    Item odd("ODD", 9, 4, 4, -1);
    EXPECT_EQ(format_info_value(&odd.f, 1, 0), "");
}

TEST(AnnotInfoValue, ChecksTypedValues) {
    Item text("NOTE", 2, 10, 10, -1), date("WHEN", 1, 8, 8, -1), bin("COUNT", 5, 4, 5, -1),
        asc("CODE", 3, 5, 5, -1), real("AREA", 6, 8, 12, 3), areal("LEN", 4, 8, 12, 3);
    // Blanks at the ends are stripped before the length is measured: 14 characters typed, 10 left,
    // which just fits.
    EXPECT_TRUE(annot_info_check(&text.f, "  abcdefghij  ").accepted);
    const AnnotInfoCheck longer = annot_info_check(&text.f, "  abcdefghijk  ");
    EXPECT_FALSE(longer.accepted);
    EXPECT_EQ(longer.warning, "The ARC/INFO string value entered is invalid for this field.\n"
                              "\"abcdefghijk\"\nResetting to the last valid value.\n\nThe string "
                              "must be 10 characters or less.");
    // Nine digits against a width of 8, so the date is refused for its length.
    const AnnotInfoCheck day = annot_info_check(&date.f, "198702231");
    EXPECT_FALSE(day.accepted);
    EXPECT_NE(day.warning.find("must be 8 characters or less"), std::string::npos);
    // The leading number is kept and the rest dropped, and text with no number becomes 0. Binary
    // numbers are right-aligned in the field, ASCII ones left-aligned.
    EXPECT_EQ(annot_info_check(&bin.f, "42abc").shown, "   42");
    EXPECT_EQ(annot_info_check(&asc.f, "42abc").shown, "42   ");
    EXPECT_EQ(annot_info_check(&bin.f, "abc").shown, "    0");
    // The check shows reals with six decimals although the field has 3, unlike format_info_value:
    // 3.500000 takes 8 of the 12 characters, leaving four blanks.
    EXPECT_EQ(annot_info_check(&real.f, "3.5").shown, "    3.500000");
    EXPECT_EQ(annot_info_check(&areal.f, "3.5").shown, "3.500000    ");
}

TEST(AnnotInfoValue, ExpandsEnvironmentWordsOnly) {
    setenv("ANNOT_INFO_TEST", "delta", 1);
    unsetenv("ANNOT_INFO_UNSET");
    EXPECT_EQ(annot_info_expand("$ANNOT_INFO_TEST river"), "delta river");
    EXPECT_EQ(annot_info_expand("${ANNOT_INFO_TEST}s"), "deltas");
    EXPECT_EQ(annot_info_expand("x$ANNOT_INFO_UNSET."), "x.");
    // Nothing is run: command forms stay as typed.
    EXPECT_EQ(annot_info_expand("$(touch /tmp/x) `id` $"), "$(touch /tmp/x) `id` $");
    // The check and the store read the same expanded, stripped text.
    Item text("NOTE", 2, 5, 5, -1);
    EXPECT_TRUE(annot_info_check(&text.f, " $ANNOT_INFO_TEST ").accepted);
    // The store returns the field as format_info_value gives it in mode 0, name and value
    // together.
    EXPECT_EQ(annot_info_store(&text.f, 1, " $ANNOT_INFO_TEST "), "NOTE:delta");
    EXPECT_STREQ(text.slots[1].text, "delta");
}

TEST(AnnotInfoValue, StoresByTypeAndSummarises) {
    ArcCoverage *c = nullptr;
    ASSERT_EQ(ksmarc_new_cover(&c), 0);
    Item items[] = {{"NAME", 2, 8, 8, -1}, {"COUNT", 5, 4, 3, -1}, {"AREA", 6, 8, 6, 1}};
    // These are shallow copies: names and values still point into items, so a store through
    // fields[0] lands in items[0].slots.
    ArcInfoField fields[3] = {items[0].f, items[1].f, items[2].f};
    c->aat_present = 1;
    c->aat_items = fields;
    c->aat_item_count = 3;
    EXPECT_EQ(annot_info_store(&fields[0], 1, "  river "), "NAME:river   ");
    // Only the 7 of the typed text is stored, then right-aligned in 3.
    EXPECT_EQ(annot_info_store(&fields[1], 1, "7x"), "COUNT:  7");
    // 2.25 is exact in binary, so rounding to one decimal is a tie and goes to the even digit,
    // 2.2.
    EXPECT_EQ(annot_info_store(&fields[2], 1, "2.25"), "AREA:   2.2");
    // Kind 12 reads the arc items set above, and the fields follow each other with no separator
    // beyond their own padding.
    EXPECT_EQ(annot_info_summary(c, 12, 1), "NAME:river   COUNT:  7AREA:   2.2");
    EXPECT_EQ(annot_info_summary(c, 15, 1), "");
    safe_free(items[0].slots[1].text);
    items[0].slots[1].text = nullptr;
    safe_free(fields[0].values[1].text);
    fields[0].values[1].text = nullptr;
    // The items are detached before the unload, because the array is on the stack and its names
    // belong to items, which free them later.
    c->aat_items = nullptr;
    c->aat_item_count = 0;
    c->aat_present = 0;
    ksmarc_unload_cover(&c);
}

TEST(AnnotInfoValue, RecordNumbersOfFeatures) {
    ArcCoverage *c = nullptr;
    ASSERT_EQ(ksmarc_new_cover(&c), 0);
    for (int i = 0; i < 3; i++) {
        ksmarc_add_arc(c);
        ksmarc_add_polygon(c);
    }
    EXPECT_EQ(annot_info_record_number(c, 12, &c->arcs[2]), 2);
    // A polygon's record follows the universe polygon's when the coverage has points.
    EXPECT_EQ(annot_info_record_number(c, 14, &c->polygons[3]), 3);
    ksmarc_add_point(c);
    EXPECT_EQ(annot_info_record_number(c, 14, &c->polygons[3]), 4);
    EXPECT_EQ(annot_info_record_number(c, 13, &c->labels[1]), 1);
    // Features are found by their address in the coverage's own array, so an arc outside it gives
    // -1, not a record number.
    ArcArc stray{};
    EXPECT_EQ(annot_info_record_number(c, 12, &stray), -1);
    ksmarc_unload_cover(&c);
}

} // namespace

namespace {

TEST(AnnotInfoValue, NewFieldWidthsByType) {
    struct Case {
        int type, entered_width, precision;
        AnnotInfoNewField want;
    };
    // A precision of 0 counts as not entered. For type 6 the decimals follow the final output
    // width: 0 entered becomes 12, which is not above 12, so 3 decimals; 40 is cut to 18, so 5.
    // The other types are cut without setting the flag.
    const Case cases[] = {
        {1, 30, 0, {8, 8, -1, false}},      // dates are 8 characters
        {2, 500, 0, {320, 320, -1, true}},  // character strings at most 320, with the warning
        {2, 320, 0, {320, 320, -1, false}}, //
        {2, 0, 0, {12, 12, -1, false}},     // 12 when none was entered
        {3, 20, 0, {16, 16, -1, false}},    // ASCII numbers at most 16
        {4, -3, 0, {12, 12, -1, false}},    //
        {5, 0, 0, {4, 6, -1, false}},       // binary integers: 4 bytes, shown in 6 by default
        {5, 30, 0, {4, 16, -1, false}},     //
        {6, 14, 0, {8, 14, 5, false}},      // binary reals: 5 decimals above 12 characters
        {6, 10, 0, {8, 10, 3, false}},      // else 3
        {6, 10, 2, {8, 10, 2, false}},      // an entered precision whatever the width
        {6, 0, 0, {8, 12, 3, false}},       //
        {6, 40, 0, {8, 18, 5, false}},      // at most 18
    };
    for (const Case &c : cases) {
        const AnnotInfoNewField f = annot_info_new_field(c.type, c.entered_width, c.precision);
        EXPECT_EQ(f.width, c.want.width) << c.type << " " << c.entered_width;
        EXPECT_EQ(f.output_width, c.want.output_width) << c.type << " " << c.entered_width;
        EXPECT_EQ(f.decimals, c.want.decimals) << c.type << " " << c.entered_width;
        EXPECT_EQ(f.too_wide, c.want.too_wide) << c.type << " " << c.entered_width;
    }
}

TEST(AnnotInfoValue, NewFieldNamesAndTypeTexts) {
    // Null means the name is acceptable: 16 characters pass and 17 do not.
    EXPECT_EQ(annot_info_field_name_problem("ABCDEFGHIJKLMNOP"), nullptr);
    // This has to be an ASSERT, since building a std::string from a null pointer on the next line
    // would be undefined.
    ASSERT_NE(annot_info_field_name_problem("ABCDEFGHIJKLMNOPQ"), nullptr);
    EXPECT_NE(std::string(annot_info_field_name_problem("ABCDEFGHIJKLMNOPQ")).find("too large"),
              std::string::npos);
    ASSERT_NE(annot_info_field_name_problem(""), nullptr);
    EXPECT_NE(std::string(annot_info_field_name_problem("")).find("was empty"), std::string::npos);
    EXPECT_STREQ(annot_info_type_text(2), "Character String");
    EXPECT_STREQ(annot_info_type_text(6), "8 Byte Integer");
    // Numbers outside the known types give null rather than an empty text, so the result has to be
    // tested before it is used as a string.
    EXPECT_EQ(annot_info_type_text(0), nullptr);
    EXPECT_EQ(annot_info_type_text(7), nullptr);
}

} // namespace
