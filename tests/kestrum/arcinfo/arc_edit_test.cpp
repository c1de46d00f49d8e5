// Editing coverages in memory: identifiers of added elements, vertices and arc lists with their
// boxes, attribute tables and their items.
#include "kestrum/arcinfo/aio.h"
#include "kestrum/arcinfo/arc_coverage.h"

#include <gtest/gtest.h>

namespace {

// Owns one empty coverage for the length of a test. The destructor unloads it even when an ASSERT
// returns early, so tests must not unload it themselves.
struct Cover {
    Cover() { EXPECT_EQ(ksmarc_new_cover(&c), 0); }
    ~Cover() { ksmarc_unload_cover(&c); }
    ArcCoverage *c = nullptr;
};

TEST(Edit, AddedElementsTakeTheNextIdentifiers) {
    Cover k;
    ArcCoverage *c = k.c;
    EXPECT_EQ(ksmarc_add_arc(c), 1);
    EXPECT_EQ(c->arcs[1].id, 1);
    EXPECT_EQ(ksmarc_add_arc(c), 2);
    EXPECT_EQ(c->arcs[2].id, 2);
    // The next identifier is one above the highest in use, not the element's index or the last
    // identifier plus one: with 10 and 0 present, arc 3 gets 11.
    c->arcs[1].id = 10;
    c->arcs[2].id = 0;
    EXPECT_EQ(ksmarc_add_arc(c), 3);
    EXPECT_EQ(c->arcs[3].id, 11);
    EXPECT_EQ(ksmarc_add_tic(c), 1);
    EXPECT_EQ(ksmarc_add_tic(c), 2);
    // A deleted tic keeps its slot, so the new one lands at index 3 instead of reusing 2.
    c->tics[2].deleted = 1;
    c->tics[1].id = 5;
    EXPECT_EQ(ksmarc_add_tic(c), 3);
    EXPECT_EQ(c->tics[3].id, 6);
    EXPECT_EQ(ksmarc_add_point(c), 1);
    // The polygon number continues separately from the identifier: label 2 gets id 2 but polygon
    // 5, one above the 4 set here.
    c->labels[1].polygon = 4;
    EXPECT_EQ(ksmarc_add_point(c), 2);
    EXPECT_EQ(c->labels[2].id, 2);
    EXPECT_EQ(c->labels[2].polygon, 5);
    EXPECT_EQ(ksmarc_delete_arc(c, 4), -1);
    EXPECT_EQ(ksmarc_delete_arc(c, 0), -1);
    // Indexes run from 1 to the count, so 0 and 4 were refused. Deletion only marks the arc with a
    // vertex count of -1; the count stays 3 and the indexes of other arcs remain valid.
    EXPECT_EQ(ksmarc_delete_arc(c, 3), 3);
    EXPECT_EQ(c->arcs[3].vertex_count, -1);
    EXPECT_EQ(c->arc_count, 3);
    EXPECT_EQ(ksmarc_add_arc(nullptr), -1);
}

TEST(Edit, VerticesArcListsAndBoxes) {
    Cover k;
    ArcCoverage *c = k.c;
    ksmarc_add_arc(c);
    ksmarc_add_arc(c);
    EXPECT_EQ(ksmarc_insert_arc_point(c, 1, 0, 5, 5, 1), 0);
    EXPECT_EQ(ksmarc_insert_arc_point(c, 1, 1, 9, 1, 1), 1); // at the count: appends
    // Inserting at the front shifts the others, giving (2,7), (5,5), (9,1). Coordinates are stored
    // as x, y pairs, so element 4 is the x of the third vertex.
    EXPECT_EQ(ksmarc_insert_arc_point(c, 1, 0, 2, 7, 1), 0);
    EXPECT_EQ(ksmarc_insert_arc_point(c, 1, 4, 0, 0, 1), -1);
    ASSERT_EQ(c->arcs[1].vertex_count, 3);
    EXPECT_EQ(c->arcs[1].vertices[0], 2);
    EXPECT_EQ(c->arcs[1].vertices[4], 9);
    EXPECT_EQ(c->arcs[1].xmin, 2);
    EXPECT_EQ(c->arcs[1].xmax, 9);
    EXPECT_EQ(c->arcs[1].ymin, 1);
    EXPECT_EQ(c->arcs[1].ymax, 7);
    // An insert may use the count as its position, but a delete needs an existing vertex, so
    // position 3 of three is refused.
    EXPECT_EQ(ksmarc_delete_arc_point(c, 1, 3, 1), -1);
    EXPECT_EQ(ksmarc_delete_arc_point(c, 1, 0, 1), 0);
    EXPECT_EQ(c->arcs[1].xmin, 5);
    // Fills arc 2 to its limit. Once full it refuses even a valid position. The y values fall from
    // 0 to -499, which the explicit box computation then has to find.
    for (int p = 0; p < ARC_MAX_VERTICES; ++p)
        ASSERT_EQ(ksmarc_insert_arc_point(c, 2, p, p, -p, 0), p);
    EXPECT_EQ(ksmarc_insert_arc_point(c, 2, 0, 1, 1, 0), -1);
    EXPECT_EQ(ksmarc_recompute_arc_bbox(c, 2), 2);
    EXPECT_EQ(c->arcs[2].ymin, -499);

    // Adding a polygon adds its centroid as well, keeping the two arrays in step.
    EXPECT_EQ(ksmarc_add_polygon(c), 1);
    EXPECT_EQ(c->cnt_count, 1);
    EXPECT_EQ(ksmarc_insert_polygon_arc(c, 1, 0, 3), -1); // no arc 3
    // A negative arc number is accepted and refers to the arc of that absolute value, here arc 1.
    EXPECT_EQ(ksmarc_insert_polygon_arc(c, 1, 0, -1), 0);
    EXPECT_EQ(c->polygons[1].xmax, 9); // widened from the zero box
    EXPECT_EQ(c->polygons[1].xmin, 0);
    EXPECT_EQ(ksmarc_insert_polygon_arc(c, 1, 1, 2), 1);
    EXPECT_EQ(c->polygons[1].ymin, -499);
    EXPECT_EQ(ksmarc_delete_polygon_arc(c, 1, 1), 1);
    EXPECT_EQ(c->polygons[1].arc_count, 1);
    EXPECT_EQ(c->polygons[1].xmin, 5); // recomputed from arc 1 alone
    EXPECT_EQ(c->polygons[1].ymin, 1);
}

TEST(Edit, StandardTablesAndUserItems) {
    Cover k;
    ArcCoverage *c = k.c;
    ksmarc_add_arc(c);
    ksmarc_add_arc(c);
    c->arcs[2].id = 42;
    ASSERT_EQ(ksmarc_create_attributes(c, ARC_TABLE_AAT), 0);
    // A table can be created only once per coverage.
    EXPECT_EQ(ksmarc_create_attributes(c, ARC_TABLE_AAT), -1);
    ASSERT_EQ(c->aat_item_count, 7);
    EXPECT_EQ(c->aat_record_length, 28);
    EXPECT_STREQ(c->aat_items[5].name, "Cover#");
    // Item positions count from 1: the last four-byte item of a 28-byte record starts at 25.
    EXPECT_EQ(c->aat_items[6].position, 25);
    EXPECT_EQ(c->aat_items[6].values[2].integer, 42);
    // Position 6 lies among the seven standard items, so user items may start only at 7. The next
    // two calls probe the record limit: 28 + 4069 is 4097 and fails, 28 + 4068 is exactly 4096 and
    // passes.
    EXPECT_EQ(ksmarc_insert_info_field(c, ARC_TABLE_AAT, 6, "x", 4, 4, -1, 5), -1);
    EXPECT_EQ(ksmarc_insert_info_field(c, ARC_TABLE_AAT, 7, "x", 4069, 4, -1, 2), -1);
    EXPECT_EQ(ksmarc_insert_info_field(c, ARC_TABLE_AAT, 7, "name", 4068, 4, -1, 2), 7);
    EXPECT_EQ(c->aat_record_length, 4096);
    EXPECT_STREQ(c->aat_items[7].name, "NAME");
    EXPECT_EQ(ksmarc_delete_info_field(c, ARC_TABLE_AAT, 7), 7);
    EXPECT_EQ(ksmarc_insert_info_field(c, ARC_TABLE_AAT, 7, "name", 8, 8, -1, 2), 7);
    // NAME fills bytes 29 to 36 of the record, so this item begins at 37 and the record grows to
    // 40.
    EXPECT_EQ(ksmarc_insert_info_field(c, ARC_TABLE_AAT, 8, "code", 4, 5, -1, 5), 8);
    EXPECT_EQ(c->aat_items[8].position, 37);
    c->aat_items[7].values[1].text = aio_strsave("first");
    c->aat_items[8].values[1].integer = 99;
    // Copying an arc onto itself, or to an arc beyond the count, is refused.
    EXPECT_EQ(ksmarc_copy_attribute(c, 1, 1, ARC_TABLE_AAT), -1);
    EXPECT_EQ(ksmarc_copy_attribute(c, 1, 3, ARC_TABLE_AAT), -1);
    EXPECT_EQ(ksmarc_copy_attribute(c, 1, 2, ARC_TABLE_AAT), 0);
    EXPECT_STREQ(c->aat_items[7].values[2].text, "first");
    EXPECT_EQ(c->aat_items[8].values[2].integer, 99);
    EXPECT_EQ(c->aat_items[6].values[2].integer, 42); // standard items are not copied
    EXPECT_EQ(ksmarc_delete_info_field(c, ARC_TABLE_AAT, 6), -1);
    // Only user items can be removed. Dropping this one returns its four bytes, taking the record
    // from 40 to 36.
    EXPECT_EQ(ksmarc_delete_info_field(c, ARC_TABLE_AAT, 8), 8);
    EXPECT_EQ(c->aat_item_count, 8);
    EXPECT_EQ(c->aat_record_length, 36);
    // With an AAT present, a new arc also gets a row: its index in item 5, the next identifier, 42
    // + 1, in item 6, and no text in the user item.
    EXPECT_EQ(ksmarc_add_arc(c), 3);
    EXPECT_EQ(c->aat_count, 3);
    EXPECT_EQ(c->aat_items[5].values[3].integer, 3);
    EXPECT_EQ(c->aat_items[6].values[3].integer, 43);
    EXPECT_EQ(c->aat_items[7].values[3].text, nullptr);

    // Labels own the PAT: deleting a label clears its strings and leaves the AAT alone.
    ksmarc_add_point(c);
    ASSERT_EQ(ksmarc_create_attributes(c, ARC_TABLE_PAT), 0);
    // Labels and polygons share the one PAT, so a polygon version cannot be made beside the label
    // version.
    EXPECT_EQ(ksmarc_create_attributes(c, ARC_TABLE_PAT_POLYGONS), -1);
    EXPECT_EQ(ksmarc_insert_info_field(c, ARC_TABLE_PAT, 4, "owner", 6, 6, -1, 2), 4);
    c->pat_items[4].values[1].text = aio_strsave("me");
    EXPECT_EQ(ksmarc_delete_point(c, 1), 1);
    EXPECT_EQ(c->pat_items[4].values[1].text, nullptr);
    EXPECT_STREQ(c->aat_items[7].values[1].text, "first");
}

TEST(Edit, PolygonTableOnACoverageWithoutPolygons) {
    Cover k;
    ArcCoverage *c = k.c;
    // With no polygons to describe, the call first creates polygon 1 and then gives it a row. Its
    // identifier in item 3 is 0, so the polygon added later gets 1 while its index is 2.
    ASSERT_EQ(ksmarc_create_attributes(c, ARC_TABLE_PAT_POLYGONS), 0);
    ASSERT_EQ(c->pal_count, 1);
    ASSERT_EQ(c->polygons[1].arc_count, 2);
    EXPECT_EQ(c->polygons[1].arcs[0], 0);
    EXPECT_EQ(c->polygons[1].arcs[3], 1);
    ASSERT_EQ(c->pat_count, 1);
    EXPECT_EQ(c->pat_items[0].values[1].real, -1.0);
    EXPECT_EQ(c->pat_items[1].values[1].real, 1.0);
    EXPECT_EQ(c->pat_items[2].values[1].integer, 1);
    EXPECT_EQ(c->pat_items[3].values[1].integer, 0);
    EXPECT_EQ(ksmarc_add_polygon(c), 2);
    EXPECT_EQ(c->pat_items[0].values[2].real, 1.0);
    EXPECT_EQ(c->pat_items[3].values[2].integer, 1);
    // Deleting a polygon marks its centroid too, with a label count of -1.
    EXPECT_EQ(ksmarc_delete_polygon(c, 2), 2);
    EXPECT_EQ(c->centroids[2].label_count, -1);
}

} // namespace
