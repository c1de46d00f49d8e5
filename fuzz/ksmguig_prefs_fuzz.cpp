// Feeds arbitrary preference texts to the readers of the last-path table, of rectangles with
// their screen size and of window geometry strings, and checks what comes back: the table reads
// back from its own text unchanged, a rectangle written on its own screen reads back as it was,
// a geometry reads at most four fields.
#include "ksmguig/prefs.h"
#include "pref_text.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5)
        return 0;
    int screen_w = (data[1] << 8 | data[2]) - 1; // -1 to 65534
    int screen_h = (data[3] << 8 | data[4]) - 1;
    std::string text(reinterpret_cast<const char *>(data + 5), size - 5);
    switch (data[0] % 3) {
    case 0: {
        auto table = ksmguig::lastdir_parse(text.c_str());
        for (const auto &[ext, path] : table)
            if (ext.empty() || path.empty() || ext.find('\n') != std::string::npos ||
                path.find('\n') != std::string::npos)
                std::abort();
        if (ksmguig::lastdir_parse(ksmguig::lastdir_format(table).c_str()) != table)
            std::abort();
        break;
    }
    case 1: {
        vrect r{1, 2, 3, 4};
        if (!ksmguig::pref_parse_rect(text.c_str(), &r, screen_w, screen_h)) {
            if (r.x != 1 || r.y != 2 || r.w != 3 || r.h != 4)
                std::abort(); // a failed read leaves the rectangle alone
            break;
        }
        // What is written on a screen reads back unchanged on the same screen.
        vrect back{0, 0, 0, 0};
        std::string again = ksmguig::pref_format_rect(r, screen_w, screen_h);
        if (!ksmguig::pref_parse_rect(again.c_str(), &back, screen_w, screen_h) || back.x != r.x ||
            back.y != r.y || back.w != r.w || back.h != r.h)
            std::abort();
        break;
    }
    default: {
        vrect r{10, 20, 30, 40};
        int fields = ksmguig::geometry_apply(text.c_str(), &r, screen_h);
        if (fields < 0 || fields > 4)
            std::abort();
        if (fields == 0 && (r.x != 10 || r.y != 20 || r.w != 30 || r.h != 40))
            std::abort();
        (void)ksmguig::pref_parse_int(text.c_str());
        break;
    }
    }
    return 0;
}
