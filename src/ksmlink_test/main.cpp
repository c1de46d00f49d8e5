// Link initialisation program of the tests. Called as a link program is:
//   ksmlink_test <command> <datum> <projection> <type> <units> <rotation> <top-left x> <y>
//                <bottom-right x> <y> <width> <height> <dpi across> <dpi down> <parameters>
// The parameter string says what to do:
//   reply TEXT        print TEXT as the reply line and exit 0
//   fail CODE TEXT    print TEXT as a reply line would be and write it to the error stream,
//                     then exit with CODE
//   hang              never answer
//   linger TEXT       print TEXT, then never end
//   echo              reply with the space and corners it was given, then its other arguments
//   spew COUNT        print COUNT bytes
//   args ...          print each argument as a PostScript comment line "% <n> <argument>"
//   env NAME ...      print "% NAME=<value>", or "% NAME unset"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char **argv) {
    if (argc < 16)
        return 64;
    std::string p = argv[15];
    auto rest = [&p](size_t skip) { return p.size() > skip ? p.substr(skip) : std::string(); };
    if (p.rfind("reply ", 0) == 0) {
        std::printf("%s\n", rest(6).c_str());
        return 0;
    }
    if (p.rfind("fail ", 0) == 0) {
        char *end = nullptr;
        long code = std::strtol(p.c_str() + 5, &end, 10);
        const char *text = end && *end == ' ' ? end + 1 : "";
        std::printf("%s\n", text);
        std::fprintf(stderr, "%s", text);
        return static_cast<int>(code);
    }
    if (p == "hang" || p.rfind("linger ", 0) == 0) {
        if (p != "hang") {
            std::printf("%s\n", rest(7).c_str());
            std::fflush(stdout);
        }
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    if (p == "echo") {
        std::string line = "echo";
        for (int i : {2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 11, 12, 13, 14})
            line += std::string(" \"") + argv[i] + "\"";
        std::printf("%s\n", line.c_str());
        return 0;
    }
    if (p.rfind("args", 0) == 0) {
        for (int i = 1; i < argc; ++i)
            std::printf("%% %d %s\n", i, argv[i]);
        return 0;
    }
    if (p.rfind("env ", 0) == 0) {
        const std::string name = p.substr(
            4, p.find(' ', 4) == std::string::npos ? std::string::npos : p.find(' ', 4) - 4);
        const char *value = std::getenv(name.c_str());
        if (value != nullptr)
            std::printf("%% %s=%s\n", name.c_str(), value);
        else
            std::printf("%% %s unset\n", name.c_str());
        return 0;
    }
    if (p.rfind("spew ", 0) == 0) {
        long n = std::strtol(p.c_str() + 5, nullptr, 10);
        for (long i = 0; i < n; ++i)
            std::putchar('x');
        return 0;
    }
    return 65;
}
