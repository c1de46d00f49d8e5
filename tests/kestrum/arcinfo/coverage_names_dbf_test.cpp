// Name strings of coverages and the dBASE header and field readers and writers.
#include "coverage_fixture.h"
#include "kestrum/arcinfo/aio.h"
#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using kestrum_test::read_file;
using kestrum_test::take;
using kestrum_test::TempDir;

namespace {

TEST(Fspec, PackAndUnpack) {
    TempDir dir;
    const std::string data = dir.file("data"), wsd = data + "/ws";
    mkdir(data.c_str(), 0755);
    mkdir(wsd.c_str(), 0755);
    char *s = nullptr;
    EXPECT_EQ(arcinfo_pack_fspec(&s, "/data/ws", "roads", "2"), 0);
    EXPECT_EQ(take(s), "dir=/data/ws|roads|2");
    // A workspace whose name reads as a variable reference would unpack as another folder: the
    // packed name is refused. A "$" before no name stays as written when unpacked.
    s = nullptr;
    EXPECT_EQ(arcinfo_pack_fspec(&s, "/data/$ws", "roads", ""), 12);
    EXPECT_EQ(s, nullptr);
    EXPECT_STREQ(KSS_error_text(), "Internal error: \"ARC/INFO workspace name holds a variable "
                                   "reference: '/data/$ws'\"");
    EXPECT_EQ(arcinfo_pack_fspec(&s, "/data/$/w$", "roads", ""), 0);
    EXPECT_EQ(take(s), "dir=/data/$/w$|roads|");
    char *ws = nullptr, *cover = nullptr, *third = nullptr;
    ASSERT_EQ(arcinfo_unpack_fspec(("DIR=" + wsd + "|roads|2").c_str(), &ws, &cover, &third), 0);
    EXPECT_EQ(take(ws), wsd);
    EXPECT_EQ(take(cover), "roads");
    EXPECT_EQ(take(third), "2");
    ASSERT_EQ(arcinfo_unpack_fspec(("|" + wsd + "/roads|").c_str(), &ws, &cover, &third), 0);
    EXPECT_EQ(take(ws), wsd);
    EXPECT_EQ(take(cover), wsd + "/roads");
    // A workspace that does not exist cannot be made absolute: the path layer's error.
    EXPECT_NE(arcinfo_unpack_fspec("dir=/no/such/ws|roads|", &ws, &cover, &third), 0);
    EXPECT_EQ(ws, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(arcinfo_unpack_fspec("/data/ws|roads", &ws, &cover, &third), 12);
    EXPECT_STREQ(KSS_error_text(), "Internal error: \"ARC/INFO fspec has bad format, wrong number "
                                   "of '|' characters: '/data/ws|roads'\"");
    EXPECT_EQ(ws, nullptr);
    EXPECT_EQ(arcinfo_unpack_fspec("", &ws, &cover, &third), 12);
    EXPECT_STREQ(KSS_error_text(), "Internal error: \"ARC/INFO fspec is null.\"");
}

TEST(Fspec, SplitFindsTheNearestWorkspace) {
    TempDir dir;
    const std::string ws = dir.file("data/ws");
    mkdir(dir.file("data").c_str(), 0755);
    arcinfo_test::make_coverage(ws, "ext", "big", "single");
    char *w = nullptr, *c = nullptr;
    EXPECT_EQ(arcinfo_split_covername((ws + "/roads/arc.adf").c_str(), &w, &c), 1);
    EXPECT_EQ(take(w), ws);
    EXPECT_EQ(take(c), "roads");
    w = c = nullptr;
    EXPECT_EQ(arcinfo_split_covername(dir.file("nothing/here").c_str(), &w, &c), 0);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(KSS_error.code, 144);
    EXPECT_EQ(
        std::string(KSS_error_text())
            .rfind("Could not find a valid ARC/INFO workspace anywhere on the specified path", 0),
        0u);
    EXPECT_EQ(arcinfo_split_covername("", &w, &c), 1);
    EXPECT_EQ(arcinfo_split_covername("x", nullptr, &c), 0);
}

TEST(Dbase, HeaderDescriptorsAndFields) {
    TempDir dir;
    const std::string path = dir.file("t.dbf");
    int fd = open(path.c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ksmarc_dbf_write_header(fd, 2, 3, 40, 0), 0);
    ASSERT_EQ(ksmarc_dbf_write_field_descriptor(fd, "IDTIC", 11, 0), 0);
    ASSERT_EQ(ksmarc_dbf_write_field_descriptor(fd, "ABCDEFGHIJ", 14, 6), 0);
    ASSERT_EQ(ksmarc_dbf_write_field_descriptor(fd, "ABCDEFGHIJKL", 14, 6), 0);
    const std::string rows = std::string("\r") + " " + std::string(11, '1') + std::string(14, 'a') +
                             std::string(14, 'b') + " " + std::string(11, '2') +
                             std::string(14, 'c') + "YTEXT-OF-REC2" + "!" + "\x1a";
    ASSERT_EQ(write(fd, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
    close(fd);
    const std::string bytes = read_file(path);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8,
              129);
    EXPECT_EQ(bytes.substr(64, 11), std::string("ABCDEFGHIJ\0", 11));
    EXPECT_EQ(bytes.substr(96, 12), "ABCDEFGHIJKN");
    EXPECT_EQ(bytes[32 + 11], 'N');

    ArcCoverFile f{};
    f.data = reinterpret_cast<const uint8_t *>(bytes.data());
    f.data_size = static_cast<int64_t>(bytes.size());
    int32_t records = 0, fields = 0;
    ASSERT_EQ(ksmarc_get_dbf_file_info(&f, &records, &fields), 0);
    EXPECT_EQ(records, 2);
    EXPECT_EQ(fields, 3);
    char *text = nullptr;
    ASSERT_EQ(ksmarc_dbf_get_string_field(&f, 2, 3, &text), 0);
    EXPECT_EQ(take(text), "YTEXT-OF-REC2!"); // header length + 40 + 1 + 25
    EXPECT_EQ(ksmarc_dbf_get_string_field(&f, 3, 1, &text), 1);
    EXPECT_EQ(ksmarc_dbf_get_string_field(&f, 1, 4, &text), 1);
    f.data_size = 31;
    EXPECT_EQ(ksmarc_get_dbf_file_info(&f, &records, &fields), 1);
    std::string empty(32, '\0');
    f.data = reinterpret_cast<const uint8_t *>(empty.data());
    f.data_size = 32;
    ASSERT_EQ(ksmarc_get_dbf_file_info(&f, &records, &fields), 0);
    EXPECT_EQ(records, 0);
    EXPECT_EQ(fields, 0);
}

} // namespace
