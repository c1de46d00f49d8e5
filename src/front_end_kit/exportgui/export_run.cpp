// Running an export program (front_end_kit/child_run.h): only a status of 0 is a success; a
// failed write to the program is the program's error; a kill request quits.
#include "exportgui.h"
#include "protocol.h"

#include "front_end_kit/child_run.h"
#include "kestrum/platform/console.h"
#include "ksmguig/ksmguig.h"

#include <cstdio>
#include <cstdlib>

namespace exportgui {

namespace {

class ExportRun : public front_end_kit::ChildRun {
  public:
    ExportRun()
        : ChildRun(kLineRules, {"Export", "export", "go_exportgui",
                                "Export finished, No information available on Export status\n",
                                "Error detected from export program\n"}) {}

  protected:
    vdialog *main_dialog() override { return front_end().main; }
    vdialog *progress_dialog() override { return front_end().progress; }
    const std::string &program() override { return front_end().settings.program; }
    void write_failed() override { pipe_failed(); }

    // exp_translator's progress moves the gauge, its other lines are kept for the end notice,
    // and only its completion line makes its end a success (it ends with status 0 in any case).
    bool take_text(const std::string &text) override {
        if (!is_translator_export(front_end().settings))
            return false;
        const std::string line = stripped(text);
        int percent = 0;
        if (translator_progress(line, &percent)) {
            show_progress(percent);
            return true;
        }
        if (translator_completed(line))
            translator_completed_ = true;
        else if (!line.empty())
            translator_text_ += line + "\n";
        return line.empty();
    }

    void errors_left(const std::string &rest) override { translator_errors_ += rest; }

    void report_end(bool error) override {
        std::string &message = reader().message();
        // Text the program left without a line end (exp_translator's refusals) is shown too.
        std::string rest = reader().pending();
        if (!rest.empty() && !take_text(rest))
            append(rest + "\n");
        if (is_translator_export(front_end().settings)) {
            error = error || !translator_completed_;
            // Its refusals come on either stream.
            if (error)
                message = translator_text_ + last_error() + translator_errors_;
            forget_translator_lines();
        }
        if (error) {
            const char *halted = "Export Halted with ERRORS\n";
            g_pop_warning(progress_dialog(), "%s%s", message.c_str(), halted);
            append(halted);
        } else if (table_of_contents()) {
            const char *text = "Table of Contents Displayed Successfully\n";
            g_pop_info(main_dialog(), "%s%s", message.c_str(), text);
            append(text);
            set_finished();
        } else {
            const char *text = "Export Finished \n";
            g_pop_info(main_dialog(), "%s", text);
            append(text);
            set_finished();
        }
    }

    // A kill request (SIGTERM as the core library's watcher hands it on as 10, too) quits.
    void quit() override { exportgui::quit(); }

  public:
    void forget_translator_lines() {
        translator_completed_ = false;
        translator_text_.clear();
        translator_errors_.clear();
    }

  private:
    bool translator_completed_ = false;
    std::string translator_text_, translator_errors_;
};

ExportRun g_run;

} // namespace

front_end_kit::ChildRun &export_run() {
    return g_run;
}

void set_probe_hooks(const ProbeHooks *hooks) {
    g_run.question_hook = nullptr;
    g_run.child_hook = nullptr;
    if (hooks && hooks->question)
        g_run.question_hook = hooks->question;
    if (hooks && hooks->child)
        g_run.child_hook = hooks->child;
}

void start_export(const std::vector<std::string> &arguments, bool table_of_contents) {
    const Settings &s = front_end().settings;
    if (s.debug > 0) {
        FILE *err = ksm_ReturnStdErr();
        if (s.has_mode)
            std::fprintf(err, "arc version %d\n", std::atoi(s.version.c_str()));
        std::fprintf(err, "ksm_forkexecvp(");
        for (const std::string &word : arguments)
            std::fprintf(err, " %s", word.c_str());
        std::fprintf(err, ")\n");
        std::fflush(err);
    }
    g_run.forget_translator_lines();
    g_run.start(arguments, table_of_contents);
}

} // namespace exportgui
