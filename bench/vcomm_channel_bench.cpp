// The channel reader against a plain read of the same bytes: 10^6 progress messages (each a
// 4-byte length and "COMPLETE: <n>\n" with its NUL) written into a pipe by another thread, and
// read from the non-blocking pipe either by the channel reader, which cuts and delivers every
// message, or by read() into a buffer. Prints the ratio of the read's time to the reader's.
#include "ratio_reporter.h"
#include "vcomm_frame.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kMessages = 1000000;

const std::string &stream() {
    static const std::string s = [] {
        std::string out;
        char line[32];
        for (int k = 0; k < kMessages; ++k) {
            int n = std::snprintf(line, sizeof line, "COMPLETE: %d\n", k % 101) + 1;
            unsigned char h[4];
            ksmguig::vcomm_encode_length(n, h);
            out.append(reinterpret_cast<char *>(h), 4);
            out.append(line, std::size_t(n));
        }
        return out;
    }();
    return s;
}

// Runs consume(fd) on the read end while a thread writes the stream into the pipe.
template <class F> void through_pipe(F consume) {
    int p[2];
    if (pipe(p) != 0)
        std::abort();
    fcntl(p[0], F_SETFL, O_NONBLOCK);
    fcntl(p[0], F_SETPIPE_SZ, 1 << 20);
    std::thread writer([&] {
        const std::string &s = stream();
        std::size_t done = 0;
        while (done < s.size()) {
            ssize_t n =
                write(p[1], s.data() + done, std::min<std::size_t>(s.size() - done, 1 << 16));
            if (n < 0)
                std::abort();
            done += std::size_t(n);
        }
        close(p[1]);
    });
    consume(p[0]);
    writer.join();
    close(p[0]);
}

void wait_readable(int fd) {
    pollfd pf{fd, POLLIN, 0};
    poll(&pf, 1, -1);
}

void BM_ChannelReader(benchmark::State &state) {
    stream();
    for (auto _ : state) {
        long messages = 0, percent = 0;
        through_pipe([&](int fd) {
            ksmguig::VcommReader reader;
            for (;;) {
                auto st = reader.drain(fd, [&](char *data, int) {
                    ++messages;
                    percent += data[10]; // what a handler looks at
                });
                if (st == ksmguig::VcommReader::Status::Ended)
                    break;
                if (st == ksmguig::VcommReader::Status::Failed)
                    std::abort();
                if (st == ksmguig::VcommReader::Status::Open)
                    wait_readable(fd);
            }
        });
        if (messages != kMessages)
            std::abort();
        benchmark::DoNotOptimize(percent);
    }
    state.SetBytesProcessed(long(state.iterations()) * long(stream().size()));
}

void BM_PlainRead(benchmark::State &state) {
    stream();
    std::string buf(1 << 16, '\0');
    for (auto _ : state) {
        std::size_t total = 0;
        through_pipe([&](int fd) {
            for (;;) {
                ssize_t n = read(fd, buf.data(), buf.size());
                if (n > 0) {
                    total += std::size_t(n);
                    benchmark::DoNotOptimize(buf.data());
                } else if (n == 0) {
                    break;
                } else {
                    wait_readable(fd);
                }
            }
        });
        if (total != stream().size())
            std::abort();
    }
    state.SetBytesProcessed(long(state.iterations()) * long(stream().size()));
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("channel", BM_ChannelReader)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("read", BM_PlainRead)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("channel"), anchor = reporter.time_of("read");
    if (ours > 0 && anchor > 0)
        std::printf("\nratio channel/read = %.2f (read time / channel time)\n", anchor / ours);
    benchmark::Shutdown();
    return 0;
}
