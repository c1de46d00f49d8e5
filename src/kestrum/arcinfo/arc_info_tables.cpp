// The INFO tables of a saved workstation coverage: one definition file (".nit") and one data
// pointer file (".dat") per table in the INFO directory, and one record per table appended to the
// table list. Table numbers follow the highest number already in the INFO directory; the list's
// lock keeps two saving processes from taking the same numbers.
#include "arc_info_tables.h"

#include "arc_bytes.h"
#include "arc_internal.h"
#include "arc_out_file.h"
#include "kestrum/arcinfo/aio.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace arcinfo;

// Gives a saved coverage its place in the workspace's INFO directory. register_info_tables
// describes up to four tables from the precision and the coverage's attribute items, picks the
// next number while it holds the lock, and lets write_table make one table at a time: item
// definitions, pointer to the coverage file, then the list record. A failing step records its
// message and returns false; register_info_tables then cuts the list back to its earlier size and
// unlinks the files gathered in `made`. The coverage writers report their own failures through
// save_failed as well.
int arcinfo::save_failed(const char *format, const std::string &arg) {
    std::string f = std::string("ksmarc_lib: ksmarc_save_cover() ") + format;
    ai_error::message(f.c_str(), arg.c_str());
    return 1;
}

namespace {

// Turns save_failed's 1 into false. Returning save_failed directly from a bool function would
// convert the 1 to true and read as success.
bool table_failed(const char *format, const std::string &arg) {
    save_failed(format, arg);
    return false;
}

// One column of a table. The position counts bytes from 1, so the first item of a record is at 1
// and not at 0.
struct Item {
    std::string name;
    int type, width, position, output_width, decimals;
};

// The record length and record count must agree with what the coverage writers put in the data
// file, because the list record repeats them and nothing here reads that file.
struct Table {
    const char *kind;      // "TIC", "BND", "AAT", "PAT"
    const char *data_file; // the coverage file the table's data are in
    std::vector<Item> items;
    int record_length;
    int records;
};

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can be.
std::string upper(std::string s) {
    for (char &c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// "%-*s" cut to the width.
std::string padded(const std::string &s, size_t width) {
    std::string r = s.substr(0, width);
    r.resize(width, ' ');
    return r;
}

std::vector<Item> coverage_items(const ArcInfoField *items, int count, const char *cover,
                                 bool aat) {
    // The two items named after the cover follow the fixed leading items: indexes 2 and 3 in the
    // PAT, 5 and 6 in the AAT. Whatever names they carried are replaced, so cover "roads" gives
    // "ROADS#" and "ROADS-ID".
    std::vector<Item> out;
    for (int i = 0; i < count; ++i) {
        const ArcInfoField &f = items[i];
        std::string name = f.name ? f.name : "";
        if (i == (aat ? 5 : 2))
            name = std::string(cover) + "#";
        else if (i == (aat ? 6 : 3))
            name = std::string(cover) + "-ID";
        out.push_back({upper(name), f.type, f.width, f.position, f.output_width, f.decimals});
    }
    return out;
}

// The number after "arc" of the INFO directory's definition files, highest plus one; 0 when none.
int first_table_number(const std::string &info, bool ext) {
    const char *pattern = ext ? "arc####.nit" : "arc###nit";
    int count = 0, next = 0;
    char **list = aio_get_directory_list(info.c_str(), nullptr, &count, 0, 0);
    for (int i = 0; i < count; ++i)
        if (aio_match(pattern, list[i], 1) == 1) {
            // Skips the three letters of "arc"; atoi stops at the first non-digit, so
            // "arc0007.nit" gives 7 and the next number is 8. It reads decimal despite the leading
            // zeros.
            const int n = atoi(list[i] + 3);
            if (n + 1 > next)
                next = n + 1;
        }
    aio_free_string_array(list);
    return next;
}

void item_record(uint8_t *r, const Item &it, int number, bool big) {
    // Bytes that no line below sets stay zero, so the buffer can be reused from one item to the
    // next.
    memset(r, 0, kItemRecord);
    const std::string name = padded(it.name, 16);
    memcpy(r, name.data(), 16);
    put_i16(r + 16, it.width, big);
    put_i16(r + 18, -1, big);
    put_i16(r + 20, it.position, big);
    put_i16(r + 22, 4, big);
    put_i16(r + 24, -1, big);
    put_i16(r + 26, it.output_width, big);
    put_i16(r + 28, it.decimals, big);
    put_i16(r + 30, it.type, big);
    for (int at : {34, 36, 38, 40, 74, 76, 110, 112})
        put_i16(r + at, -1, big);
    memset(r + 42, ' ', 16);
    put_i16(r + 114, number, big);
}

bool write_table(const std::string &info, const std::string &list_path, int list_fd,
                 const char *cover, bool ext, bool big, const Table &t, int number,
                 std::vector<std::string> &made) {
    char base[16], nit[32], dat[32];
    // Both forms make exactly the eight bytes copied into the list record: number 8 gives "ARC0008
    // " or "ARC008  ".
    snprintf(base, sizeof base, ext ? "ARC%.4d " : "ARC%.3d  ", number);
    snprintf(nit, sizeof nit, ext ? "arc%.4d.nit" : "arc%.3dnit", number);
    snprintf(dat, sizeof dat, ext ? "arc%.4d.dat" : "arc%.3ddat", number);
    const std::string nit_path = info + "/" + nit, dat_path = info + "/" + dat;

    OutFile defs;
    if (!defs.create(nit_path))
        return table_failed("cannot create info file %s\n", nit_path);
    // Noted only once create has succeeded. Since create refuses an existing file, a rollback
    // unlinks nothing that was there before.
    made.push_back(nit_path);
    std::vector<uint8_t> rec(kItemRecord);
    for (size_t i = 0; i < t.items.size(); ++i) {
        // Items are numbered from 1 in the definition file, while the vector counts from 0.
        item_record(rec.data(), t.items[i], static_cast<int>(i + 1), big);
        if (!defs.write(rec.data(), rec.size()))
            return table_failed("cannot write info file %s\n", nit_path);
    }
    if (!defs.close())
        return table_failed("cannot write info file %s\n", nit_path);

    OutFile data;
    if (!data.create(dat_path))
        return table_failed("cannot create info file %s\n", dat_path);
    made.push_back(dat_path);
    // The path is relative to the INFO directory, for example "../roads/aat.adf", and is filled
    // with blanks to 80 bytes.
    const std::string pointer =
        padded(std::string("../") + cover + "/" + t.data_file + suffix(ext), 80);
    // The 80 bytes still sit in the buffer after write, so it is close that shows whether they
    // reached the file.
    if (!data.write(pointer.data(), pointer.size()) || !data.close())
        return table_failed("cannot write info file %s\n", dat_path);

    // The list record comes last, after both files are closed, so that no record is appended for a
    // table whose files failed.
    uint8_t entry[kListRecord] = {};
    const std::string table = padded(upper(std::string(cover) + "." + t.kind), 32);
    memcpy(entry, table.data(), 32);
    memcpy(entry + 32, base, 8);
    // A little-endian list holds the base name in swapped 16-bit units (its "ARC" reads "RA").
    if (!big)
        for (int i = 32; i < 40; i += 2)
            std::swap(entry[i], entry[i + 1]);
    put_i16(entry + 40, static_cast<int>(t.items.size()), big);
    put_i16(entry + 42, t.record_length, big);
    memset(entry + 44, ' ', 16);
    put_i16(entry + 60, 132, big);
    put_i16(entry + 62, 0, big);
    put_i32(entry + 64, t.records, big);
    entry[78] = 'X';
    entry[79] = 'X';
    size_t done = 0;
    // A write may take only part of the record, so the loop goes on from where it stopped. The
    // list is a row of fixed-size records, and a short one would shift all that follow.
    while (done < sizeof entry) {
        ssize_t w = write(list_fd, entry + done, sizeof entry - done);
        if (w <= 0)
            return table_failed("cannot write info directory list file %s\n", list_path);
        done += static_cast<size_t>(w);
    }
    return true;
}

} // namespace

namespace arcinfo {

bool register_info_tables(const std::string &workspace, const char *cover, bool ext, bool big,
                          bool dbl, const ArcCoverage *c, int tic_records) {
    std::string info = info_directory(workspace);
    if (info.empty())
        info = workspace + "/info";
    std::string list = find_nocase(info, ext ? "arc.dir" : "arcdr9");
    if (list.empty())
        list = info + (ext ? "/arc.dir" : "/arcdr9");
    // There is no O_CREAT: the list must exist already, which is why ksmarc_save_cover makes an
    // empty one in a new workspace. O_APPEND puts every record at the current end.
    const int fd = open(list.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return table_failed("cannot access info directory list file %s\n", list);
    if (flock(fd, LOCK_EX) != 0) {
        close(fd);
        return table_failed("cannot access info directory list file %s\n", list);
    }
    // Width, output width and decimals of a real item. The TIC record is then 4 + 2 * 4 = 12 bytes
    // in single and 4 + 2 * 8 = 20 in double precision, the sizes save_tics writes.
    const int w = dbl ? 8 : 4, ow = dbl ? 18 : 12, dec = dbl ? 5 : 3;
    std::vector<Table> tables;
    tables.push_back(
        {"TIC",
         dbl ? "dbltic" : "tic",
         {{"IDTIC", 5, 4, 1, 5, -1}, {"XTIC", 6, w, 5, ow, dec}, {"YTIC", 6, w, 5 + w, ow, dec}},
         4 + 2 * w,
         tic_records});
    tables.push_back({"BND",
                      dbl ? "dblbnd" : "bnd",
                      {{"XMIN", 6, w, 1, ow, dec},
                       {"YMIN", 6, w, 1 + w, ow, dec},
                       {"XMAX", 6, w, 1 + 2 * w, ow, dec},
                       {"YMAX", 6, w, 1 + 3 * w, ow, dec}},
                      4 * w,
                      1});
    if (c->aat_count > 0)
        tables.push_back({"AAT", "aat",
                          coverage_items(c->aat_items, c->aat_item_count, cover, true),
                          c->aat_record_length, c->aat_count});
    if (c->pat_count > 0)
        tables.push_back({"PAT", "pat",
                          coverage_items(c->pat_items, c->pat_item_count, cover, false),
                          c->pat_record_length, c->pat_count});
    // Must be read after the lock is taken; otherwise two saves could see the same highest number.
    // Four tables starting at 8 take 8 to 11.
    int number = first_table_number(info, ext);
    // A failure takes back what this save added: its INFO files and its list records.
    struct stat before {};
    // The size before the first append is the point a rollback cuts back to. If it can't be read,
    // the list is left uncut.
    const bool sized = fstat(fd, &before) == 0;
    std::vector<std::string> made;
    bool ok = true;
    for (const Table &t : tables) {
        if (!write_table(info, list, fd, cover, ext, big, t, number++, made)) {
            ok = false;
            break;
        }
    }
    // Brings out delayed write errors while the lock is held and the records can still be taken
    // back.
    if (ok && fsync(fd) != 0)
        ok = table_failed("cannot write info directory list file %s\n", list);
    if (!ok) {
        if (sized && ftruncate(fd, before.st_size) != 0) {
            // The list keeps records of tables that are gone; nothing more can be done.
        }
        for (const std::string &path : made)
            unlink(path.c_str());
    }
    // The lock is held through the rollback too, so the truncation can't cut off records of
    // another process that honours the lock.
    flock(fd, LOCK_UN);
    if (close(fd) != 0 && ok)
        return table_failed("cannot write info directory list file %s\n", list);
    return ok;
}

} // namespace arcinfo
