// Resource bundles: the copies compiled in through Qt's resource system, the installed files
// and the search for a resource file.
#include "kit_private.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vresource.h"
#include "rovuzu/vservices.h"

#include <QFile>
#include <QResource>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Finds resource bundles and opens them, either from the copies compiled into the program or from
// installed files. vresourceOpenBundle takes a bundle name and prefers the compiled-in copy that
// vresourceGetCompiledIn looks up and remembers, while vinstFindResource searches a list of
// directories for a file. The path that search settles on is kept in this variable, from where
// vinstLastFoundPath returns it.
std::string g_last_found;

bool is_file(const std::string &p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string program_dir() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string p(buf, std::size_t(n));
    auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}
} // namespace

const vresourceDescriptor *vresourceGetCompiledIn(const char *bundle) {
    if (!bundle || !*bundle)
        return nullptr;
    static std::mutex lock;
    // Never deleted, so the descriptors handed out stay valid until the process ends.
    static auto *cache = new std::map<std::string, std::unique_ptr<vresourceDescriptor>>;
    std::lock_guard<std::mutex> g(lock);
    auto it = cache->find(bundle);
    if (it != cache->end())
        return it->second.get();
    std::unique_ptr<vresourceDescriptor> d;
    QResource res(QString(":/kestrum/%1.vr").arg(QString::fromUtf8(bundle)));
    // Bundles are stored uncompressed, so their bytes can be read where they lie.
    if (res.isValid() && res.compressionAlgorithm() == QResource::NoCompression && res.data())
        d.reset(new vresourceDescriptor{res.data(), std::uint32_t(res.size()), -1, -1});
    const vresourceDescriptor *p = d.get();
    // A miss is stored too, as a null pointer, so a bundle that is absent at its first look-up
    // stays absent for later calls.
    cache->emplace(bundle, std::move(d));
    return p;
}

vresource *vresourceOpenBundle(const char *bundle) {
    if (!bundle || !*bundle)
        vexRaise(vexKind::BadArgument, "no bundle name");
    const vresourceDescriptor *d = vresourceGetCompiledIn(bundle);
    // The variable only has to exist, even empty, to pass over the compiled-in copy. With
    // KESTRUM=/opt/k the bundle "rovuzu" is then /opt/k/bin/lib/rovuzu.vr.
    if (!std::getenv("KSM_RESOURCE_FROM_FILE") && d)
        return vresourceOpenDescriptor(d);
    const char *home = std::getenv("KESTRUM");
    if (!home || !*home)
        vexRaise(vexKind::NotFound, "KESTRUM is not set: no installed resource files");
    return vresourceOpenFile((std::string(home) + "/bin/lib/" + bundle + ".vr").c_str());
}

vresource *vinstFindResource(const char *appName, const char *fileName) {
    std::string file =
        fileName && *fileName ? fileName : std::string(appName ? appName : "") + ".vr";
    if (file.empty() || file == ".vr")
        vexRaise(vexKind::BadArgument, "no resource file name");
    std::vector<std::string> candidates;
    if (file[0] == '/') {
        candidates.push_back(file);
    } else {
        // The order is the precedence: the installation, the program's own directory, the lib
        // directory beside it, then the name relative to the working directory. An absolute name
        // is tried alone.
        if (const char *home = std::getenv("KESTRUM"); home && *home)
            candidates.push_back(std::string(home) + "/bin/lib/" + file);
        std::string dir = program_dir();
        if (!dir.empty()) {
            candidates.push_back(dir + "/" + file);
            candidates.push_back(dir + "/../lib/" + file);
        }
        candidates.push_back(file);
    }
    for (const auto &c : candidates)
        if (is_file(c)) {
            // Set before the file is opened, so the path is on record even when opening raises.
            g_last_found = c;
            return vresourceOpenFile(c.c_str());
        }
    vexRaise(vexKind::NotFound, "resource file " + file + " not found");
}

std::string vinstLastFoundPath() {
    return g_last_found;
}

const vresourceDescriptor *vprefGetDefaultsDescriptor() {
    return vresourceGetCompiledIn("rovuzu");
}
