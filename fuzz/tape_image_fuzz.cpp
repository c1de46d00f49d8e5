// Tape image files read through the tape-device library: records, file marks and spacing.
#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/window_hooks.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

struct Tape {
    int (*initialize)(const char *);
    int (*terminate)();
    int (*open)(const char *, int *);
    int (*close)(int);
    int (*read)(int, void *, int, int *, int *);
    int (*space)(int, int, int, int *);
    int (*rewind)(int, int);
    std::string config, image;
};

template <typename F> void bind(void *lib, F &f, const char *name) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    if (!f)
        abort();
}

Tape &tape() {
    static Tape t = [] {
        Tape r{};
        // The tape library lies beside the core library.
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void *>(&ksm_dlopen), &info) || !info.dli_fname)
            abort();
        std::string lib_path = info.dli_fname;
        lib_path = lib_path.substr(0, lib_path.rfind('/') + 1) + "tapedev.so";
        void *lib = dlopen(lib_path.c_str(), RTLD_NOW);
        if (!lib) {
            fprintf(stderr, "%s\n", dlerror());
            abort();
        }
        bind(lib, r.initialize, "tape_Initialize");
        bind(lib, r.terminate, "tape_Terminate");
        bind(lib, r.open, "tape_OpenDevice");
        bind(lib, r.close, "tape_CloseDevice");
        bind(lib, r.read, "tape_ReadBlock");
        bind(lib, r.space, "tape_Space");
        bind(lib, r.rewind, "tape_Rewind");
        const std::string dir = fuzz_files::scratch_directory("tapefuzz", getenv("KSMTMP"));
        r.image = dir + "/image.ktape";
        r.config = dir + "/LDS_DEVS.CNF";
        FILE *f = fopen(r.config.c_str(), "w");
        if (!f)
            abort();
        fprintf(f, "FUZZ %s\n", r.image.c_str());
        fclose(f);
        return r;
    }();
    return t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Tape &t = tape();
    FILE *f = fopen(t.image.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    if (t.initialize(t.config.c_str()) != 0)
        abort();
    int dev = -1;
    if (t.open("fuzz", &dev) == 0) {
        char buf[64];
        int count = 0, residue = 0, done = 0;
        for (int i = 0; i < 32; ++i) {
            int rc = t.read(dev, buf, sizeof buf, &count, &residue);
            if (rc == 0 && (count < 0 || count > static_cast<int>(sizeof buf)))
                abort();
            if (rc == 4)
                break;
        }
        t.space(dev, 1, -2, &done);
        t.read(dev, buf, sizeof buf, &count, &residue);
        t.space(dev, 1, 1, &done);
        t.space(dev, 0, -1, &done);
        t.rewind(dev, 1);
        t.space(dev, 1, 3, &done);
        t.close(dev);
    }
    t.terminate();
    return 0;
}
