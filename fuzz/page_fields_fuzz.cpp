// The page set-up model driven by typed texts: lengths, scales and content extents typed into
// the fields, then operations of the fuzzer's choosing in every constraint mode; nothing that
// the model stores or applies may be anything but a finite number.
#include "page_model.h"

#include "kestrum/records/algorithm.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for the dialog behind the model: texts and menu choices live in two maps, so what the
// model writes it can read back. The fuzz loop sets answer, device and the view members before an
// operation, and the overrides only hand them out. A key not set yet reads as an empty text or
// menu index 0, because operator[] creates it.
class Fields : public PageFields {
  public:
    std::map<std::string, std::string> texts;
    std::map<std::string, int> menus;
    int answer = 0;
    std::string text(const char *f) override { return texts[f]; }
    void set_text(const char *f, const std::string &t) override { texts[f] = t; }
    int menu(const char *n) override { return menus[n]; }
    void set_menu(const char *n, int i) override { menus[n] = i; }
    void warning(const std::string &, bool) override {}
    int choose(const std::string &, const std::string &, const std::string &) override {
        return answer;
    }
    // The hardcopy device and the current window: of the fuzzer's choosing.
    Hardcopyinfo device{};
    const Hardcopyinfo *hardcopy() override { return &device; }
    Dscoord view_tl{}, view_br{};
    int32_t window_constraint = 0;
    // Gives out a newly made Algorithm carrying the window's corners and constraint, and this
    // class keeps no pointer to it. On failure the corners are left unset, so they count only
    // after true.
    bool current_window(Algorithm **copy, Dscoord *tl, Dscoord *br) override {
        if (df_algorithm(copy) != 0 || !*copy)
            return false;
        (*copy)->pagesize.PageConstraint = window_constraint;
        (*copy)->TopLeftCorner = view_tl;
        (*copy)->BottomRightCorner = view_br;
        *tl = view_tl;
        *br = view_br;
        return true;
    }
};

// Aborts on NaN and on either infinity, which makes the fuzzer keep the input.
void check(double v) {
    if (!std::isfinite(v))
        abort();
}

void check_state(const PageSetupState &s) {
    for (double v : {s.scale, s.max_scale, s.previous_scale, s.top, s.bottom, s.left, s.right,
                     s.width, s.height})
        check(v);
}

const char *const kFields[] = {"page_width",  "page_height",  "border_top", "border_bottom",
                               "border_left", "border_right", "scale"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Lines: the first ones are typed into the fields in order, then four extents, then each
    // byte of the rest is an operation.
    std::vector<std::string> lines;
    size_t at = 0;
    // At most twelve lines are taken, and the operations begin after the twelfth newline. A
    // shorter input therefore runs none; if its last line lacks a newline, at ends as size + 1.
    while (at < size && lines.size() < 12) {
        const uint8_t *nl = static_cast<const uint8_t *>(memchr(data + at, '\n', size - at));
        const size_t end = nl ? static_cast<size_t>(nl - data) : size;
        lines.emplace_back(reinterpret_cast<const char *>(data + at), end - at);
        at = end + 1;
    }
    Fields fields;
    PageModel model(fields);
    Algorithm *alg = nullptr;
    if (df_algorithm(&alg) != 0 || !alg)
        return 0;
    double ext[4] = {0, 0, 2000, 1000};
    for (int i = 0; i < 4 && 7 + i < static_cast<int>(lines.size()); i++)
        ext[i] = strtod(lines[static_cast<size_t>(7 + i)].c_str(), nullptr);
    alg->pagesize.ContentExtents.TopLeftCorner = {ext[0], ext[1], 0};
    alg->pagesize.ContentExtents.BottomRightCorner = {ext[2], ext[3], 0};
    alg->pagesize.PageWidth = 10;
    alg->pagesize.PageHeight = 10;
    model.pagesize_load_alg(alg);
    // Typed after the load, so nothing the load writes can replace them. The model is not told; it
    // sees a text only when it asks for it.
    for (size_t i = 0; i < 7 && i < lines.size(); i++)
        fields.texts[kFields[i]] = lines[i];
    check_state(model.state);
    for (size_t i = at < size ? at : size; i < size; i++) {
        const uint8_t op = data[i];
        fields.answer = op >> 6;
        // One byte gives both operation and argument: 18 is operation 0 with 18 >> 4 = 1 as the
        // mode.
        switch (op % 18) {
        case 0:
            model.page_mode_changed((op >> 4) % 4);
            break;
        case 1:
            model.page_size_changed();
            break;
        case 2:
            model.page_standard_chosen((op >> 4) % 26);
            break;
        case 3:
            model.page_scale_changed();
            break;
        case 4:
            model.border_change_notify((op >> 4) % 5);
            break;
        case 5:
            model.page_recompute();
            break;
        case 6:
            model.page_fix_borders();
            break;
        case 7:
            model.page_max_scale_command();
            break;
        case 8:
            model.page_centre_horizontally();
            break;
        case 9:
            model.page_centre_vertically();
            break;
        case 10:
            // Zero resolutions and sizes are included. Byte 100 gives 150 by 150 dots per inch and
            // 4200 by 1100 dots; byte 10 gives zero for all four.
            fields.device.DotsPerInchAcross = (op >> 4) % 4 * 75.0;
            fields.device.DotsPerInchDown = (op >> 5) % 2 * 150.0;
            fields.device.MaximumDotsAcross = (op >> 4) * 700;
            fields.device.MaximumDotsDown = (op >> 6) * 1100;
            model.page_fit_to_hardcopy();
            break;
        case 11:
            model.page_match_standard();
            break;
        case 12:
            model.metric = !model.metric;
            break;
        case 13: {
            // The pairs are swapped: the default extents give corners (0, 0) and (2000, 2000).
            // Doubling can also carry a huge finite extent to infinity.
            const Dscoord tl{ext[1], ext[0], 0}, br{ext[3] * 2, ext[2], 0};
            model.page_contents_changed(tl, br);
            break;
        }
        case 14:
            fields.view_tl = {ext[(op >> 4) % 4], ext[(op >> 5) % 4], 0};
            fields.view_br = {ext[(op >> 6) % 4] * 3, ext[op % 4], 0};
            fields.window_constraint = (op >> 4) % 4;
            // Bit 16 is also the low bit of the constraint, so a snapshot gets 1 or 3 and a zoom 0
            // or 2.
            if (op & 16)
                model.page_snapshot();
            else
                model.page_contents_from_zoom();
            break;
        case 15:
            if (op & 16)
                model.default_colour_notify();
            else
                model.background_colour_chosen(static_cast<uint16_t>(op * 257),
                                               static_cast<uint16_t>(op * 131), 0);
            break;
        default:
            fields.texts[kFields[(op >> 4) % 7]] =
                lines.empty() ? "" : lines[(op >> 4) % lines.size()];
        }
        // Checked after each operation, so an abort points at the one that spoiled the state.
        check_state(model.state);
    }
    Algorithm *target = nullptr;
    if (df_algorithm(&target) == 0 && target) {
        // Applied to a fresh Algorithm, so the values checked do not come from the one loaded
        // above.
        model.pagesize_apply(target);
        const PageSize &p = target->pagesize;
        for (double v : {p.PageWidth, p.PageHeight, p.TopBorder, p.BottomBorder, p.LeftBorder,
                         p.RightBorder, p.Scale})
            check(v);
        ef_algorithm(target);
    }
    ef_algorithm(alg);
    return 0;
}
