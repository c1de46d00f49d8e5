#pragma once
// The text fields of the engine's records as the wrapper classes hand them out.

#include "kestrum_ng/ksm_string.h"

namespace kestrum_ng {

// The text `member` of `record`; empty when there is no record or no text.
template <class Record> CKSMString record_text(const Record *record, char *Record::*member) {
    if (record == nullptr || record->*member == nullptr)
        return CKSMString("");
    return CKSMString(record->*member);
}

} // namespace kestrum_ng
