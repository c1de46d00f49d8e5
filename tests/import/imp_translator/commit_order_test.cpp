// imp_translator commits the new header and data file as one: each file, and then the commit
// record that lists their renames, is on the disk before either takes its place, the data file then
// goes first, and the folder is synchronised once both are in place. A crash between the renames
// leaves the record, which the next open finishes.

#include "imp_translator.h"

#include "kestrum/util/options.h"
#include "system_call_override.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> steps;

TEST(ImpTranslator, TheCommitRecordIsDurableBeforeTheDataAndTheHeaderTakeTheirPlaces) {
    kestrum_test::TempDir dir;
    // A Test BIL file of 64 lines of 1024 two-byte cells in 2 bands.
    const uint32_t cells = 1024, lines = 64;
    const uint16_t bands = 2;
    std::string in = "KTST";
    in.append(reinterpret_cast<const char *>(&cells), 4);
    in.append(reinterpret_cast<const char *>(&lines), 4);
    in.append(reinterpret_cast<const char *>(&bands), 2);
    in += '\x03';
    in += 'L';
    for (uint32_t i = 0; i < cells * lines * bands; ++i) {
        const auto v = static_cast<uint16_t>(i * 7919u);
        in.append(reinterpret_cast<const char *>(&v), 2);
    }
    const std::string input = dir.file("cube.tbil"), output = dir.file("cube");
    kestrum_test::write_file(input, in);
    // An older import there: its header is overwritten (-w).
    kestrum_test::write_file(output, "old data");
    kestrum_test::write_file(output + ".kss", "old header");
    steps.clear();
    int status = -1;
    {
        kestrum_test::SystemCallOverride o;
        o.calls().rename = [](const char *from, const char *to) {
            const std::string name = to;
            steps.push_back("rename " + name.substr(name.rfind('/') + 1));
            return kestrum::sys::default_calls().rename(from, to);
        };
        o.calls().fsync = [](int fd) {
            steps.push_back("sync folder");
            return kestrum::sys::default_calls().fsync(fd);
        };
        o.calls().fdatasync = [](int fd) {
            steps.push_back("sync file");
            return kestrum::sys::default_calls().fdatasync(fd);
        };
        std::string name = "imp_translator", w = "-w", from = input, to = output;
        char *argv[] = {name.data(), w.data(), from.data(), to.data(), nullptr};
        ksm_optind = 1;
        status = kestrum::imp::imp_translator_main(4, argv);
    }
    ASSERT_EQ(status, 0);
    // The data file, the header, then the record: each on the disk before it is renamed.
    const std::vector<std::string> expected = {
        "sync file",   "sync file",   "sync file",       "rename cube.kss.commit",
        "sync folder", "rename cube", "rename cube.kss", "sync folder"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(kestrum_test::read_file(output).size(), size_t{cells} * lines * bands * 2);
}

} // namespace
