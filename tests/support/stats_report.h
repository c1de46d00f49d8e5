#pragma once
// Reading the statistics reports of the engine in tests.

#include <sstream>
#include <string>
#include <vector>

namespace kestrum_test {

// The numbers of a statistics report's row that starts with `label` (its label column is 18
// characters wide, the figures start at column 19), taking the row after `skip` earlier such
// rows; empty when there is none.
inline std::vector<double> report_row(const std::string &text, const std::string &label,
                                      int skip = 0) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, label.size(), label) == 0 && line.size() > 18 &&
            line.find_first_not_of(' ', label.size()) >= 18 && skip-- == 0) {
            std::istringstream words(line.substr(19));
            std::vector<double> v;
            double x;
            while (words >> x)
                v.push_back(x);
            return v;
        }
    return {};
}

} // namespace kestrum_test
