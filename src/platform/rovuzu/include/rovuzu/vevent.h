#pragma once
// Events, the event loop and timers.
//
// Client events carry a handler, a priority (0 to 254, higher runs first), client data and a
// 64-bit time stamp. They may be created and posted from any thread; their handlers run on
// the GUI thread (the thread that started the toolkit), higher priorities first and, within
// one priority, in the order of posting, so each thread's events keep their order. An event
// posted "at event time" runs among the events of its priority in the order of its time
// stamp; one posted "at interrupt" runs before the ordinary events of its priority. The
// toolkit destroys a client event after its handler has run.
#include "rovuzu/vbase.h"

using veventHandler = int (*)(vevent *);

// Kinds of window events delivered to window and item methods and notifies.
enum veventType : int {
    veventCLIENT = 0,
    veventBUTTON_DOWN = 1,
    veventBUTTON_UP = 2,
    veventMOTION = 3, // pointer motion (button says which button is held, 0 for none)
    veventKEY_DOWN = 4,
    veventKEY_UP = 5,
    veventFOCUS_IN = 6,
    veventFOCUS_OUT = 7,
    veventUPDATE = 8, // the window must be redrawn in `rect`
    veventRESIZE = 9,
    veventENTER = 10,
    veventLEAVE = 11,
    veventWINDOW_CLOSED = 12, // the user asked to close the window (state 1)
    veventWINDOW_STATE = 13,  // iconified (state 1) or restored (state 0)
    veventDOUBLE_CLICK = 14,
};

// Modifier bits of key and button events.
enum : int { vkeyALT = 1, vkeyCONTROL = 2, vkeySHIFT = 4, vkeyCOMMAND = 8 };
// Key codes beyond the character codes.
enum : int {
    vkeyRETURN = 0x0d,
    vkeyESCAPE = 0x1b,
    vkeyTAB = 0x09,
    vkeyBACKSPACE = 0x08,
    vkeyDELETE = 0x7f,
    vkeyLEFT = 0x1001,
    vkeyRIGHT,
    vkeyUP,
    vkeyDOWN,
    vkeyHOME,
    vkeyEND,
    vkeyPAGE_UP,
    vkeyPAGE_DOWN,
    vkeyF1 = 0x1101
};

struct vevent {
    int type = veventCLIENT;
    int priority = 0;
    vtimestamp time = 0;
    veventHandler handler = nullptr;
    void *clientData = nullptr;
    // Window events: the object that receives it, the pointer in its y-up coordinates, the
    // button (1 left, 2 middle, 3 right), the key (a character code or a vkey code), the
    // modifier bits, the click count and, for state events, the state.
    vobject *target = nullptr;
    short x = 0, y = 0;
    short screenX = 0, screenY = 0;
    int button = 0;
    int key = 0;
    int modifiers = 0;
    int clicks = 0;
    int state = 0;
    vrect rect{};
};

// A new client event (handler, data and priority 0). Any thread.
vevent *veventCreateClient();
void veventDestroy(vevent *ev);
void veventSetHandler(vevent *ev, veventHandler handler);
void veventSetPriority(vevent *ev, int priority); // clamped to 0 .. 254
void veventSetClientData(vevent *ev, void *data);
void *veventGetClientData(const vevent *ev);
void veventSetTime(vevent *ev, vtimestamp time);
vtimestamp veventGetTime(const vevent *ev);
// The time stamp of now.
vtimestamp veventGetCurrentTime();

// A posted client event whose client data is a toolkit object is dropped, not run, when that
// object is destroyed first.
void veventPost(vevent *ev);
void veventPostAtEventTime(vevent *ev);
void veventPostAtInterrupt(vevent *ev);
// Number of client events posted and not yet run.
std::size_t veventPendingCount();

// Runs the event loop until veventStopProcessing.
void veventProcess();
void veventStopProcessing();
// Runs every event that is ready now (window events and client events) and returns.
void veventFlushProcessing();
// Runs the event loop for at most `ms` milliseconds, or until `done` returns true.
void veventProcessFor(int ms, bool (*done)(void *) = nullptr, void *arg = nullptr);
// True in the thread that started the toolkit.
vbool veventIsGuiThread();

// Destroys an object later, from the event loop (priority 0).
void vinstanceDestroyLater(vobject *obj);

// --- timers -----------------------------------------------------------------------------------
// Timers run on the GUI thread. A repeating timer keeps to its schedule: its n-th firing is due n
// periods after its start, so a busy event loop delays firings but never loses them.
using vtimerNotify = void (*)(vtimer *);
vtimer *vtimerCreate();
void vtimerDestroy(vtimer *t);
void vtimerSetPeriod(vtimer *t, long seconds, long nanoseconds);
void vtimerSetRecurrent(vtimer *t, vbool recurrent); // repeating (default) or one-shot
void vtimerSetNotify(vtimer *t, vtimerNotify fn);
void vtimerSetData(vtimer *t, void *data);
void *vtimerGetData(const vtimer *t);
void vtimerStart(vtimer *t);
void vtimerStop(vtimer *t);
vbool vtimerIsActive(const vtimer *t);
