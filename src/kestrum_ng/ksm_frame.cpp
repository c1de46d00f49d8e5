/*
 * Connects the library to the engine: it hands over the main program's path at load time, wraps
 * core calls that return allocated text, and counts references for shared objects.
 */
#include "kestrum_ng/ksm_frame.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <string>
#include <unistd.h>

namespace {

// The main program's path, whatever its length; empty when the system does not give it.
std::string main_program_path() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return {};
        // readlink cuts a long path without notice and adds no terminator. Only a result shorter
        // than the buffer is surely whole, so 256 bytes in a 256-byte buffer lead to another try
        // with 512.
        if (static_cast<size_t>(n) < path.size()) {
            path.resize(static_cast<size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Process attach: the engine learns the main program's path. Nothing happens at thread attach
// or at unload.
__attribute__((constructor)) void kestrum_ng_attach() {
    const std::string path = main_program_path();
    if (!path.empty())
        PE_initialise(path.c_str());
}

// Takes over the core's allocated text: it is copied, then freed, so the caller must not use the
// pointer again.
CKSMString take_core_text(char *text) {
    CKSMString result(text);
    safe_free(text);
    return result;
}

} // namespace

namespace KSM {

void Initialise(char *path) {
    PE_initialise(path);
}

void GetVersion(char *major, char *minor) {
    *major = '7';
    *minor = '1';
}

unsigned char GetNativePathSep() {
    return static_cast<unsigned char>(KSM_get_native_path_sep());
}

unsigned char GetNativeFileSep() {
    return static_cast<unsigned char>(KSM_get_native_file_sep());
}

CKSMString GetTempFileNameA(CKSMString &directory, CKSMString &prefix) {
    const std::string dir = directory.GetStdString();
    return take_core_text(KSM_tempname(dir.c_str(), prefix.GetCStr()));
}

CKSMString GetTempDir() {
    return take_core_text(KSM_get_temp_dir());
}

} // namespace KSM

CKSMRefCount::CKSMRefCount() = default;

CKSMRefCount::~CKSMRefCount() = default;

// The count is copied along with the object, so a copy starts with the other's number.
CKSMRefCount::CKSMRefCount(const CKSMRefCount &other) : m_count(other.m_count.load()) {}

CKSMRefCount &CKSMRefCount::operator=(const CKSMRefCount &other) {
    m_count.store(other.m_count.load());
    return *this;
}

void CKSMRefCount::upcount() {
    m_count.fetch_add(1);
}

void CKSMRefCount::downcount() {
    // fetch_sub returns the value before the subtraction, so exactly the call that takes it from 1
    // to 0 deletes the object. The object must therefore come from new, and a caller must not
    // touch it after giving up its reference.
    if (m_count.fetch_sub(1) == 1)
        delete this;
}

int32_t CKSMRefCount::count() const {
    return m_count.load();
}
