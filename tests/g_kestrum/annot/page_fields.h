/*
 * Lets a test drive the page model by writing public members and reading back what the model
 * stored. Reads and writes of a field share one map entry, so a text the test puts in is what the
 * model sees at its next read, and a text the model reformats replaces it. Device and window data
 * are offered only while their flags are set.
 */
#pragma once
// A field set for the page set-up model without a dialog: texts and menus in maps, warnings and
// notices recorded, the notices answered from a queue.
#include "page_model.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

class FakePageFields : public PageFields {
  public:
    std::map<std::string, std::string> texts;
    std::map<std::string, int> menus;
    std::vector<std::string> warnings;
    std::vector<std::string> notices;
    std::deque<int> answers; // 0 when empty: dismissed

    // A name not set before reads as an empty text, and the lookup adds it to the map.
    std::string text(const char *field) override { return texts[field]; }
    void set_text(const char *field, const std::string &t) override { texts[field] = t; }
    int menu(const char *name) override { return menus[name]; }
    void set_menu(const char *name, int index) override { menus[name] = index; }
    void warning(const std::string &t, bool) override { warnings.push_back(t); }
    std::map<std::string, bool> toggles;
    // Starts at 1 so that a test can tell a written 0 from no write.
    uint16_t colour[3] = {1, 1, 1};
    Hardcopyinfo device{};
    bool has_device = false;
    // The current window: its algorithm's page constraint, page view mode and view extents.
    bool has_window = false;
    int32_t window_constraint = 0, window_page_view = 0;
    Dscoord window_tl{}, window_br{}, view_tl{}, view_br{};

    bool toggle(const char *name) override { return toggles[name]; }
    void set_toggle(const char *name, bool on) override { toggles[name] = on; }
    void set_colour(const char *, uint16_t r, uint16_t g, uint16_t b) override {
        colour[0] = r, colour[1] = g, colour[2] = b;
    }
    int pc_printing_preference() override { return 1; }
    const Hardcopyinfo *hardcopy() override { return has_device ? &device : nullptr; }
    // With no window it returns before allocating, leaving the outputs untouched. Otherwise each
    // call hands over a new Algorithm holding the window's own corners, while the view's corners
    // go out through tl and br.
    bool current_window(Algorithm **copy, Dscoord *tl, Dscoord *br) override {
        if (!has_window || df_algorithm(copy) != 0)
            return false;
        (*copy)->pagesize.PageConstraint = window_constraint;
        (*copy)->PageViewMode = window_page_view;
        (*copy)->TopLeftCorner = window_tl;
        (*copy)->BottomRightCorner = window_br;
        *tl = view_tl;
        *br = view_br;
        return true;
    }
    int choose(const std::string &t, const std::string &first, const std::string &second) override {
        notices.push_back(t + "|" + first + "|" + second);
        // Calling front on an empty deque is undefined, so this check comes first.
        if (answers.empty())
            return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};
