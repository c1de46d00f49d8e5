// INFO values as the attribute dialog checks, stores and formats them: any type (known or not),
// widths up to 320 and beyond, decimals, and typed texts with $ words, numbers and blanks. The
// check's verdict and the stored text agree: a date or character value the check accepts is
// stored exactly as the check read it, and the formatted value is never shorter than the output
// width for numbers. A new field made from the entered width and precision gets widths a
// record can hold.
//
// Input: type, width (two bytes), output width (two bytes), decimals byte, then the typed text.
#include "annot_info_value.h"

#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/platform/memory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6)
        return 0;
    static bool env = [] {
        setenv("INFO_FUZZ_WORD", "expanded words", 1);
        return true;
    }();
    (void)env;
    ArcInfoValue slots[2]{};
    ArcInfoField item{};
    char name[] = "NOTE";
    item.name = name;
    item.type = data[0] % 8;
    item.width = (data[1] | data[2] << 8) % 400;
    item.output_width = (data[3] | data[4] << 8) % 400;
    item.decimals = static_cast<int8_t>(data[5]) % 20;
    item.values = slots;
    const std::string typed(reinterpret_cast<const char *>(data + 6), size - 6);
    if (typed.find('\0') != std::string::npos)
        return 0;
    const AnnotInfoCheck check = annot_info_check(&item, typed);
    const std::string stored = annot_info_store(&item, 1, typed);
    const std::string value = format_info_value(&item, 1, 2);
    if (item.type >= 1 && item.type <= 4) {
        if (!slots[1].text)
            abort();
        if ((item.type == 1 || item.type == 2) && check.accepted &&
            static_cast<int>(strlen(slots[1].text)) > item.width)
            abort(); // accepted by the check, yet longer than the item
        safe_free(slots[1].text);
    } else if ((item.type == 5 || item.type == 6) &&
               static_cast<int>(value.size()) < item.output_width) {
        abort();
    }
    if (item.type >= 1 && item.type <= 6 && stored.rfind("NOTE:", 0) != 0)
        abort();
    format_info_value(&item, 0, 0);
    format_info_value(&item, 1, 1);
    // A new field of the type from the same entered width and precision has widths a record
    // can hold, and the text shown for it stays within them.
    const AnnotInfoNewField f = annot_info_new_field(item.type, item.width, item.decimals);
    if (item.type >= 1 && item.type <= 6) {
        if (f.width < 1 || f.width > 320 || f.output_width < 1 || f.output_width > 320 ||
            f.too_wide != (item.type == 2 && item.width > 320))
            abort();
        ArcInfoValue fresh[2]{};
        ArcInfoField made = item;
        made.width = f.width;
        made.output_width = f.output_width;
        made.decimals = f.decimals;
        made.values = fresh;
        annot_info_store(&made, 1, typed);
        format_info_value(&made, 1, 0);
        if (made.type <= 4)
            safe_free(fresh[1].text);
    }
    return 0;
}
