/*
 * Holds an error as a number, a platform code and an optional heap-allocated text owned by the
 * object. Constructors and assignments drop the old text, store the number or code, then fetch the
 * text that goes with it: from the caller, from the platform, or from the core library's shared
 * message buffer. That buffer is read under the lock csect, and the copy lets the message outlive
 * the next core failure. If memory runs out, the number and code stay and the text is null.
 */
#include "kestrum_ng/ksm_error.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/threads.h"

#include <cstdarg>
#include <cstdio>
#include <new>

CKSMError::CKSMError(int number) {
    Init(number, WVL_SUCCESS, nullptr);
}

CKSMError::CKSMError(int number, const char *text, const char *file, int line) {
    if (text != nullptr) {
        m_number = number;
        set_text(text);
    } else {
        Init(number, WVL_SUCCESS, nullptr);
    }
}

CKSMError::CKSMError(const KSSError &error) {
    *this = error;
}

CKSMError::CKSMError(const CKSMError &other) {
    *this = other;
}

CKSMError::~CKSMError() {
    ReleaseErrorText();
}

void CKSMError::Init(int number, const WVLError &code, const CKSMString *text) {
    // Set before the branch because SetErrorNumber leaves m_code alone.
    m_code = code;
    if (text != nullptr) {
        m_number = number;
        set_text(*text);
    } else {
        SetErrorNumber(number);
    }
}

int CKSMError::GetErrorNumber() {
    return m_number;
}

bool CKSMError::Success() {
    // Both parts must be clear: a number of 0 with a failing platform code is still a failure.
    return m_number == 0 && m_code == WVL_SUCCESS;
}

bool CKSMError::Success(int number) {
    return m_number == number;
}

bool CKSMError::Success(const WVLError &code) {
    return m_code == code;
}

bool CKSMError::operator==(int number) const {
    return m_number == number;
}

bool CKSMError::operator!=(int number) const {
    return m_number != number;
}

bool CKSMError::operator==(const WVLError &code) const {
    return m_code == code;
}

bool CKSMError::operator!=(const WVLError &code) const {
    return m_code != code;
}

bool CKSMError::operator==(const CKSMError &other) const {
    // Two errors are equal when their numbers match; platform code and text play no part.
    return m_number == other.m_number;
}

bool CKSMError::operator!=(const CKSMError &other) const {
    return m_number != other.m_number;
}

// Replaces the text with the formatted one, cut to 1023 characters. A null format keeps the
// present text, or an empty one if there was none, so a null m_text afterwards means that memory
// ran out.
void CKSMError::format_text(const char *format, va_list ap) {
    if (m_text == nullptr)
        set_text("");
    if (m_text != nullptr && format != nullptr) {
        char buffer[1024];
        std::vsnprintf(buffer, sizeof buffer, format, ap);
        set_text(buffer);
    }
}

const CKSMString *CKSMError::GetErrorMessage(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    format_text(format, ap);
    va_end(ap);
    return m_text;
}

bool CKSMError::GetErrorMessage(CKSMString &out, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    format_text(format, ap);
    va_end(ap);
    if (m_text == nullptr)
        return false;
    out = *m_text;
    return true;
}

CKSMError &CKSMError::operator=(const CKSMError &other) {
    // Without this test a self-assignment would delete the text it is about to copy.
    if (this == &other)
        return *this;
    ReleaseErrorText();
    m_number = other.m_number;
    m_code = other.m_code;
    if (other.m_text != nullptr)
        set_text(*other.m_text);
    return *this;
}

CKSMError &CKSMError::operator=(const KSSError &error) {
    ReleaseErrorText();
    m_number = error.code;
    m_code = WVL_SUCCESS;
    if (error.text != nullptr) {
        // The same lock as in take_core_text, held until the text is copied.
        kestrum::MutexGuard lock(csect);
        set_text(error.text);
    }
    return *this;
}

CKSMError &CKSMError::operator=(const WVLError &code) {
    ReleaseErrorText();
    m_code = code;
    if (code != WVL_SUCCESS) {
        m_number = KSS_ERR_ERROR_MESSAGE;
        set_text(WVLGetLastErrorText(code));
    }
    return *this;
}

CKSMError &CKSMError::operator=(int number) {
    m_code = WVL_SUCCESS;
    SetErrorNumber(number);
    return *this;
}

void CKSMError::SetErrorNumber(int number) {
    ReleaseErrorText();
    // Number 0 means success and gets no text, so a stale core message is not picked up.
    if (number != 0)
        take_core_text();
    m_number = number;
}

void CKSMError::SetupKssError(int number, const CKSMString &argument) {
    ReleaseErrorText();
    KSS_setup_error(number, argument.GetCStr());
    m_number = number;
}

void CKSMError::ReleaseErrorText() {
    delete m_text;
    m_text = nullptr;
}

void CKSMError::take_core_text() {
    // The message buffer is rewritten under this lock by every failure of the core library.
    kestrum::MutexGuard lock(csect);
    set_text(KSS_error_text());
}

void CKSMError::set_text(const char *text) {
    try {
        set_text(CKSMString(text));
    } catch (const std::bad_alloc &) {
        delete m_text;
        m_text = nullptr;
    }
}

void CKSMError::set_text(const CKSMString &text) {
    try {
        // The copy is made before the old text is deleted, so `text` may be *m_text itself.
        CKSMString *copy = new CKSMString(text);
        delete m_text;
        m_text = copy;
    } catch (const std::bad_alloc &) {
        // Without memory for a copy the error keeps no text.
        delete m_text;
        m_text = nullptr;
    }
}
