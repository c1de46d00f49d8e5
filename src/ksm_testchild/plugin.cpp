// A loadable library for the dynamic-library tests; each loaded instance counts on its own.
namespace {
int calls = 0;
}

extern "C" __attribute__((visibility("default"))) int ksm_testplugin_count(void) {
    return ++calls;
}
