#pragma once
// What the notices show, for the test probes.

namespace ksmguig {

// Called with each notice's text as it is shown (the test probe logs them); null: none.
using NoticeObserver = void (*)(const char *text);
void set_notice_observer(NoticeObserver observer);

} // namespace ksmguig
