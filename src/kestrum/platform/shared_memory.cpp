// Named shared memory over POSIX shared-memory objects.
#include "kestrum/platform/shared_memory.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/window_hooks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

struct KsmSharedObject {
    int fd;
    size_t size;
    bool owner; // created here: removed when closed
    std::string name;
};

namespace {

std::string object_name(const char *name) {
    std::string n = name ? name : "";
    if (n.empty() || n[0] != '/')
        n.insert(0, "/");
    return n;
}

// The names of the objects this process created and has not closed. A program that ends without
// closing them (exit() with its windows open) removes them as it exits: a name outlives its
// process otherwise, in the machine's shared memory, until it restarts. Only the creating process
// removes them, not a child forked from it that exits.
struct Owned {
    std::mutex lock;
    std::map<std::string, pid_t> names;
};

Owned &owned() {
    // Never destroyed: the exit handler reads it after the static objects are gone.
    static Owned *const set = [] {
        auto *s = new Owned;
        atexit(&ksm_remove_owned_shared_objects);
        return s;
    }();
    return *set;
}

void remember(const std::string &name, bool created) {
    Owned &o = owned();
    std::lock_guard<std::mutex> hold(o.lock);
    if (created)
        o.names[name] = getpid();
    else
        o.names.erase(name);
}

// Reports that `call` failed in `function` for the object `name`; `end` follows the text.
void report_failure(const char *call, const char *function, const char *name, const char *end) {
    char text[512];
    snprintf(text, sizeof text, "%s failed in %s(%s)%s", call, function, name ? name : "", end);
    win32_error(1, text);
}

} // namespace

extern "C" {

KsmSharedObject *win32_create_shared_object(const char *name, uint32_t count) {
    std::string n = object_name(name);
    int fd = -1;
    if (name && n.find('/', 1) == std::string::npos)
        fd = shm_open(n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    long page = sysconf(_SC_PAGESIZE);
    size_t size = (count / static_cast<size_t>(page) + 1) * static_cast<size_t>(page);
    if (fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        shm_unlink(n.c_str());
        fd = -1;
    }
    if (fd < 0) {
        report_failure("CreateFileMapping", "win32_create_shared_object", name, "\n");
        return nullptr;
    }
    // Moving the name allocates nothing; without memory for the record nothing is moved.
    auto *object = new (std::nothrow) KsmSharedObject{fd, size, true, std::move(n)};
    if (!object) {
        close(fd);
        shm_unlink(n.c_str());
    } else {
        remember(object->name, true);
    }
    return object;
}

KsmSharedObject *win32_open_shared_object(const char *name) {
    std::string n = object_name(name);
    int fd = name ? shm_open(n.c_str(), O_RDWR | O_CLOEXEC, 0) : -1;
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) != 0) {
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        report_failure("OpenFileMapping", "win32_open_shared_object", name, "");
        return nullptr;
    }
    auto *object = new (std::nothrow)
        KsmSharedObject{fd, static_cast<size_t>(st.st_size), false, std::move(n)};
    if (!object)
        close(fd);
    return object;
}

void *win32_map_shared_object(KsmSharedObject *object) {
    void *view = MAP_FAILED;
    if (object && object->size > 0)
        view = mmap(nullptr, object->size, PROT_READ | PROT_WRITE, MAP_SHARED, object->fd, 0);
    if (view == MAP_FAILED) {
        char text[128];
        snprintf(text, sizeof text, "MapViewOfFile failed in win32_map_shared_object(0x%lx)\n",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object)));
        win32_error(1, text);
        return nullptr;
    }
    return view;
}

int win32_close_shared_object(KsmSharedObject *object, void *view) {
    if (view && object && munmap(view, object->size) != 0)
        win32_error(1, "Unmap failed");
    if (!object)
        return 1;
    int ok = close(object->fd) == 0 ? 1 : 0;
    if (!ok)
        win32_error(1, "CloseHandle failed");
    if (object->owner) {
        shm_unlink(object->name.c_str());
        remember(object->name, false);
    }
    delete object;
    return ok;
}

size_t ksm_shared_object_size(const KsmSharedObject *object) {
    return object ? object->size : 0;
}

uint64_t ksm_shared_object_identity(const KsmSharedObject *object) {
    struct stat st {};
    if (!object || fstat(object->fd, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_ino) ^ (static_cast<uint64_t>(st.st_dev) << 32);
}

void ksm_remove_owned_shared_objects(void) {
    Owned &o = owned();
    std::lock_guard<std::mutex> hold(o.lock);
    for (const auto &[name, creator] : o.names)
        if (creator == getpid())
            shm_unlink(name.c_str());
}

} // extern "C"
