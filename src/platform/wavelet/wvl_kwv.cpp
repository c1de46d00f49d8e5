/*
 * Keeps one process-wide record, behind a single mutex, of the latest failure's code and text and
 * of the geodetic folder. Constructing a CWVLError with a failure code and a text overwrites the
 * error part, which WVLGetLastErrorText reads back by code. The folder's setter and getters share
 * that lock.
 */
#include "wavelet/wvl_kwv.h"
#include "wvl_state.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace {

struct LastError {
    std::mutex lock;
    WVLError code = WVL_SUCCESS;
    std::string text;
    std::string gdt_path;
};

LastError &state() {
    static LastError *s = new LastError; // never freed: used until the process ends
    return *s;
}

} // namespace

CWVLError::CWVLError(WVLError code, const char *file, int line, int logLevel, const char *text)
    : m_eError(code) {
    if (code != WVL_SUCCESS && text != nullptr) {
        LastError &s = state();
        std::lock_guard<std::mutex> g(s.lock);
        s.code = code;
        s.text = text;
    }
}

const char *WVLGetLastErrorText(WVLError error) {
    // One string per thread keeps the returned pointer valid after the lock is released, until
    // this thread calls again.
    thread_local std::string copy;
    if (error == WVL_SUCCESS) {
        copy.clear();
        return copy.c_str();
    }
    LastError &s = state();
    {
        std::lock_guard<std::mutex> g(s.lock);
        // An older failure's code no longer matches and gets the generic sentence below.
        if (s.code == error) {
            copy = s.text;
            return copy.c_str();
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "Compression library error %d", static_cast<int>(error));
    copy = text;
    return copy.c_str();
}

std::string wavelet::gdt_path() {
    LastError &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    return s.gdt_path;
}

const char *WVLGetGDTPath() {
    thread_local std::string copy;
    copy = wavelet::gdt_path();
    return copy.c_str();
}

void WVLSetGDTPath(const char *path) {
    LastError &s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.gdt_path = path != nullptr ? path : "";
}
