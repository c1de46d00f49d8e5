// kwv_compress_gui: compresses a dataset or an algorithm to the wavelet format or JPEG 2000 with
// the console compressor's command line, showing the compression's progress in a dialog, and
// reports the result in a message box.
#include "app.h"

#include "main_dialog.h"
#include "progress_dialog.h"
#include "progress_text.h"

#include "front_end_kit/dialog.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/console.h"
#include "kestrum_ng/ksm_compressor.h"
#include "kestrum_ng/ksm_file_name.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/notices.h"
#include "wavelet/wvl_compress.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace kwv_compress_gui {

namespace {

const char *const kTitle = "KWV JPEG 2000 Compressor";
// Set once at the start of kwv_compress_gui_main and null when no hooks are given, so both the
// pointer and the single hook are tested before a call.
const Hooks *g_hooks = nullptr;
bool g_box_answered = false;

} // namespace

// Returns only after the answer, though the notice call itself does not wait: the hook sets
// g_box_answered and the loop handles events until it sees that. The flag is cleared before the
// notice is made, or the answer to an earlier box would end this wait at once. All boxes share the
// flag, so show one at a time.
void message_box(vwindow *parent, const std::string &text, bool success) {
    g_box_answered = false;
    const vnoticeHook answered = [](vnotice *, vevent *) -> vbool {
        g_box_answered = true;
        return 1;
    };
    // A report of success carries the information icon.
    if (success)
        g_confirm_info(parent, text.c_str(), answered);
    else
        g_confirm(parent, text.c_str(), answered);
    vtimer *probe = nullptr;
    // The timer is started before the wait so that the hook can run while the box is still open.
    // It is destroyed only after the loop, when the box has been answered.
    if (g_hooks && g_hooks->report_shown) {
        probe = vtimerCreate();
        vtimerSetRecurrent(probe, 0);
        vtimerSetPeriod(probe, 0, 1000000);
        vtimerSetNotify(probe, [](vtimer *) { g_hooks->report_shown(); });
        vtimerStart(probe);
    }
    while (!g_box_answered)
        veventProcessFor(50);
    if (probe)
        vtimerDestroy(probe);
}

// Works like message_box, with the answer itself as the flag: -1 means still open, 1 is Yes and 0
// or more ends the wait. The variable is static because the callback captures nothing, so it has
// to be reset on each call.
bool ask_yes_no(vwindow *parent, const std::string &text, const char *title) {
    static int answer = -1;
    answer = -1;
    // Notices take the program's title when they are made.
    const std::string program_title = g_get_title();
    g_set_title(title);
    g_getyn(
        parent, text.c_str(), [](int yes, void *) { answer = yes; }, nullptr);
    // The notice has taken its title by now. The program's own title goes back before the wait, so
    // that whatever opens during it is not named after this question.
    g_set_title(program_title.c_str());
    vtimer *probe = nullptr;
    if (g_hooks && g_hooks->question) {
        probe = vtimerCreate();
        vtimerSetRecurrent(probe, 0);
        vtimerSetPeriod(probe, 0, 1000000);
        vtimerSetNotify(probe, [](vtimer *) { g_hooks->question(); });
        vtimerStart(probe);
    }
    while (answer < 0)
        veventProcessFor(50);
    if (probe)
        vtimerDestroy(probe);
    // Only 1 counts as Yes; any other answer gives false.
    return answer == 1;
}

namespace {

// The status client of the parse: its messages appear in message boxes.
class ParseClient : public IKSMStatusClient {
  public:
    bool OnStatus(unsigned char, CKSMString &) override { return false; }
    // Holds the parse up until the user has confirmed the message. Errors come through here as
    // well, and neither gets the information icon of a success.
    bool OnMessage(CKSMString &text) override {
        message_box(nullptr, text.GetStdString());
        return true;
    }
    bool OnError(CKSMString &text) override { return OnMessage(text); }
};

// 1 the wavelet format, 2 JPEG 2000, 0 other.
int output_kind(const CKSMString &name) {
    // JPEG 2000 is tested first, so a name that both tests accepted would count as 2.
    if (CKSMImageCompressor::IsJp2FileExtension(name, false))
        return 2;
    if (CKSMImageCompressor::IsKwvFileExtension(name))
        return 1;
    return 0;
}

// Reads its figures from the compressor, so it has to be called after the progress dialog has run
// and before the next pass changes them.
std::string report_text(CKSMJp2kCompressor &c, int kind) {
    ReportFacts f;
    f.input = c.GetInputFilename().GetStdString();
    f.output = c.GetOutputFilename().GetStdString();
    f.jpeg2000 = kind == 2;
    f.actual_ratio = c.GetActualRatio();
    f.target_ratio = c.GetTargetRatio();
    char size[64];
    f.output_size = WVLFormatSizeText(static_cast<uint64_t>(c.GetOutputSize()), size, sizeof size);
    f.seconds = c.GetCompressionSecs();
    f.mb_per_second = c.GetCompressionMBSec();
    return completion_report(f);
}

} // namespace

// Starts the toolkit, parses the program's own words if there are any, then runs passes of an
// optional main dialog, a progress dialog and a report. Returns 0 for success, 1 for a failure, or
// the result of start_front_end when that already settles the run.
int kwv_compress_gui_main(int argc, char **argv, const Hooks *hooks) {
    g_hooks = hooks;
    ksm_no_alloc_console();
    progname = argc > 0 ? argv[0] : "kwv_compress_gui";
    PE_initialise("kwv_compress_gui");
    std::vector<char *> own;
    bool installed = false;
    const int started = front_end_kit::start_front_end(
        argc, argv, progname, "kwv_compress_gui",
        [&own](int n, char **words, FILE *) {
            // Keeps the words the front end hands over for the parse below. These are the pointers
            // and not copies, so the words must outlive own.
            own.assign(words, words + n);
            return 0;
        },
        [] { return std::string("kwv_compress_gui"); }, &installed);
    // A negative result means carry on; 0 or more is the exit status.
    if (started >= 0)
        return started;
    g_set_title(kTitle);

    int status = 0;
    {
        auto compressor = std::make_unique<CKSMJp2kCompressor>(false);
        int kind = 2;
        // Started without arguments it opens its main dialog at once.
        if (own.size() > 1) {
            ParseClient parse_client;
            compressor->RegisterKsmStatusClient(&parse_client);
            std::vector<const char *> args(own.begin(), own.end());
            const bool parsed = compressor->ParseArgs(static_cast<int>(args.size()), args.data());
            // parse_client ends with this block, so it is taken out here, before the compressor
            // could be left with a pointer to a dead object.
            compressor->RegisterKsmStatusClient(nullptr);
            if (!parsed) {
                g_vcleanup();
                return 1;
            }
            kind = output_kind(compressor->GetOutputFilename());
            // An output name with neither kind of extension is taken as JPEG 2000 and gets the
            // extension .jp2, so that name and kind agree.
            if (kind == 0) {
                kind = 2;
                const CKSMString renamed = CKSMFileName::Replace_Ext(
                    compressor->GetOutputFilename(), CKSMString(".jp2"), u'.', false);
                compressor->SetOutputFilename(renamed.GetStdWString().c_str());
            }
        }
        // Decided once, before the loop: the names chosen later in the main dialog do not turn the
        // mode off.
        const bool dialog_mode =
            !compressor->HasInputFilename() || !compressor->HasOutputFilename();
        // Counts as failure until a pass succeeds. Cancel in the main dialog leaves the loop with
        // the status of the pass before it.
        status = 1;
        // With both names given the body runs exactly once; in dialog mode it repeats until the
        // main dialog is cancelled.
        for (bool first = true; dialog_mode || first; first = false) {
            if (dialog_mode) {
                MainDialog main(*compressor, hooks);
                int chosen = kind;
                if (!main.run(kind, &chosen))
                    break;
                // Taken over only after the dialog was confirmed, so the next pass opens with the
                // kind used last.
                kind = chosen;
            }
            ProgressDialog progress(*compressor, hooks);
            const int result = progress.run();
            // The compressor reports 100 percent also when the writing failed at the end.
            const bool done = progress.compressed() && compressor->PercenComplete() >= 100;
            if (result == 1 && compressor->ShowStats() && !compressor->ShowOnly() && done)
                message_box(nullptr, report_text(*compressor, kind), true);
            // A run that only shows the sizes succeeds whatever the progress dialog returned.
            status = compressor->ShowOnly() || (result == 1 && done) ? 0 : 1;
            // A compression that failed leaves no partial output.
            if (status != 0)
                compressor->RemoveOutputFile();
        }
        // A dialog left with Cancel before any compression is no failure.
        if (dialog_mode && status == 1 && compressor->PercenComplete() == 0)
            status = 0;
    }
    g_vcleanup();
    return status;
}

} // namespace kwv_compress_gui
