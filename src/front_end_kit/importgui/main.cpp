// importgui: the front end that runs any import program with its questions and progress.
#include "importgui.h"

int main(int argc, char **argv) {
    return importgui::importgui_main(argc, argv, nullptr);
}
