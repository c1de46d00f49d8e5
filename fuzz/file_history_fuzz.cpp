// The file history's list operation on paths from outside (the preference store, the file
// choosers): the first byte is "File Hist Max" (0 to 9), the rest newline-separated paths added
// in turn. The list never holds more than the maximum, holds no path twice, always starts with
// the path just added, and each description is the path itself up to 30 characters, else its
// first six characters, "..." and "/" and at most 259 characters.
#include "file_history.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const int max = data[0] % 10;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    if (text.find('\0') != std::string::npos)
        return 0;
    FileHistoryEntry *head = nullptr;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string path = text.substr(start, end - start);
        start = end + 1;
        file_history_insert(&head, path.c_str(), max);
        if (!path.empty() && max > 0 && (!head || path != head->fspec))
            abort();
        int count = 0;
        std::set<std::string> seen;
        for (FileHistoryEntry *e = head; e; e = e->next) {
            count++;
            if (!seen.insert(e->fspec).second || (e->next && e->next->previous != e))
                abort();
            const size_t n = strlen(e->fspec);
            const std::string d = e->desc;
            if (n <= 30 ? d != e->fspec
                        : d.size() > 259 || d.compare(0, 6, e->fspec, 6) != 0 ||
                              d.compare(6, 4, ".../") != 0)
                abort();
        }
        if (count > max)
            abort();
    }
    file_history_free(head);
    return 0;
}
