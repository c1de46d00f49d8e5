// exp_arcbil renames only the dataset's own data file, beside its header, and never over a file
// that exists: a header naming a file elsewhere (another directory, "..", a directory reached
// through a symbolic link) or a ".bil" that is already there is refused, and no file changes.

#include "exp_arcbil.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kestrum_test::TempDir;

// The 24 bytes must agree with header_text: NrOfBands 2, NrOfLines 3 and NrOfCellsPerLine 4, at
// one byte for an Unsigned8BitInteger cell. Change the size and the header together.
const std::string kCells(2 * 3 * 4, 'c'); // 2 bands, 3 lines, 4 cells of one byte

// An empty data_file leaves the DataFile line out altogether, so the exporter has to derive the
// name from the header's own: pic.kss then goes with pic. The name is put between the quotes
// unescaped.
std::string header_text(const std::string &data_file) {
    return "DatasetHeader Begin\n" +
           (data_file.empty() ? std::string() : "\tDataFile\t= \"" + data_file + "\"\n") +
           "\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n"
           "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"NUTM55\"\n"
           "\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n\tRasterInfo Begin\n"
           "\t\tCellType\t= Unsigned8BitInteger\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n"
           "\t\t\tYdimension\t= 10\n\t\tCellInfo End\n\t\tNrOfLines\t= 3\n"
           "\t\tNrOfCellsPerLine\t= 4\n\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 500000\n"
           "\t\t\tNorthings\t= 4500000\n\t\tRegistrationCoord End\n\t\tNrOfBands\t= 2\n"
           "\tRasterInfo End\nDatasetHeader End\n";
}

// Every entry under root (links not followed) with its contents, or its link target.
std::map<std::string, std::string> snapshot(const std::string &root) {
    std::map<std::string, std::string> files;
    // By default the iterator doesn't descend into linked directories, so ds/linked is one entry
    // and the files behind it are listed once, under away.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // The link test has to come first: is_regular_file follows links, so a link to a file
        // would be recorded by the file's contents and a dangling one as "dir".
        if (it->is_symlink())
            files[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            files[rel] = kestrum_test::read_file(it->path().string());
        else
            files[rel] = "dir";
    }
    return files;
}

int run_export(const std::string &header, std::string &errors) {
    std::vector<std::string> words{"exp_arcbil", header};
    std::vector<char *> argv;
    // The pointers lead into the strings of words, so words must not grow or be reassigned until
    // the export has returned.
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // A status that is never assigned stays -1, which matches neither the 0 nor the 1 that the
    // test expects.
    int status = -1;
    errors = kestrum_test::capture_library_errors([&] {
        kestrum_test::capture_library_output([&] {
            status = kestrum::exp::exp_arcbil_main(static_cast<int>(words.size()), argv.data());
        });
    });
    return status;
}

TEST(ArcBilRename, RenamesOnlyTheDatasetsOwnDataFileAndNeverOverAFile) {
    struct Case {
        const char *what;
        std::string data_file; // DataFile of the header; "@" stands for the dataset directory
        // Set-up inside the scratch tree: "ds" holds the header, "away" lies beside it.
        void (*prepare)(const std::string &root);
        const char *message; // in the errors of a refusal; null when the export succeeds
    };
    // The set-up lambdas capture nothing, since only then do they convert to the plain function
    // pointer in Case; the scratch path reaches them as an argument.
    auto plain = [](const std::string &root) {
        kestrum_test::write_file(root + "/ds/pic", kCells);
    };
    auto victim = [](const std::string &root) {
        kestrum_test::write_file(root + "/away/victim", kCells);
    };
    const std::vector<Case> cases = {
        {"no DataFile: the header's own name", "", plain, nullptr},
        {"the data file by its absolute name", "@/pic", plain, nullptr},
        {"a file in another directory", "../away/victim", victim,
         "is not in the directory of the dataset header"},
        {"a file in another directory by its absolute name", "@/../away/victim", victim,
         "is not in the directory of the dataset header"},
        {"a file reached through a linked directory", "linked/victim",
         [](const std::string &root) {
             // By its text, linked/victim lies below ds; only resolving the link shows that the
             // file is in away. A comparison of path prefixes would accept it.
             kestrum_test::write_file(root + "/away/victim", kCells);
             fs::create_directory_symlink(root + "/away", root + "/ds/linked");
         },
         "is not in the directory of the dataset header"},
        {"a linked directory and \"..\" after it", "deep/../victim",
         [](const std::string &root) {
             // Here deep leads to away/inner, so the system resolves deep/../victim to
             // away/victim, while dropping "deep/.." as text gives ds/victim, which doesn't exist.
             // The expected refusal is therefore the failed rename, and away/victim must stay.
             kestrum_test::write_file(root + "/away/victim", kCells);
             fs::create_directories(root + "/away/inner");
             fs::create_directory_symlink(root + "/away/inner", root + "/ds/deep");
         },
         "Unable to rename"},
        {"the .bil of another dataset", "",
         [](const std::string &root) {
             kestrum_test::write_file(root + "/ds/pic", kCells);
             kestrum_test::write_file(root + "/ds/pic.bil", "another dataset's cells");
         },
         "pic.bil already exists and is left as it is"},
        {"a link where the .bil would go", "",
         [](const std::string &root) {
             kestrum_test::write_file(root + "/ds/pic", kCells);
             // The link and its target are both in the snapshot, so replacing the link and writing
             // through it to "kept" would each show up.
             kestrum_test::write_file(root + "/away/target", "kept");
             fs::create_symlink(root + "/away/target", root + "/ds/pic.bil");
         },
         "pic.bil already exists and is left as it is"},
        {"a dangling link where the .bil would go", "",
         [](const std::string &root) {
             // A check that follows links, such as fs::exists, reports a dangling link as absent,
             // yet a rename would replace it. The name counts as taken all the same.
             kestrum_test::write_file(root + "/ds/pic", kCells);
             fs::create_symlink(root + "/away/nothing", root + "/ds/pic.bil");
         },
         "pic.bil already exists and is left as it is"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir scratch;
        const std::string root = scratch.path();
        fs::create_directories(root + "/ds");
        fs::create_directories(root + "/away");
        // The set-up functions write into ds and away, so both directories must exist by now.
        c.prepare(root);
        std::string data_file = c.data_file;
        // "@/../away/victim" becomes root/ds/../away/victim: an absolute name that starts with the
        // dataset directory but leaves it again.
        if (!data_file.empty() && data_file[0] == '@')
            data_file = root + "/ds" + data_file.substr(1);
        const std::string header = root + "/ds/pic.kss";
        kestrum_test::write_file(header, header_text(data_file));
        // Taken after the header is written, so that a refusal which had already edited the header
        // would be noticed too.
        const auto before = snapshot(root);
        std::string errors;
        const int status = run_export(header, errors);
        if (c.message == nullptr) {
            EXPECT_EQ(status, 0) << errors;
            EXPECT_EQ(kestrum_test::read_file(root + "/ds/pic.bil"), kCells);
            EXPECT_FALSE(fs::exists(root + "/ds/pic"));
            // The closing quote in the pattern ties the match to the end of the DataFile value,
            // whether or not a directory precedes the name.
            EXPECT_NE(kestrum_test::read_file(header).find("pic.bil\""), std::string::npos);
            EXPECT_TRUE(fs::exists(root + "/ds/pic.hdr"));
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
            // Comparing the whole tree also catches files that were added, such as a pic.hdr
            // written before the refusal.
            EXPECT_EQ(snapshot(root), before) << "a file changed";
        }
    }
}

} // namespace
