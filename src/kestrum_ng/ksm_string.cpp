/*
 * Stores text as 16-bit units and converts to and from bytes one unit at a time, without any
 * character encoding. Widening sign-extends and narrowing keeps the low byte, so bytes survive a
 * round trip while other units lose their high half. Narrow views are written into one buffer kept
 * inside the object, whereas the functions that fill an out pointer or duplicate text hand over
 * malloc memory that the caller releases, for instance with SafeFree.
 */
#include "kestrum_ng/ksm_string.h"

#include "ksm_format16.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kFormatBuffer = 1024;

char16_t widen(char c) {
    // Sign extension: 0x80 to 0xFF become 0xFF80 to 0xFFFF.
    return static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
}

// Undoes widen: byte 0xE9 widens to 0xFFE9 and narrows to 0xE9 again. A unit such as 0x0141 comes
// out as 0x41, and its high byte cannot be recovered.
char narrow(char16_t c) {
    return static_cast<char>(static_cast<unsigned char>(c & 0xFF));
}

size_t length16(const char16_t *text) {
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

void append_widened(std::u16string &to, const char *text) {
    for (const char *p = text; *p != '\0'; ++p)
        to.push_back(widen(*p));
}

} // namespace

CKSMString::CKSMString(const char *text) {
    if (text != nullptr)
        append_widened(m_text, text);
}

CKSMString::CKSMString(const char16_t *text) : m_text(text) {}

CKSMString::CKSMString(const std::u16string &text) : m_text(text) {}

CKSMString::CKSMString(const CKSMString &other) : m_text(other.m_text) {}

CKSMString::~CKSMString() = default;

CKSMString &CKSMString::operator=(const CKSMString &other) {
    if (this != &other)
        m_text = other.m_text;
    return *this;
}

// A null pointer leaves the current text as it is, rather than clearing it.
CKSMString &CKSMString::operator=(const char *text) {
    if (text != nullptr) {
        m_text.clear();
        append_widened(m_text, text);
    }
    return *this;
}

CKSMString &CKSMString::operator=(const char16_t *text) {
    m_text = text;
    return *this;
}

CKSMString &CKSMString::operator+=(const CKSMString &other) {
    m_text += other.m_text;
    return *this;
}

CKSMString &CKSMString::operator+=(const char *text) {
    if (text != nullptr)
        append_widened(m_text, text);
    return *this;
}

const std::u16string &CKSMString::GetStdWString() const {
    return m_text;
}

// Rebuilds m_narrow on every call, even though the method is const. The reference, and the
// pointers that GetCStr, GetCString and GetCStrPtr take from it, show this buffer, so a later
// conversion of the same object can change or invalidate them.
const std::string &CKSMString::GetStdString() const {
    m_narrow.resize(m_text.size());
    for (size_t i = 0; i < m_text.size(); ++i)
        m_narrow[i] = narrow(m_text[i]);
    return m_narrow;
}

const char *CKSMString::GetCStr() const {
    return GetStdString().c_str();
}

const char *CKSMString::GetCString() const {
    return GetStdString().c_str();
}

char *CKSMString::GetCStrPtr() const {
    GetStdString();
    return m_narrow.data();
}

// Copies up to the first zero unit, where a C string would end anyway. If the allocation fails, it
// returns false and leaves out untouched.
bool CKSMString::GetCStr(char **out) const {
    size_t n = m_text.find(char16_t(0));
    if (n == std::u16string::npos)
        n = m_text.size();
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr)
        return false;
    for (size_t i = 0; i < n; ++i)
        copy[i] = narrow(m_text[i]);
    copy[n] = '\0';
    *out = copy;
    return true;
}

// Copies the full length, embedded zeros included, unlike the char version.
char16_t *CKSMString::GetCStr(char16_t **out) const {
    const size_t n = m_text.size();
    auto *copy = static_cast<char16_t *>(std::malloc((n + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return nullptr;
    if (n > 0)
        std::memcpy(copy, m_text.data(), n * sizeof(char16_t));
    copy[n] = 0;
    *out = copy;
    return copy;
}

// Null input yields an allocated empty string, so a true result always comes with memory to
// release.
bool CKSMString::ConvertWideToChar(const char16_t *in, char **out) {
    const size_t n = in != nullptr ? length16(in) : 0;
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr)
        return false;
    for (size_t i = 0; i < n; ++i)
        copy[i] = narrow(in[i]);
    copy[n] = '\0';
    *out = copy;
    return true;
}

bool CKSMString::ConvertCharToWide(const char *in, char16_t **out) {
    const size_t n = in != nullptr ? std::strlen(in) : 0;
    auto *copy = static_cast<char16_t *>(std::malloc((n + 1) * sizeof(char16_t)));
    if (copy == nullptr)
        return false;
    for (size_t i = 0; i < n; ++i)
        copy[i] = widen(in[i]);
    copy[n] = 0;
    *out = copy;
    return true;
}

char *CKSMString::StrDup(const char *text) {
    if (text == nullptr)
        text = "";
    const size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, n + 1);
    return copy;
}

char16_t *CKSMString::StrDup(const char16_t *text) {
    static const char16_t empty[1] = {0};
    if (text == nullptr)
        text = empty;
    const size_t n = length16(text);
    auto *copy = static_cast<char16_t *>(std::malloc((n + 1) * sizeof(char16_t)));
    if (copy != nullptr)
        std::memcpy(copy, text, (n + 1) * sizeof(char16_t));
    return copy;
}

void CKSMString::SafeFree(char **text) {
    if (text != nullptr && *text != nullptr) {
        std::free(*text);
        *text = nullptr;
    }
}

void CKSMString::SafeFree(char16_t **text) {
    if (text != nullptr && *text != nullptr) {
        std::free(*text);
        *text = nullptr;
    }
}

// Formats into a stack buffer first, so the arguments may point into this string's own narrow
// buffer. Output longer than 1023 characters is cut, because vsnprintf keeps room for the
// terminator.
void CKSMString::Format(const char *format, ...) {
    if (format == nullptr)
        return;
    char buffer[kFormatBuffer];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    *this = buffer;
}

void CKSMString::Format(const char16_t *format, ...) {
    if (format == nullptr)
        return;
    char16_t buffer[kFormatBuffer];
    va_list ap;
    va_start(ap, format);
    kestrum_ng::format16(buffer, kFormatBuffer, format, ap);
    va_end(ap);
    m_text = buffer;
}

// Each 16-bit unit is mapped alone, so the length never changes and a case mapping that needs
// several units is not applied.
void CKSMString::MakeLower(const std::locale &locale) {
    const auto &facet = std::use_facet<std::ctype<wchar_t>>(locale);
    for (char16_t &c : m_text)
        c = static_cast<char16_t>(facet.tolower(static_cast<wchar_t>(c)));
}

void CKSMString::MakeUpper(const std::locale &locale) {
    const auto &facet = std::use_facet<std::ctype<wchar_t>>(locale);
    for (char16_t &c : m_text)
        c = static_cast<char16_t>(facet.toupper(static_cast<wchar_t>(c)));
}

void CKSMString::GetLowerCaseVer(CKSMString &out, const std::locale &locale) const {
    out.m_text = m_text;
    out.MakeLower(locale);
}

void CKSMString::GetupperCaseVer(CKSMString &out, const std::locale &locale) const {
    out.m_text = m_text;
    out.MakeUpper(locale);
}

// Empty pieces between separators are kept: "a,,b" split at "," gives a, an empty piece and b, and
// returns 3. A separator at the very end adds no piece, so "a,b," returns 2. An empty separator
// yields the whole text as one piece, and empty text yields none. Because out is cleared first,
// neither this string nor the separator may be one of its elements.
int CKSMString::SplitAtGivenSeparator(std::list<CKSMString> &out,
                                      const CKSMString &separator) const {
    out.clear();
    const std::u16string &sep = separator.m_text;
    size_t start = 0;
    if (!sep.empty()) {
        for (size_t found = m_text.find(sep, start); found != std::u16string::npos;
             found = m_text.find(sep, start)) {
            out.emplace_back(m_text.substr(start, found - start));
            start = found + sep.size();
            if (start >= m_text.size())
                return static_cast<int>(out.size());
        }
    }
    if (!m_text.empty())
        out.emplace_back(m_text.substr(start));
    return static_cast<int>(out.size());
}

// Appends to out, which is not cleared, starting at the first marker in the input. With token "-"
// and marker "/", "/a/b" becomes "-/a-/b". The result is false when out is still empty at the end.
bool CKSMString::AddTokenInFrontOfEveryOtherToken(CKSMString &out, const CKSMString &in,
                                                  const CKSMString &token,
                                                  const CKSMString &marker) {
    const std::u16string &text = in.m_text;
    size_t current = text.find(marker.m_text);
    while (current != std::u16string::npos) {
        // Searching again one unit further on, not past the whole marker, lets overlapping markers
        // count separately. The bounds test ends the loop for an empty marker, which is also found
        // at the end of the text.
        const size_t next = current + 1 <= text.size() ? text.find(marker.m_text, current + 1)
                                                       : std::u16string::npos;
        out.m_text += token.m_text;
        out.m_text.append(text, current,
                          next == std::u16string::npos ? std::u16string::npos : next - current);
        current = next;
    }
    return !out.m_text.empty();
}

bool CKSMString::AddTokenInFrontOfEveryOtherToken(CKSMString &out, const CKSMString &in,
                                                  const char16_t &token, const char16_t &marker) {
    return AddTokenInFrontOfEveryOtherToken(out, in, CKSMString(std::u16string(1, token)),
                                            CKSMString(std::u16string(1, marker)));
}
