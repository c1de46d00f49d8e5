#pragma once
// The text value of the object layer. The text is kept as 16-bit characters; narrow text is
// widened by sign extension (bytes 0x80 to 0xFF become 0xFF80 to 0xFFFF) and narrowed by keeping
// the low byte, with no code page, so narrow text (UTF-8 included) survives a round trip.
//
// C-style copies handed out by the class come from the C heap; the caller frees them with
// SafeFree or free.

#include <list>
#include <locale>
#include <string>

class CKSMString {
  public:
    CKSMString(const char *text = nullptr);
    CKSMString(const char16_t *text);
    CKSMString(const std::u16string &text);
    CKSMString(const CKSMString &other);
    virtual ~CKSMString();

    CKSMString &operator=(const CKSMString &other);
    CKSMString &operator=(const char *text);     // null leaves the text as it is
    CKSMString &operator=(const char16_t *text); // must not be null
    CKSMString &operator+=(const CKSMString &other);
    CKSMString &operator+=(const char *text);

    // The 16-bit text itself.
    const std::u16string &GetStdWString() const;

    // The narrow form, rebuilt on every call into a cache that the next call replaces (so two
    // threads must not read the narrow form of one object at once).
    const std::string &GetStdString() const;
    const char *GetCStr() const;
    const char *GetCString() const;
    char *GetCStrPtr() const;
    // A narrow copy up to the first zero character; false (out untouched) when out of memory.
    bool GetCStr(char **out) const;
    // A 16-bit copy of the whole text; null (out untouched) when out of memory.
    char16_t *GetCStr(char16_t **out) const;

    static bool ConvertWideToChar(const char16_t *in, char **out);
    static bool ConvertCharToWide(const char *in, char16_t **out);
    static char *StrDup(const char *text);         // null counts as ""
    static char16_t *StrDup(const char16_t *text); // null counts as ""
    static void SafeFree(char **text);
    static void SafeFree(char16_t **text);

    // printf-style formatting into 1,024 characters (a longer result is cut to 1,023); a null
    // format changes nothing. In the 16-bit form %s takes a 16-bit string and %c a 16-bit
    // character; %n is not supported.
    void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void Format(const char16_t *format, ...);

    // Case conversion one character at a time through the locale's ctype<wchar_t> facet.
    void MakeLower(const std::locale &locale);
    void MakeUpper(const std::locale &locale);
    void GetLowerCaseVer(CKSMString &out, const std::locale &locale) const;
    void GetupperCaseVer(CKSMString &out, const std::locale &locale) const;

    // The pieces between separators ("a,,b" gives "a", "" and "b"; a trailing separator adds no
    // piece); the number of pieces. An empty separator splits nothing.
    int SplitAtGivenSeparator(std::list<CKSMString> &out, const CKSMString &separator) const;
    // Appends to out, for each occurrence of marker in in, token followed by the piece of in from
    // that occurrence to the next (text before the first marker is dropped); true when out is
    // not empty.
    static bool AddTokenInFrontOfEveryOtherToken(CKSMString &out, const CKSMString &in,
                                                 const CKSMString &token, const CKSMString &marker);
    static bool AddTokenInFrontOfEveryOtherToken(CKSMString &out, const CKSMString &in,
                                                 const char16_t &token, const char16_t &marker);

  private:
    std::u16string m_text;
    mutable std::string m_narrow;
};
