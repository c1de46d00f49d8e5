// exportgui: the front end that runs one export program with its questions and progress.
#include "exportgui.h"

int main(int argc, char **argv) {
    return exportgui::exportgui_main(argc, argv, nullptr);
}
