// The raster layer a program started from a user menu learns: which layer of the current
// window is taken, and that the entry reaches the started program's environment only.
#include "current_window.h"
#include "raster_layer_info.h"
#include "records.h"
#include "usermenu.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/formula.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Builds one-surface algorithms from short layer tables and checks the "dataset|band" text that
// raster_layer_info_text makes for a window, first directly and then through a launched shell
// script. The script writes what it finds in KSM_RASTER_LAYER_INFO to a file that the test waits
// for and reads. The window reaches the launch through the global current_dest, swapped only
// around that call. Each algorithm belongs to the test that asked for it, which frees it with
// ef_algorithm.
struct Layer {
    const char *dataset;
    int type;
    int off;
    const char *band; // null: the formula's first argument names no band
};

// An algorithm of one surface whose layers are the given ones; the current layer is `current`.
Algorithm *algorithm_of(std::initializer_list<Layer> layers, int current) {
    Algorithm *a = nullptr;
    df_algorithm(&a);
    Surface *s = a->surfaces;
    // The default algorithm's first stream is the template that every layer is copied from.
    Stream *first = s->streams;
    Stream *last = nullptr;
    int i = 0;
    for (const Layer &l : layers) {
        Stream *st = nullptr;
        cp_stream(&st, first);
        free(st->Dataset);
        st->Dataset = strsave(l.dataset);
        st->Type = l.type;
        st->TurnedOff = l.off;
        free(st->formula.args[0].BandNumber);
        st->formula.args[0].BandNumber = l.band ? strsave(l.band) : nullptr;
        st->previous = last;
        st->next = nullptr;
        (last ? last->next : s->streams) = st;
        // Counted from 0, so 1 in a table of two picks the second layer.
        if (i++ == current)
            a->current_layer = st;
        last = st;
    }
    // The template can go once the first new layer has replaced it as s->streams, so the list must
    // hold at least one layer.
    ef_stream(first);
    return a;
}

TEST(RasterLayerInfo, TakesTheCurrentRasterLayerOrTheFirstOfTheAlgorithm) {
    const struct {
        const char *what;
        Algorithm *a;
        const char *value; // null: no value
    } cases[] = {
        {"current pseudocolour layer on band 3",
         algorithm_of({{"/d/a.kss", 0, 0, "1"}, {"/d/rgb.kss", 0, 0, "3"}}, 1), "/d/rgb.kss|3"},
        {"current layer a dynamic link",
         algorithm_of({{"/d/b.kss", 0, 0, "2"}, {"dl params", 12, 0, "1"}}, 1), "/d/b.kss|2"},
        {"current layer turned off",
         algorithm_of({{"/d/off.kss", 0, 1, "4"}, {"/d/on.kss", 0, 0, "5"}}, 0), "/d/on.kss|5"},
        {"no band named", algorithm_of({{"/d/c.kss", 0, 0, nullptr}}, 0), "/d/c.kss|1"},
        {"band not a number", algorithm_of({{"/d/c.kss", 0, 0, "x"}}, 0), "/d/c.kss|0"},
        {"no raster layer", algorithm_of({{"dl", 12, 0, "1"}, {"", 0, 0, "1"}}, 0), nullptr},
    };
    // The algorithms were all built with the table, so each pass frees its own.
    for (const auto &c : cases) {
        DestStruct window{};
        window.algorithm = c.a;
        char *value = raster_layer_info_text(&window);
        if (c.value)
            EXPECT_STREQ(value, c.value) << c.what;
        else
            EXPECT_EQ(value, nullptr) << c.what;
        free(value);
        ef_algorithm(c.a);
    }
    EXPECT_EQ(raster_layer_info_text(nullptr), nullptr);
    // A window without an algorithm gives null, just as no window does.
    DestStruct empty{};
    EXPECT_EQ(raster_layer_info_text(&empty), nullptr);
}

// What a program started from a user menu finds in its environment.
std::string seen_by_started_program(const kestrum_test::TempDir &bin, DestStruct *window) {
    const std::string out = bin.file("seen");
    // A file left by an earlier call in the same directory would end the wait at once and give the
    // old value.
    unlink(out.c_str());
    const std::string program = bin.file("show_layer");
    // The script writes under another name and then renames, because the wait below looks only for
    // existence and could otherwise read a half-written file. The "-unset" form prints "unset"
    // only for a missing variable; an empty one would print as nothing.
    kestrum_test::write_file(program,
                             "#!/bin/sh\nprintf '%s' \"${KSM_RASTER_LAYER_INFO-unset}\" > " +
                                 kestrum_test::shell_quote(out + ".part") + " && mv " +
                                 kestrum_test::shell_quote(out + ".part") + " " +
                                 kestrum_test::shell_quote(out) + "\n");
    chmod(program.c_str(), 0755);
    setenv("KSMBIN", bin.path().c_str(), 1);
    UserMenuError error;
    UserMenu *menu = usermenu_read_text("Show \"\" show_layer\n", &error);
    EXPECT_NE(menu, nullptr) << error.message;
    DestStruct *before = current_dest;
    current_dest = window;
    usermenu_launch(menu, 0);
    current_dest = before;
    usermenu_free(menu);
    // The program runs on its own after the launch, so its file is polled for: 6000 waits of 10
    // ms, about a minute at most.
    for (int i = 0; i < 6000 && access(out.c_str(), F_OK) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return kestrum_test::read_file(out);
}

TEST(RasterLayerInfo, ReachesTheStartedProgramAndNeverOurOwnEnvironment) {
    kestrum_test::TempDir bin;
    // An inherited value shows two things at once: the program must see the window's value in its
    // place, and our own must be unchanged afterwards.
    setenv("KSM_RASTER_LAYER_INFO", "inherited|9", 1);
    DestStruct window{};
    window.algorithm = algorithm_of({{"/d/rgb.kss", 0, 0, "3"}}, 0);
    EXPECT_EQ(seen_by_started_program(bin, &window), "/d/rgb.kss|3");
    EXPECT_STREQ(getenv("KSM_RASTER_LAYER_INFO"), "inherited|9");
    ef_algorithm(window.algorithm);

    DestStruct flat{};
    flat.algorithm = algorithm_of({{"dl", 12, 0, "1"}}, 0);
    // Without a raster layer the inherited entry is withheld too: the script sees no variable, not
    // "inherited|9".
    EXPECT_EQ(seen_by_started_program(bin, &flat), "unset");
    EXPECT_EQ(seen_by_started_program(bin, nullptr), "unset");
    EXPECT_STREQ(getenv("KSM_RASTER_LAYER_INFO"), "inherited|9");
    ef_algorithm(flat.algorithm);
    unsetenv("KSM_RASTER_LAYER_INFO");
}

} // namespace
