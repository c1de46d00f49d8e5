#pragma once
// The page of a wizard: its containers sized from their requests and their neighbours, placed
// next to and above each other by spring ties, with scroll bars when the rows or columns do not
// fit. Toolkit items are not needed: each container comes with its natural size.

#include <string>
#include <vector>

// Whether two container or wizard names are the same, whatever their case.
bool be_wizard_same_name(const std::string &a, const std::string &b);

inline constexpr int kBeWizardPageWidth = 440;
inline constexpr int kBeWizardPageHeight = 320;
inline constexpr int kBeWizardScrollBar = 15;

struct BeWizardBox {
    std::string name;
    // The options ABOVE, BELOW, LEFT and RIGHT: the containers this one lies above, below, to
    // the left of and to the right of (empty: not given).
    std::string above, below, left, right;
    double requested_width = -1, requested_height = -1; // -1: not set
    int natural_width = 0, natural_height = 0;
    bool image_first = false; // its first item is a picture
    // Results: the neighbours (-1 none), the size and the place on the page (x, y from the
    // page's top-left).
    int left_nb = -1, right_nb = -1, above_nb = -1, below_nb = -1;
    int width = 0, height = 0, x = 0, y = 0;
};

struct BeWizardPage {
    int width = kBeWizardPageWidth, height = kBeWizardPageHeight;
    bool horizontal_bar = false, vertical_bar = false;
    // The size of what the page shows (larger than the page when it scrolls).
    int content_width = 0, content_height = 0;
};

// Sizes and places the containers; false with the message when the page cannot be laid out.
bool be_wizard_layout(std::vector<BeWizardBox> &boxes, BeWizardPage &page, std::string &message);

// The file chooser of an ASK FILE item from its comma-separated type list: the chooser type,
// the filter selected first (empty: none) and the further filters with their descriptions.
struct BeFileChooserSetup {
    int type = 0;
    std::string current;
    std::vector<std::pair<std::string, std::string>> filters;
};
BeFileChooserSetup be_file_chooser_setup(const std::string &types);
