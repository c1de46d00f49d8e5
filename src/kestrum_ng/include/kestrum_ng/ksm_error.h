#pragma once
// The result of every fallible operation of the object layer: the core library's error number
// (0 for success), the message text the error owns, and the compression libraries' error code.
// Built right after a failed core call, CKSMError(code) keeps a copy of the core library's
// message of that moment, so later failures do not change it.

#include "kestrum_ng/ksm_string.h"

#include "wavelet/wvl_kwv.h"

#include <cstdarg>
#include <cstdint>

// The core library's record of its last error (kestrum/platform/error.h).
struct KSS_error_record;
using KSSError = KSS_error_record;

class CKSMError {
  public:
    CKSMError(int number = 0);
    // The text when not null, else the core library's message; file and line are not kept.
    CKSMError(int number, const char *text, const char *file, int line);
    CKSMError(const KSSError &error);
    CKSMError(const CKSMError &other);
    virtual ~CKSMError();

    void Init(int number, const WVLError &code, const CKSMString *text);

    int GetErrorNumber();
    bool Success();                     // number and compression code both 0
    bool Success(int number);           // the number equals `number`
    bool Success(const WVLError &code); // the compression code equals `code`
    bool operator==(int number) const;
    bool operator!=(int number) const;
    bool operator==(const WVLError &code) const;
    bool operator!=(const WVLError &code) const;
    bool operator==(const CKSMError &other) const; // numbers only
    bool operator!=(const CKSMError &other) const;

    // Makes an empty text when there is none; with a format, replaces the text with the
    // formatted arguments (1,024 characters at most). The error's own text (not to be deleted),
    // or null when no text could be made.
    const CKSMString *GetErrorMessage(const char *format = nullptr, ...)
        __attribute__((format(printf, 2, 3)));
    // The same, with the text copied into out; false (out unchanged) when no text could be made.
    bool GetErrorMessage(CKSMString &out, const char *format = nullptr, ...)
        __attribute__((format(printf, 3, 4)));

    CKSMError &operator=(const CKSMError &other);
    CKSMError &operator=(const KSSError &error);
    // A failure of the compression libraries becomes number 196 with their text; success leaves
    // the number and clears the text.
    CKSMError &operator=(const WVLError &code);
    CKSMError &operator=(int number);
    // Replaces the text by a copy of the core library's message when the number is not 0.
    void SetErrorNumber(int number);
    // Records error `number` with the argument in the core library's error state; this error
    // then keeps no text of its own.
    void SetupKssError(int number, const CKSMString &argument);

  protected:
    void ReleaseErrorText();

  private:
    void take_core_text();
    // Makes an empty text when there is none; with a format, the formatted text replaces it.
    void format_text(const char *format, va_list ap);
    void set_text(const char *text);
    void set_text(const CKSMString &text);

    int32_t m_number = 0;
    CKSMString *m_text = nullptr;
    WVLError m_code = WVL_SUCCESS;
};
