// A wizard page's containers: sized along their rows and columns, scroll bars decided from their
// natural sizes, then tied together edge to edge and solved.
#include "be_wizard_layout.h"

#include "kestrum/util/strings.h"
#include "ksmguig/commands.h"
#include "rovuzu/vrect.h"
#include "rovuzu/vspring.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

// Places wizard containers on a page and derives a file chooser's settings from a list of types.
// be_wizard_layout turns the neighbour names into indices, completes them in both directions, and
// passes the boxes through size_boxes, too_long and the spring solver, each step relying on the
// fields filled by the one before. Names are compared without regard to case throughout the
// layout. Failures come back as false with a message. be_file_chooser_setup stands apart and
// shares no state with the layout.
bool be_wizard_same_name(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return tolower(static_cast<unsigned char>(x)) ==
                      tolower(static_cast<unsigned char>(y));
           });
}

namespace {

// A requested size as whole pixels (sizes beyond a million pixels count as a million).
int pixels(double v) {
    // Written as a negated test so that NaN, which fails every comparison, ends here and does not
    // reach the cast, where it would be undefined.
    if (!(v > -1e6))
        return -1000000;
    if (v > 1e6)
        return 1000000;
    return static_cast<int>(v);
}

int find(const std::vector<BeWizardBox> &boxes, const std::string &name) {
    // An empty name means that no neighbour was given, and must not match a container without a
    // name.
    if (name.empty())
        return -1;
    for (size_t i = 0; i < boxes.size(); i++)
        if (be_wizard_same_name(boxes[i].name, name))
            return static_cast<int>(i);
    return -1;
}

// The containers of c's row (horizontal) or column, c first; false when a walk comes back.
bool walk(const std::vector<BeWizardBox> &boxes, int c, bool horizontal, std::vector<int> &line) {
    auto before = [&](int i) { return horizontal ? boxes[i].left_nb : boxes[i].above_nb; };
    auto after = [&](int i) { return horizontal ? boxes[i].right_nb : boxes[i].below_nb; };
    std::vector<bool> seen(boxes.size(), false);
    seen[static_cast<size_t>(c)] = true;
    line = {c};
    // At the start of a line only the forward pass runs, at its end only the backward one, and in
    // the middle both. seen is shared by the passes, so a ring such as A, B, A is caught as soon
    // as it returns to a container already visited.
    const bool forward = before(c) < 0 || after(c) >= 0;
    const bool backward = after(c) < 0 || before(c) >= 0;
    for (int pass = 0; pass < 2; pass++) {
        if ((pass == 0 && !forward) || (pass == 1 && !backward))
            continue;
        for (int i = pass == 0 ? after(c) : before(c); i >= 0;
             i = pass == 0 ? after(i) : before(i)) {
            if (seen[static_cast<size_t>(i)])
                return false;
            seen[static_cast<size_t>(i)] = true;
            line.push_back(i);
        }
    }
    return true;
}

// Reads the requested sizes and the page area and writes only width and height, so it can run
// again once scroll bars have shrunk the page. A request of -1 means that none was made.
bool size_boxes(std::vector<BeWizardBox> &boxes, const BeWizardPage &page, std::string &message) {
    for (size_t c = 0; c < boxes.size(); c++) {
        for (int axis = 0; axis < 2; axis++) {
            const bool horizontal = axis == 0;
            BeWizardBox &b = boxes[c];
            const double own = horizontal ? b.requested_width : b.requested_height;
            const int area = horizontal ? page.width : page.height;
            const bool alone =
                horizontal ? b.left_nb < 0 && b.right_nb < 0 : b.above_nb < 0 && b.below_nb < 0;
            int size;
            if (alone) {
                size = own != -1.0 ? pixels(own) : area;
            } else {
                std::vector<int> line;
                // Walked even when the container has a size of its own, so that a cycle is always
                // found. too_long and the spring ties come later and can count on lines that end.
                if (!walk(boxes, static_cast<int>(c), horizontal, line)) {
                    message = std::string("Containers connect in a ") +
                              (horizontal ? "horizontal" : "vertical") +
                              " cycle. Container name: " + b.name;
                    return false;
                }
                int unsized = 0;
                long sum = 0;
                for (int i : line) {
                    const double r = horizontal ? boxes[static_cast<size_t>(i)].requested_width
                                                : boxes[static_cast<size_t>(i)].requested_height;
                    if (r == -1.0)
                        unsized++;
                    else
                        sum += pixels(r);
                }
                // Containers without a request share what the others leave: in an area of 500 with
                // one request of 100 and two without, each gets (500 - 100) / 2 = 200. unsized is
                // at least 1 here, since this container is one of them. Requests beyond the area
                // make the share negative.
                size = own != -1.0
                           ? pixels(own)
                           : static_cast<int>(std::trunc(
                                 (static_cast<double>(area) - static_cast<double>(sum)) / unsized));
            }
            (horizontal ? b.width : b.height) = size;
        }
    }
    return true;
}

// Whether some row (or column) of natural sizes is longer than the page.
bool too_long(const std::vector<BeWizardBox> &boxes, bool horizontal, int limit) {
    auto natural = [&](const BeWizardBox &b) {
        const int n = horizontal ? b.natural_width : b.natural_height;
        // A container led by an image may have no natural size yet, so the size given by
        // size_boxes stands in. That is why size_boxes has to run first.
        return n == 0 && b.image_first ? (horizontal ? b.width : b.height) : n;
    };
    for (size_t c = 0; c < boxes.size(); c++) {
        const BeWizardBox &b = boxes[c];
        const int before = horizontal ? b.left_nb : b.above_nb;
        const int after = horizontal ? b.right_nb : b.below_nb;
        // Only the ends of a line start a sum. One in the middle would see just part of it, and
        // the ends cover the whole.
        if (before >= 0 && after >= 0)
            continue;
        long sum = 0;
        std::vector<bool> seen(boxes.size(), false);
        for (int i = static_cast<int>(c); i >= 0 && !seen[static_cast<size_t>(i)];) {
            seen[static_cast<size_t>(i)] = true;
            sum += natural(boxes[static_cast<size_t>(i)]);
            const BeWizardBox &x = boxes[static_cast<size_t>(i)];
            // From the first container the sum runs forwards, from the last one backwards.
            i = before < 0 ? (horizontal ? x.right_nb : x.below_nb)
                           : (horizontal ? x.left_nb : x.above_nb);
        }
        if (sum > limit)
            return true;
    }
    return false;
}

// Ties the containers up to `upto` on one axis (both when axis is 2).
void connect_boxes(vspringdom *dom, const std::vector<vspringdomObject *> &objs,
                   const std::vector<BeWizardBox> &boxes, size_t upto, int axis) {
    for (size_t c = 0; c < upto; c++) {
        const BeWizardBox &b = boxes[c];
        vspringdomObject *o = objs[c];
        // A neighbour may lie beyond upto: it has an object all the same, because Domain adds
        // every box, and just lacks its own ties.
        auto nb = [&](int i) { return i >= 0 ? objs[static_cast<size_t>(i)] : nullptr; };
        if (axis != 1) {
            // A share that came out negative is tied as 0. On each side the container is tied to
            // the facing edge of its neighbour, or, without one, to a null object and the edge of
            // that same side.
            g_connect(dom, o, vspringWIDTH, o, vspringEDGE_RIGHT, 0, b.width > 0 ? b.width : 0, 0);
            g_connect(dom, o, vspringLEFT_OUT, nb(b.left_nb),
                      b.left_nb >= 0 ? vspringEDGE_RIGHT : vspringEDGE_LEFT, 0, 0, 0);
            g_connect(dom, o, vspringRIGHT_OUT, nb(b.right_nb),
                      b.right_nb >= 0 ? vspringEDGE_LEFT : vspringEDGE_RIGHT, 0, 0, b.right_nb < 0);
        }
        if (axis != 0) {
            g_connect(dom, o, vspringHEIGHT, o, vspringEDGE_BOTTOM, 0, b.height > 0 ? b.height : 0,
                      0);
            g_connect(dom, o, vspringTOP_OUT, nb(b.above_nb),
                      b.above_nb >= 0 ? vspringEDGE_BOTTOM : vspringEDGE_TOP, 0, 0, 0);
            g_connect(dom, o, vspringBOTTOM_OUT, nb(b.below_nb),
                      b.below_nb >= 0 ? vspringEDGE_TOP : vspringEDGE_BOTTOM, 0, 0, b.below_nb < 0);
        }
    }
}

struct Domain {
    vspringdom *dom = vspringdomCreate();
    std::vector<vspringdomObject *> objs;
    explicit Domain(std::vector<BeWizardBox> &boxes) {
        for (BeWizardBox &b : boxes) {
            // The address of the box goes along as the object's data and is read back after
            // solving, so the vector must not be resized while the domain or its solution is in
            // use. objs has the same indices as boxes.
            vspringdomObject *o = vspringdomAddObject(dom, &b);
            vspringdomSetNaturalSize(dom, o, b.natural_width, b.natural_height);
            objs.push_back(o);
        }
    }
    ~Domain() { vspringdomDestroy(dom); }
    // The destructor destroys dom, so a copy would destroy it a second time.
    Domain(const Domain &) = delete;
    Domain &operator=(const Domain &) = delete;
};

// Builds a fresh domain for each trial, so ties from an earlier one cannot affect the count. No
// solution at all counts as one error.
int errors_with(std::vector<BeWizardBox> &boxes, size_t upto, int axis) {
    Domain d(boxes);
    connect_boxes(d.dom, d.objs, boxes, upto, axis);
    vspringSolution *s = vspringdomCompile(d.dom);
    const int errors = s ? vspringSolutionGetErrorCount(s) : 1;
    vspringSolutionDestroy(s);
    return errors;
}

} // namespace

bool be_wizard_layout(std::vector<BeWizardBox> &boxes, BeWizardPage &page, std::string &message) {
    page = BeWizardPage{};
    message.clear();
    for (size_t i = 0; i < boxes.size(); i++)
        for (size_t j = i + 1; j < boxes.size(); j++)
            if (be_wizard_same_name(boxes[i].name, boxes[j].name)) {
                // Neighbours are looked up by name, so a duplicate would make the link ambiguous.
                // Two containers without a name also count as duplicates.
                message = "More than one container with the same name: " + boxes[i].name;
                return false;
            }
    if (boxes.empty()) {
        message = "No containers for wizard";
        return false;
    }
    // ABOVE N: this container lies above N, so N is below it; LEFT N: N is to its right.
    for (BeWizardBox &b : boxes) {
        b.below_nb = find(boxes, b.above);
        b.above_nb = find(boxes, b.below);
        b.right_nb = find(boxes, b.left);
        b.left_nb = find(boxes, b.right);
    }
    for (size_t i = 0; i < boxes.size(); i++) {
        BeWizardBox &b = boxes[i];
        const int self = static_cast<int>(i);
        // A link given on one side is completed on the other: if A says LEFT B, A has B on its
        // right and B gets A on its left. A link that is already there is kept, so of two
        // containers naming the same neighbour the earlier one wins.
        if (b.below_nb >= 0 && boxes[static_cast<size_t>(b.below_nb)].above_nb < 0)
            boxes[static_cast<size_t>(b.below_nb)].above_nb = self;
        if (b.above_nb >= 0 && boxes[static_cast<size_t>(b.above_nb)].below_nb < 0)
            boxes[static_cast<size_t>(b.above_nb)].below_nb = self;
        if (b.right_nb >= 0 && boxes[static_cast<size_t>(b.right_nb)].left_nb < 0)
            boxes[static_cast<size_t>(b.right_nb)].left_nb = self;
        if (b.left_nb >= 0 && boxes[static_cast<size_t>(b.left_nb)].right_nb < 0)
            boxes[static_cast<size_t>(b.left_nb)].right_nb = self;
    }
    if (!size_boxes(boxes, page, message))
        return false;
    // Both bars are decided against the full page, before either has taken any room.
    page.horizontal_bar = too_long(boxes, true, kBeWizardPageWidth);
    page.vertical_bar = too_long(boxes, false, kBeWizardPageHeight);
    // A horizontal bar takes from the height and a vertical one from the width. The boxes are then
    // sized again, so that containers without a request share the smaller area.
    if (page.horizontal_bar)
        page.height = kBeWizardPageHeight - kBeWizardScrollBar;
    if (page.vertical_bar)
        page.width = kBeWizardPageWidth - kBeWizardScrollBar;
    if ((page.horizontal_bar || page.vertical_bar) && !size_boxes(boxes, page, message))
        return false;
    // A tie that cannot hold is reported for the first container and direction that breaks.
    for (int axis = 1; axis >= 0; axis--)
        if (errors_with(boxes, boxes.size(), axis) > 0)
            for (size_t upto = 1; upto <= boxes.size(); upto++)
                if (errors_with(boxes, upto, axis) > 0) {
                    // The full set failed, so ties were added one container at a time; the last
                    // one added is the first that breaks them. Vertical ties are tried before
                    // horizontal ones.
                    message = "Container: " + boxes[upto - 1].name + ". Spring solution has " +
                              (axis == 1 ? "vertical" : "horizontal") + " connection error.";
                    return false;
                }
    Domain d(boxes);
    connect_boxes(d.dom, d.objs, boxes, boxes.size(), 2);
    vspringSolution *s = vspringdomCompile(d.dom);
    int nw = 0, nh = 0;
    vspringSolutionNaturalSize(s, &nw, &nh);
    // The content is at least as large as the page and grows with its natural size: on a page 400
    // wide, 650 gives 650 and 300 gives 400.
    page.content_width = nw > page.width ? nw : page.width;
    page.content_height = nh > page.height ? nh : page.height;
    const std::vector<vrect> rects =
        vspringSolutionSolve(s, page.content_width, page.content_height);
    for (size_t n = 0; n < rects.size(); n++) {
        auto *b = static_cast<BeWizardBox *>(vspringSolutionGetObjectData(s, static_cast<int>(n)));
        if (!b)
            continue;
        // Only the position is taken from the solution; width and height stay as size_boxes left
        // them.
        b->x = rects[n].x;
        // Turns the vertical axis over: in a content height of 300, a rectangle at 200 with height
        // 80 gets 300 - 280 = 20.
        b->y = page.content_height - (rects[n].y + rects[n].h);
    }
    vspringSolutionDestroy(s);
    return true;
}

BeFileChooserSetup be_file_chooser_setup(const std::string &types) {
    BeFileChooserSetup out;
    std::vector<std::string> entries;
    size_t at = 0;
    // An empty list gives no entries, while a trailing comma gives an empty last one: at then
    // equals the size, which substr accepts.
    while (at <= types.size() && !types.empty()) {
        const size_t comma = types.find(',', at);
        entries.push_back(
            types.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    // Looks for the text anywhere inside an entry, not for an equal entry.
    auto names = [&](const char *what) {
        for (const std::string &e : entries)
            if (e.find(what) != std::string::npos)
                return true;
        return false;
    };
    if (names("ANYRASTER")) {
        out.type = 10;
    } else if (names("ANYVECTOR")) {
        out.type = 14;
    } else if (entries.empty()) {
        out.type = 36;
    } else {
        const std::string &first = entries.front();
        // The extension starts at the last dot and is passed with it, so "map.old.kss" is judged
        // by ".kss".
        const size_t dot = first.rfind('.');
        const int ft = dot == std::string::npos ? -1 : KSS_filetype_from_ext(first.c_str() + dot);
        // File types 0 to 3 give 2, 4, 6 and 8, and 4 to 15 give 12 to 34 in steps of two. The 10
        // left out between them is the type used for ANYRASTER. Anything else gives 0.
        out.type = ft >= 0 && ft <= 3 ? 2 + 2 * ft : ft >= 4 && ft <= 15 ? 12 + 2 * (ft - 4) : 0;
        // The pair counts only if the first entry is one half of it; the other half may stand
        // anywhere in the list.
        if ((first.find(".alg") != std::string::npos && names(".kss")) ||
            (first.find(".kss") != std::string::npos && names(".alg")))
            out.type = 10;
    }
    for (size_t i = 0; i < entries.size(); i++) {
        const std::string &e = entries[i];
        // The first entry becomes the current choice and gets no filter. ".alg,.kss,.tif" gives
        // type 10, current ".alg", and filters for ".kss" with the raster label and ".tif" with an
        // empty one.
        if (i == 0) {
            if (e != "ANYRASTER" && e != "ANYVECTOR")
                out.current = e;
            continue;
        }
        // Needs no filter, as an ANYRASTER anywhere in the list has already set the type to 10.
        if (e == "ANYRASTER")
            continue;
        if (e == "ANYVECTOR")
            out.filters.emplace_back(".ksv", "Vector Map ");
        else if (e.find(".kss") != std::string::npos)
            out.filters.emplace_back(e, "Kestrum Raster Dataset ");
        else
            out.filters.emplace_back(e, "");
    }
    return out;
}
