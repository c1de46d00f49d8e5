// Running an import program (front_end_kit/child_run.h): an end of which nothing is known is not
// an error; what is left on standard error becomes the message of the end notice.
#include "importgui.h"
#include "tagged_lines.h"

#include "front_end_kit/child_run.h"
#include "ksmguig/ksmguig.h"

namespace importgui {

namespace {

// Adapts the shared child run to imports by supplying the dialogs and texts the base class asks
// for and choosing how an end is told to the user. Standard error left at the end goes into the
// reader's message, which report_end shows if the run failed. One static object serves the whole
// program.
class ImportRun : public front_end_kit::ChildRun {
  public:
    ImportRun()
        : ChildRun(kLineRules, {"Import", "import", "go_importgui",
                                "Import finished, No information available on Import status\n",
                                "Error detected from import program\n"}) {}

  protected:
    vdialog *main_dialog() override { return front_end().main; }
    vdialog *progress_dialog() override { return front_end().progress; }
    const std::string &program() override { return front_end().settings.program; }
    bool unknown_end_is_error() const override { return false; }
    // Replaces the message instead of adding to it; the text itself is already in the progress
    // window.
    void errors_left(const std::string &rest) override { reader().message() = last_error() + rest; }

    void report_end(bool error) override {
        vdialog *over = progress_dialog();
        if (error) {
            const char *halted = "Import Halted with ERRORS\n";
            // The message is an argument, not the format, so a percent sign in it is printed as it
            // stands.
            g_pop_warning(over, "%s%s", reader().message().c_str(), halted);
            append(halted);
        } else {
            const char *text = table_of_contents() ? "Table of Contents Displayed Successfully\n"
                                                   : "Import Finished \n";
            g_pop_info(over, "%s", text);
            append(text);
            set_finished();
        }
    }

    bool user_signal_is_fault() const override { return true; }
    void quit() override {
        stop();
        veventStopProcessing();
    }
};

ImportRun g_run;

} // namespace

front_end_kit::ChildRun &import_run() {
    return g_run;
}

void set_probe_hooks(const ProbeHooks *hooks) {
    // Cleared first, so null hooks or hooks without a question remove an earlier one.
    g_run.question_hook = nullptr;
    if (hooks && hooks->question)
        g_run.question_hook = hooks->question;
}

} // namespace importgui
