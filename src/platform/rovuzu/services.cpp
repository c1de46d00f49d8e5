// Start-up and shut-down of the toolkit, preference arguments, comm handles, directory listing,
// numbers, dates, character classes and console output.
#include "kit_private.h"
#include "resource_tree.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vfont.h"
#include "rovuzu/vmessages.h"
#include "rovuzu/vservices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <set>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Runs the toolkit around a single QApplication and holds the process-wide state that goes with
// it: the argument words lent to Qt, the application name, the shutdown list, the preference
// dictionary and the message sink. vstartup builds the application once and installs an event
// filter that sees events before the widgets they are meant for. Preference options travel from
// vprefSetArgs through vprefReadArgs, which stores the known ones in the dictionary and leaves the
// rest for vprefGetArgs. vstartup looks up the font only in that dictionary, so the options must
// be read before it runs. The directory, number, date and character functions use none of this
// state.
int g_argc = 0;
// Owns the characters that g_argv points into, so it must not change while the QApplication
// exists.
std::vector<std::string> g_argStore;
std::vector<char *> g_argv;
std::string g_appName;
// The list is allocated on first use and never freed, so functions can be registered while other
// static objects are still being built, and the list still exists while they are destroyed.
std::vector<void (*)()> &shutdowns() {
    static auto *v = new std::vector<void (*)()>;
    return *v;
}

// An event of an item sent to its window's method, the position turned into the window's y-up
// coordinates.
void send_from_item(vwindow *win, vobjectEventMethod method, int type, QWidget *w, QEvent *e) {
    QWidget *top = w->window();
    vevent ev;
    ev.type = type;
    ev.target = win;
    rovuzu::fill_event(ev, e, w);
    // fill_event leaves y counted up from the item's bottom, while mapTo works in Qt's y-down
    // coordinates, so y is flipped, mapped and flipped again. With an item 20 high whose top is at
    // 30 in a window 100 high, y = 5 becomes 14 in the item, 44 in the window, and 100 - 1 - 44 =
    // 55 from the window's bottom.
    QPoint p = w->mapTo(top, QPoint(ev.x, w->height() - 1 - ev.y));
    ev.x = short(p.x());
    ev.y = short(top->height() - 1 - p.y());
    method(win, &ev);
}

// Pointer motion over a window that wants it, in the window's y-up coordinates. Motion over the
// window itself reaches its method the ordinary way.
void window_motion(QWidget *w, QEvent *e) {
    QWidget *top = w->window();
    // The cast gives null when the top-level widget belongs to something other than a vwindow, and
    // such events are left alone.
    auto *win = dynamic_cast<vwindow *>(rovuzu::object_of(top));
    if (!win || !win->motionEvents || w == top)
        return;
    auto method = vobjectMethod<vobjectEventMethod>(win, vobjectMOTION);
    if (!method)
        return;
    send_from_item(win, method, veventMOTION, w, e);
}

// A button press or release over an item of a window that wants pointer motion reaches the
// window's method too (once, however far the event propagates among the items).
void window_button(QWidget *w, QEvent *e, int slot, int type) {
    static QEvent *last = nullptr;
    QWidget *top = w->window();
    auto *win = dynamic_cast<vwindow *>(rovuzu::object_of(top));
    if (!win || !win->motionEvents || w == top || e == last)
        return;
    last = e;
    auto method = vobjectMethod<vobjectEventMethod>(win, slot);
    if (!method)
        return;
    send_from_item(win, method, type, w, e);
}

// Key presses with a modifier go to the window's command space before the item that has the
// focus; pointer events feed a drag in progress.
class KitFilter : public QObject {
  public:
    // Returning true stops the event from reaching its receiver. Only a drag in progress and an
    // accepted key command do that; motion and buttons are reported to the window and still go on
    // to the item.
    bool eventFilter(QObject *obj, QEvent *e) override {
        // The drag comes first: an event it takes must reach neither the window's methods nor the
        // item.
        if (rovuzu::drag_filter(e))
            return true;
        if (e->type() == QEvent::MouseMove && obj->isWidgetType())
            window_motion(static_cast<QWidget *>(obj), e);
        if (e->type() == QEvent::MouseButtonPress && obj->isWidgetType())
            window_button(static_cast<QWidget *>(obj), e, vobjectBUTTON_DOWN, veventBUTTON_DOWN);
        if (e->type() == QEvent::MouseButtonRelease && obj->isWidgetType())
            window_button(static_cast<QWidget *>(obj), e, vobjectBUTTON_UP, veventBUTTON_UP);
        if (e->type() == QEvent::KeyPress && obj->isWidgetType()) {
            auto *k = static_cast<QKeyEvent *>(e);
            // Shift alone does not make a command, so typing a capital letter goes straight to the
            // item.
            bool command = (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
                           (k->key() >= Qt::Key_F1 && k->key() <= Qt::Key_F35);
            auto *w = static_cast<QWidget *>(obj);
            // A key press that a widget ignores is offered to its parents and passes through this
            // filter again. Acting only at the focus widget keeps one key press from issuing its
            // command more than once.
            if (command && w == QApplication::focusWidget()) {
                auto *win = dynamic_cast<vwindow *>(rovuzu::object_of(w->window()));
                if (win) {
                    vevent ev;
                    ev.type = veventKEY_DOWN;
                    ev.target = win;
                    rovuzu::fill_event(ev, e, w);
                    // When no command takes the key, the event goes on and the item handles it as
                    // ordinary input.
                    if (rovuzu::issue_key_command(win, &ev))
                        return true;
                }
            }
        }
        return false;
    }
};

// Toolkit options that take a value, and those that stand alone. The ones the program must
// see itself (-help, -?, the colour-map options) are left in its words.
const std::set<std::string> kValued = {"-laf",
                                       "-display",
                                       "-face",
                                       "-font",
                                       "-commandkey",
                                       "-mnemonickey",
                                       "-sharedcolormax",
                                       "-standardcolormax",
                                       "-background",
                                       "-bg",
                                       "-bordercolor",
                                       "-bd",
                                       "-caretblinkinginterval",
                                       "-colorscheme",
                                       "-doubleclickinterval",
                                       "-foreground",
                                       "-fg",
                                       "-globalmenubar",
                                       "-liteface",
                                       "-menuflash",
                                       "-printclass",
                                       "-printcmd",
                                       "-printfile",
                                       "-printpaper"};
// Each of these is stored as the string "1" under its name without the dash, and the word after it
// is treated on its own.
const std::set<std::string> kFlags = {"-monochrome",
                                      "-badcreatedbitmap",
                                      "-rovuzudrawmenubar",
                                      "-noglobalmenubar",
                                      "-leftscrollbar",
                                      "-mdi",
                                      "-modalgrab",
                                      "-nativedrawmenubar",
                                      "-nograb",
                                      "-nomdi",
                                      "-nonativemenubar",
                                      "-nonativechoosers",
                                      "-nonativefilechooser",
                                      "-nonativecolorchooser",
                                      "-noxshm",
                                      "-printeps",
                                      "-spool",
                                      "-synchronous",
                                      "-sync",
                                      "-vdebug"};

std::vector<std::string> g_prefArgs;
std::vector<std::string> g_leftArgs;
// Pointers into the strings of g_leftArgs, rebuilt at each vprefGetArgs.
std::vector<char *> g_leftArgv;
vresource *g_prefRoot = nullptr;

} // namespace

namespace rovuzu {

void kit_warning(const char *fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::fprintf(stderr, "rovuzu: ");
    std::vfprintf(stderr, fmt, ap);
    std::fprintf(stderr, "\n");
    va_end(ap);
}

// False both when there is no application object and when there is only a non-GUI one; vstartup
// tells the two apart and raises for the second.
bool kit_started() {
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// For code that needs the toolkit before the program has called vstartup. It can raise just as
// vstartup does, for instance when there is no display.
void ensure_started() {
    if (kit_started())
        return;
    static char name[] = "kestrum";
    static char *argv[] = {name, nullptr};
    vstartup(1, argv);
}

int screen_height() {
    // The fixed size below stands in when Qt reports no primary screen, so callers get a usable
    // number.
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

int screen_width() {
    QScreen *s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1024;
}

} // namespace rovuzu

// A second call returns at once, and its arguments are ignored.
void vstartup(int argc, char **argv) {
    if (rovuzu::kit_started())
        return;
    // Qt allows one application object in a process, so a QApplication cannot be added beside this
    // one.
    if (QCoreApplication::instance())
        vexRaise(vexKind::State, "a non-GUI application object exists already");
    // Qt ends the process when it cannot open a display. Testing the environment first turns the
    // plain case into an error the caller can handle. QT_QPA_PLATFORM counts as well, because it
    // can select a platform that needs no display.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY"))
        vexRaise(vexKind::BadArgument, "no display to open (DISPLAY is not set)");
    g_argStore.clear();
    for (int k = 0; k < argc && argv && argv[k]; ++k)
        g_argStore.emplace_back(argv[k]);
    // QApplication needs at least one word, the program's name.
    if (g_argStore.empty())
        g_argStore.emplace_back("kestrum");
    // The pointers are taken only once the store is complete, since adding a string could move the
    // earlier ones.
    g_argv.clear();
    for (auto &s : g_argStore)
        g_argv.push_back(s.data());
    g_argv.push_back(nullptr);
    g_argc = int(g_argStore.size());
    rovuzu::load_font_configuration();
    // Qt holds on to argc by reference and to the argv array, and removes the words it recognises.
    // Both are therefore globals, and g_argStore still has the full list afterwards.
    auto *app = new QApplication(g_argc, g_argv.data());
    // Qt takes the user's locale for the whole process; the suite's files write and read numbers
    // with a decimal point, whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    // A name given earlier through vapplicationSetName wins. Otherwise it is the last part of the
    // program's path, so "/usr/bin/draw" gives "draw".
    if (g_appName.empty()) {
        std::string p = g_argStore[0];
        auto slash = p.rfind('/');
        g_appName = slash == std::string::npos ? p : p.substr(slash + 1);
    }
    app->setApplicationName(QString::fromStdString(g_appName));
    // Closing the last window does not end the event loop; the program decides when to leave.
    app->setQuitOnLastWindowClosed(false);
    // Installed on the application object, the filter sees the events of every widget. It has no
    // parent and lives as long as the process.
    app->installEventFilter(new KitFilter);
    // With no font preference, or one that names no font, Qt's own default stays.
    if (const char *font = vprefLoadString("font"))
        if (vfont *f = vfontFindScribed(font))
            QApplication::setFont(rovuzu::qt_font(f));
    rovuzu::events_startup();
}

void _vstartupAll(int argc, char **argv) {
    vstartup(argc, argv);
}
vbool vstartupDone() {
    return rovuzu::kit_started();
}

// A null function is ignored, and one registered twice runs twice.
void vclientRegisterShutdown(void (*fn)()) {
    if (fn)
        shutdowns().push_back(fn);
}

void vclientShutdown() {
    auto &v = shutdowns();
    // Last registered, first run. Each entry is taken off the list before its call, so a function
    // may register another, which then runs too, or call vclientShutdown again without being run a
    // second time itself.
    while (!v.empty()) {
        auto fn = v.back();
        v.pop_back();
        fn();
    }
}

// The pointer holds only until the name is next set.
const char *vapplicationGetName() {
    return g_appName.c_str();
}
void vapplicationSetName(const char *name) {
    // A null name empties it; if that happens before start-up, vstartup takes the name from the
    // program's path.
    g_appName = name ? name : "";
    if (QCoreApplication::instance())
        QCoreApplication::setApplicationName(QString::fromStdString(g_appName));
}

void vexit(int status) {
    // The registered functions run before std::exit begins to destroy static objects, so they can
    // still use them.
    vclientShutdown();
    std::fflush(nullptr);
    std::exit(status);
}

namespace {

// Atomic because Qt calls its message handler on whichever thread logs. sink_messages loads it
// once, so the pointer it tests is the one it calls.
std::atomic<void (*)(const char *)> g_messageSink{nullptr};
QtMessageHandler g_defaultMessages = nullptr;
// Keeps a second sink from installing the handler again, which would save sink_messages itself as
// the default to go back to.
bool g_sinkInstalled = false;

void sink_messages(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    // The text lives in a temporary that ends with the call, so a sink that keeps it must copy it.
    if (auto *sink = g_messageSink.load())
        sink(qFormatLogMessage(type, context, text).toLocal8Bit().constData());
}

} // namespace

void vstartupSetMessageSink(void (*sink)(const char *text)) {
    if (sink) {
        // The sink is stored before the handler goes in, so the first message already finds it.
        // Removal goes the other way round: Qt's earlier handler is put back, then the sink is
        // cleared.
        g_messageSink = sink;
        if (!g_sinkInstalled)
            g_defaultMessages = qInstallMessageHandler(&sink_messages);
        g_sinkInstalled = true;
    } else {
        if (g_sinkInstalled)
            qInstallMessageHandler(g_defaultMessages);
        g_sinkInstalled = false;
        g_messageSink = nullptr;
    }
}

// --- preference arguments ---------------------------------------------------------------------

void vprefSetArgs(int argc, char **argv) {
    g_prefArgs.clear();
    for (int k = 0; k < argc && argv && argv[k]; ++k)
        g_prefArgs.emplace_back(argv[k]);
    // Until vprefReadArgs runs, vprefGetArgs returns all the words, options included.
    g_leftArgs = g_prefArgs;
}

vresource *vprefGetRootDict() {
    if (!g_prefRoot)
        g_prefRoot = vresourceCreateRoot();
    return g_prefRoot;
}

// From "draw -font Times -mdi a.txt" it stores font = "Times" and mdi = "1" and leaves "draw
// a.txt". It starts from g_prefArgs, which it does not alter, so it can be run again.
void vprefReadArgs() {
    g_leftArgs.clear();
    for (std::size_t k = 0; k < g_prefArgs.size(); ++k) {
        const std::string &w = g_prefArgs[k];
        // Word 0 is the program's name and never an option. A valued option with nothing after it
        // is left in the words, while a following word is taken as the value even if it starts
        // with a dash.
        if (k > 0 && kValued.count(w) && k + 1 < g_prefArgs.size()) {
            vprefStoreString(w.c_str() + 1, g_prefArgs[k + 1].c_str());
            ++k;
        } else if (k > 0 && kFlags.count(w)) {
            vprefStoreString(w.c_str() + 1, "1");
        } else {
            g_leftArgs.push_back(w);
        }
    }
}

void vprefGetArgs(int *argc, char ***argv) {
    // The array ends with a null that argc does not count. It and its strings hold until the next
    // vprefSetArgs, vprefReadArgs or vprefGetArgs.
    g_leftArgv.clear();
    for (auto &s : g_leftArgs)
        g_leftArgv.push_back(s.data());
    g_leftArgv.push_back(nullptr);
    *argc = int(g_leftArgs.size());
    *argv = g_leftArgv.data();
}

void vprefMergeDict(const vresource *from) {
    if (!from || from->type != vresourceType::Dict)
        vexRaise(vexKind::BadArgument, "preferences are merged from a dictionary");
    vresource *root = vprefGetRootDict();
    for (const auto &c : from->children)
        vresourceCopy(c.get(), vresourceMake(root, c->key.c_str(), c->type));
}

const char *vprefLoadString(const char *name) {
    // The fallback passed is null, so callers must be ready for a null result, as vstartup is.
    return vresourceGetStringOr(vprefGetRootDict(), name, nullptr);
}

void vprefStoreString(const char *name, const char *value) {
    vresourceSetString(vresourceMake(vprefGetRootDict(), name, vresourceType::String), value);
}

// --- comm handles -----------------------------------------------------------------------------

struct vcomm {
    // The caller's pointer; destroying the handle does not free what it points to.
    void *data = nullptr;
    bool pending = false;
};

vcomm *vcommCreate() {
    return new vcomm;
}
void vcommSetData(vcomm *c, void *data) {
    c->data = data;
}
void *vcommGetData(const vcomm *c) {
    return c ? c->data : nullptr;
}

// The handle is deleted by an event of its own, not here, so code further up the call stack may
// still use it until that event is handled. A second request finds `pending` set and posts
// nothing, since two events would delete the handle twice.
void vcommDestroyLater(vcomm *c) {
    if (!c || c->pending)
        return;
    c->pending = true;
    vevent *ev = veventCreateClient();
    ev->clientData = c;
    ev->handler = [](vevent *e) {
        delete static_cast<vcomm *>(e->clientData);
        return 1;
    };
    veventPost(ev);
}

// --- directories ------------------------------------------------------------------------------

struct vfsDir {
    std::vector<std::string> names;
    std::size_t next = 0;
};

// Reads the whole directory at once, so files that come or go later do not affect the walk. Null
// means no path or a directory that cannot be opened; otherwise the caller ends with vfsCloseDir.
vfsDir *vfsOpenDir(const char *path) {
    DIR *d = path ? ::opendir(path) : nullptr;
    if (!d)
        return nullptr;
    auto *r = new vfsDir;
    while (dirent *e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            r->names.emplace_back(e->d_name);
    ::closedir(d);
    // readdir promises no order. The sort goes by byte value, so "Zeta" comes before "alpha".
    std::sort(r->names.begin(), r->names.end());
    return r;
}

const char *vfsReadDir(vfsDir *d) {
    // The name belongs to the vfsDir and dies with it. After the last name each further call gives
    // null.
    return d && d->next < d->names.size() ? d->names[d->next++].c_str() : nullptr;
}

void vfsCloseDir(vfsDir *d) {
    delete d;
}

vbool vfsIsDirectory(const char *path) {
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as one.
    return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// --- numbers ----------------------------------------------------------------------------------

const vnumFormat *vnumGetNormalFormat() {
    static const vnumFormat f;
    return &f;
}

const char *vnumGetDecimalDigitSet(const vnumFormat *) {
    return "0123456789";
}

std::string vnumScribeLongFormatted(long value, const vnumFormat *f) {
    if (!f)
        f = vnumGetNormalFormat();
    // The magnitude is worked out unsigned because negating the lowest long would overflow.
    unsigned long mag =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    std::string digits = std::to_string(mag);
    std::string out;
    // A grouping of zero or less becomes 1000, more digits than a long has, so no separator is put
    // in.
    int group = f->grouping > 0 ? f->grouping : 1000;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        // Groups are counted from the right: with groups of 3 and a comma, 1234567 gets its commas
        // where 6 and 3 digits remain, giving 1,234,567.
        if (k > 0 && (digits.size() - k) % std::size_t(group) == 0 && f->thousands)
            out.push_back(f->thousands);
        out.push_back(digits[k]);
    }
    return value < 0 ? "-" + out : out;
}

long vnumParseLong(const char *text) {
    if (!text)
        vexRaise(vexKind::BadArgument, "no number");
    char *end;
    // strtol sets errno only on failure, so an older ERANGE must be cleared first.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    while (*end == ' ' || *end == '\t')
        ++end;
    // end == text means that no digits were found. Blanks around the number are accepted, so "12 "
    // gives 12, while "", "12a" and a value too large for a long raise.
    if (end == text || *end || errno == ERANGE)
        vexRaise(vexKind::BadArgument, std::string("not a whole number: ") + text);
    return v;
}

double vnumParseFloat(const char *text) {
    if (!text)
        vexRaise(vexKind::BadArgument, "no number");
    char *end;
    errno = 0;
    // strtod takes the decimal point from the locale; vstartup sets LC_NUMERIC to "C", so "1.5" is
    // read whole.
    double v = std::strtod(text, &end);
    while (*end == ' ' || *end == '\t')
        ++end;
    if (end == text || *end || errno == ERANGE)
        vexRaise(vexKind::BadArgument, std::string("not a number: ") + text);
    return v;
}

// --- dates ------------------------------------------------------------------------------------

vdate vdateGetCurrent() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    vdate d;
    // std::tm counts years from 1900 and months from 0, whereas vdate holds the full year and
    // months from 1.
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    return d;
}

vbool vdateIsValid(const vdate *d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!d || d->month < 1 || d->month > 12 || d->day < 1)
        return 0;
    // Century years are leap years only when 400 divides them: 2000 is one, 1900 is not.
    bool leap = (d->year % 4 == 0 && d->year % 100 != 0) || d->year % 400 == 0;
    int max = days[d->month - 1] + (d->month == 2 && leap ? 1 : 0);
    // Second 60 is allowed, for a leap second.
    return d->day <= max && d->hour >= 0 && d->hour < 24 && d->minute >= 0 && d->minute < 60 &&
           d->second >= 0 && d->second < 61;
}

vbool vdateParse(const char *text, vdate *out) {
    if (!text || !out)
        return 0;
    static const char *months[] = {"january",   "february", "march",    "april",
                                   "may",       "june",     "july",     "august",
                                   "september", "october",  "november", "december"};
    vdate d;
    int a, b, c, n = 0;
    char word[32];
    // %n records how far the scan got, and text[n] must be the end, so trailing characters make a
    // form fail. Dashes mean year first, slashes day first: "2024-02-29" and "29/2/2024" are the
    // same day.
    if (std::sscanf(text, "%d-%d-%d%n", &a, &b, &c, &n) == 3 && !text[n]) {
        d.year = a, d.month = b, d.day = c;
    } else if (std::sscanf(text, "%d/%d/%d%n", &a, &b, &c, &n) == 3 && !text[n]) {
        d.day = a, d.month = b, d.year = c;
    } else if (std::sscanf(text, "%d %31[A-Za-z] %d%n", &a, word, &c, &n) == 3 && !text[n]) {
        std::size_t len = std::strlen(word);
        int month = 0;
        // A month may be cut to three letters or more, in either case: "Sep" and "sept" both give
        // 9. Three letters are enough to tell all twelve apart.
        for (int m = 0; m < 12 && len >= 3; ++m)
            if (len <= std::strlen(months[m]) && strncasecmp(word, months[m], len) == 0)
                month = m + 1;
        if (!month)
            return 0;
        d.day = a, d.month = month, d.year = c;
    } else {
        return 0;
    }
    // `out` is written only for a date that exists, so "31/2/2024" returns 0 and leaves it as it
    // was.
    if (!vdateIsValid(&d))
        return 0;
    *out = d;
    return 1;
}

std::string vdateFormat(const vdate *d, const char *pattern) {
    std::tm tm{};
    tm.tm_year = d->year - 1900;
    tm.tm_mon = d->month - 1;
    tm.tm_mday = d->day;
    tm.tm_hour = d->hour;
    tm.tm_min = d->minute;
    tm.tm_sec = d->second;
    // Fills in the weekday and the day of the year, which patterns such as %A and %j need.
    std::mktime(&tm);
    char buf[256];
    // strftime returns 0 when the result does not fit the buffer, and the caller then gets an
    // empty string.
    std::size_t n = std::strftime(buf, sizeof buf, pattern ? pattern : "%d/%m/%Y", &tm);
    return std::string(buf, n);
}

// --- characters -------------------------------------------------------------------------------

vbool vcharIsDigit(int c) {
    // These tests look at ASCII codes alone: they ignore the locale and, unlike the <cctype>
    // functions, accept any int, negative ones included.
    return c >= '0' && c <= '9';
}
vbool vcharIsAlpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
vbool vcharIsSpace(int c) {
    // The range from tab to carriage return also takes in newline, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
vbool vcharIsPunct(int c) {
    return c > 32 && c < 127 && !vcharIsDigit(c) && !vcharIsAlpha(c);
}
vbool vcharIsUpper(int c) {
    return c >= 'A' && c <= 'Z';
}
vbool vcharIsLower(int c) {
    return c >= 'a' && c <= 'z';
}
int vcharToUpper(int c) {
    // The two cases of a letter lie 32 apart in ASCII: 'a' is 97 and 'A' is 65.
    return vcharIsLower(c) ? c - 32 : c;
}
int vcharToLower(int c) {
    return vcharIsUpper(c) ? c + 32 : c;
}

int vcharCompareInsensitive(const char *a, const char *b) {
    for (;; ++a, ++b) {
        // Bytes are read as unsigned so that those above 127 sort after ASCII. The loop stops at
        // the first difference or at the common end: "ab" against "ABC" gives 0 - 99, a negative
        // result. Neither string may be null.
        int x = vcharToLower(static_cast<unsigned char>(*a));
        int y = vcharToLower(static_cast<unsigned char>(*b));
        if (x != y || !x)
            return x - y;
    }
}

std::string _vcharScribeASCIIToWindows(const char *text) {
    return text ? text : "";
}

void vconsolePrint(std::FILE *stream, const char *text) {
    if (stream && text) {
        std::fputs(text, stream);
        // Flushed at once, so the text appears promptly even when the stream is a pipe or a file.
        std::fflush(stream);
    }
}
