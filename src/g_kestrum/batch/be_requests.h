#pragma once
// Requests of the batch parser thread to the GUI thread: a kind and its operands, handled in the
// order they were posted. A request that needs an answer carries its reply; the GUI side fills
// the reply and wakes the parser thread, which stores the answers in the script's variables
// itself, so that no batch variable is ever written from the GUI thread.

#include <memory>
#include <string>
#include <vector>

enum BeRequestKind {
    BE_REQ_ASK_HARDCOPY = 0,
    BE_REQ_WIZ_HARDCOPY = 1,
    BE_REQ_ASK_DATUM = 2,
    BE_REQ_ASK_PROJECTION = 3,
    BE_REQ_ASK_FILE = 4,
    BE_REQ_ASK_DIRECTORY = 5,
    BE_REQ_ASK_LINK = 6,
    BE_REQ_ASK_TEXT = 7,
    BE_REQ_ASK_NUMBER = 8,
    BE_REQ_ASK_YESNO = 9,
    BE_REQ_ASK_TITLE = 10,
    BE_REQ_ASK_COLOUR = 11,
    BE_REQ_ASK_BAND_CHOOSER = 12,
    BE_REQ_ASK_BAND_MENU = 13,
    BE_REQ_ASK_GRID_LAYER_MENU = 14,
    BE_REQ_ASK_LUT_MENU = 15,
    BE_REQ_ASK_LIST_MENU = 16,
    BE_REQ_ASK_LIST_EXCLUSIVE = 17,
    BE_REQ_WIZARD_END = 18,
    BE_REQ_WIZARD_TITLE = 19,
    BE_REQ_WIZARD_BEGIN = 20,
    BE_REQ_WIZARD_CLOSE = 21,
    BE_REQ_WIZARD_CLOSE_ALL = 22,
    BE_REQ_CONTAINER_BEGIN = 23,
    BE_REQ_CONTAINER_END = 24,
    BE_REQ_WIZ_FILE = 25,
    BE_REQ_WIZ_DIRECTORY = 26,
    BE_REQ_WIZ_LINK = 27,
    BE_REQ_WIZ_TEXT = 28,
    BE_REQ_WIZ_NUMBER = 29,
    BE_REQ_WIZ_YESNO = 30,
    BE_REQ_WIZ_ACTION = 31,
    BE_REQ_WIZ_IMAGE = 32,
    BE_REQ_WIZ_SAY = 33,
    BE_REQ_WIZ_COLOUR = 34,
    BE_REQ_WIZ_BAND_CHOOSER = 35,
    BE_REQ_WIZ_BAND_MENU = 36,
    BE_REQ_WIZ_GRID_LAYER_MENU = 37,
    BE_REQ_WIZ_LUT_MENU = 38,
    BE_REQ_WIZ_LIST_MENU = 39,
    BE_REQ_WIZ_LIST_EXCLUSIVE = 40,
    BE_REQ_SYSTEM_STATUS = 41,
    BE_REQ_OPEN_STATUS = 42,
    BE_REQ_DELETE_STATUS = 43,
    BE_REQ_STATUS_GAUGE = 44,
    BE_REQ_STATUS_TEXT = 45,
    BE_REQ_SAY_WARNING = 46,
    BE_REQ_ASK_SAY = 47,
    BE_REQ_OUTPUT_TEXT = 48,
    BE_REQ_EDIT = 49,
    BE_REQ_ASK_BEGIN = 50,
    BE_REQ_ASK_END = 51,
    // SET PREFERENCE as boolean, integer, number or text (key, value), and GET PREFERENCE as
    // boolean, integer, number, text or colour (key): the answer comes back as text in `out`,
    // `status` 1 when the store holds the key.
    BE_REQ_PREF_SAVE_BOOL = 52,
    BE_REQ_PREF_SAVE_INT = 53,
    BE_REQ_PREF_SAVE_DOUBLE = 54,
    BE_REQ_PREF_SAVE_STRING = 55,
    BE_REQ_PREF_LOAD_BOOL = 56,
    BE_REQ_PREF_LOAD_INT = 57,
    BE_REQ_PREF_LOAD_DOUBLE = 58,
    BE_REQ_PREF_LOAD_STRING = 59,
    BE_REQ_PREF_LOAD_COLOUR = 60,
    BE_REQ_WIZ_DATUM = 61,
    BE_REQ_WIZ_PROJECTION = 62,
    BE_REQ_CLOSE_WINDOWS = 64, // after a run that failed: every batch dialog closes
};

// One answer of a dialog item: the item's number in its dialog (from 0) and its value.
struct BeAnswer {
    int item;
    bool is_number;
    double number;
    std::string text;
    bool is_colour = false;
    int rgb[3] = {0, 0, 0};
};

struct BeGuiRequest {
    int kind = 0;
    std::vector<std::string> text; // the kind's texts, in the order of its operands
    std::vector<double> number;    // the kind's numbers
    // The item settings a dialog item carries: its position (0 horizontal, 1 vertical, 2 new
    // line), labels above (1) or left, justification (0 left, 1 right, 2 centre), the path mode
    // of choosers (1 relative) and where its answer goes (the answer's item number; -1 none).
    int position = 1, labels_above = 1, justification = 0, path_mode = 0, target = -1;
    // The reply of a waiting request, written on the GUI thread before it wakes the parser.
    std::vector<BeAnswer> answers;
    double status = 0;    // $KSM_ASK_STATUS_RCODE, $KSM_EDIT_STATUS_RCODE or $SYS_RCODE
    std::string out, err; // $SYS_STDOUT and $SYS_STDERR of a relayed command
    // A wizard's answer: the wizard whose page answered and the label the script goes on at.
    std::string wizard, label;
    bool waits = false;    // the parser thread waits for be_request_answered
    bool answered = false; // under the request lock
};
using BeRequestPtr = std::shared_ptr<BeGuiRequest>;

// The GUI side's handler, run on the GUI thread for every request in posting order.
using be_request_handler = void (*)(const BeRequestPtr &request);
void be_set_request_handler(be_request_handler handler);
bool be_request_handler_set();

// Posts the request through the GUI hooks' post: 0 when posted, 1 when it could not be (no
// handler, no post route); nothing is posted then and a waiting caller does not wait.
int be_post_request(const BeRequestPtr &request);
// Posts a request that waits and waits for its answer: true when answered; false when it could
// not be posted or the job was cancelled meanwhile. On the GUI thread it does not wait.
bool be_post_and_wait(const BeRequestPtr &request);
// GUI side: the reply is complete; wakes the waiting parser thread (once per request).
void be_request_answered(const BeRequestPtr &request);

// Script output through the output window (the print hook the GUI side installs); the GUI
// side's handler of the output request takes the text posted so far.
void be_post_output_text(const char *text);
std::string be_take_output_text();
