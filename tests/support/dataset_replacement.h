#pragma once
// A writer's replacement of a dataset (a header and its data file in a folder of their own) tried
// with every failure of its I/O calls on that folder: an EIO and an ENOSPC at each call, and a
// disk that fills up from each call on, each over an old dataset and without one.

#include "system_call_override.h"
#include "test_support.h"

#include "kestrum/records/dshdr.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrum_test {

// `run` writes the dataset, true when it reports success, with what it said in `said`; it made
// `total` calls in a run without failures. A failed run says so, with the system's reason in
// `said`, and leaves one of two things:
// - the old header and data file byte for byte (or neither, where there was none), nothing
//   beside them;
// - when it failed once the set's commit record was in place, that record and the run's own
//   temporary files, which the next read of the header (the core's) turns into the new set,
//   leaving nothing beside it.
// A run in which nothing failed (a full disk after the last write), or only the folder's close
// after its synchronisation, which loses nothing, succeeds. `expect_new` (given a text naming the
// failure) checks the new files wherever they are expected.
inline void
expect_dataset_replaced_whole(const std::string &folder, const std::string &header,
                              const std::string &data, int total,
                              const std::function<bool(std::string &said)> &run,
                              const std::function<void(const std::string &)> &expect_new) {
    const std::string header_name = header.substr(header.rfind('/') + 1);
    const std::string data_name = data.substr(data.rfind('/') + 1);
    const std::vector<std::string> both = data_name < header_name
                                              ? std::vector<std::string>{data_name, header_name}
                                              : std::vector<std::string>{header_name, data_name};
    const std::string record = header_name + ".commit";
    // A name beside the header or the data file that this process made: ".NAME.tmpPID-XXXXXX".
    const auto own_temporary = [&](const std::string &name) {
        for (const std::string &of : {header_name, data_name}) {
            const std::string prefix = "." + of + ".tmp" + std::to_string(getpid()) + "-";
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                return true;
        }
        return false;
    };
    struct Case {
        int error;
        bool full_disk;
    };
    for (const Case c : {Case{EIO, false}, Case{ENOSPC, false}, Case{ENOSPC, true}})
        for (const bool old : {true, false})
            for (int nth = 1; nth <= total; ++nth) {
                const std::string trace = std::string(std::strerror(c.error)) +
                                          (c.full_disk ? " from" : " at") + " call " +
                                          std::to_string(nth) + (old ? " over" : " without") +
                                          " an old dataset";
                for (const std::string &name : directory_entries(folder))
                    std::remove((folder + "/" + name).c_str());
                if (old) {
                    write_file(header, "the old header\n");
                    write_file(data, "the old data file");
                }
                std::string said;
                bool done;
                const char *failed;
                {
                    InjectedFailure failure(folder, nth, c.error, c.full_disk);
                    done = run(said);
                    failed = InjectedFailure::failed();
                }
                std::vector<std::string> left = directory_entries(folder);
                if (!failed || (std::strcmp(failed, "close") == 0 && done)) {
                    EXPECT_TRUE(done) << trace << ": " << said;
                    EXPECT_EQ(left, both) << trace;
                    expect_new(trace);
                    continue;
                }
                EXPECT_FALSE(done) << trace << " (" << failed << ")";
                EXPECT_NE(said.find(std::strerror(c.error)), std::string::npos)
                    << trace << ": " << said;
                bool committed = false;
                for (const std::string &name : left)
                    committed = committed || name == record;
                for (const std::string &name : left)
                    EXPECT_TRUE(name == header_name || name == data_name ||
                                (committed && (name == record || own_temporary(name))))
                        << trace << " (" << failed << "): " << name << " left";
                // The next reader of the dataset finishes what the record names.
                DatasetHeader *read = nullptr;
                (void)eg_dshdr(&read, header.c_str());
                ef_dshdr(read);
                left = directory_entries(folder);
                if (committed) {
                    EXPECT_EQ(left, both) << trace << " (" << failed << "), read again";
                    expect_new(trace + " (" + failed + "), read again");
                } else if (old) {
                    EXPECT_EQ(left, both) << trace;
                    EXPECT_EQ(read_file(header), "the old header\n") << trace;
                    EXPECT_EQ(read_file(data), "the old data file") << trace;
                } else {
                    EXPECT_TRUE(left.empty()) << trace;
                }
            }
}

} // namespace kestrum_test
