// A layer's dataset header loaded on demand, for the statements that read a layer's dataset.
#include "be_lexer.h"
#include "be_objects.h"

#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

int be_layer_load_header(Stream *layer) {
    if (layer->dshdr)
        return 1;
    if (!layer->Dataset || !*layer->Dataset)
        be_yyerror("Could not load dataset header - no dataset name");
    if (Algorithm *holder = be_algorithm_of_layer(layer); holder && be_load_layer_hook) {
        if (be_load_layer_hook(holder, layer, layer->Dataset) != 0)
            be_yyerror(KSS_error_text());
        return 1;
    }
    DatasetHeader *header = nullptr;
    if (eg_dshdr(&header, layer->Dataset) != 0 || !header)
        be_yyerror("Could not load Dataset Header");
    layer->dshdr = header;
    return 1;
}
