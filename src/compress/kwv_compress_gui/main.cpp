// kwv_compress_gui: the compressor's dialog front end.
#include "app.h"

int main(int argc, char **argv) {
    return kwv_compress_gui::kwv_compress_gui_main(argc, argv, nullptr);
}
