// AS2482 coded data: the framing of records (lengths, "^" separators or text lines) and the
// segments of definition and feature records, with the elements converted to objects.
#include "as2482.h"

#include "kestrum/platform/generic_file.h"
#include "kestrum/vector/old_vector.h"
#include "kestrum/vector/vector_object.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const int fd = memfd_create("as2482", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ksm_generic_file *in = nullptr;
    if (ksm_generic_open(&in, path.c_str()) == 0) {
        kestrum::imp::As2482Records records(in, false, 0);
        kestrum::imp::As2482Reader reader(0, data[0] & 1);
        const auto convert = [](VecObj *element) {
            VectorObject *o = nullptr;
            if (element->type == VecObj_Text)
                convert_text(&o, nullptr, element, 0);
            else
                convert_linesegs(&o, nullptr, element, 0);
            if (o)
                vf_obj(o);
            return true;
        };
        std::string record;
        bool failed = false;
        while (records.next(&record, &failed) && reader.record(record, convert)) {
        }
        ksm_generic_close(in);
    }
    close(fd);
    return 0;
}
