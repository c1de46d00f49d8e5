#pragma once
// The running of a program by a front end: started by its bare name from KSMBIN in a process
// group of its own with pipes on its three standard streams, its tagged lines turned into
// progress, messages and questions, the user's answers written back, stopped on request, and its
// end reported. GUI thread only, except kill_request.
//
// One run is active at a time in a program; the front end derives from ChildRun for its texts
// and its ends.
#include "front_end_kit/lines.h"
#include "kestrum/platform/process.h"
#include "rovuzu/rovuzu.h"

#include <functional>
#include <string>
#include <vector>

namespace front_end_kit {

struct RunTexts {
    const char *noun;          // "Export": "Starting Export...", "Export terminated successfully"
    const char *lower_noun;    // "export": "The export has been terminated at the users request"
    const char *go_command;    // the command a run disables while it runs
    const char *unknown_end;   // an end of which nothing is known
    const char *program_error; // the program's end of a pipe is gone while it runs
};

class ChildRun {
  public:
    ChildRun(const LineRules &rules, const RunTexts &texts);
    virtual ~ChildRun() = default;

    void start(const std::vector<std::string> &arguments, bool table_of_contents);
    // Ends the running program, if any, and returns to idle.
    void stop();
    bool running() const { return !ended_; }
    bool question_open() const { return state_ == kWaiting; }
    // A kill-request watcher's handler (any thread): on_signal runs in the GUI thread.
    static void kill_request(int number);

    std::function<void(const char *)> question_hook; // a question is put to the user
    std::function<void(const std::vector<std::string> &)> child_hook; // a child was started
    // Tells the question hook of a question, when there is one.
    void announce_question(const char *text);
    // Shows the progress window: beside the main dialog the first time, never over its fields,
    // later where the user left it.
    void open_progress(vdialog *p);

  protected:
    virtual vdialog *main_dialog() = 0;
    virtual vdialog *progress_dialog() = 0;
    virtual const std::string &program() = 0;
    // The program has ended (error or success), its texts appended; sets finished() on success.
    virtual void report_end(bool error) = 0;
    // A kill request, in the GUI thread: 8 and 11 are faults of this program (and 10 where
    // user_signal_is_fault), 13 is the program's end of a pipe gone, 1, 2, 10, 12 and 15 end the
    // front end (quit).
    virtual void on_signal(int number);
    virtual bool user_signal_is_fault() const { return false; }
    virtual void quit() = 0;
    // A failed write of an answer (the program is gone).
    virtual void write_failed() { stop(); }
    // An end of which nothing is known counts as an error.
    virtual bool unknown_end_is_error() const { return true; }
    // What was left on standard error when the program ended, already appended.
    virtual void errors_left(const std::string &) {}
    // A line of plain text the program wrote; true when the run has shown it in its own way
    // (it is then not appended to the progress text).
    virtual bool take_text(const std::string &) { return false; }

    void append(const std::string &text);
    // A fault of this program: said, and the run stopped.
    void serious_error();
    // The program's end of a pipe is gone while it runs.
    void pipe_failed();
    TaggedLineReader &reader() { return reader_; }
    const std::string &last_error() const { return last_error_; }
    bool table_of_contents() const { return table_of_contents_; }
    void set_finished() { finished_ = true; }
    const RunTexts &texts() const { return texts_; }
    void show_progress(int percent);

  private:
    enum State { kEnded = 0, kReading = 1, kWaiting = 2 };

    void set_state(const char *command, bool enabled);
    void close_streams();
    bool answer(const std::string &text);
    void answered(const std::string &text);
    void refused_by_user();
    void ask(Question q);
    bool program_ended();
    bool child_gone() const;
    bool read_output(bool read_more);
    void examine_output(bool read_more);
    void on_error(int fd);
    void start_failed(const char *reason);

    static void output_ready(int fd);
    static void error_ready(int fd);
    static void end_watch(vtimer *timer);
    static int signal_event(vevent *event);
    static int value_answer(vdialog *, const char *text, int accepted, void *);
    static void yes_no_answer(int yes, void *);
    static int lcb_answer(vdialog *dialog, int lines, int cells, int bands, int accepted);

    RunTexts texts_;
    ksm_pid child_ = -1;
    bool ended_ = true;
    int in_ = -1, out_ = -1, err_ = -1;
    bool out_polled_ = false, err_polled_ = false;
    int state_ = kEnded;
    bool table_of_contents_ = false;
    bool finished_ = false;
    bool progress_placed_ = false;
    TaggedLineReader reader_;
    ErrorLines errors_;
    std::string last_error_;
    // The input poll tells of an ended program only when it ended by itself, not killed: a
    // program that ends with 15 or 99 is noticed by this watch.
    vtimer *end_watch_ = nullptr;
};

} // namespace front_end_kit
