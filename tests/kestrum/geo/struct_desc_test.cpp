/*
 * Builds run-time descriptions of C structs and checks that fields can then be found, read,
 * changed, converted and printed by name. A description is made by one struct_begin, a series of
 * struct_add or struct_add_struct calls and a struct_end; only one can be open at a time, so a
 * shared descriptor must be fetched before another is begun. It records offsets from the address
 * given to struct_begin, which lets it serve other records of the same layout. Library errors go
 * to a shared message list that the fixture clears before each test.
 */
#include "geo_messages.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/struct_desc.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using geo_test::collect;
using geo_test::messages;

// A record laid out like the transverse Mercator parameters.
struct TmRecord {
    int32_t zone;
    char hemisphere;
    int32_t grid_ws;
    double false_east, false_north, scale_factor, centre_merid, centre_lat, radius, ecc, long_cut;
};

// Built once and shared by the tests. The local record only supplies addresses to measure offsets
// from, so it may vanish when the lambda returns. A leading dot hides an attribute from the
// "init-." walk and is dropped from the name used for look-up; a dot inside a name, as in
// "spheroid.radius", hides it too but stays in the name.
struct_desc *tm_descriptor() {
    static struct_desc *desc = [] {
        TmRecord t{};
        struct_begin("tranmerc", &t);
        struct_add(".zone", &t.zone, "l");
        struct_add(".hemisphere", &t.hemisphere, "c");
        struct_add(".grid_ws", &t.grid_ws, "l");
        struct_add("false_east", &t.false_east, "d");
        struct_add("false_north", &t.false_north, "d");
        struct_add("scale_factor", &t.scale_factor, "d");
        struct_add("centre_merid", &t.centre_merid, "d");
        struct_add("centre_lat", &t.centre_lat, "d");
        struct_add("spheroid.radius", &t.radius, "d");
        struct_add("spheroid.eccentricity", &t.ecc, "d");
        struct_add(".long_cut", &t.long_cut, "d");
        return struct_end();
    }();
    return desc;
}

// struct_inq uses name both ways: "init" or "init-." goes in and the first attribute's name comes
// out, then "next" brings the following one until the call returns 1. No record or value buffer is
// needed to list names.
std::vector<std::string> walk(struct_desc *desc, const char *start) {
    std::vector<std::string> names;
    char name[64];
    std::snprintf(name, sizeof name, "%s", start);
    for (;;) {
        // Reset on each turn, because the inquiry replaces "*" with the attribute's own type.
        char type[2] = "*";
        int r = struct_inq(desc, nullptr, name, type, nullptr, 0);
        if (r != 0) {
            EXPECT_EQ(r, 1);
            break;
        }
        names.emplace_back(name);
        std::snprintf(name, sizeof name, "next");
    }
    return names;
}

class StructDesc : public ::testing::Test {
  protected:
    void SetUp() override {
        gdt_install_error(collect);
        // The level digit of a message depends on the message before, so this fixed start makes
        // digits such as "P1" and "S2" repeatable. The list is cleared afterwards to drop "start"
        // itself.
        gdt_combine_error(GDT_SEV_P, 3, "start"); // the next level-0 message shows level 1
        messages.clear();
    }
};

TEST_F(StructDesc, WalksWithAndWithoutHiddenAttributes) {
    struct_desc *desc = tm_descriptor();
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(walk(desc, "init-."),
              (std::vector<std::string>{"false_east", "false_north", "scale_factor", "centre_merid",
                                        "centre_lat"}));
    EXPECT_EQ(walk(desc, "init"),
              (std::vector<std::string>{"zone", "hemisphere", "grid_ws", "false_east",
                                        "false_north", "scale_factor", "centre_merid", "centre_lat",
                                        "spheroid.radius", "spheroid.eccentricity", "long_cut"}));
    EXPECT_EQ(struct_offset(desc, "false_east"), static_cast<int>(offsetof(TmRecord, false_east)));
    EXPECT_EQ(struct_offset(desc, "long_cut"), static_cast<int>(offsetof(TmRecord, long_cut)));
    EXPECT_EQ(struct_offset(desc, ".long_cut"), -1);
}

TEST_F(StructDesc, InquiryConvertsToTheTypeAsked) {
    struct_desc *desc = tm_descriptor();
    TmRecord r{};
    r.zone = 55;
    r.hemisphere = 'S';
    r.false_east = 500000.123456789;
    char name[64] = "false_east";
    char type[2] = "*";
    double d = 0;
    ASSERT_EQ(struct_inq(desc, &r, name, type, &d, 0), 0);
    EXPECT_STREQ(type, "d");
    EXPECT_EQ(d, 500000.123456789);
    char text[32];
    struct Case {
        const char *name;
        const char *want;
    } cases[] = {{"false_east", "500000.123457"}, {"zone", "55"}, {"hemisphere", "S"}};
    for (const Case &c : cases) {
        // name and type are in-out buffers, so each case fills them afresh. As text a double has
        // twelve significant digits: 500000.123456789 becomes 500000.123457.
        std::snprintf(name, sizeof name, "%s", c.name);
        std::snprintf(type, sizeof type, "s");
        ASSERT_EQ(struct_inq(desc, &r, name, type, text, sizeof text), 0) << c.name;
        EXPECT_STREQ(text, c.want);
    }
    std::snprintf(name, sizeof name, "false_east");
    std::snprintf(type, sizeof type, "l");
    int32_t l = 0;
    EXPECT_EQ(struct_inq(desc, &r, name, type, &l, 0), -1);
    EXPECT_EQ(messages.back(), "P1:STR:Unknown data type (struct_data_shift)");
    std::snprintf(type, sizeof type, "s");
    // The text needs 13 characters and a terminator, 14 bytes, so a size of 6 is refused.
    EXPECT_EQ(struct_inq(desc, &r, name, type, text, 6), -1);
    EXPECT_EQ(messages.back(), "S2:STR:result too large for the string");
    std::snprintf(name, sizeof name, "no_such");
    EXPECT_EQ(struct_inq(desc, &r, name, type, text, sizeof text), -1);
}

TEST_F(StructDesc, ModificationOnlyOfPlainAttributes) {
    struct_desc *desc = tm_descriptor();
    TmRecord r{};
    double v = 0.9996;
    EXPECT_EQ(struct_mod(desc, &r, "scale_factor", "d", &v), 0);
    EXPECT_EQ(r.scale_factor, 0.9996);
    // Attributes with a dot, leading or inner, can be read but give -2 here; an unknown name gives
    // -1.
    EXPECT_EQ(struct_mod(desc, &r, "spheroid.radius", "d", &v), -2);
    EXPECT_EQ(messages.back(), "S1:STR:Attribute is not modifiable (struct_mod)");
    EXPECT_EQ(struct_mod(desc, &r, "zone", "l", &v), -2);
    EXPECT_EQ(struct_mod(desc, &r, "no_such", "d", &v), -1);
    EXPECT_EQ(messages.back(), "S2:STR:Attribute name not found (struct_mod)");
    int32_t l = 3;
    EXPECT_EQ(struct_mod(desc, &r, "false_east", "l", &l), -1);
    EXPECT_EQ(r.false_east, 0.0);
}

TEST_F(StructDesc, DataShift) {
    double d = 1.0 / 3;
    char text[32];
    EXPECT_EQ(struct_data_shift(&d, text, "d", "s", sizeof text), 0);
    EXPECT_STREQ(text, "0.333333333333");
    int32_t l = -42;
    // "*" as the target type keeps the source type, so text receives the raw int32_t bytes rather
    // than digits; memcpy reads them back without assuming that the char array is aligned.
    EXPECT_EQ(struct_data_shift(&l, text, "l", "*", sizeof text), 0);
    int32_t copied;
    std::memcpy(&copied, text, sizeof copied);
    EXPECT_EQ(copied, -42);
    EXPECT_EQ(struct_data_shift(&d, &l, "d", "l", 0), -1);
    // The size counts the terminator: "abc" fits in 4 bytes but not in 3.
    EXPECT_EQ(struct_data_shift("abc", text, "s", "s", 3), -1);
    EXPECT_EQ(struct_data_shift("abc", text, "s", "s", 4), 0);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(struct_data_shift(&d, nullptr, "d", "d", 0), 0);
    EXPECT_EQ(struct_data_shift(&d, text, "d", "", 0), 0);
}

TEST_F(StructDesc, BuilderMisuseAndLimits) {
    EXPECT_EQ(struct_end(), nullptr);
    EXPECT_EQ(messages.back(), "P1:STR:Must call struct_begin before struct_end");
    double x;
    EXPECT_EQ(struct_add("x", &x, "d"), -1);
    EXPECT_EQ(messages.back(), "P2:STR:Must call struct_begin before struct_add");
    EXPECT_EQ(struct_add_struct(tm_descriptor(), &x), -1);

    static double values[41];
    ASSERT_EQ(struct_begin("forty", values), 0);
    // The refused calls that follow leave "forty" open and take up no place in it: forty good
    // attributes still fit.
    EXPECT_EQ(struct_begin("nested", values), -1);
    EXPECT_EQ(messages.back(), "P2:STR:Cannot have nested struct_begin");
    EXPECT_EQ(struct_add("bad", &values[0], "x"), -1);
    EXPECT_EQ(messages.back(), "P2:STR:Bad data type (struct_add)");
    static std::string names[41];
    for (int i = 0; i < 40; ++i) {
        names[i] = "v" + std::to_string(i);
        ASSERT_EQ(struct_add(names[i].c_str(), &values[i], "d"), 0) << i;
    }
    EXPECT_EQ(struct_add("v40", &values[40], "d"), -1);
    EXPECT_EQ(messages.back(), "S2:STR:Too many attributes (struct_add)");
    static struct_desc *forty = struct_end();
    ASSERT_NE(forty, nullptr);
    EXPECT_EQ(forty->count, 40);
    EXPECT_EQ(struct_offset(forty, "v39"), static_cast<int>(39 * sizeof(double)));
}

TEST_F(StructDesc, NestedDescriptorMovesOffsets) {
    struct Outer {
        double first;
        TmRecord inner;
    };
    static Outer t;
    // Fetched first, since the first call of tm_descriptor opens a description of its own and
    // would be refused while "outer" is open.
    struct_desc *inner = tm_descriptor();
    ASSERT_EQ(struct_begin("outer", &t), 0);
    ASSERT_EQ(struct_add("%first", &t.first, "d"), 0);
    ASSERT_EQ(struct_add_struct(inner, &t.inner), 0);
    static struct_desc *outer = struct_end();
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->count, 12);
    EXPECT_EQ(outer->attributes[0].cls, STRUCT_FIXED);
    // With doubles aligned to 8 bytes, inner starts at 8 and centre_lat lies 48 bytes into it,
    // giving 56.
    EXPECT_EQ(struct_offset(outer, "centre_lat"),
              static_cast<int>(offsetof(Outer, inner) + offsetof(TmRecord, centre_lat)));
    Outer r{};
    double v = 2;
    EXPECT_EQ(struct_mod(outer, &r, "first", "d", &v), -2);
    EXPECT_EQ(struct_mod(outer, &r, "centre_lat", "d", &v), 0);
    EXPECT_EQ(r.inner.centre_lat, 2.0);
}

TEST_F(StructDesc, DumpTexts) {
    static struct {
        double a;
        int32_t b;
        char c;
        char s[8];
    } t;
    ASSERT_EQ(struct_begin("sample", &t), 0);
    struct_add("a", &t.a, "d");
    struct_add("%b", &t.b, "l");
    struct_add(".c", &t.c, "c");
    struct_add("s", t.s, "s");
    static struct_desc *desc = struct_end();
    t.a = 2.5;
    t.b = 7;
    t.c = 'N';
    std::snprintf(t.s, sizeof t.s, "abc");
    std::string dumped = kestrum_test::capture_library_output([&] {
        // With a record the dump prints values; with null it prints the count and the offsets. b
        // ends at 12 and chars need no padding, so c is at 12 and s at 13. The prefixes "%" and
        // "." do not appear in the printed names.
        struct_dump(desc, &t);
        struct_dump(desc, nullptr);
    });
    EXPECT_EQ(dumped, "\nStructure Name = sample \na = 2.5\nb = 7\nc = N\ns = abc"
                      "\nStructure Name = sample \n Number of attributes = 4"
                      "\n Att name, offset = a, 0\n Att name, offset = b, 8"
                      "\n Att name, offset = c, 12\n Att name, offset = s, 13");
}

} // namespace
