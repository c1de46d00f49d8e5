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

    std::string text(const char *field) override { return texts[field]; }
    void set_text(const char *field, const std::string &t) override { texts[field] = t; }
    int menu(const char *name) override { return menus[name]; }
    void set_menu(const char *name, int index) override { menus[name] = index; }
    void warning(const std::string &t, bool) override { warnings.push_back(t); }
    int choose(const std::string &t, const std::string &first, const std::string &second) override {
        notices.push_back(t + "|" + first + "|" + second);
        if (answers.empty())
            return 0;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};
