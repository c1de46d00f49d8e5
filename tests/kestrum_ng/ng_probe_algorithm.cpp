// The algorithm commands of ng_probe (see ng_probe.cpp for the others):
//   rgb SOURCE W H [TLX TLY BRX BRY] OUT   the algorithm of SOURCE (an algorithm or any
//                                          dataset) read at the view, or at its full extents,
//                                          as raw blue, green, red bytes
//   argb SOURCE W H [TLX TLY BRX BRY] ALPHA OUT   the same as raw 32-bit words
//   unread SOURCE                          a line read without BeginRead: "read N TEXT"
//   default DATASET OUT.alg                the default algorithm of a dataset, saved
//   add ALG_OR_DATASET... OUT.alg          the first loaded, the others added; "extents
//                                          TLX TLY BRX BRY"
//   remove ALG NAME... OUT.alg             "surfaces S layers L" left
//   save ALG NAME                          "save N"
//   worldfile HDR IMAGE                    "worldfile PATH", or "worldfile none"
//   worldext EXT                           the world file's extension
//   gohist ALG W H                         "status P" per progress report, then "histogram K
//                                          n0 ... n255" for the first transform of layer K
//   contrast C B                           the points of the curve, "x y" pairs on one line
//   threads                                a timer and a worker: "before-start N",
//                                          "first-call MS", "after-stop N", "worker-stop MS",
//                                          "tasks-left N"

#include "kestrum_ng/ksm_affine.h"
#include "kestrum_ng/ksm_algorithm.h"
#include "kestrum_ng/ksm_file_name.h"
#include "kestrum_ng/ksm_threads.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The number comes first and the text follows after a space only when there is some, so an error
// without a message prints as the bare number, with no trailing space.
std::string describe_error(CKSMError &error) {
    std::string text = std::to_string(error.GetErrorNumber());
    const CKSMString *message = error.GetErrorMessage();
    if (message != nullptr && !message->GetStdString().empty())
        text += " " + message->GetStdString();
    return text;
}

// Prints the reason itself when the load fails, so callers just return 1 and add no line of their
// own.
bool load(CKSMAlgorithm &algorithm, const char *name) {
    CKSMError error = algorithm.Load(CKSMString(name));
    if (!error.Success()) {
        std::printf("load %s\n", describe_error(error).c_str());
        return false;
    }
    return true;
}

// True only when strtod consumed the whole text: "12x" stops at the x and fails, and an empty
// string fails because nothing was consumed. out is overwritten even on failure, so callers must
// test the result before using it.
bool number(const char *text, double &out) {
    char *end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// rgb and argb: SOURCE W H [TLX TLY BRX BRY] [ALPHA] OUT
int run_read(int argc, char **argv, bool argb) {
    // argc counts the program's name and the command too: rgb SOURCE W H OUT makes 6, and ALPHA
    // makes it 7. The optional view adds four, so 10 or 11 are the only other counts accepted.
    const int fixed = argb ? 7 : 6;
    if (argc != fixed && argc != fixed + 4)
        return 2;
    double w = 0, h = 0;
    // Sizes below 1 are refused here, before the casts to unsigned further down. A fraction passes
    // and is cut there, so 2.7 reads as 2.
    if (!number(argv[3], w) || !number(argv[4], h) || w < 1 || h < 1)
        return 2;
    CKSMAlgorithm algorithm;
    if (!load(algorithm, argv[2]))
        return 1;
    CKSMDSCoord topLeft, bottomRight;
    // Without a view on the command line the corners come from the algorithm's own extents, and a
    // failure to get them ends the command without a message.
    if (argc == fixed + 4) {
        double v[4];
        for (int i = 0; i < 4; ++i)
            if (!number(argv[5 + i], v[i])) // after SOURCE W H
                return 2;
        topLeft.Set(v[0], v[1]);
        bottomRight.Set(v[2], v[3]);
    } else if (!algorithm.GetMaxExtents(topLeft, bottomRight, false).Success()) {
        return 1;
    }
    double alpha = 0;
    // ALPHA is counted from the end of the arguments, just before OUT, so the index holds with or
    // without the four view numbers.
    if (argb && !number(argv[argc - 2], alpha))
        return 2;
    const auto width = static_cast<unsigned>(w), height = static_cast<unsigned>(h);
    CKSMError error = algorithm.BeginRead(width, height, topLeft, bottomRight,
                                          CellType_Unsigned8BitInteger, false);
    if (!error.Success()) {
        std::printf("begin %s\n", describe_error(error).c_str());
        return 1;
    }
    // Opened only after BeginRead succeeded, because "wb" empties an existing OUT: a source that
    // can't be read at this view leaves the old file alone.
    FILE *out = std::fopen(argv[argc - 1], "wb");
    if (out == nullptr)
        return 1;
    // Each buffer holds one line and is reused for all of them. A width of 4 needs 12 bytes here
    // and 4 words in the other, and only the one for the chosen command is filled.
    std::vector<unsigned char> rgb(width * 3);
    std::vector<unsigned int> words(width);
    for (unsigned line = 0; line < height; ++line) {
        // The read calls take no line number: the lines are asked for one after another and
        // written in that order. width and height must therefore be the values given to BeginRead.
        error = argb ? algorithm.ReadLineARGB(words.data(), static_cast<unsigned char>(alpha))
                     : algorithm.ReadLineRGB(rgb.data());
        // A failure names the line it happened on, counted from 0, and leaves in OUT the lines
        // written before it.
        if (!error.Success()) {
            std::printf("read %u %s\n", line, describe_error(error).c_str());
            std::fclose(out);
            return 1;
        }
        if (argb)
            std::fwrite(words.data(), 4, width, out);
        else
            std::fwrite(rgb.data(), 1, rgb.size(), out);
    }
    algorithm.EndRead();
    // fclose writes out what is still buffered, so a failure at that point has to reach the exit
    // status.
    return std::fclose(out) == 0 ? 0 : 1;
}

int run_unread(const char *source) {
    CKSMAlgorithm algorithm;
    if (!load(algorithm, source))
        return 1;
    unsigned char line[16];
    // BeginRead is left out on purpose of the command, and the error that comes back is the result
    // to print. The status is 0 whatever the read reports.
    CKSMError error = algorithm.ReadLineRGB(line);
    std::printf("read %s\n", describe_error(error).c_str());
    return 0;
}

int run_default(const char *dataset, const char *out) {
    CKSMAlgorithm algorithm;
    CKSMError error = algorithm.CreateAlgorithmFromDatasetFile(CKSMString(dataset));
    // One variable carries the outcome of both steps: Save is skipped when the creation failed,
    // and the line printed below then shows the creation's error, otherwise Save's.
    if (error.Success())
        error = algorithm.Save(CKSMString(out));
    std::printf("default %s\n", describe_error(error).c_str());
    return error.Success() ? 0 : 1;
}

int run_add(int argc, char **argv) {
    // Four arguments are enough: with add ALG OUT.alg the loop below has nothing to add, and the
    // algorithm is saved as loaded.
    if (argc < 4)
        return 2;
    CKSMAlgorithm algorithm;
    if (!load(algorithm, argv[2]))
        return 1;
    // The last argument is the output name, so the loop stops short of it. The first dataset that
    // can't be added ends the command before anything is saved.
    for (int i = 3; i < argc - 1; ++i) {
        CKSMString name(argv[i]);
        CKSMError error = algorithm.AddDataset(name);
        if (!error.Success()) {
            std::printf("add %s\n", describe_error(error).c_str());
            return 1;
        }
    }
    double a = 0, b = 0, c = 0, d = 0;
    CKSMError error = algorithm.GetMaxExtents(a, b, c, d, true);
    if (!error.Success())
        return 1;
    std::printf("extents %.10f %.10f %.10f %.10f\n", a, b, c, d);
    error = algorithm.Save(CKSMString(argv[argc - 1]));
    return error.Success() ? 0 : 1;
}

int run_remove(int argc, char **argv) {
    // Unlike add, this needs at least one NAME between the algorithm and the output.
    if (argc < 5)
        return 2;
    CKSMAlgorithm algorithm;
    if (!load(algorithm, argv[2]))
        return 1;
    // A failed removal is printed and the loop goes on, so there is one "remove" line per NAME.
    // The exit status depends on the final Save alone.
    for (int i = 3; i < argc - 1; ++i) {
        CKSMError error = algorithm.RemoveDataset(CKSMString(argv[i]));
        std::printf("remove %s\n", describe_error(error).c_str());
    }
    std::printf("surfaces %u layers %u\n", algorithm.GetNumberSurfaces(),
                algorithm.GetNumberLayers());
    return algorithm.Save(CKSMString(argv[argc - 1])).Success() ? 0 : 1;
}

int run_save(const char *source, const char *name) {
    CKSMAlgorithm algorithm;
    if (!load(algorithm, source))
        return 1;
    // The error number is the result of the command, so a failed save still exits with 0. Only a
    // failed load gives 1.
    CKSMError error = algorithm.Save(CKSMString(name));
    std::printf("save %d\n", error.GetErrorNumber());
    return 0;
}

int run_worldfile(const char *header, const char *image) {
    CKSMDatasetHeader h;
    CKSMError error = h.Load(CKSMString(header));
    if (!error.Success()) {
        std::printf("load %s\n", describe_error(error).c_str());
        return 1;
    }
    CKSMAffineTransform transform;
    // A header without an affine transform is an ordinary answer and not a failure: it prints
    // "none", writes no file and exits with 0.
    if (!h.GetAffineTransform(transform)) {
        std::printf("worldfile none\n");
        return 0;
    }
    const CKSMString path(image);
    // The world file takes the image's path with its extension replaced by one derived from the
    // image's own extension. The header's path plays no part in the name.
    CKSMString name = CKSMFileName::GetPathWithoutFileExt(path, u'.', false);
    name += CKSMAffineTransform::CreateWorldFileExtBasedOnImageFileExt(
        CKSMFileName::GetFileExt(path, u'.', false));
    if (!h.WriteWorldFile(name))
        return 1;
    std::printf("worldfile %s\n", name.GetCStr());
    return 0;
}

// Status and error texts go to standard output as they arrive, so the progress lines stand before
// the histograms. Messages are dropped, which keeps them out of the output.
class PrintingClient : public IKSMStatusClient {
  public:
    bool OnStatus(unsigned char percent, CKSMString &) override {
        std::printf("status %d\n", percent);
        return true;
    }
    bool OnMessage(CKSMString &) override { return true; }
    bool OnError(CKSMString &text) override {
        std::printf("error %s\n", text.GetCStr());
        return true;
    }
};

int run_gohist(const char *source, const char *w, const char *h) {
    CKSMAlgorithm algorithm;
    if (!load(algorithm, source))
        return 1;
    PrintingClient client;
    CKSMError error = algorithm.GoAlgorithm(std::atoi(w), std::atoi(h), &client);
    if (!error.Success()) {
        std::printf("go %s\n", describe_error(error).c_str());
        return 1;
    }
    // k numbers the layers from 1 across all surfaces without starting again: with 3 layers in the
    // first surface, the first layer of the second is 4.
    int k = 0;
    for (Surface *s = algorithm.Ptr()->surfaces; s != nullptr; s = s->next)
        for (Stream *layer = s->streams; layer != nullptr; layer = layer->next) {
            // Counted before the skip below, so a layer without a histogram leaves a gap in the
            // printed numbers and the others keep theirs.
            ++k;
            const Transform *t = layer->transforms;
            if (t == nullptr || t->histogram == nullptr)
                continue;
            std::printf("histogram %d", k);
            for (int bin = 0; bin < KSM_HISTOGRAM_BINS; ++bin)
                std::printf(" %d", t->histogram->Bins[bin]);
            std::printf("\n");
        }
    return 0;
}

int run_contrast(const char *c, const char *b) {
    double contrast = 0, brightness = 0;
    if (!number(c, contrast) || !number(b, brightness))
        return 2;
    CKSMTransform t;
    // The transform is created as linear over 0 to 255 and then adjusted over the same range. The
    // second call is reached only if the first succeeded.
    if (!t.Create(Transform_Linear, 0, 255).Success() ||
        !t.UpdateContrastBrightness(contrast, brightness, 0, 255))
        return 1;
    const LinearDef *def = transform_lineardef(t.GetPtr());
    // A transform without a linear definition prints an empty line and still exits with 0. The
    // separator is left out before the first pair, so points (0, 0) and (255, 255) would print as
    // "0 0 255 255".
    for (int i = 0; def != nullptr && i < def->NumberOfPoints; ++i)
        std::printf("%s%.10g %.10g", i ? " " : "", def->Points[i].x, def->Points[i].y);
    std::printf("\n");
    return 0;
}

// Linux keeps one entry per thread of the process in this directory, the main thread included.
// run_threads therefore uses the difference between two counts.
int tasks() {
    int n = 0;
    for ([[maybe_unused]] const auto &entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

using Clock = std::chrono::steady_clock;

class CountingTimer : public CKSMTimer {
  public:
    CountingTimer() : CKSMTimer(200, false, nullptr, 100) {}
    // Stop is called here because calls, first and the OnTimer override still exist at this point.
    // By the time the base destructor runs they are gone.
    ~CountingTimer() override { CKSMThread::Stop(); }
    // Atomic because OnTimer runs on the timer's thread while run_threads polls the count.
    std::atomic<int> calls{0};
    std::atomic<int64_t> first{0}; // ns since the epoch of the clock
  protected:
    void OnTimer(void *) override {
        // fetch_add returns the count before the addition, so exactly one call sees 0 and records
        // the time.
        if (calls.fetch_add(1) == 0)
            first.store(Clock::now().time_since_epoch().count());
    }
};

class Worker : public CKSMThread {
  public:
    // Stops the thread while the Work override is still in place, for the same reason as in
    // CountingTimer.
    ~Worker() override { CKSMThread::Stop(); }

  protected:
    void Work(void *) override {
        while (Run())
            Sleep(10);
    }
};

int run_threads() {
    // Taken before the timer and the worker exist, as the base for "tasks-left".
    const int before = tasks();
    {
        CountingTimer timer;
        // The timer is constructed but not started, so a call during this half second would show
        // up as a count other than 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::printf("before-start %d\n", timer.calls.load());
        const auto start = Clock::now();
        timer.Start();
        // Polls every millisecond for the first call and gives up after five seconds, so a timer
        // that never fires can't hang the command.
        while (timer.calls.load() == 0 && Clock::now() - start < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto first = Clock::time_point(Clock::duration(timer.first.load()));
        std::printf(
            "first-call %lld\n",
            static_cast<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(first - start).count()));
        timer.Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(150)); // a call under way ends
        // The base is read after the pause: if a call under way at Stop raises the count from 3 to
        // 4, the base is 4 and only later calls are reported.
        const int stopped = timer.calls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        std::printf("after-stop %d\n", timer.calls.load() - stopped);

        Worker worker;
        if (!worker.Start(nullptr, CKSMThread::PriorityNormal, false))
            return 1;
        // Gives the worker time to enter its loop, so that the duration below is that of stopping
        // a running thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto asked = Clock::now();
        worker.Stop();
        std::printf("worker-stop %lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked)
                            .count()));
    }
    // Counted after the block has destroyed the worker and the timer, so a difference of 0 means
    // that neither left a thread behind.
    std::printf("tasks-left %d\n", tasks() - before);
    return 0;
}

} // namespace

// -1 when the command is not one of these.
int run_algorithm_command(int argc, char **argv) {
    // argv[1] is read before argc is looked at, so the caller must have made sure that there is a
    // command.
    const std::string command = argv[1];
    if (command == "rgb")
        return run_read(argc, argv, false);
    if (command == "argb")
        return run_read(argc, argv, true);
    // Commands with a fixed number of arguments match only with that number, and a wrong count
    // ends in -1 like an unknown word. rgb, argb, add and remove check their own count and return
    // 2.
    if (command == "unread" && argc == 3)
        return run_unread(argv[2]);
    if (command == "default" && argc == 4)
        return run_default(argv[2], argv[3]);
    if (command == "add")
        return run_add(argc, argv);
    if (command == "remove")
        return run_remove(argc, argv);
    if (command == "save" && argc == 4)
        return run_save(argv[2], argv[3]);
    if (command == "worldfile" && argc == 4)
        return run_worldfile(argv[2], argv[3]);
    if (command == "worldext" && argc == 3) {
        std::printf("%s\n",
                    CKSMAffineTransform::CreateWorldFileExtBasedOnImageFileExt(CKSMString(argv[2]))
                        .GetCStr());
        return 0;
    }
    if (command == "gohist" && argc == 5)
        return run_gohist(argv[2], argv[3], argv[4]);
    if (command == "contrast" && argc == 4)
        return run_contrast(argv[2], argv[3]);
    if (command == "threads" && argc == 2)
        return run_threads();
    return -1;
}
