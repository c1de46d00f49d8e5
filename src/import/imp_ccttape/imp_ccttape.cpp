// imp_ccttape: the volume directory, leader and image file descriptor of a CCT set read from
// tape or from a disk copy, the import record sized and georeferenced by the product variant,
// then the image lines copied band interleaved or band sequential, over further reels when the
// data go on there.

#include "imp_ccttape.h"

#include "cct_records.h"
#include "classic_run.h"
#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/header_records.h"
#include "kestrum/util/dates.h"
#include "kestrum/util/install_dirs.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <numbers>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

using kestrum::text::format_text;

// Ends the run with a status (after its message).
struct Stop {
    // The exit status run_cct returns: 12 when read_length cannot read a record's length prefix, 1
    // at the other places that throw.
    int status;
};

// Replaces a string the field owns by a copy of value. The old string is freed before the copy is
// made, so value must not point into the field's own string.
void set_owned(char **field, const char *value) {
    safe_free(*field);
    *field = strsave(value);
}

bool contains(const std::string &text, const char *part) {
    return text.find(part) != std::string::npos;
}

// The order is shared with kPartNames and with Run::names(), which are indexed by these values,
// and end_of_bsq_input reaches later image files by adding to kImage1. A new part has to go into
// all three at the same place.
enum FilePart { kVolumePart, kLeaderPart, kImage1, kImage2, kImage3, kImage4, kTrailerPart };
const char *const kPartNames[] = {"Volume Directory File", "Leader File",  "Image File 1",
                                  "Image File 2",          "Image File 3", "Image File 4",
                                  "Trailer File"};
constexpr double kRadians = std::numbers::pi / 180;

// The state of one import, from the first header to the last image line. One input file is open at
// a time and read_record fills one shared buffer; the decoders in h gather what the records say,
// and the geometry, header and copy steps work from h and info. Errors leave either as a false or
// kEnd result or as a thrown Stop, so the destructor does the cleaning up on both ways out.
struct Run {
    import_info *info = nullptr;
    const char *program = "";
    cct::Headers h;
    // Decides how a record is delimited: on tape a read returns one block and its size is compared
    // with the prefix, on disk the prefix has to be read first to know how much to read. Settled
    // by read_headers.
    bool tape = true;
    std::string directory;
    CctConfigInfo config{};
    ksm_generic_file *in = nullptr;
    // Allocated through the first file opened and then kept for the files after it, until the
    // destructor.
    unsigned char *buffer = nullptr; // the record buffer, kBufferBytes
    // Set by read_length and then used by read_record until the next read_length. Runs of equal
    // records, such as the lines of a band, are therefore read with one length; where lengths
    // differ, as in the leader, read_length must come before each record.
    int disk_length = 0;             // the current disk record length
    // A view into buffer, not a copy: the next read_record overwrites its bytes. copy_bsq saves
    // good lines elsewhere for this reason.
    cct::Record record;              // the last record read
    // Limits the AMIRA test on tape to the first record of a set; change_band_tape raises it again
    // before it reads the headers of a further tape.
    bool first_tape_record = true;
    int warnings = 0;
    bool unknown_told = false, bad_line_told = false, bad_skip_told = false;
    // Whether cell values need their bytes reversed. Set by run_cct after the headers, because it
    // depends on h.amira and the bytes per cell.
    bool swap = false;
    // Number of the image file being read from a disk copy, counted from 1. copy_bil goes from 1
    // to 2 with it and end_of_bsq_input stops raising it at 3.
    int image_in_use = 1;
    std::vector<unsigned char> fill; // the AMIRA fill buffer

    // The file is closed before the buffer goes. The configured names are heap copies owned by
    // config, so they are freed here as well.
    ~Run() {
        close();
        if (buffer)
            ksm_generic_free_buffer(buffer);
        for (char **name : names())
            safe_free(*name);
    }
    // Returns the addresses of the fields, not the strings, so that callers can free or replace a
    // name in place. The order is that of FilePart.
    std::vector<char **> names() {
        return {&config.VolumeDirectoryFile, &config.LeaderFile,     &config.ImageFileOne,
                &config.ImageFileTwo,        &config.ImageFileThree, &config.ImageFileFour,
                &config.TrailerFile};
    }
    // Clearing the handle makes a second call harmless, which open_part, the error paths and the
    // destructor rely on.
    void close() {
        if (in)
            ksm_generic_close(in);
        in = nullptr;
    }

    void out(const std::string &text) const { ix_verbose_text("%s", text.c_str()); }
    void err(const std::string &text) const { ix_error_text("%s", text.c_str()); }
    template <typename... A> std::string f(const char *format, A... values) const {
        return format_text(format, values...);
    }
    // Prints the message, if there is one, and throws Stop with status 1; run_cct catches it, so
    // no caller needs to check a result.
    [[noreturn]] void fail(const std::string &text) const {
        if (!text.empty())
            err(text);
        throw Stop{1};
    }
    void warning(const std::string &text) {
        err(text);
        count_warning();
    }
    // Shared by warning() and by the decoders through Headers::warn. A hundred warnings are let
    // through and the 101st throws Stop, which can therefore come out of the middle of a decode
    // call.
    void count_warning() {
        if (++warnings > 100) {
            err("ERROR!! Too many warnings - aborting program.\n");
            throw Stop{1};
        }
    }

    // Opening a file part: on tape the device where it stands, on disk the configured name in
    // the input directory.
    bool open_part(int part, bool quiet = false) {
        // Whatever part was open is closed first, also when the new one then cannot be opened.
        close();
        std::string path = info->input_name;
        if (!tape) {
            const char *name = *names()[size_t(part)];
            // A name containing a slash is refused, so the path built below is the input directory
            // plus a single name.
            if (!name || !*name || std::strchr(name, '/')) {
                if (!quiet)
                    err(f("Problem opening %s:\n%s\n", kPartNames[part],
                          !name || !*name ? "no file is named for it"
                                          : "the name does not lie in the input directory"));
                return false;
            }
            path = directory + "/" + name;
        }
        if (ksm_generic_open(&in, path.c_str()) != 0) {
            in = nullptr;
            if (!quiet)
                err(f("Problem opening %s:\n%s\n", kPartNames[part], KSS_error_text()));
            return false;
        }
        // Done on the first successful open, since the allocation needs an open handle. The buffer
        // is cleared so that the first short record is not followed by stray bytes.
        if (!buffer) {
            void *b = nullptr;
            if (ksm_generic_alloc_buffer(in, cct::kBufferBytes, &b) != 0)
                fail(f("%s\n", KSS_error_text()));
            buffer = static_cast<unsigned char *>(b);
            std::memset(buffer, 0, cct::kBufferBytes);
        }
        return true;
    }

    // The flag is raised here and not lowered again, so the message appears once. From then on
    // length_field reads prefixes little-endian and copy_band rebuilds lines with amira_line.
    void test_amira(const unsigned char *prefix) {
        if (!h.amira && cct::is_amira_prefix(prefix)) {
            h.amira = true;
            out("Warning: This is a reverse-order AMIRA Tape\n");
        }
    }

    // The length of the next disk record, from its prefix (the file stays where it was).
    void read_length(bool amira_test = false) {
        // Twelve bytes are asked for but eight are enough, so a file ending shortly after a prefix
        // still gives a length; the unread bytes stay zero. With fewer than eight the run ends
        // with status 12 rather than returning a length nobody could use.
        unsigned char prefix[12] = {};
        int got = 0;
        if (ksm_generic_read(in, prefix, 12, &got) != 0) {
            err(f("%s\n", KSS_error_text()));
            throw Stop{12};
        }
        if (got < 8) {
            err(f("ERROR Reading CD-CCT Record Length, expected %d bytes, got %d\n", 8, got));
            throw Stop{12};
        }
        // Has to come before length_field, which takes h.amira: this same prefix must already be
        // read in the tape's byte order. The bytes 68 01 00 00, taken as hexadecimal, are 360
        // little-endian but 1744896000 big-endian, a length read_record would refuse.
        if (amira_test)
            test_amira(prefix);
        disk_length = cct::length_field(prefix, h.amira);
        // Goes back by the bytes really read, not by 12, since the read may have returned 8 to 11
        // near the end of the file. The record is then read whole, prefix included.
        if (ksm_generic_lseek(in, -got, SEEK_CUR, nullptr) != 0)
            fail(f("%s\n", KSS_error_text()));
        if (info->debug)
            out(f("\n_DEBUG:cd_dt_re_le=%d\n", disk_length));
    }

    // One record into the buffer: its kind.
    int read_record() {
        // On tape the size of the next block is unknown, so the whole buffer is offered and the
        // read returns one block. On disk read_length must have been called before. kEnd stands
        // for the end of the file, a read error and an unusable length alike, so callers cannot
        // tell these apart by the result.
        const int want = tape ? cct::kBufferBytes : disk_length;
        if (!tape && (want > cct::kBufferBytes || want < 0)) {
            err("Tape read: Record too long to be a CCT record\n");
            return cct::kEnd;
        }
        int got = 0;
        if (ksm_generic_read(in, buffer, want, &got) != 0) {
            err(f("%s\n", KSS_error_text()));
            return cct::kEnd;
        }
        if (info->verbose >= 3)
            out(f("cct_read_record: read %d bytes\n", got));
        // On disk a record cut off by the end of the file counts as the end; on tape a block may
        // have any length and is checked against its prefix further down.
        if (got <= 0 || (!tape && got < want))
            return cct::kEnd;
        // A full buffer means the block may have been longer than what was delivered, so it is
        // refused rather than used cut short.
        if (got >= cct::kBufferBytes) {
            err("Tape read: Record too long to be a CCT record\n");
            return cct::kEnd;
        }
        // Clears up to 12 bytes behind the record, because classify looks at bytes 4 to 7 whatever
        // the length. After a 4-byte record those bytes would otherwise still be the code of the
        // record before it.
        if (got < cct::kBufferBytes)
            std::memset(buffer + got, 0, size_t(std::min(12, cct::kBufferBytes - got)));
        record = cct::Record{buffer, got};
        // The disk counterpart of this test is read_length(true). It comes before the length
        // comparison below, which needs the byte order settled.
        if (tape && first_tape_record) {
            first_tape_record = false;
            test_amira(buffer);
        }
        // The record is kept but not classified, so its code sets no variant flags. Callers treat
        // the result differently: copy_bsq repeats the previous line, while after_tape_band
        // accepts such a record as a trailer descriptor.
        if (tape && cct::length_field(buffer, h.amira) != got) {
            err(f("\nWarning: Tape read: CCT Record len (%d) does not equal real length (%d).\n",
                  cct::length_field(buffer, h.amira), got));
            return cct::kLengthMismatch;
        }
        return classify(buffer);
    }

    // Turns the code bytes into a kind and applies what the code says about the product variant.
    // `record` must already describe the same bytes as rec, since the CCRS case decodes it as a
    // scene header at once, without waiting for the caller to dispatch on the kind.
    int classify(const unsigned char *rec) {
        unsigned effect = 0;
        const int kind = cct::kind_of_code(rec + 4, &effect);
        if (effect & cct::kSetsSpot)
            h.spot = true;
        if (effect & cct::kSetsMeridian)
            h.meridian = true;
        if (effect & cct::kSetsCcrs) {
            h.ccrs_spot = true;
            h.decode_scene_header(record);
        }
        if (info->verbose >= 3)
            out(f("(code = %o %o %o %o\r)", rec[4], rec[5], rec[6], rec[7]));
        // At verbose 2 and above every unknown code is reported, at 1 just the first, at 0 none.
        // The kind is returned in all cases and the caller decides whether it matters.
        if (kind == cct::kUnknown &&
            (info->verbose >= 2 || (info->verbose == 1 && !unknown_told))) {
            unknown_told = true;
            err(f("Bad CCT record type of %03o %03o %03o %03o\n", rec[4], rec[5], rec[6], rec[7]));
        }
        return kind;
    }

    // The entries of the input directory in name order.
    std::vector<std::string> list_directory() {
        // An unreadable directory gives an empty list. The sort makes the result of scan_directory
        // independent of the order in which the file system returns names.
        std::vector<std::string> entries;
        DIR *d = opendir(directory.c_str());
        if (!d)
            return entries;
        while (dirent *e = readdir(d))
            entries.emplace_back(e->d_name);
        closedir(d);
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // Finds the file parts by opening each file and looking at the kind of its first record, with
    // the file name as a tie-breaker. The files are taken in name order and a later match replaces
    // an earlier one. The order also matters for AMIRA sets, as the flag raised by one file
    // changes how the following ones are judged.
    void scan_directory() {
        const std::vector<std::string> entries = list_directory();
        // A readable directory normally lists at least "." and "..", so fewer than two entries are
        // taken as a failure to read it.
        if (entries.size() < 2)
            fail(f("Could not read directory %s", directory.c_str()));
        for (const std::string &name : entries) {
            if (name == "." || name == "..")
                continue;
            const std::string path = directory + "/" + name;
            // Shorter files cannot hold a record prefix. They are passed over here because
            // read_length ends the whole run when it gets fewer than 8 bytes, and one stray small
            // file should not do that.
            if (regular_file_size(path.c_str()) < 12)
                continue;
            close();
            if (ksm_generic_open(&in, path.c_str()) != 0) {
                in = nullptr;
                continue;
            }
            if (!buffer) {
                void *b = nullptr;
                if (ksm_generic_alloc_buffer(in, cct::kBufferBytes, &b) != 0)
                    fail(f("%s\n", KSS_error_text()));
                buffer = static_cast<unsigned char *>(b);
            }
            // A length read from a file that is no CCT part is usually unusable; read_record then
            // reports it and returns kEnd, which matches none of the kinds below, and the scan
            // goes on.
            read_length(true);
            const int kind = read_record();
            close();
            auto ends_in = [&](char c) { return !path.empty() && path.back() == c; };
            char **named = nullptr;
            // A volume directory may open with a text record instead of its descriptor, which
            // read_volume_directory allows for too. In an AMIRA set the name must also end in 0 to
            // be taken.
            if (kind == cct::kVolumeDescriptor || kind == cct::kText) {
                if (!h.amira || ends_in('0'))
                    named = &config.VolumeDirectoryFile;
            } else if (kind == cct::kFileDescriptor) {
                named = &config.LeaderFile;
            } else if (kind == cct::kFileDescriptor13) {
                // This descriptor code does not tell leader, image and trailer files apart, so the
                // name decides. In an AMIRA set an ending of 1 means the leader and anything else
                // the image. Otherwise names starting with "lea" or "tra", in either case, are
                // leader and trailer: "LEAD.DAT" becomes the leader and "IMG.DAT" the first image
                // file.
                if (h.amira)
                    named = ends_in('1') ? &config.LeaderFile : &config.ImageFileOne;
                else if (strncasecmp(name.c_str(), "lea", 3) == 0)
                    named = &config.LeaderFile;
                else if (strncasecmp(name.c_str(), "tra", 3) == 0)
                    named = &config.TrailerFile;
                else
                    named = &config.ImageFileOne;
            } else if (kind == cct::kImageDescriptor) {
                named = &config.ImageFileOne;
            } else if (kind == cct::kImageLine) {
                // A file that begins with an image line, without a descriptor before it, is taken
                // as the continuation of the image. copy_bil opens it when the first image file
                // runs out.
                named = &config.ImageFileTwo;
            }
            if (named)
                set_owned(named, name.c_str());
        }
        if (h.amira)
            config.Format = Cct_amira;
        // The trailer and the further image files may be absent at this point; open_part complains
        // later if a product turns out to need one of them.
        if (!config.VolumeDirectoryFile || !config.LeaderFile || !config.ImageFileOne)
            fail("Could not determine one or more of Volume Descriptor File, Leader File, Image "
                 "File. Please specify configuration file (-C <config file> at command line)\n");
    }

    // Whether the set is in the VEZ-1 format.
    void decide_vez1() {
        // A format given by the configuration is taken as settled. The leader file is looked into
        // just for the general format, so a set found to be AMIRA is not tested.
        if (config.Format == Cct_vez1) {
            h.vez1 = true;
            return;
        }
        if (config.Format != Cct_general)
            return;
        // Trouble with the leader is merely reported here, apart from an unreadable length, which
        // ends the run; read_leader opens the file again and is the one that fails. The text "VEZ"
        // is searched from offset 48 of the first record to its end.
        if (!open_part(kLeaderPart))
            return;
        read_length();
        const int kind = read_record();
        if (kind == cct::kEnd)
            err(f("%s: Unexpected EOF: could not read Leader file\n", program));
        else if (kind != cct::kFileDescriptor && kind != cct::kFileDescriptor13)
            err(f("%s: Could not read Leader File from input tape\n", program));
        else if (contains(record.raw(48, record.length - 48), "VEZ")) {
            config.Format = Cct_vez1;
            h.vez1 = true;
        }
        close();
    }

    void print_config() {
        static const char *const kFormats[] = {"CCT_GENERAL", "CCT_VEZ1", "CCT_SPOT", "CCT_AMIRA"};
        if (info->config_file)
            out(f("Using config file: %s\n", info->config_file));
        // A format number outside 0 to 3 is printed as the first name, so that the table is not
        // read beyond its end.
        const int format = config.Format >= 0 && config.Format <= 3 ? config.Format : 0;
        out(f("CctConfigInfo format: %s\n", kFormats[format]));
        static const char *const kLabels[] = {"voldfile",    "leaderfile",  "imagefile_1",
                                              "imagefile_2", "imagefile_3", "imagefile_4",
                                              "trailerfile"};
        const std::vector<char **> n = names();
        for (size_t k = 0; k < n.size(); ++k)
            out(f("CctConfigInfo %s: %s\n", kLabels[k], *n[k] ? *n[k] : "NULL"));
    }

    // The volume directory: its descriptor, file pointers and text records. all_classes: the
    // header pass (every file class known).
    bool read_volume_directory(bool all_classes) {
        // On tape this must be the first file read from where the device stands. The descriptor
        // has to be decoded before the loop below, because it gives the number of records that
        // follow. next_reel calls this again for each further reel, with all_classes false.
        if (!open_part(kVolumePart))
            return false;
        // One length serves the whole file: the records after the descriptor are read on disk with
        // the same size.
        if (!tape)
            read_length(true);
        int kind = read_record();
        if (kind == cct::kEnd) {
            err("Unexpected EOF: could not read Volume Desc\n");
            return false;
        }
        // A leading text record is passed over without being decoded; the descriptor is expected
        // right behind it.
        if (kind == cct::kText)
            kind = read_record();
        if (kind != cct::kVolumeDescriptor) {
            if (all_classes)
                err(f("%s: Could not read Volume Description from input tape:\nPlease ensure "
                      "that the tape is rewound to the start before proceeding\n",
                      program));
            else
                err(f("%s: Could not read Volume Description from input tape\n", program));
            return false;
        }
        // A refused product ends here, before any of its file pointers are looked at.
        if (!h.decode_volume_descriptor(record))
            return false;
        // The count in the descriptor includes the descriptor itself, which has been read already.
        // With 5 volume records 4 are left to read, and 5 on a JERS SAR set, which has one more
        // than it counts.
        const int count = h.volume_records - 1 + (h.jers_sar ? 1 : 0);
        bool ended = false;
        for (int k = 1; k <= count; ++k) {
            kind = read_record();
            if (kind == cct::kEnd) {
                // A directory that ends early is a warning and not a failure, since the pointers
                // read so far may be enough. `ended` then keeps the check after the loop from
                // reading once more, which on tape would go into the next file.
                warning(f("%s: Warning: Unexpected EOF in Volume Desc file (at %d, expected %d)\n",
                          program, k, h.volume_records));
                ended = true;
                break;
            }
            if (kind == cct::kFilePointer) {
                h.decode_file_pointer(record, all_classes, program);
            } else if (kind == cct::kText) {
                h.decode_text_record(record);
            } else {
                warning(f("%s: Warning: Unexpected record type ignored in Volume Desc file.\n",
                          program));
            }
        }
        // This read is more than a check: on tape it takes the device past the end of the
        // directory, so that the next open_part stands at the leader file.
        if (!ended && read_record() != cct::kEnd)
            warning(f("%s: Warning: Did not see EOF for Volume Desc file.\n", program));
        close();
        return true;
    }

    // The rest of a leader or trailer file after its descriptor: records - 1 records (decoded
    // on reel 1 when `decode`), then the end of the file.
    bool read_leader_records(int records, bool decode, const char *eof_text,
                             const char *no_eof_text) {
        // Counting starts at 1 because the caller has already read the file's descriptor, which is
        // part of `records`. With 4 records, three more are read.
        for (int k = 1; k < records; ++k) {
            // Leader records differ in length, so on disk each one's prefix is read before it.
            if (!tape) {
                read_length();
                // In this variant the second record after the descriptor is read with a fixed
                // length, whatever its prefix says.
                if (h.vez1 && h.vez1_pri && k == 2)
                    disk_length = 1620;
            }
            const int kind = read_record();
            if (kind == cct::kEnd) {
                // The format comes from the caller and must take the program name and two
                // integers, in that order.
                err(f(eof_text, program, k, records));
                return false;
            }
            // On later reels the records are still read, to get past them on tape, but what reel 1
            // said stays in force.
            if (!decode)
                continue;
            switch (kind) {
            case cct::kSceneHeader:
                h.decode_scene_header(record);
                break;
            case cct::kMapProjection:
                // The datum and projection given by the user are handed over, as empty strings
                // when there are none, so that the decoder can take them into account.
                h.decode_map_projection(record, info->datum ? info->datum : "",
                                        info->projection ? info->projection : "");
                break;
            case cct::kLocation:
                h.decode_location_record(record);
                break;
            case cct::kSummary:
                h.decode_dataset_summary(record);
                break;
            default:
                // Kinds that do not belong in a leader, including unknown codes, are warned about.
                // The remaining ones, 6 to 12 without a case above and 19 upwards, pass without a
                // word.
                if (kind < 6 || (kind >= 13 && kind <= 18))
                    warning(f("%s: Warning: Unknown record type in Lead File %03o %03o %03o "
                              "%03o\n",
                              program, buffer[4], buffer[5], buffer[6], buffer[7]));
                break;
            }
        }
        if (read_record() != cct::kEnd)
            warning(f(no_eof_text, program));
        return true;
    }

    bool read_leader() {
        if (!open_part(kLeaderPart))
            return false;
        if (!tape)
            read_length();
        const int kind = read_record();
        if (kind == cct::kEnd) {
            err(f("%s: Unexpected EOF: could not read Leader file\n", program));
            return false;
        }
        if (kind != cct::kFileDescriptor && kind != cct::kFileDescriptor13) {
            err(f("%s: Could not read Leader File from input tape\n", program));
            // Meeting the volume descriptor again means the tape went back to its start when the
            // device was closed, hence the hint about the non-rewind device.
            if (kind == cct::kVolumeDescriptor)
                err(f("%s: You should use the non-rewind tape device.\n", program));
            return false;
        }
        // Sets h.leader_band, which the lookup of the record count needs. In a band-sequential set
        // each band has its own leader and its own file pointer.
        h.decode_file_descriptor(record, true);
        if (info->debug)
            out(f("DEBUG: Leader file for band %d\n", h.leader_band));
        // The band comes from the tape, so it is clamped to the ten entries of the pointer table.
        // Band 0 is the entry of a band-interleaved set.
        const int records = h.pointers[cct::kLeaderClass][std::clamp(h.leader_band, 0, 9)].records;
        if (!read_leader_records(records, h.reel == 1,
                                 "%s: Unexpected EOF: Reading %d of %d records from Leader file\n",
                                 "%s: Warning:Did not see EOF for Leader file.\n"))
            return false;
        if (h.ccrs_spot && info->verbose)
            out(f("%s: This is a CCRS SPOT-CCT Variant\n", program));
        close();
        return true;
    }

    bool read_scansar_summary() {
        // On disk the trailer file is opened by name, its descriptor is read, and the summary is
        // expected as the second record. On tape the summary is expected as the very next record
        // from where the device stands.
        if (!tape) {
            if (!open_part(kTrailerPart))
                return false;
            read_length();
            const int kind = read_record();
            if (kind == cct::kEnd) {
                err(f("%s: Unexpected EOF: could not read Trailer file\n", program));
                return false;
            }
            if (kind != cct::kFileDescriptor13 && kind != cct::kTrailer) {
                err(f("%s: Could not read Trailer File from input tape\n", program));
                return false;
            }
            read_length();
            if (read_record() != cct::kSummary) {
                err(f("%s: Could not find dataset summary record\n", program));
                return false;
            }
            h.decode_dataset_summary(record);
            close();
            return true;
        }
        // A nominal line count that stays in force when the summary gives no count of its own:
        // set_geometry prefers a positive summary_lines. The table of contents labels this value
        // as nominal.
        h.lines = 200000;
        if (!open_part(kTrailerPart))
            return false;
        if (read_record() != cct::kSummary) {
            err(f("%s: Could not find dataset summary record\n", program));
            return false;
        }
        h.decode_dataset_summary(record);
        return true;
    }

    // On success the image file stays open, positioned just behind its descriptor. copy_bil and
    // copy_bsq start reading there without opening anything, so no other part may be opened in
    // between.
    bool open_image_descriptor() {
        if (!open_part(kImage1))
            return false;
        if (!tape)
            read_length();
        const int kind = read_record();
        if (kind == cct::kEnd) {
            err(f("%s: Unexpected EOF: could not read Image file\n", program));
            return false;
        }
        if (kind != cct::kFileDescriptor && kind != cct::kFileDescriptor13 &&
            kind != cct::kImageDescriptor) {
            err(f("%s:Could not read Image File desc from input tape\n", program));
            if (kind == cct::kVolumeDescriptor)
                err(f("%s:You should use the non-rewind tape device.\n", program));
            return false;
        }
        // The image size and prefix length come from the first reel; descriptors of later reels
        // are read to get past them and otherwise ignored.
        if (h.reel <= 1)
            h.decode_image_descriptor(record);
        return true;
    }

    // The headers of the set (from its start; also for the next tape of a band-sequential set).
    bool read_headers() {
        // The order is fixed by the tape: volume directory, leader, summary where needed, image
        // descriptor. It is also an order of need, as the directory supplies the record counts for
        // the leader and the variant flags that steer the later steps. On a tape set
        // change_band_tape runs it again for the next volume.
        if (info->files_to_skip > 0 && do_file_skip(info) != 0)
            return false;
        int mode = KSM_FILEMODE_UNKNOWN;
        if (ksm_generic_filemode(info->input_name, &mode) != 0) {
            err(f("Could not get mode of import file.\n%s", KSS_error_text()));
            return false;
        }
        // Also fills `directory`, which open_part and scan_directory use for a disk copy.
        tape = !disk_folder(info->input_name, mode, &directory);
        if (!tape) {
            // With a configuration file the directory is not scanned. If the file fails to load
            // this is only reported here; a name that is still missing then shows up when
            // open_part is asked for that part.
            if (info->config_file) {
                if (eg_cctconfiginfo_noalloc(&config, info->config_file) != 0)
                    out(f("Could not load CctConfigInfo\n%s", KSS_error_text()));
            } else {
                scan_directory();
            }
            // Must come before the leader is read, because read_leader_records looks at h.vez1.
            decide_vez1();
            print_config();
        }
        if (!read_volume_directory(true) || !read_leader())
            return false;
        if (h.scansar && !read_scansar_summary())
            return false;
        return open_image_descriptor();
    }

    // ----- Geometry and the output header.

    void choose_sensor() {
        // A sensor chosen by the user or an input header takes precedence, and then no search is
        // made and no warning is given.
        if ((info->sensor_name && *info->sensor_name) || info->input_header)
            return;
        // Static because info->sensor_name keeps a pointer to its characters and is used after
        // this function, and after Run, is gone.
        static std::string sensor;
        char dir[KSM_INSTALL_PATH_SIZE + 1] = "";
        const bool found =
            KSM_get_sensortype_dir(dir) == 0 && !h.sensor_name.empty() &&
            ::access((sensor = std::string(dir) + "/" + h.sensor_name + ".kss").c_str(), R_OK) == 0;
        if (!found) {
            warning(f("%s: Warning: Could not find default sensor type '%s'\n", program,
                      h.sensor_name.c_str()));
            return;
        }
        if (info->verbose)
            out(f("%s: automatically using sensor type of '%s'\n", program, h.sensor_name.c_str()));
        info->sensor_name = sensor.c_str();
    }

    // Turns the decoded headers into the import record's input size, cell type and registration.
    // The size is built in steps where later ones override earlier ones, so the order of the tests
    // is the order of precedence. It must run after all headers are read and before import_setup,
    // which works on the values stored here.
    void set_geometry() {
        choose_sensor();
        // The scene header is the starting point. The variants tested next are given their cells,
        // lines or both from the image file descriptor instead.
        int cells = h.pixels, lines = h.lines, bands = h.bands;
        if (h.acres || h.spot || h.irs_p6 || h.indonesia || h.esa)
            cells = h.image_pixels;
        if (h.mos_vtir)
            cells = h.image_pixels_alt;
        if (h.mos_vtir || h.mos_messr)
            lines = h.image_lines_alt;
        if (h.scansar) {
            if (h.summary_lines > 0)
                lines = h.summary_lines;
            if (h.summary_cells > 0)
                cells = h.summary_cells;
        }
        // For RADARSAT the image descriptor gives the size, except that a ScanSAR product keeps a
        // positive one. A ScanSAR tape whose summary has no line count thus keeps the nominal
        // 200000 set by read_scansar_summary.
        if (h.radarsat) {
            bands = 1;
            if (!h.scansar || lines <= 0)
                lines = h.image_lines;
            if (!h.scansar || cells <= 0)
                cells = h.image_pixels;
        }
        // Last resort for any product whose chosen source left the size empty.
        if (lines <= 0)
            lines = h.image_lines;
        if (cells <= 0)
            cells = h.image_pixels;
        // With one image file per band, the number of image file pointers seen is the number of
        // bands.
        if ((h.acres || h.thailand || h.indonesia) && h.bsq)
            bands = h.bsq_bands;
        if (h.jers_sar)
            bands = 1;
        if (h.vez1) {
            bands = 1;
            lines = h.image_lines;
        }
        // A quadrant product has a fixed line width of 4320 cells. The output width is narrowed to
        // 4252 as long as neither the cell count nor the last cell has been set, that is, both are
        // still -1.
        if (h.quadrant) {
            cells = 4320;
            if (info->output_cells == -1 && info->output_last_cell == -1)
                info->output_cells = 4252;
        }
        // The fill bytes become part of the line, since amira_line shifts the image inside a line
        // widened by them: 3600 cells are handled as 4000. copy_band tests the same condition, and
        // the two must stay alike or the line would be cut at the wrong width.
        if (h.amira && !h.irs_p6)
            cells += cct::kAmiraFill;
        // The cell size is limited to 1, 2 or 4 bytes: 3 is read as 4, and anything outside 2 to 4
        // as 1. VEZ-1 is 2 bytes whatever the scene header says.
        int bytes = h.vez1 ? 2 : h.bytes_per_value;
        int type = CellType_Unsigned8BitInteger;
        if (bytes == 2)
            type = CellType_Unsigned16BitInteger;
        else if (bytes == 3 || bytes == 4)
            type = CellType_Unsigned32BitInteger, bytes = 4;
        else
            bytes = 1;
        // The numbers come from the tape and size the buffers and the output later on, so an
        // impossible size ends the run here, before anything is stored or created.
        if (lines < 1 || cells < 1 || bands < 1 || bands > 9999 || !cells_fit(lines, cells, bands))
            fail(f("%s: The headers give no usable image size (%d lines, %d cells, %d bands)\n",
                   program, lines, cells, bands));
        info->input_lines = lines;
        info->input_cells = cells;
        info->input_bands = bands;
        info->input_bytes_per_cell = bytes;
        info->output_cell_type = type;
        // The map projection record's spacing is used when it gave one. Without it SPOT gets 10
        // for a single band and 20 for several, while RADARSAT and VEZ-1 take pixel and line
        // spacing from the data set summary.
        double x = h.spacing_x, y = h.spacing_y;
        if (h.spot && h.spacing_x == 0)
            x = y = bands == 1 ? 10 : 20;
        else if ((h.radarsat || h.vez1) && h.spacing_x == 0)
            x = h.pixel_spacing, y = h.line_spacing;
        // Replaces whatever was chosen above. A scene spacing of 5.5 becomes 0.00005.
        if (h.irs_p6)
            x = h.scene_spacing_x / 110000, y = h.scene_spacing_y / 110000;
        info->cell_size_x = x;
        info->cell_size_y = y;
        info->registration_cell_x = h.centre_pixel;
        info->registration_cell_y = h.centre_line;
        info->registration_eastings = h.irs_p6 ? h.scene_easting : h.easting;
        info->registration_northings = h.irs_p6 ? h.scene_northing : h.northing;
        // Level 0 or 1 data are put on WGS84 with a local projection. For higher levels the names
        // decoded from the tape replace the present ones where they are not empty, so a gap in the
        // header leaves the earlier value standing.
        if (h.irs_p6) {
            if (h.irs_level01) {
                set_owned(&info->datum, "WGS84");
                set_owned(&info->projection, "Local");
            } else {
                if (!h.irs_datum.empty())
                    set_owned(&info->datum, h.irs_datum.c_str());
                if (!h.irs_projection.empty())
                    set_owned(&info->projection, h.irs_projection.c_str());
            }
        }
    }

    // A zone the library has no projection for, such as a field that was not numeric, gives
    // "LOCAL" instead of an error.
    std::string utm_name(int zone, bool south) {
        char name[32] = "";
        if (ksm_utm_projection_name(name, sizeof name, zone, south ? 1 : 0) != 0)
            return "LOCAL";
        return name;
    }

    // Writes datum, projection, registration point and rotation into the output header. General
    // values are set first and the blocks for single variants then overwrite them, so moving a
    // block changes which one wins. It needs the output window, and so runs after import_setup and
    // import_create_ds, and before the header is used by import_open_ds.
    void set_header() {
        DatasetHeader *o = info->output_header;
        CoordSpace &cs = o->coordspace;
        RasterInfo &r = o->rasterinfo;
        // For a string of blanks find_last_not_of returns npos; adding 1 wraps to 0, so the whole
        // string is erased.
        auto trim = [](std::string s) {
            s.erase(s.find_last_not_of(' ') + 1);
            return s;
        };
        const std::string text = h.projection_text;
        // The projection text is split by position: the first 6 characters name the datum or grid,
        // the next 10 hold the zone. "AMG   55" gives "AMG" and zone 55.
        const std::string first = trim(text.substr(0, std::min<size_t>(6, text.size())));
        const std::string zone_field = text.size() > 6 ? trim(text.substr(6, 10)) : "";
        const int zone_number = std::atoi(zone_field.c_str());
        std::string datum, projection;
        // A datum given by the user, other than RAW, switches off the whole block, so the
        // projection is left alone as well.
        const bool datum_free = !info->datum || !*info->datum || strcmp(info->datum, "RAW") == 0;
        if (datum_free) {
            // A blank, AMG or UTM name means AGD66; another name is used as the datum itself. The
            // zone is taken from the first two characters of its field, so "AMG   55" gives AGD66
            // with TMAMG55.
            if (contains(h.agency, "ACRES")) {
                const bool plain = first.empty() || strncasecmp(first.c_str(), "AMG", 3) == 0 ||
                                   strncasecmp(first.c_str(), "UTM", 3) == 0;
                datum = plain ? "AGD66" : first;
                projection = f("TMAMG%02d", std::atoi(zone_field.substr(0, 2).c_str()));
            } else if (contains(h.agency, "ESA")) {
                datum = h.datum_text;
                // In this variant the zone field starts one character earlier, at position 5. A
                // text too short to reach it falls back to LOCAL.
                if (h.vez1_pri) {
                    const std::string z = text.size() > 5 ? trim(text.substr(5, 11)) : "";
                    if (z.empty()) {
                        out(f("Unknown Projection Type: '%s' using 'LOCAL'\n", text.c_str()));
                        projection = "LOCAL";
                    } else {
                        projection = utm_name(std::atoi(z.c_str()), false);
                    }
                } else {
                    projection = trim(text);
                }
            } else if (contains(h.agency, "MERIDIAN")) {
                datum = first;
                projection = utm_name(zone_number, false);
            } else if ((h.jers_ops && h.level >= 2) || h.jers_sar) {
                // Optical products carry these codes in the scene header, SAR products in the map
                // projection record. A hemisphere value of zero or below selects the southern UTM
                // zone.
                const std::string code = h.jers_ops ? h.projection_code : text;
                const double hemisphere = h.jers_ops ? h.hemisphere : h.map_hemisphere;
                if (contains(code, "UTM") || contains(code, "STAND")) {
                    projection = utm_name(h.zone, hemisphere <= 0);
                } else {
                    out(f("Unknown Projection Type: '%s' using 'LOCAL'\n", code.c_str()));
                    projection = "LOCAL";
                }
                const std::string d = h.jers_ops ? h.datum_code : h.datum_text;
                if (contains(d, "GRS"))
                    datum = "USGRS80";
                else if (contains(d, "TOKYO"))
                    datum = "TOKYO";
                else if (contains(d, "NAD"))
                    datum = "NAD27";
                else {
                    out(f("Unknown Datum Type: '%s' using 'WGS84'\n", d.c_str()));
                    datum = "WGS84";
                }
            } else if (!h.mos_messr && !h.mos_vtir && !h.spot) {
                // The remaining products, apart from MOS and SPOT, which leave the datum as it is
                // and end up with a LOCAL projection. "AMG" becomes AGD66, "NAD" NAD83, blank
                // WGS84, and any other name is used directly. Zone 0 means no zone was found.
                if (strncasecmp(first.c_str(), "AMG", 3) == 0)
                    datum = "AGD66";
                else if (strncasecmp(first.c_str(), "NAD", 3) == 0)
                    datum = "NAD83";
                else if (first.empty())
                    datum = "WGS84";
                else
                    datum = first;
                if (zone_number == 0)
                    projection = "LOCAL";
                else if (datum.compare(0, 3, "RAW") != 0)
                    projection = utm_name(zone_number, false);
            }
            if (!datum.empty())
                set_owned(&cs.datum, datum.c_str());
            if (projection.empty())
                projection = "LOCAL";
            set_owned(&cs.projection, projection.c_str());
        }
        // Sets an easting and northing system as the default. Blocks further down change it to
        // latitude and longitude, or back to RAW, where the product has no map position.
        if (cs.coordinate_type == CoordSys_None || cs.coordinate_type == CoordSys_RAW)
            cs.coordinate_type = CoordSys_EN;
        const int first_cell = info->output_first_cell, first_line = info->output_first_line;
        // Moves the scene centre into the output window. The half cell is taken off because
        // position 1 on the tape is the middle of the first cell, 0.5 here. With centre pixel 3000
        // and first output cell 101 the result is 3000 - 0.5 - 100 = 2899.5.
        r.RegistrationCellX = h.centre_pixel - 0.5 - (first_cell - 1);
        r.RegistrationCellY = h.centre_line - 0.5 - (first_line - 1);
        // Replaces the registration cell by one worked out from the output size and the
        // registration offsets. Quadrants 2 and 4 register at cell 0, 1 and 3 at half of cells
        // plus easting; 1 and 2 use half of lines plus northing, 3 and 4 half of northing minus
        // lines. With 4252 cells and an easting of 100, quadrant 1 gives cell 2176.
        if (h.quadrant) {
            const double e = info->registration_eastings, n = info->registration_northings;
            const double cells = info->output_cells, lines = info->output_lines;
            switch (h.quadrant) {
            case 1:
                r.RegistrationCellX = (cells + e) / 2, r.RegistrationCellY = (lines + n) / 2;
                break;
            case 2:
                r.RegistrationCellX = 0, r.RegistrationCellY = (lines + n) / 2;
                break;
            case 3:
                r.RegistrationCellX = (cells + e) / 2, r.RegistrationCellY = (n - lines) / 2;
                break;
            case 4:
                r.RegistrationCellX = 0, r.RegistrationCellY = (n - lines) / 2;
                break;
            default:
                out("\n\n___...---> QUADS - Quad# Out of order!?/n");
                break;
            }
        }
        auto orientation_radians = [&] {
            return (h.orientation != 0 ? h.orientation : h.map_orientation) * kRadians;
        };
        // The scene header's angle has priority; zero counts as not given, and the map projection
        // record's angle is used then. Both are in degrees.
        const double orientation = h.orientation != 0 ? h.orientation : h.map_orientation;
        // For these variants the processing level decides. Below 2 the data are not mapped, so
        // datum, projection and type become RAW. From 2 on the scene centre's latitude and
        // longitude, converted to radians, are the registration point, provided a datum was found.
        if (h.jers_ops || h.mos_messr || h.mos_vtir || h.ccrs_spot) {
            if (h.level < 2) {
                set_owned(&cs.datum, "RAW");
                set_owned(&cs.projection, "RAW");
                cs.coordinate_type = CoordSys_RAW;
                r.RegistrationCellX = r.RegistrationCellY = 0;
            } else if (strcmp(cs.datum ? cs.datum : "RAW", "RAW") != 0) {
                cs.coordinate_type = CoordSys_LL;
                r.RegistrationCoord.x = h.longitude * kRadians;
                r.RegistrationCoord.y = h.latitude * kRadians;
                r.RegistrationCellX = h.centre_pixel - (first_cell + 1);
                r.RegistrationCellY = h.centre_line - (first_line + 1);
                // A rotation already present in the header is kept. The CCRS angle is counted from
                // 180 degrees, so 193 gives 13 degrees, or about 0.227 radians. extra_angle is
                // used without conversion, unlike the orientation angles.
                if (cs.rotation == 0)
                    cs.rotation = h.ccrs_spot          ? (orientation - 180) * kRadians
                                  : h.extra_angle != 0 ? h.extra_angle
                                                       : orientation_radians();
            }
            // Applies to both levels of these variants: zero cells are marked as no data.
            r.NullCellValue = 0;
            r.null_value_set = 1;
        } else {
            r.RegistrationCoord.x = info->registration_eastings;
            r.RegistrationCoord.y = info->registration_northings;
        }
        if (h.indonesia && cs.rotation == 0)
            cs.rotation = (orientation - 180) * kRadians;
        // SAR products are registered at the middle of the first cell of the scene, expressed in
        // the output window: first cell 1 gives 0.5, first cell 101 gives -99.5.
        if (h.jers_sar) {
            r.RegistrationCoord.x = h.easting;
            r.RegistrationCoord.y = h.northing;
            r.RegistrationCellX = 1.5 - first_cell;
            r.RegistrationCellY = 1.5 - first_line;
            if (cs.rotation == 0 && orientation != 0)
                cs.rotation = orientation_radians();
        }
        // Here the map position is that of the outer corner of the first cell, so no half cell
        // enters: first cell 101 gives -100. The rotation is reset even if one had been set
        // earlier.
        if (h.acres && h.level > 7) {
            r.RegistrationCellX = -(first_cell - 1);
            r.RegistrationCellY = -(first_line - 1);
            r.RegistrationCoord.x = h.easting;
            r.RegistrationCoord.y = h.northing;
            cs.rotation = 0;
            cs.coordinate_type = CoordSys_EN;
            if (cs.datum && contains(cs.datum, "AGD_EA"))
                set_owned(&cs.datum, "AGD66");
        }
        // The location record's point is used if there was one, a latitude of zero being read as
        // none. Without it the image is left unmapped, registered at the middle of the first cell.
        if (h.spot && !h.acres && !h.ccrs_spot && !h.irs_p6) {
            if (h.location_latitude != 0) {
                cs.coordinate_type = CoordSys_LL;
                r.RegistrationCoord.x = h.location_longitude * kRadians;
                r.RegistrationCoord.y = h.location_latitude * kRadians;
                r.RegistrationCellX = h.location_pixel - (first_cell + 1);
                r.RegistrationCellY = h.location_line - (first_line + 1);
                if (cs.rotation == 0)
                    cs.rotation = h.extra_angle != 0 ? h.extra_angle : orientation_radians();
            } else {
                set_owned(&cs.datum, "RAW");
                cs.coordinate_type = CoordSys_RAW;
                r.RegistrationCellX = r.RegistrationCellY = 0.5;
            }
        }
        // Brings the type into line with the datum after all the blocks above: a RAW datum implies
        // RAW coordinates.
        if (cs.coordinate_type == CoordSys_RAW || strcmp(cs.datum ? cs.datum : "", "RAW") == 0)
            cs.coordinate_type = CoordSys_RAW;
        // A blank time is not handed to the date routine, and a result that is not positive leaves
        // the sense date as it was.
        const int64_t date = h.scene_time.find_first_not_of(' ') == std::string::npos
                                 ? 0
                                 : cct_rdate(h.scene_time.c_str());
        if (date > 0)
            o->SenseDate = date;
        // Without a sensor file the band widths are taken from the tape's text records. The band
        // list counts from 1 and the texts from 0, so a list of 4,3,2 gives the first output band
        // the fourth text. Limits of 0.60 and 0.52 make a width of 0.08. Bands without a text are
        // left alone.
        if (h.meridian && (!info->sensor_name || !*info->sensor_name) && r.bandids) {
            for (int32_t b = 0; b < r.NrOfBands; ++b) {
                const int t = info->band_list ? info->band_list[b] - 1 : b;
                if (t < 0 || t >= h.text_count || h.texts[t].band.empty())
                    continue;
                const cct::TextFeature &tf = h.texts[t];
                r.bandids[b].Width = tf.upper - tf.lower;
                set_owned(&r.bandids[b].Units, "um");
                set_owned(&r.bandids[b].Comment,
                          f("upper = %.2lf, lower = %.2lf", tf.upper, tf.lower).c_str());
            }
        }
    }

    // Built as one string and printed in one go. It reads the import record filled by
    // set_geometry, so the figures are those an import would use and not the raw header fields.
    void table_of_contents() {
        std::string t = "-------Import CCT: Table of Contents--------\n";
        t += f("Tape drive    : %s\n", info->input_name);
        if (h.amira)
            t += "Tape format   : AMIRA\n";
        if (h.spot)
            t += "Tape format   : SPOT\n";
        if (h.meridian)
            t += "Tape format   : MERIDIAN\n";
        if (h.acres)
            t += "Tape format   : ACRES\n";
        if (h.ccrs_spot)
            t += "Tape format   : CCRS SPOT Variant\n";
        t += f("Tape number   : %d of %d reels\n", h.reel, h.reels);
        t += f("File format   : CCT LGSOWG, %s format\n", h.bsq ? "BSQ" : "BIL");
        t += f("Created at    : %s, %s, %s\n", h.agency.c_str(), h.country.c_str(),
               h.facility.c_str());
        t += f("Creation Date : %s\n", h.creation_date.c_str());
        t += f("Sensor type   : %s\n", h.sensor_name.c_str());
        if (h.scansar && info->input_lines == 200000)
            t += f("ScanSAR nominal # of lines    : %d\n", info->input_lines);
        else
            t += f("# of lines    : %d\n", info->input_lines);
        t += f("# of cells    : %d\n", info->input_cells);
        t += f("# of bands    : %d\n", info->input_bands);
        t += f("Prefix data length : %d\n", h.image_prefix);
        if (h.bsq)
            t += f("# of bands counted   : %d\n", h.bsq_bands);
        t += f("bytes/value   : %d\n", info->input_bytes_per_cell);
        t += f("Registration Cell X   : %16.6lf\n", info->registration_cell_x);
        t += f("Registration Cell Y   : %16.6lf\n", info->registration_cell_y);
        t += f("Registration Easting  : %16.6lf\n", info->registration_eastings);
        t += f("Registration Northing : %16.6lf\n", info->registration_northings);
        if (info->verbose) {
            t += "----ADDITIONAL INFORMATION----\n";
            t += f("# VolumeDesc records : %d\n", h.volume_records);
            t += f("# Volume files       : %d\n", h.file_pointers);
            t += f("Prefix data length   : %d\n", h.image_prefix);
        }
        t += "--------------------------------------------\n";
        out(t);
    }

    // ----- Image data.

    int pixel_start(bool bsq) const {
        // The pixels normally follow the 12-byte record prefix and the line prefix given by the
        // image descriptor: a prefix of 20 puts them at 32. Some variants have a larger fixed
        // part, and for band-sequential ESA data outside VEZ-1 the start is 32 whatever the
        // descriptor says.
        int start = 12 + h.image_prefix;
        if (h.irs_p6)
            start = 32 + h.image_prefix;
        else if (bsq && h.jers_sar)
            start = 192 + h.image_prefix;
        else if (bsq && h.esa && !h.vez1)
            start = 32;
        return start;
    }

    void swap_values(unsigned char *p, int64_t bytes) const {
        const int size = info->input_bytes_per_cell;
        if (!swap || size < 2)
            return;
        // Reverses the bytes inside each value, so 12 34 becomes 34 12. A remainder shorter than
        // one value is left as it is.
        for (int64_t k = 0; k + size <= bytes; k += size)
            std::reverse(p + k, p + k + size);
    }

    // The cells of one band's line record into out (output cells), after the fills and the
    // byte order.
    void copy_band(const cct::Record &r, int start, int copy_bytes, unsigned char *out) {
        // Both copy loops pass their lines through here. The first output cell becomes a byte
        // offset: cell 101 with 2-byte values skips 200 bytes.
        const int size = info->input_bytes_per_cell;
        const int64_t skipped = int64_t{info->output_first_cell - 1} * size;
        // The window cannot be cut from the record directly, because the fills shift the image
        // from line to line. The full line is rebuilt in `fill` first and the window is taken from
        // that. Fills that do not add up end the run.
        if (h.amira && !h.irs_p6) {
            fill.assign(size_t(info->input_cells) + 1, 0);
            if (!cct::amira_line(r, 12 + h.image_prefix, info->input_cells, fill.data()))
                fail(
                    f("%s: Fatal: AMIRA left_fill + right_fill != %d\n", program, cct::kAmiraFill));
            // A window reaching beyond the rebuilt line is cut there and the rest stays zero; if
            // it starts beyond the end, n is not positive and the output is all zeros.
            const int64_t n = std::min<int64_t>(copy_bytes, int64_t(fill.size()) - skipped);
            std::memset(out, 0, size_t(copy_bytes));
            if (n > 0)
                std::memcpy(out, fill.data() + skipped, size_t(n));
        } else {
            if ((h.acres || h.esa) && info->debug > 2 && info->verbose) {
                this->out(f(h.bsq ? "Fill -left (%d) -right(%d) " : "Fill-left: %d right: %d\n",
                            r.binary(24, false), r.binary(28, false)));
            }
            for (int k = 0; k < copy_bytes; ++k) {
                // Bytes past the record's end become zero, so a short record cannot let old buffer
                // contents into the image. The empty record copy_bsq uses before its first good
                // line becomes a line of zeros in the same way.
                const int64_t at = start + skipped + k;
                out[k] = at < r.length ? r.data[at] : 0;
            }
        }
        swap_values(out, copy_bytes);
    }

    bool ask(const char *question) {
        return tty_get_answer(f(" %s - Y(es) to continue, N(o) to quit :", question).c_str(),
                              info->gui) != 0;
    }

    // Band-interleaved reel change for line L: skips to it on the reel that holds it.
    bool seek_reel(int line) {
        // `line` counts from 0. Returns true when the next read delivers that line, false when it
        // cannot be reached or the operator gives up. The file pointer used is that of
        // band-interleaved data, and next_reel refreshes it with the new reel's values.
        const cct::FilePointer &p = h.pointers[cct::kImageClass][0];
        const int bands = std::max(info->input_bands, 1);
        bool changed = false;
        for (;;) {
            const int start = (p.first_record - 1) / bands;
            const int end =
                h.reels > 0 ? int(int64_t{p.records} / bands / h.reels * h.reel) - 1 : start;
            // After a change the new reel is accepted without looking at the estimated end; a
            // wanted line that lies before its start is still refused.
            if (changed || (line >= start && line <= end)) {
                const int skip = line - start;
                if (skip < 0) {
                    out("seek_import: trying to seek to line on previous reel.\n");
                    out(f("Lines to skip: %d.  This reel starts with line %d.\n", skip, start));
                    return false;
                }
                if (skip == 0)
                    return true;
                if (info->verbose)
                    out(f("Skipping %d lines at start of reel\r\n\n", skip));
                // Counts records and not lines, in 64 bits as the product can be large. A record
                // of the wrong kind is reported once and still counted.
                for (int64_t k = 0; k < int64_t{skip} * bands; ++k) {
                    if (info->verbose && k % (20 * bands) == 0)
                        out(f(" ... skipping (%d)\r", int(k / bands)));
                    const int kind = read_record();
                    if (kind == cct::kEnd) {
                        err(f("%s: Unexpected EOF while skipping in Image file\n", program));
                        return false;
                    }
                    if (kind != cct::kImageLine && !bad_skip_told) {
                        bad_skip_told = true;
                        out("Bad Image file record.. Not a ImageLine\n");
                        out("Trying to read data anyway.\n");
                    }
                }
                return true;
            }
            // The device is released before the operator is asked to change the tape.
            close();
            out(f("\rThis reel starts with line %d. I think it ends with line %d.\n", start, end));
            const int wanted = line < start ? h.reel - 1 : h.reel + 1;
            // There is no reel after the last one: this is how copy_bil learns that the data have
            // really ended.
            if (wanted > h.reels)
                return false;
            if (wanted < 1) {
                out("Error!  Reel wanted is illegal - sorry\n");
                return false;
            }
            out(f("Reel %d is currently online.  Please put reel %d online instead.\n", h.reel,
                  wanted));
            for (;;) {
                // Asks until a reel can be read or the operator answers no.
                if (!ask("Please make the mag-tape unit on-line with the new volume."))
                    return false;
                if (next_reel())
                    break;
                close();
                out("Problem reading reel. Please try again.\n");
            }
            changed = true;
        }
    }

    // The next reel's volume directory, then its image file.
    bool next_reel() {
        // The image files are counted again while the new directory is decoded, so the old count
        // must go first.
        h.bsq_bands = 0;
        if (info->files_to_skip > 0 && do_file_skip(info) != 0)
            return false;
        if (!read_volume_directory(false))
            return false;
        // The image file's descriptor is not consumed here. read_line_set shifts such a record out
        // of the line, and the read loop of copy_bsq passes over it.
        if (!open_part(kImage1))
            return false;
        if (!tape)
            read_length();
        return true;
    }

    // One band-interleaved line: bands records into the band buffers (on tape one block each,
    // whose length becomes `length`); its kind.
    int read_line_set(std::vector<std::vector<unsigned char>> &records, int &length,
                      std::vector<cct::Record> &views) {
        // One vectored read fetches the records of all bands. On tape each buffer is offered in
        // full, as each receives one block; on disk the records lie back to back and each piece
        // must be exactly `length`, or the bands would run into one another.
        const int bands = int(records.size());
        std::vector<ksm_iovec> iov(static_cast<size_t>(bands));
        for (int b = 0; b < bands; ++b)
            iov[size_t(b)] = ksm_iovec{records[size_t(b)].data(),
                                       tape ? int(records[size_t(b)].size()) : length};
        int total = 0;
        if (ksm_generic_readv(in, iov.data(), bands, &total) != 0) {
            err(f("%s\n", KSS_error_text()));
            return cct::kIoError;
        }
        if (total <= 0)
            return cct::kEnd;
        const unsigned char *c = records[0].data() + 4;
        auto is = [&](int a, int b, int d, int e) {
            return c[0] == a && c[1] == b && c[2] == d && c[3] == e;
        };
        // The codes are compared here directly because these records do not pass through
        // read_record and classify.
        const bool descriptor = is(0077, 0300, 0022, 0022);
        if (descriptor && h.reels > 1) {
            // A new reel's image file descriptor: the line's records move up by one and one
            // more record completes the line.
            std::vector<unsigned char> spare(records.back().size(), 0);
            // With three bands the buffers hold D, L1, L2. One more read brings L3, the swaps turn
            // the order into L1, L2, D, and L3 then takes the place of D. On tape the byte total
            // is corrected by the descriptor's length, which must happen while the descriptor is
            // still in the first buffer.
            int got = 0;
            if (ksm_generic_read(in, spare.data(), tape ? int(spare.size()) : length, &got) != 0)
                err(f("%s\n", KSS_error_text()));
            if (tape)
                total += got - std::clamp(cct::length_field(records[0].data(), h.amira), 0, total);
            for (int b = 0; b + 1 < bands; ++b)
                records[size_t(b)].swap(records[size_t(b) + 1]);
            records.back().swap(spare);
            // The swaps exchanged the storage, so the old pointer would still show the
            // descriptor's code.
            c = records[0].data() + 4;
        }
        // The first band's prefix gives the length for the whole line; it is kept within the
        // buffer since the views below are built with it.
        if (tape)
            length = std::clamp(cct::length_field(records[0].data(), h.amira), 0,
                                int(records[0].size()));
        // An incomplete line, or bands of unequal length, is handled as the end of the file, so
        // the caller tries the next reel or offers to stop.
        if (total != int64_t{bands} * length) {
            if (info->verbose)
                out(f("read length was %d, wanted %d x %d = %d bytes.\n", total, bands, length,
                      bands * length));
            return cct::kEnd;
        }
        // Built last, since the views point into buffers that the swaps above may have moved.
        for (int b = 0; b < bands; ++b)
            views[size_t(b)] = cct::Record{records[size_t(b)].data(), length};
        if (info->debug >= 3)
            out(f(" - CCT line type (%03o %03o %03o %03o)", c[0], c[1], c[2], c[3]));
        if (descriptor)
            return cct::kImageLine;
        if (is(0062, 0012, 0022, 0024) || is(0062, 0013, 0022, 0024) ||
            is(0062, 0013, 0037, 0024) || is(0355, 0355, 0022, 0044) ||
            is(0355, 0355, 0222, 0011) || is(0355, 0355, 0222, 0022) || is(0355, 0355, 0333, 0022))
            return cct::kImageLine;
        // Two of the image line codes also identify the product, as classify does for the records
        // it sees.
        if (is(0355, 0355, 0022, 0022)) {
            h.spot = true;
            return cct::kImageLine;
        }
        if (is(0355, 0355, 0027, 0027)) {
            h.meridian = true;
            return cct::kImageLine;
        }
        if (is(0133, 0300, 0022, 0022) || is(0300, 0077, 0327, 0027))
            return cct::kTrailer;
        if (is(0300, 0300, 0077, 0022))
            return cct::kNullVolume;
        // An unknown code is reported once and the data are used all the same; codes known to be a
        // trailer or a null volume have returned above and end the copy.
        if (!bad_line_told) {
            bad_line_told = true;
            out("WARNING! Bad image line type.\n");
            out(f("Bad CCT line type of %03o %03o %03o %03o\n", c[0], c[1], c[2], c[3]));
            out("Trying to read data anyway.\n");
        }
        return cct::kImageLine;
    }

    // Length of the image's line records: on disk the next record's, on tape the longest the
    // image file pointer gives (each block then tells its own).
    int line_length() {
        if (!tape) {
            read_length();
            return disk_length;
        }
        const cct::FilePointer &p = h.pointers[cct::kImageClass][0];
        const int longest = std::max(p.max_length, p.first_length);
        // The value sizes the line buffers, so it stays below the block length read_record
        // refuses. Without a usable file pointer the largest permitted length, 65535, is taken.
        return longest > 0 ? std::min(longest, cct::kBufferBytes - 1) : cct::kBufferBytes - 1;
    }

    // Stop early after `kept` input lines (1 to the last kept)?
    bool stop_early(int kept) {
        const int lines = kept - info->output_first_line + 1;
        if (lines < 1)
            return false;
        end_output_after(info, lines);
        info->input_lines = kept;
        err("\rFinishing at this point as requested\n");
        return true;
    }

    // Copies band-interleaved data one line at a time: read_line_set brings one record for each
    // band, copy_band cuts out the window, and the requested bands are written. The image file
    // must be open just behind its descriptor.
    bool copy_bil() {
        const int bands = info->input_bands;
        int length = line_length();
        if (bands <= 0 || length <= 0 || length > cct::kBufferBytes) {
            err(f("Error! Band_count %d or band_length (%d) is invalid.\n", bands, length));
            return false;
        }
        // The buffers are a little larger than the expected record, which on tape leaves room for
        // a block longer than announced. read_line_set limits the length to this size.
        std::vector<std::vector<unsigned char>> records(
            size_t(bands), std::vector<unsigned char>(size_t(length) + cct::kAmiraFill, 0));
        std::vector<cct::Record> views(static_cast<size_t>(bands));
        const int size = info->input_bytes_per_cell;
        const int start = pixel_start(false);
        const int copy = size * info->output_cells;
        if (info->verbose >= 3) {
            out("Read buffer logic:\n");
            out(f("  # Bands                : %d\n", bands));
            out(f("  Raw record length      : %d\n", length));
            out(f("  Copy from in record    : %d\n", start));
            out(f("  Copy len  in record    : %d\n", copy));
            out(f("  Number of lines output : %f\n", double(info->output_lines)));
        }
        if (allocate_ie_scanline(info) != 0)
            return false;
        // Starts at 1 and not at the first output line, because the input can only be passed by
        // reading it; the lines before the window are read and dropped further down.
        for (int line = 1; line <= info->output_last_line; ++line) {
            if (info->verbose)
                out(f("reading line %d...\n", line));
            if (info->gui && line >= info->output_first_line)
                ix_update_gauge((line - info->output_first_line + 1) * 100 / info->output_lines);
            int kind;
            // Repeats the read for the same line after a change of file or reel, so the line
            // number does not advance until a full line has arrived.
            for (;;) {
                kind = read_line_set(records, length, views);
                if (kind == cct::kFileDescriptor)
                    continue;
                if (kind != cct::kEnd)
                    break;
                bool again = false;
                if (h.reels > 1) {
                    // On disk the second image file is opened once. Otherwise seek_reel takes
                    // over, which counts lines from 0, hence line - 1.
                    if (!tape && config.ImageFileTwo && image_in_use == 1) {
                        image_in_use = 2;
                        if (!open_part(kImage2))
                            throw Stop{1};
                        read_length();
                        again = true;
                    } else {
                        again = seek_reel(line - 1);
                    }
                }
                if (again)
                    continue;
                err("Unexpected EOF while reading Image file\n");
                const std::string q = f("The tape header says we have %d records but we have "
                                        "reached the end-of-tape at %d records Enter Y(es) to "
                                        "stop and write KSS dataset or N(o) to exit & delete",
                                        info->input_lines, line);
                if (ix_get_answer(q.c_str()) && stop_early(line - 1)) {
                    close();
                    return true;
                }
                return false;
            }
            if (kind == cct::kIoError) {
                err("I/O error while reading Image file\n");
                return false;
            }
            if (kind != cct::kImageLine) {
                err(f("Bad Image file record while reading line %d\n", line));
                return false;
            }
            if (line < info->output_first_line)
                continue;
            // b is the band on the input, slot the band on the output; slot advances just for
            // requested bands, which packs them without gaps.
            int slot = 0;
            for (int b = 1; b <= bands && slot < info->output_bands; ++b) {
                if (!band_requested(info, b))
                    continue;
                copy_band(views[size_t(b - 1)], start, copy, info->band_pointers[slot]);
                if (ep_raster_1band_1line(&info->raster, info->band_pointers[slot], slot,
                                          line - info->output_first_line) != 0) {
                    err(f("\n%s: Unable to write line %d to output\n", program, line));
                    return false;
                }
                ++slot;
            }
        }
        if (info->verbose)
            out("\n");
        close();
        return true;
    }

    // Skips count line records at the start or end of a band.
    void skip_lines(bool at_start, int count, int64_t *done, int64_t total) {
        // Lines outside the window have to be read to get past them. An early end is reported and
        // stops the skipping but returns no failure; the caller's next read meets the end itself.
        // `done` rises by the lines really passed.
        if (count <= 0)
            return;
        if (info->verbose)
            out(f("Skipping %d lines at %s of band\n", count, at_start ? "START" : "END"));
        for (int k = 0; k < count; ++k) {
            const int kind = read_record();
            if (kind == cct::kEnd) {
                out(f("\nUnexpected EOF while skipping in Image file(line %d)\n", k));
                break;
            }
            if (kind != cct::kImageLine && !bad_skip_told) {
                bad_skip_told = true;
                out(f("Bad Image file record(#%d)-Not an ImageLine\n", k));
                out("Trying to read data anyway.\n");
            }
            if (info->gui && total > 0)
                ix_update_gauge(int(*done * 100 / total));
            if (info->debug)
                out(f("\rskipping line %d...", k + 1));
            ++*done;
        }
        out("\n");
    }

    // Band-sequential tape change: the next tape, starting with band last + 1.
    bool change_band_tape(int last) {
        // Returns true with the new tape positioned for the first line of the next band, false
        // when the operator declines. Any problem with a tape closes the device and asks again.
        close();
        out(f("This current tape is reel %d of %d\n", h.reel, h.reels));
        out(f("Last band on tape was #%d\n", last));
        out(f("Please put tape %d, starting with band %d online\n", h.reel + 1, last + 1));
        for (;;) {
            if (!ask("Please make the mag-tape unit on-line with the next tape."))
                return false;
            // For this variant the volume directory and image file of the next reel suffice; the
            // others go through all headers again, as at the start of the run.
            if (h.meridian) {
                if (next_reel())
                    return true;
                close();
                out("Problem reading reel. Please try again.\n");
                continue;
            }
            // Both values belong to the old tape: the image files are counted afresh, and the
            // AMIRA test has to see the first record of the new one.
            h.bsq_bands = 0;
            first_tape_record = true;
            if (!read_headers()) {
                close();
                out("Problem reading tape. Please try again.\n");
                continue;
            }
            if (!tape)
                read_length();
            // A tape that begins beyond the band needed is refused. After band 3, one starting
            // with band 5 is sent back and one starting with 4 is accepted.
            if (h.leader_band > last + 1) {
                close();
                out(f("This volume starts with band %d\nbut we need band %d next\nPlease load "
                      "correct tape in sequence\n",
                      h.leader_band, last + 1));
                continue;
            }
            return true;
        }
    }

    // After a band's lines on tape: the rest of the image file, its trailer and the next
    // band's leader. 1: go on with the next band; 0: the copy ends with success; -1: failure.
    int after_tape_band(int64_t *done, int64_t total) {
        // The files of a band stand on the tape as image, trailer and then the next leader, and
        // they are passed in that order. The lines below the output window come first, then any
        // line records beyond the count in the headers.
        skip_lines(false, info->input_lines - info->output_last_line, done, total);
        int kind;
        while ((kind = read_record()) == cct::kImageLine)
            if (info->debug > 2)
                out("DEBUG: finishing Image file\n");
        if (kind != cct::kEnd && kind != cct::kImageLine) {
            err(f("%s: Could not read next Trailer File from tape\n", program));
            return -1;
        }
        // A second end mark straight after the image file is taken as the end of the tape, so the
        // next band must come from another one.
        kind = read_record();
        if (kind == cct::kEnd)
            return change_band_tape(h.trailer_band) ? 1 : -1;
        if (kind != cct::kFileDescriptor13 && kind != cct::kTrailer &&
            kind != cct::kLengthMismatch) {
            err(f("%s: Could not read next Trailer File from tape\n", program));
            return -1;
        }
        // Sets h.trailer_band, which selects the file pointer that tells how many records to pass;
        // a wrong count would leave the tape in the middle of the trailer.
        h.decode_file_descriptor(record, false);
        if (info->debug)
            out(f("DEBUG: Trailer file for band #%d\n", h.trailer_band));
        const int trailer =
            h.pointers[cct::kTrailerClass][std::clamp(h.trailer_band, 0, 9)].records;
        for (int k = 1; k < trailer; ++k) {
            const int t = read_record();
            if (t == cct::kEnd) {
                err(f("%s:Unexpected EOF:Reading %d of %d records from Trailer file\n", program, k,
                      trailer));
                return -1;
            }
            if (h.scansar && t == cct::kSummary)
                h.decode_dataset_summary(record);
        }
        if (read_record() != cct::kEnd)
            warning(f("%s: Warning: Did not see EOF for Trailer file.\n", program));
        // The first record after the trailer tells what follows. A descriptor is the leader of the
        // next band on this tape, another trailer or an end mark means a change of tape, and
        // anything else ends the copy with what has been written.
        kind = read_record();
        if (kind == cct::kFileDescriptor13) {
            h.decode_file_descriptor(record, true);
            if (info->debug)
                out(f("DEBUG: Leader file for band #%d\n", h.leader_band));
            const int leader =
                h.pointers[cct::kLeaderClass][std::clamp(h.leader_band, 0, 9)].records;
            for (int k = 1; k < leader; ++k)
                if (read_record() == cct::kEnd) {
                    err(f("%s:Unexpected EOF:Reading %d of %d records from Leader file\n", program,
                          k, leader));
                    return -1;
                }
            if (read_record() != cct::kEnd)
                warning(f("%s: Warning: Did not see EOF for Leader file.\n", program));
            // The band's image file follows: its descriptor.
            if (read_record() == cct::kEnd)
                return -1;
            return 1;
        }
        if (kind == cct::kTrailer || kind == cct::kEnd)
            return change_band_tape(h.trailer_band) ? 1 : -1;
        close();
        return 0;
    }

    bool copy_bsq() {
        // Copies band-sequential data: all lines of one band, then what separates it from the
        // next. Unwanted bands are read as well, because there is no other way past them on tape.
        // Unlike copy_bil, a bad record is replaced by the line before it.
        if (allocate_ie_scanline(info) != 0)
            return false;
        const int size = info->input_bytes_per_cell;
        const int bands = info->input_bands;
        const int start = pixel_start(true);
        // The copy covers the full input width, also when the window is narrower or starts later;
        // copy_band puts zeros where that reaches past the record. For ESA data without a cell
        // window the descriptor's pixel count is used.
        int copy = size * info->input_cells;
        if (h.esa && info->output_cells == info->input_cells)
            copy = size * h.image_pixels;
        if (info->debug) {
            out("Read buffer logic:\n");
            out(f("  # Bands             : %d\n", bands));
            out(f("  Raw record length   : %d\n", disk_length));
            out(f("  Copy from in record : %d\n", start));
            out(f("  Copy len  in record : %d\n", copy));
            out(f("  cell size : %d\n", size));
            out(f("  num cells : %d\n", info->input_cells));
        }
        // One length serves the lines of this file; end_of_bsq_input reads it anew when it opens
        // the next one.
        if (!tape)
            read_length();
        // The line copied, wide enough for the input cells.
        std::vector<unsigned char> line(
            size_t(std::max<int64_t>(copy, int64_t{size} * info->input_cells)) + 8, 0);
        // As large as the record buffer, so any record that read_record accepts fits.
        std::vector<unsigned char> previous(size_t(cct::kBufferBytes), 0);
        int previous_length = 0;
        const int64_t total = int64_t{info->output_lines} * info->output_bands;
        int64_t done = 0;
        int slot = 0;
        // The list is expected in ascending order: its last entry is taken as the highest band,
        // and the entries are matched one after the other as the bands pass. With 2,4 the first
        // slot waits for band 2 and the second for band 4, and the copy finishes at band 5.
        const int last_listed = info->band_list ? info->band_list[info->band_count - 1] : bands;
        if (info->band_list && last_listed > bands) {
            err(f("%s: Band sought(%d) greater than maximum bands(%d)\n", program, last_listed,
                  bands));
            return false;
        }
        for (int j = 1; j <= bands; ++j) {
            if (info->verbose)
                out(f("%s: Processing BAND # %d\n", program, j));
            if (info->debug)
                out(f("DEBUG: Output Band #: %d\n", slot + 1));
            if (info->band_list && j > last_listed) {
                err(f("%s: Current band %d is beyond requested maximum %d\nFinishing here\n",
                      program, j, last_listed));
                close();
                return true;
            }
            const bool wanted =
                !info->band_list || (slot < info->band_count && info->band_list[slot] == j);
            skip_lines(true, info->output_first_line - 1, &done, total);
            for (int l = info->output_first_line; l <= info->output_last_line; ++l) {
                if (info->verbose)
                    out(f("reading band %d line %d...\n", j, l));
                if (info->gui && total > 0)
                    ix_update_gauge(int(done * 100 / total));
                int kind;
                for (;;) {
                    // Descriptors met here come from a newly opened file or reel and are passed
                    // over.
                    kind = read_record();
                    if (kind == cct::kFileDescriptor || kind == cct::kFileDescriptor13)
                        continue;
                    if (kind != cct::kEnd)
                        break;
                    // The result 1 means more input is open and the same line is tried again; 0
                    // means the lines so far are kept and the copy counts as a success.
                    const int more = end_of_bsq_input(j, l);
                    if (more == 1)
                        continue;
                    return more == 0;
                }
                cct::Record use = record;
                if (kind == cct::kImageLine) {
                    // A copy is needed, because the next read overwrites the buffer `record`
                    // points into.
                    previous_length = record.length;
                    std::memcpy(previous.data(), record.data, size_t(record.length));
                } else if (kind == cct::kIoError) {
                    err(f("%s: I/O error while reading Image file\n", program));
                    return false;
                } else {
                    if (kind != cct::kLengthMismatch)
                        err(f("%s: Bad Image file record while reading line %d\n", program, l));
                    err(f("%s: Duplicating previous line\n", program));
                    // Before any good line: a line of zeros.
                    use = cct::Record{previous.data(), previous_length};
                }
                // The row written is relative to the window, so the first output line goes to row
                // 0.
                if (wanted) {
                    copy_band(use, start, copy, line.data());
                    const int rc = ep_raster_1band_1line(&info->raster, line.data(), slot,
                                                         l - info->output_first_line);
                    if (rc != 0) {
                        err(f("\n%s: Unable to write line %d to output (error=%d)\n", program, l,
                              rc));
                        return false;
                    }
                } else if (info->debug) {
                    out("...skipped");
                }
                ++done;
            }
            if (tape && j < bands) {
                const int next = after_tape_band(&done, total);
                if (next < 0)
                    return false;
                if (next == 0) {
                    if (wanted)
                        ++slot;
                    return true;
                }
            } else if (!tape && j < bands) {
                // The next band's lines follow in the same file, after the rest of this band.
                skip_lines(false, info->input_lines - info->output_last_line, &done, total);
            }
            if (wanted)
                ++slot;
        }
        if (info->verbose)
            out("\n");
        close();
        return true;
    }

    // The input of a band-sequential copy ended at line l of band j: 1 to read on, 0 to end
    // with success, -1 for failure.
    int end_of_bsq_input(int j, int l) {
        // On tape this asks for the next volume. On a disk copy the CCRS and IRS-P6 variants go on
        // in the next image file, and failing to open it ends the run. In all other cases the
        // operator decides whether to keep what has been read.
        const bool ccrs_many = h.ccrs_tm && h.bsq_bands > 1;
        if (h.reels > 1 || ccrs_many) {
            if (tape)
                return change_band_tape(h.leader_band) ? 1 : -1;
            if (h.ccrs_tm || h.irs_p6) {
                const int next = std::min(image_in_use + 1, 4);
                image_in_use = std::min(image_in_use + 1, 3);
                char **name = names()[size_t(kImage1 + next - 1)];
                if (h.ccrs_tm && *name && std::strlen(*name) > 5)
                    (*name)[5] = char('0' + (next - 1) + j - 1);
                if (next == 2 && *name)
                    out(f("%s\n", *name));
                if (!open_part(kImage1 + next - 1))
                    throw Stop{1};
                read_length();
                // The IRS-P6 continuation file begins with a record that is no line. It is read to
                // get past it, and the length is then taken again from the first line.
                if (h.irs_p6) {
                    read_record();
                    read_length();
                }
                return 1;
            }
        }
        err(f("%s: Unexpected EOF while reading Image file\n", program));
        const std::string q =
            f("The tape header says we have %d records but we have reached the end-of-tape at "
              "%d records @ %d band. Enter Y(es) to stop and write KSS dataset and N(o) to exit "
              "and delete: ",
              info->input_lines, l, j - 1);
        if (!ix_get_answer(q.c_str()))
            return -1;
        // The lines read in full in every band: those before line l.
        if (!stop_early(l - 1))
            return -1;
        close();
        return 0;
    }
};

// Runs the stages in their required order: headers, geometry, import_setup, creation of the data
// set, output header, opening, and the copy. Until the data set exists a failure simply returns;
// afterwards both success and failure go through finish_classic_import.
int run_cct(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, kGuiMessages))
        return 1;
    if (!info->input_name || !*info->input_name) {
        ix_error_text("No input filename specified. Exiting.\n");
        return 1;
    }
    Run run;
    run.info = info;
    run.program = argv[0];
    run.h.verbose = info->verbose;
    run.h.debug = info->debug;
    run.h.say = [](bool error, const std::string &text) {
        if (error)
            ix_error_text("%s", text.c_str());
        else
            ix_verbose_text("%s", text.c_str());
    };
    // This can throw Stop through a decoder when the warnings run out, so the decoder calls belong
    // inside the try block below.
    run.h.warn = [&run] { run.count_warning(); };
    Outputs outputs;
    // Records whether a data set exists, which decides after the catch whether there is anything
    // to finish.
    bool ok = false, created = false;
    int status = 1;
    try {
        if (!run.read_headers())
            return 1;
        // The quadrant number goes into the output name, so the quadrants of a scene do not share
        // one: in quadrant 2 "scene.kss" becomes "scene2.kss" and "scene" becomes "scene2". It has
        // to happen before the data set is created.
        if (run.h.quadrant && info->output_header_name) {
            std::string name = info->output_header_name;
            const size_t n = name.size();
            if (n >= 4 && strcasecmp(name.c_str() + n - 4, ".kss") == 0)
                name = name.substr(0, n - 4) + format_text("%d.kss", run.h.quadrant);
            else
                name += format_text("%d", run.h.quadrant);
            set_owned(&info->output_header_name, name.c_str());
        }
        // The leader is decoded on reel 1 and the image descriptor on no later one, so starting
        // elsewhere would leave the geometry empty.
        if (run.h.reel != 1) {
            ix_error_text("Sorry, you must start with reel #1.\n");
            ix_error_text("The reel currently online is reel #%d.\n", run.h.reel);
            return 1;
        }
        run.set_geometry();
        if (import_setup(info) != 0)
            return 1;
        // Listing the contents needs the geometry but no output, so the run ends before anything
        // is created.
        if (info->toc_only || info->query) {
            run.table_of_contents();
            return 0;
        }
        if (import_create_ds(info) != 0)
            return 1;
        created = true;
        run.set_header();
        if (import_open_ds(info) != 0)
            return 1;
        outputs.name(argv[0], info->output_header_name, info->output_data_name);
        if (import_write_dshdr(info) != 0)
            return finish_classic_import(info, false, outputs);
        // Values of 2 or 4 bytes are reversed on a little-endian machine; AMIRA sets are left as
        // they are, and single bytes have no order.
        run.swap = std::endian::native == std::endian::little && !run.h.amira &&
                   info->input_bytes_per_cell >= 2;
        ok = run.h.bsq ? run.copy_bsq() : run.copy_bil();
    } catch (const Stop &stop) {
        // Stop has printed its message where it was thrown; the status is kept, but the finishing
        // steps below still run if the data set was created.
        ok = false;
        status = stop.status;
    }
    // The input is released before the output is finished, also after a Stop.
    run.close();
    if (!created)
        return status;
    const int result = finish_classic_import(info, ok, outputs);
    // The failure's own status is returned, not the result of the finishing step.
    if (!ok)
        return status;
    if (result == 0)
        ix_verbose_text("Import Completed\n");
    return result;
}

} // namespace

// Hands run_cct to the common driver, which supplies the import record and the arguments.
int imp_ccttape_main(int argc, char **argv) {
    return run_classic_program(run_cct, argc, argv);
}

} // namespace kestrum::imp
