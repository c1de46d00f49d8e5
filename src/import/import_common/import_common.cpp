// Outputs, input sizes and cell types shared by the import programs.

#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum::imp {

namespace {

// Repeats `step(done)`, one read of some of the `size` bytes that follow the first `done`
// returning how many came (0 at the end of the input, below 0 on a failure), until all have
// come or the input ends: how many came, or -1 on a failure.
template <typename Step> int64_t read_to_end(int64_t size, Step step) {
    // The count is kept here and passed to each step, so a step can place its bytes at buffer +
    // done. With size 10 and steps returning 4, 4 and 0 the result is 8: a short count means the
    // input ended, not that it failed.
    int64_t done = 0;
    while (done < size) {
        const int64_t got = step(done);
        // A failure discards the count of what had already come; callers learn only that the read
        // broke off.
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

bool band_requested(const import_info *info, int32_t band) {
    if (!info->band_list)
        return true;
    for (int32_t k = 0; k < info->band_count; ++k)
        if (info->band_list[k] == band)
            return true;
    return false;
}

bool disk_folder(const std::string &input, int mode, std::string *folder) {
    if (mode == KSM_FILEMODE_DIRECTORY) {
        *folder = input;
        return true;
    }
    if (mode != KSM_FILEMODE_REGULAR)
        return false;
    const size_t slash = input.rfind('/');
    *folder = slash == std::string::npos ? "." : input.substr(0, slash);
    return true;
}

bool cells_fit(int64_t lines, int64_t cells, int64_t bands) {
    if (lines < 1 || cells < 1 || bands < 1)
        return false;
    // Each factor is below 2^31, so the first product cannot overflow.
    const int64_t plane = lines * cells;
    // The test of the plane comes first and stops the second product from being formed out of an
    // oversized one. 50000 x 50000 is 2,500,000,000, above 2,147,483,647, and is refused before
    // bands is looked at.
    return plane <= kMaxCells && plane * bands <= kMaxCells;
}

void Outputs::name(const char *program, const std::string &header, const std::string &data) {
    program_ = program ? program : "";
    header_ = header;
    data_ = data;
    held_.hold({header_, data_});
}

bool Outputs::keep() const {
    if (held_.keep())
        return true;
    ix_error_text("%s: %s\n", program_.c_str(), KSS_error_text());
    return false;
}

void Outputs::remove() const {
    held_.give_up();
}

namespace {

bool is_device(const std::string &path) {
    struct stat st {};
    // stat follows links, so a link to a device counts as one. A path that does not exist fails
    // stat and gives false, which sends a new file down the replacement road.
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace

int open_data_file(const std::string &path, kestrum::FileReplacement &file) {
    // Read and write, as before: opening a pipe so does not wait for its reader.
    if (is_device(path))
        return ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (!file.begin(path.c_str())) {
        // The replacement's own error is copied to errno, so a caller reads the reason the same
        // way as after a failed ::open.
        errno = file.error();
        return -1;
    }
    return file.fd();
}

FILE *open_data_stream(const std::string &path) {
    if (is_device(path))
        return std::fopen(path.c_str(), "we");
    return kestrum::open_replacing_stream(path.c_str());
}

bool close_data_file(int fd, kestrum::FileReplacement &file, bool keep) {
    // The descriptor tells which road open_data_file took: if it is the replacement's own, commit
    // or abandon ends it and ::close must not be called on it here.
    if (file.fd() >= 0 && file.fd() == fd) {
        if (keep)
            return file.commit();
        file.abandon();
        return false;
    }
    // The close stands before keep in the condition, so a device's descriptor is released even
    // when the output is given up. A descriptor of -1 gives false without a close.
    return fd >= 0 && ::close(fd) == 0 && keep;
}

// With 7 bands, "3,1,5-7" gives 3, 1, 5, 6, 7. Duplicates stay, so "2,2" gives 2 twice. A null or
// empty text gives an empty result, which a caller cannot tell from a malformed list.
std::vector<int32_t> bands_in_list_order(const char *text, int32_t bands) {
    std::vector<int32_t> out;
    const char *p = text ? text : "";
    while (*p) {
        char *end = nullptr;
        const long first = std::strtol(p, &end, 10);
        if (end == p)
            return {};
        // A single number is treated as a range of one, so the check and the loop below serve both
        // forms.
        long last = first;
        p = end;
        if (*p == '-') {
            last = std::strtol(p + 1, &end, 10);
            if (end == p + 1)
                return {};
            p = end;
        }
        // Checked before the loop, this bounds how much is appended: "7-5" is refused, and so is a
        // number too large for long, which strtol turns into LONG_MAX.
        if (first < 1 || last < first || last > bands)
            return {};
        for (long b = first; b <= last; ++b)
            out.push_back(static_cast<int32_t>(b));
        if (*p == ',')
            ++p;
        else if (*p)
            return {};
    }
    return out;
}

int64_t regular_file_size(int fd) {
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t regular_file_size(FILE *file) {
    return file ? regular_file_size(fileno(file)) : -1;
}

bool output_is_not_input(const char *input, const char *header_name, const char *data_name) {
    if (!import_same_file(input, header_name) && !import_same_file(input, data_name))
        return true;
    ix_error_text("\n Input file and Output files must have different names\n");
    return false;
}

int64_t regular_file_size(const char *path) {
    struct stat st {};
    if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int64_t read_fd_fully(int fd, unsigned char *buffer, int64_t size, int64_t offset) {
    return read_to_end(size, [&](int64_t done) -> int64_t {
        const size_t want = static_cast<size_t>(size - done);
        for (;;) {
            // read moves the descriptor's position, pread leaves it alone. With offset 100 and 40
            // bytes already in, the next pread starts at 140.
            const ssize_t got =
                offset < 0 ? read(fd, buffer + done, want)
                           : pread(fd, buffer + done, want, static_cast<off_t>(offset + done));
            // An interrupted call has delivered nothing, so it is repeated with the same place and
            // length; other errors go back as -1.
            if (got >= 0 || errno != EINTR)
                return got;
        }
    });
}

void set_one_band_of_reals(RasterInfo *r, double null_value) {
    r->CellType = CellType_IEEE4ByteReal;
    r->CellSize = 4;
    r->NullCellValue = null_value;
    r->null_value_set = 1;
    r->NrOfBands = 1;
}

int cell_type_of_code(int code, int *cell_bytes) {
    // A size of 0 marks a code that is not a known cell type; type and size then fall back
    // together, so the two always agree.
    const int bytes = celltypesize(code);
    *cell_bytes = bytes ? bytes : 1;
    return bytes ? code : CellType_Unsigned8BitInteger;
}

} // namespace kestrum::imp

#include "kestrum/platform/files.h"
#include "kestrum/platform/generic_file.h"

#include <algorithm>
#include <climits>

namespace kestrum::imp {

GenericInput::~GenericInput() {
    if (file_)
        ksm_generic_close(file_);
}

int GenericInput::open(const char *path) {
    if (file_)
        ksm_generic_close(file_);
    // Cleared before the new open, so that a failed one cannot leave the closed handle behind for
    // the destructor to close again.
    file_ = nullptr;
    return ksm_generic_open(&file_, path);
}

int64_t read_fully(ksm_generic_file *in, unsigned char *buffer, int64_t size) {
    return read_to_end(size, [&](int64_t done) -> int64_t {
        // The layer takes its length as an int, so large requests are split: 3,000,000,000 bytes
        // are asked for as 2,147,483,647 and then 852,516,353.
        const int want = static_cast<int>(std::min<int64_t>(size - done, INT_MAX));
        int got = 0;
        if (ksm_generic_read(in, buffer + done, want, &got) != 0 || got < 0)
            return -1;
        return got;
    });
}

int64_t skip_bytes(ksm_generic_file *in, int64_t count, unsigned char *scratch,
                   int64_t scratch_size) {
    if (count <= 0)
        return 0;
    if (in->kind == KSM_FILEMODE_REGULAR) {
        int64_t here = 0, end = 0;
        if (ksm_generic_lseek(in, 0, SEEK_CUR, &here) == 0 &&
            ksm_generic_lseek(in, 0, SEEK_END, &end) == 0) {
            // The target stops at the end of the file, because a seek beyond it would succeed and
            // hide a short input. At 900 of 1000 bytes, a skip of 200 returns 100.
            int64_t target = std::min(end, here + count);
            if (ksm_generic_lseek(in, target, SEEK_SET, nullptr) == 0)
                return target - here;
        }
    }
    // Inputs that are not regular files are read through in pieces: 2500 bytes with a scratch of
    // 1000 go as 1000, 1000 and 500. The scratch is overwritten and must hold at least one byte,
    // since a piece of 0 bytes reads as the end of the input.
    return read_to_end(count, [&](int64_t done) {
        return read_fully(in, scratch, std::min(scratch_size, count - done));
    });
}

std::string import_lut_path(const std::string &output, bool *private_folder) {
    *private_folder = false;
    const char *base = std::getenv("KESTRUM");
    if (!base || !*base)
        return {};
    const size_t slash = output.rfind('/');
    const std::string file = slash == std::string::npos ? output : output.substr(slash + 1);
    std::string dir = std::string(base) + "/lut";
    // This also fails when the folder does not exist, so a missing lut folder leads to the user's
    // own as well.
    if (::access(dir.c_str(), W_OK) != 0) {
        const char *data = std::getenv("XDG_DATA_HOME");
        const char *home = std::getenv("HOME");
        std::string user = data && *data   ? std::string(data)
                           : home && *home ? std::string(home) + "/.local/share"
                                           : std::string();
        // With neither variable set, the installation's folder stays in the path and
        // *private_folder stays false.
        if (!user.empty()) {
            user += "/kestrum";
            ::mkdir(user.c_str(), 0700);
            // mkdir makes one level at a time, so the outer folder has to come before lut. With
            // HOME=/home/u the result is /home/u/.local/share/kestrum/lut.
            dir = user + "/lut";
            ::mkdir(dir.c_str(), 0700);
            *private_folder = true;
        }
    }
    const std::string name = dir + "/" + file;
    char *replaced = KSM_replace_ext(name.c_str(), ".lut");
    std::string path = replaced ? replaced : name + ".lut";
    // The returned text is copied into path first, as it belongs to this function and is released
    // here.
    safe_free(replaced);
    return path;
}

} // namespace kestrum::imp
