/*
 * Checks the reader of comma-separated geodetic tables, from finding the data directory to loading
 * single fields and whole records. The calls build on each other: a table is set, then a row is
 * chosen by key or by walking, and only then are fields loaded from it. The chosen table and row
 * are state kept inside the reader, so the fixture resets it around each test, and errors arrive
 * in the shared messages list through collect.
 */
#include "geo/geo_internal.h"
#include "geo_messages.h"
#include "kestrum/geo/tables.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kestrum_test::TempDir;
using kestrum_test::write_file;

using geo_test::collect;
using geo_test::messages;

// Each test points the reader at its own directory; afterwards the reader goes back to the
// installation's tables.
class GeoTables : public ::testing::Test {
  protected:
    void SetUp() override {
        gdt_install_error(collect);
        messages.clear();
        // The rows are uneven on purpose: carriage returns, blanks and a tab round the fields, a
        // key that begins with another key, a lower-case key, empty fields and a row that ends
        // early.
        write_file(dir.file("datum_sp.dat"),
                   "datum, radius ,eccentricity,metre_factor,prime_merid\r\n"
                   "# a comment line is not a row\r\n"
                   "WGS84,6378137.0,0.0818191908426215,1.0,GREENWICH\r\n"
                   "WGS84X,1,2,3,X\r\n"
                   "agd66,\t6378160.0 , 0.0818201799960599,,\r\n"
                   "SHORT,1.5\r\n");
        use(dir.path());
    }
    // Runs before dir is destroyed, so the reader is reset while the directory still exists.
    void TearDown() override {
        unsetenv("GDT_DATA_PATH");
        kestrum::geo::tables_reset();
    }
    // The variable is set before the reset, so that the next call after it finds the new
    // directory.
    static void use(const std::string &path) {
        setenv("GDT_DATA_PATH", path.c_str(), 1);
        kestrum::geo::tables_reset();
    }
    TempDir dir;
};

TEST_F(GeoTables, DataDirectory) {
    EXPECT_EQ(std::string(gdb_path()), dir.path() + "/");
    // A directory that already ends in a slash gets no second one.
    use(dir.path() + "/");
    EXPECT_EQ(std::string(gdb_path()), dir.path() + "/");
    EXPECT_STREQ(gdb_grid_path(), gdb_path());
    unsetenv("GDT_DATA_PATH");
    kestrum::geo::tables_reset();
    // KESTRUM has to be set in the environment for this test, since a std::string cannot be built
    // from the null that getenv would return.
    EXPECT_EQ(std::string(gdb_path()), std::string(std::getenv("KESTRUM")) + "/GDT_DATA/");
}

TEST_F(GeoTables, DatabaseServerIsAbsent) {
    // The SYBASE/ prefix on the path selects the database server, and setting a table then prints
    // a notice and fails.
    use("SYBASE/" + dir.path());
    EXPECT_EQ(
        kestrum_test::capture_library_output([] { EXPECT_EQ(gdb_set_table("datum_sp"), -1); }),
        "\n NO SYBASE ! ");
    // The 0 means no error, not a change: the next gdb_set_table still prints the server's notice.
    EXPECT_EQ(gdb_set_db(0), 0); // already chosen: stays the server
    EXPECT_EQ(
        kestrum_test::capture_library_output([] { EXPECT_EQ(gdb_set_table("datum_sp"), -1); }),
        "\n NO SYBASE ! ");
    EXPECT_EQ(gdb_set_db(2), -1);
    // The first two characters are the severity letter and the level; they are cut off here and
    // below, so only the text is compared.
    EXPECT_EQ(messages.back().substr(2), ":GDB:Bad database type");
}

TEST_F(GeoTables, RowsByKey) {
    ASSERT_EQ(gdb_set_table("datum_sp"), 0);
    double d = 0;
    ASSERT_EQ(gdb_set_name_key("wgs84"), 0);
    EXPECT_EQ(gdb_load("radius", "d", &d), 0); // column names are trimmed too
    EXPECT_EQ(d, 6378137.0);
    char text[GDB_LINE_SIZE];
    EXPECT_EQ(gdb_load("prime_merid", "s", text), 0);
    EXPECT_STREQ(text, "GREENWICH");
    char c = 0;
    EXPECT_EQ(gdb_load("prime_merid", "c", &c), 0);
    EXPECT_EQ(c, 'G');
    int32_t l = 0;
    EXPECT_EQ(gdb_load("metre_factor", "l", &l), 0);
    EXPECT_EQ(l, 1);
    // A row keyed in lower case is found, its fields trimmed; an empty field loads as 1.
    ASSERT_EQ(gdb_set_name_key("AGD66"), 0);
    EXPECT_EQ(gdb_load("radius", "d", &d), 0);
    EXPECT_EQ(d, 6378160.0);
    // A marker that the load must leave alone: an empty field returns 1 and does not write to the
    // destination.
    d = -1;
    EXPECT_EQ(gdb_load("metre_factor", "d", &d), 1);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(gdb_load("prime_merid", "s", text), 1);
    ASSERT_EQ(gdb_set_name_key("SHORT"), 0);
    EXPECT_EQ(gdb_load("eccentricity", "d", &d), 1); // beyond the row's fields
    // A key that is only the beginning of a row's key finds nothing.
    EXPECT_EQ(gdb_set_name_key("WGS8"), -1);
    // The failed lookup has also dropped the SHORT row chosen before, so this load reports a
    // missing key and not that row's 1.5.
    EXPECT_EQ(gdb_load("radius", "d", &d), -1);
    EXPECT_EQ(messages.back().substr(2), ":GDB:No key for gdb_load");
    EXPECT_EQ(gdb_set_name_key("A_KEY_OF_TWENTY_CHAR"), -1);
    // This key begins with WGS84, whose row comes first in the file; the radius 1 shows that the
    // whole key was compared.
    ASSERT_EQ(gdb_set_name_key("WGS84X"), 0);
    EXPECT_EQ(gdb_load("radius", "d", &d), 0);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(gdb_load("no_such", "d", &d), -1);
    EXPECT_EQ(messages.back().substr(2), ":GDB:Att name not found");
    EXPECT_EQ(gdb_load("radius", "x", &d), -1);
    EXPECT_EQ(messages.back().substr(2), ":GDB:Bad data type");
}

TEST_F(GeoTables, Walks) {
    char name[GDB_LINE_SIZE];
    std::vector<std::string> keys;
    ASSERT_EQ(gdb_set_table("datum_sp"), 0);
    // Returns 0 for each row, in file order and with the key's own case, and 1 once the rows are
    // used up; a null argument starts the walk again.
    while (gdb_next_name_key(name) == 0) {
        keys.emplace_back(name);
        double d;
        EXPECT_GE(gdb_load("radius", "d", &d), 0); // each walked row is selected
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"WGS84", "WGS84X", "agd66", "SHORT"}));
    EXPECT_EQ(gdb_next_name_key(name), 1);
    EXPECT_EQ(gdb_next_name_key(nullptr), 0);
    ASSERT_EQ(gdb_next_name_key(name), 0);
    EXPECT_STREQ(name, "WGS84");

    std::vector<std::string> columns;
    while (gdb_next_column_name(name) == 0)
        columns.emplace_back(name);
    EXPECT_EQ(columns, (std::vector<std::string>{"datum", "radius", "eccentricity", "metre_factor",
                                                 "prime_merid"}));
    EXPECT_EQ(gdb_next_column_name(nullptr), 0);
    ASSERT_EQ(gdb_next_column_name(name), 0);
    EXPECT_STREQ(name, "datum");

    // A failed gdb_set_table leaves no table chosen, not the previous one, so each call below
    // reports that there is none.
    EXPECT_EQ(gdb_set_table("missing"), -1);
    EXPECT_EQ(messages.back().substr(2), ":GDB:opening the file");
    EXPECT_EQ(gdb_next_name_key(name), -1);
    EXPECT_EQ(messages.back().substr(2), ":GDB:No table in gdb_next_name_key");
    EXPECT_EQ(gdb_next_column_name(name), -1);
    EXPECT_EQ(messages.back().substr(2), ":GDB:No table in gdb_next_column_name");
    EXPECT_EQ(gdb_set_name_key("WGS84"), -1);
    EXPECT_EQ(messages.back().substr(2), ":GDB:No table in gdb_set_key");
    EXPECT_EQ(gdb_set_table("a_table_name_of_20ch"), -1);
}

TEST_F(GeoTables, LineAndColumnLimits) {
    std::string header = "key";
    std::string row = "ROW";
    for (int i = 1; i <= 40; ++i) { // 41 names with the key's
        header += ",c" + std::to_string(i);
        row += "," + std::to_string(i);
    }
    // Longer than the line buffer. LAST follows it to show that reading resumes at the next real
    // line.
    std::string long_row = "LONG," + std::string(600, 'x');
    write_file(dir.file("wide.dat"), header + "\n" + row + "\n" + long_row + "\nLAST,1\n");
    ASSERT_EQ(gdb_set_table("wide"), 0);
    char name[GDB_LINE_SIZE];
    int count = 0;
    while (gdb_next_column_name(name) == 0)
        ++count;
    // The limit is 40 columns with the key's own, so c39 is the last one kept and c40 is unknown
    // to gdb_load.
    EXPECT_EQ(count, 40);
    EXPECT_STREQ(name, "c39");
    ASSERT_EQ(gdb_set_name_key("ROW"), 0);
    int32_t l = 0;
    EXPECT_EQ(gdb_load("c39", "l", &l), 0);
    EXPECT_EQ(l, 39);
    EXPECT_EQ(gdb_load("c40", "l", &l), -1);
    // An overlong line is cut, not read as a further row.
    std::vector<std::string> keys;
    while (gdb_next_name_key(name) == 0)
        keys.emplace_back(name);
    EXPECT_EQ(keys, (std::vector<std::string>{"ROW", "LONG", "LAST"}));
    ASSERT_EQ(gdb_set_name_key("LONG"), 0);
    char value[GDB_LINE_SIZE];
    ASSERT_EQ(gdb_load("c1", "s", value), 0);
    // The line keeps GDB_LINE_SIZE - 1 characters, which leaves room for the terminator, and the
    // five of "LONG," are not part of the value.
    EXPECT_EQ(std::string(value).size(), GDB_LINE_SIZE - 1u - 5u);
}

TEST_F(GeoTables, SeventhTableTakesTheSixthSlot) {
    for (int i = 1; i <= 7; ++i)
        write_file(dir.file("t" + std::to_string(i) + ".dat"),
                   "key,value\nK," + std::to_string(i) + "\n");
    for (int i = 1; i <= 6; ++i)
        ASSERT_EQ(gdb_set_table(("t" + std::to_string(i)).c_str()), 0);
    // Open tables stay open: removing their files changes nothing.
    for (int i = 1; i <= 7; ++i)
        std::remove(dir.file("t" + std::to_string(i) + ".dat").c_str());
    // t7 was not opened before the removal, so it needs its file back, while t1 to t6 are served
    // from the six slots.
    write_file(dir.file("t7.dat"), "key,value\nK,7\n");
    ASSERT_EQ(gdb_set_table("t7"), 0); // evicts t6
    int32_t l = 0;
    ASSERT_EQ(gdb_set_name_key("K"), 0);
    ASSERT_EQ(gdb_load("value", "l", &l), 0);
    EXPECT_EQ(l, 7);
    // The file of t1 is gone too, so this works only because t1 kept its slot when t7 came in.
    ASSERT_EQ(gdb_set_table("t1"), 0);
    ASSERT_EQ(gdb_set_name_key("K"), 0);
    ASSERT_EQ(gdb_load("value", "l", &l), 0);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(gdb_set_table("t6"), -1); // its file is opened anew, and is gone
}

TEST_F(GeoTables, RecordLoadThroughADescriptor) {
    write_file(dir.file("params.dat"), "projection,false_east,zone,hemisphere,name\n"
                                       "P1,500000.5,55,S,grid\n"
                                       "P2,1.0,,N,x\n");
    struct Rec {
        double false_east;
        int32_t zone;
        char hemisphere;
        char name[20];
        double radius;
    };
    // The descriptor is built once from the addresses of t and its members, yet it loads into r,
    // so it is the members' places within the record that count. Each struct_add has to come
    // between struct_begin and struct_end.
    static Rec t;
    static struct_desc *desc = [] {
        struct_begin("params", &t);
        struct_add("false_east", &t.false_east, "d");
        struct_add("zone", &t.zone, "l");
        struct_add("hemisphere", &t.hemisphere, "c");
        struct_add("name", t.name, "s");
        // A name that is no column does not fail the load of P1, whereas the empty zone of P2
        // does.
        struct_add("spheroid.radius", &t.radius, "d"); // not a column
        return struct_end();
    }();
    Rec r{};
    ASSERT_EQ(gdb_set_table("params"), 0);
    ASSERT_EQ(gdb_set_name_key("P1"), 0);
    ASSERT_EQ(gdb_struct_load(desc, &r), 0);
    EXPECT_EQ(r.false_east, 500000.5);
    EXPECT_EQ(r.zone, 55);
    EXPECT_EQ(r.hemisphere, 'S');
    EXPECT_STREQ(r.name, "grid");
    ASSERT_EQ(gdb_set_name_key("P2"), 0);
    EXPECT_EQ(gdb_struct_load(desc, &r), -1); // an empty value fails the load
}

} // namespace
