// dl_pstext: today's date and time as a text as high as the item, made smaller when it would be
// wider than the item. The arguments are not read.
#include <cstdio>
#include <ctime>
#include <string>

int main() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = "";
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
    const std::string date = text;
    std::printf("%%!PS-Adobe-10\n%%\n/FS HeightI def\n%% %s\n"
                "/Helvetica findfont FS scalefont setfont\n"
                "/width (%s) stringwidth pop def\n\n"
                "width WidthI gt\n{\n/FS FS WidthI width div mul def\n"
                "/Helvetica findfont FS scalefont setfont\n} if\n"
                "FontColor setrgbcolor\n0 0 moveto\n(%s) show\nshowpage\n",
                date.c_str(), date.c_str(), date.c_str());
    std::fflush(stdout);
    return 0;
}
