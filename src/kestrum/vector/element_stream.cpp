// Element streams of the old vector format: opening and closing them, and the scalar elements in
// their binary and text forms.

#include "element_stream.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Binary values: their bytes, least significant first, whatever the machine.
template <typename T> int binary(EioHandle *h, T *value) {
    unsigned char bytes[sizeof(T)];
    if (h->mode == EIO_WRITE) {
        uint64_t v = 0;
        memcpy(&v, value, sizeof(T));
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = static_cast<unsigned char>(v >> (8 * i));
        return fwrite(bytes, 1, sizeof(T), h->file) == sizeof(T);
    }
    if (fread(bytes, 1, sizeof(T), h->file) != sizeof(T))
        return 0;
    uint64_t v = 0;
    for (size_t i = sizeof(T); i-- > 0;)
        v = v << 8 | bytes[i];
    memcpy(value, &v, sizeof(T));
    return 1;
}

// The next value of a text stream: the first token of the next line that holds one. A token in
// double quotes runs to the next quote that no backslash precedes; any other ends at a blank, a
// tab, a line feed or "#".
bool token(EioHandle *h, std::string &out) {
    std::string line;
    for (;;) {
        line.clear();
        int c;
        while ((c = fgetc(h->file)) != EOF && c != '\n')
            line += static_cast<char>(c);
        if (c == EOF && line.empty()) {
            if (ferror(h->file))
                kss_error::read_error(h->path ? h->path : "");
            else
                kss_error::unexpected_end_of_file(h->path ? h->path : "");
            return false;
        }
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line[p] == '#' || line[p] == '\r')
            continue;
        out.clear();
        if (line[p] == '"') {
            out += '"';
            for (++p; p < line.size() && line[p] != '"'; ++p) {
                if (line[p] == '\\' && p + 1 < line.size())
                    out += line[p++];
                out += line[p];
            }
            out += '"';
        } else {
            const size_t end = line.find_first_of(" \t\r#", p);
            out = line.substr(p, end == std::string::npos ? std::string::npos : end - p);
        }
        return true;
    }
}

int write_line(EioHandle *h, const std::string &text) {
    return fwrite(text.data(), 1, text.size(), h->file) == text.size() &&
           fputc('\n', h->file) != EOF;
}

// Integers of a text stream: decimal, or (for bytes) also 0x-hexadecimal and 0-octal.
template <typename T> int text_integer(EioHandle *h, T *value, bool any_base) {
    if (h->mode == EIO_WRITE) {
        if constexpr (std::is_signed_v<T>)
            return write_line(h, std::to_string(static_cast<long long>(*value)));
        else
            return write_line(h, std::to_string(static_cast<unsigned long long>(*value)));
    }
    std::string t;
    if (!token(h, t))
        return 0;
    errno = 0;
    const long long v = std::is_signed_v<T> || any_base
                            ? strtoll(t.c_str(), nullptr, any_base ? 0 : 10)
                            : static_cast<long long>(strtoull(t.c_str(), nullptr, 10));
    *value = static_cast<T>(v); // keeps the low bits, as the conversion into the value does
    return 1;
}

template <typename T> int integer(EioHandle *h, T *value, bool any_base = false) {
    if (h->mode == EIO_FREE)
        return 1;
    return h->type == EIO_BINARY ? binary(h, value) : text_integer(h, value, any_base);
}

// A double in a text stream: six decimals with the trailing zeros removed, one digit kept.
std::string double_text(double v) {
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    std::string s(buffer, r.ptr);
    const size_t dot = s.find('.');
    if (dot != std::string::npos) {
        while (s.size() > dot + 2 && s.back() == '0')
            s.pop_back();
    }
    return s;
}

} // namespace

namespace kestrum::vector {

EioHandle *eio_over_stream(FILE *stream, int mode, int type, int coordtype) {
    auto *h = static_cast<EioHandle *>(malloc_or_die(sizeof(EioHandle)));
    h->file = stream;
    h->path = strsave("memory");
    h->mode = mode;
    h->type = type;
    h->coordtype = static_cast<int32_t *>(malloc_or_die(sizeof(int32_t)));
    *h->coordtype = coordtype;
    return h;
}

} // namespace kestrum::vector

extern "C" {

int eio_open(EioHandle **handle, const char *path, int mode, int type) {
    *handle = nullptr;
    if (mode != EIO_READ && mode != EIO_WRITE && mode != EIO_FREE)
        return kss_error::internal_error("Bad eio_open() mode");
    auto *h = static_cast<EioHandle *>(malloc_or_die(sizeof(EioHandle)));
    h->mode = mode;
    if (mode == EIO_FREE) {
        *handle = h;
        return 0;
    }
    if (type != EIO_BINARY && type != EIO_TEXT) {
        safe_free(h);
        return kss_error::internal_error("Bad eio_open() type");
    }
    h->type = type;
    h->path = strsave(path ? path : "");
    // Both types are byte sequences: the streams are binary whatever the type. A file being
    // written goes beside the one it replaces, which stays whole until the stream is closed
    // after every write succeeded.
    h->file = mode == EIO_READ ? fopen(h->path, "rbe") : kestrum::open_replacing_stream(h->path);
    if (h->file == nullptr) {
        const int result = kss_syserror::cannot_open_file(h->path);
        safe_free(h->path);
        safe_free(h);
        return result;
    }
    *handle = h;
    return 0;
}

int eio_close(EioHandle *handle) {
    if (handle == nullptr)
        return 0;
    int result = 0;
    if (handle->mode != EIO_FREE && handle->file != nullptr && fclose(handle->file) != 0) {
        const int error = errno;
        fprintf(ksm_ReturnStdErr(), "Error closing %s\n%s\n", handle->path ? handle->path : "",
                strerror(error));
        // A written file that could not be completed was not put in place: the save failed.
        if (handle->mode == EIO_WRITE) {
            errno = error;
            result = kss_syserror::cannot_write_file(handle->path ? handle->path : "");
        }
    }
    safe_free(handle->path);
    safe_free(handle);
    return result;
}

static int open_dataset(EioHandle **handle, const DatasetHeader *header, int mode) {
    const int type = header->vectorinfo.FileFormat == VecFormat_BINARY ? EIO_BINARY : EIO_TEXT;
    const int result = eio_open(handle, header->DataFile ? header->DataFile : "", mode, type);
    if (result != 0)
        return result;
    (*handle)->coordtype = static_cast<int32_t *>(malloc_or_die(sizeof(int32_t)));
    *(*handle)->coordtype = header->coordspace.coordinate_type;
    return 0;
}

int eor_old_vector(EioHandle **reader, const DatasetHeader *header) {
    return open_dataset(reader, header, EIO_READ);
}

int eow_old_vector(EioHandle **writer, const DatasetHeader *header) {
    return open_dataset(writer, header, EIO_WRITE);
}

int ec_old_vector(EioHandle *handle) {
    if (handle != nullptr) {
        safe_free(handle->coordtype);
        handle->coordtype = nullptr;
    }
    return eio_close(handle);
}

int eio_UINT32(EioHandle *h, uint32_t *value) {
    return integer(h, value);
}
int eio_INT32(EioHandle *h, int32_t *value) {
    return integer(h, value);
}
int eio_UINT16(EioHandle *h, uint16_t *value) {
    return integer(h, value);
}
int eio_INT16(EioHandle *h, int16_t *value) {
    return integer(h, value);
}
int eio_UINT8(EioHandle *h, uint8_t *value) {
    return integer(h, value, true);
}
int eio_INT8(EioHandle *h, int8_t *value) {
    return integer(h, value, true);
}

int eio_enum(EioHandle *h, int32_t *value) {
    int16_t v = static_cast<int16_t>(*value);
    if (!eio_INT16(h, &v))
        return 0;
    if (h->mode == EIO_READ)
        *value = v;
    return 1;
}

int eio_double(EioHandle *h, double *value) {
    if (h->mode == EIO_FREE)
        return 1;
    if (h->type == EIO_BINARY)
        return binary(h, value);
    if (h->mode == EIO_WRITE)
        return write_line(h, double_text(*value));
    std::string t;
    if (!token(h, t))
        return 0;
    const char *p = t.c_str();
    if (*p == '+')
        ++p;
    double v = 0.0;
    std::from_chars(p, p + strlen(p), v);
    *value = v;
    return 1;
}

int eio_STRING(EioHandle *h, char **value) {
    if (h->mode == EIO_FREE) {
        safe_free(*value);
        *value = nullptr;
        return 1;
    }
    uint16_t length = 0;
    if (h->mode == EIO_WRITE)
        length = static_cast<uint16_t>(*value ? strlen(*value) : 0);
    if (!eio_UINT16(h, &length))
        return 0;
    if (h->mode == EIO_WRITE) {
        const char *text = *value ? *value : "";
        if (h->type == EIO_BINARY)
            return fwrite(text, 1, length, h->file) == length;
        std::string quoted = "\"";
        for (const char *c = text; *c != '\0'; ++c) {
            if (*c == '"' || *c == '\\')
                quoted += '\\';
            quoted += *c;
        }
        quoted += '"';
        return write_line(h, quoted);
    }
    char *text = static_cast<char *>(malloc_or_die(static_cast<size_t>(length) + 1));
    memset(text, 0, static_cast<size_t>(length) + 1);
    safe_free(*value);
    *value = text;
    if (h->type == EIO_BINARY)
        return fread(text, 1, length, h->file) == length;
    std::string t;
    if (!token(h, t))
        return 0;
    // The quoted token without its quotes and escapes, as far as the length allows.
    size_t n = 0;
    const size_t end = t.size() >= 2 && t[0] == '"' ? t.size() - 1 : t.size();
    for (size_t i = t[0] == '"' ? 1 : 0; i < end && n < length; ++i) {
        if (t[i] == '\\' && i + 1 < end)
            ++i;
        text[n++] = t[i];
    }
    return 1;
}

} // extern "C"
