// A stand-in link runner for the display engine's tests. It logs its command line and every
// line it reads; at "LINK_GO_BS" it draws, for each queued argument line, a box in the link's
// colour through the suite's interpreter (gsnt) into the window's shared bitmap named by its
// arguments (replaying the line's cache file when it exists, else writing the drawing to it),
// then answers "LINK_END".
//   KSM_FAKE_DLRUNNER_LOG   file that receives "pid N", each argument in brackets and each
//                           input line
//   KSM_FAKE_DLRUNNER_MODE  draw (the default); ignore_term (draw, ignore the end request and
//                           stay after the end of the input);
//                           fail (at "LINK_GO_BS": an error text, then exit 1); silent (read,
//                           never answer); exit (an error text, then exit 3 without reading)
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/gs_control.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The box every link draws, in the link's colour ("0 setgray" after the colour set-up).
const char *const kBox = "4 5 21 13 rectfill\n";

std::string mode() {
    const char *m = std::getenv("KSM_FAKE_DLRUNNER_MODE");
    return m != nullptr ? m : "draw";
}

void log_line(const std::string &text) {
    const char *path = std::getenv("KSM_FAKE_DLRUNNER_LOG");
    if (path == nullptr)
        return;
    std::ofstream out(path, std::ios::app);
    out << text << "\n";
}

struct Link {
    bool true_colour = false;
    int red = 0, green = 0, blue = 0;
    std::string cache;
};

// Fields 18 to 22 follow the line's last double quote.
bool parse_line(const std::string &line, Link &link) {
    const size_t quote = line.rfind('"');
    if (quote == std::string::npos)
        return false;
    std::istringstream tail(line.substr(quote + 1));
    long id = 0;
    if (!(tail >> link.red >> link.green >> link.blue >> id >> link.cache))
        return false;
    link.true_colour = line.rfind("TRUECOLOR ", 0) == 0;
    return true;
}

int draw(const std::vector<std::string> &args, const std::vector<Link> &links) {
    KsmGsInfo info{};
    info.pid = -1;
    info.in_fd = info.out_fd = info.err_fd = -1;
    info.display_name = strsave(args[1].c_str());
    info.window_id = std::atol(args[2].c_str());
    info.backing_id = std::atol(args[3].c_str());
    info.area_x0 = std::atoi(args[4].c_str());
    info.area_y0 = std::atoi(args[5].c_str());
    info.area_x1 = std::atoi(args[6].c_str());
    info.area_y1 = std::atoi(args[7].c_str());
    info.dpi_x = std::atof(args[8].c_str());
    info.dpi_y = std::atof(args[9].c_str());
    info.width = std::atoi(args[10].c_str());
    info.height = std::atoi(args[11].c_str());
    if (ksmgs_startup_gs(&info, 1) != 0) {
        std::fprintf(stderr, "fake dl_runner: the interpreter could not be started\n");
        safe_free(info.display_name);
        return 1;
    }
    int rc = ksmgs_send_gs_preview(info.in_fd, &info);
    for (const Link &link : links) {
        if (rc == 0)
            rc = ksmgs_send_link_start(
                info.in_fd, link.true_colour ? 1 : 0, static_cast<unsigned char>(link.red),
                static_cast<unsigned char>(link.green), static_cast<unsigned char>(link.blue));
        std::string postscript = kBox;
        std::ifstream cached(link.cache, std::ios::binary);
        if (cached) {
            postscript.assign(std::istreambuf_iterator<char>(cached), {});
            log_line("replayed " + link.cache);
        } else {
            std::ofstream(link.cache, std::ios::binary) << postscript;
        }
        if (rc == 0)
            rc = ksmgs_write(info.in_fd, postscript.data(), postscript.size());
    }
    if (rc == 0)
        rc = ksmgs_send_gs_postview(info.in_fd, 1);
    close(info.in_fd);
    info.in_fd = -1;
    int status = -1;
    KSM_waitpid(info.pid, &status, 60);
    for (int fd : {info.out_fd, info.err_fd})
        if (fd >= 0)
            close(fd);
    safe_free(info.display_name);
    if (rc != 0 || status != 0) {
        std::fprintf(stderr, "fake dl_runner: the interpreter failed (%d)\n", status);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const std::string how = mode();
    if (how == "ignore_term")
        std::signal(SIGTERM, SIG_IGN);
    std::vector<std::string> args(argv, argv + argc);
    log_line("pid " + std::to_string(getpid()));
    for (int i = 1; i < argc; ++i)
        log_line("[" + args[static_cast<size_t>(i)] + "]");
    if (argc != 14) {
        std::fprintf(stderr, "fake dl_runner: %d arguments\n", argc - 1);
        return 1;
    }
    if (how == "exit") {
        std::fprintf(stderr, "fake dl_runner: gone\n");
        return 3;
    }
    std::vector<Link> links;
    bool expect_line = false;
    for (std::string line; std::getline(std::cin, line);) {
        log_line(line);
        if (expect_line) {
            expect_line = false;
            Link link;
            if (!parse_line(line, link)) {
                std::fprintf(stderr, "fake dl_runner: bad argument line\n");
                return 1;
            }
            links.push_back(link);
        } else if (line == "LINK_ARGS") {
            expect_line = true;
        } else if (line == "LINK_GO_BS") {
            if (how == "fail") {
                std::fprintf(stderr, "fake dl_runner: cannot draw the links\n");
                return 1;
            }
            if (how == "silent")
                continue;
            if (draw(args, links) != 0)
                return 1;
            links.clear();
            std::fputs("LINK_END\n", stdout);
            std::fflush(stdout);
        }
    }
    while (how == "ignore_term")
        pause();
    return 0;
}
