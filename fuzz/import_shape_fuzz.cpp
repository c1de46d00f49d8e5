// Any bytes as an ESRI shape file, its index and its table, imported by imp_shape as the program
// runs: the first byte chooses the options (attribute, labels, filter, geodetic coordinates), the
// next two pairs of bytes the lengths of the shape file and its index (little-endian), and the
// rest is the table. Every shape, part and attribute the files hold goes through the import; the
// run ends with an error or with a vector dataset.
#include "imp_shape.h"
#include "import_fuzz.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

void write_file(const std::string &path, const uint8_t *data, size_t size) {
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// The e2e tests' option strings: plain, an attribute with labels, a filter on it, a colour and
// style.
const char *const kOptions[] = {"", "importattribute=NAME|createlabel=yes",
                                "importattribute=NAME|filter=NAME=b", "filter=VAL=2",
                                "color=1,2,3|style=4,3"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5)
        return 0;
    static const std::string dir = fuzz_files::scratch_directory("import_shape_fuzz");
    const int choice = data[0];
    const size_t shp = std::min<size_t>(data[1] | data[2] << 8, size - 5);
    const size_t shx = std::min<size_t>(data[3] | data[4] << 8, size - 5 - shp);
    const uint8_t *at = data + 5;
    write_file(dir + "/in.shp", at, shp);
    write_file(dir + "/in.shx", at + shp, shx);
    write_file(dir + "/in.dbf", at + shp + shx, size - 5 - shp - shx);
    std::vector<std::string> args = {"imp_shape", "-w"};
    if (choice & 0x80)
        args.insert(args.end(), {"-P", "GEODETIC", "-D", "WGS84"});
    const char *options = kOptions[(choice & 0x7f) % std::size(kOptions)];
    if (*options)
        args.insert(args.end(), {"-Q", options});
    args.insert(args.end(), {dir + "/in.shp", dir + "/out.ksv"});
    import_fuzz::run_main(kestrum::imp::imp_shape_main, std::move(args));
    return 0;
}
