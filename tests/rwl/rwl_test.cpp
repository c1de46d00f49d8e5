// The read/write-link event library: the bytes each sender puts on the wire, events read back
// from them, the checks on what a peer sends, and the two sides joined over their named pipes.
#include "rwl/rwl.h"
#include "rwl_internal.h"

#include "kestrum/platform/paths.h"
#include "kestrum/records/coordspace.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Little-endian wire bytes written by hand, field by field at the offsets of the wire table.
struct Wire {
    Bytes b;
    // The cast to unsigned makes the shifts well defined for negative values: -4 becomes FC FF FF
    // FF, least significant byte first on any host.
    Wire &i32(int32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<unsigned char>(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Wire &f64(double d) {
        uint64_t v;
        // Copies the bit pattern rather than converting the value, so the number goes out exactly,
        // low byte first.
        std::memcpy(&v, &d, 8);
        for (int i = 0; i < 8; i++)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    // The count leaves out the closing zero byte, yet that byte is sent. A string of n characters
    // thus takes 4 + n + 1 bytes: "bad" takes 8, and an empty one still takes 5.
    Wire &str(const std::string &s) {
        i32(static_cast<int32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
};

// A connection whose write descriptor is one end of a pipe and read descriptor the other.
struct Loop {
    // The connection holds both pipe ends, so what it sends it can also receive. The destructor
    // leaves closing them to RWL_close.
    RwlConnection *c = nullptr;
    int fds[2] = {-1, -1};
    Loop() {
        RWL_create_connection(&c);
        EXPECT_EQ(pipe(fds), 0);
        c->read_fd = fds[0];
        c->write_fd = fds[1];
    }
    ~Loop() {
        RWL_close(c);
        RWL_free_connection(&c);
    }
    Bytes drain() {
        Bytes out;
        // The write end is still open, so a blocking read of the emptied pipe would wait forever.
        // Without blocking, the read fails once nothing is left and the loop ends; the flag is
        // then cleared for later receives.
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        unsigned char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            out.insert(out.end(), buf, buf + n);
        fcntl(fds[0], F_SETFL, 0);
        return out;
    }
    // A failed ASSERT leaves only this function; the calling test carries on with the failure
    // recorded.
    void put(const Bytes &bytes) const {
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

// The expected bytes are built by Wire and not by the library, so a layout mistake shared by
// sender and receiver would still show up here.
TEST(RwlWire, EverySenderPutsTheFieldsAtTheTablesOffsets) {
    // The casts only fit string literals to char * members, so the send must not write through
    // them. The last member, 1, has no counterpart in the expected bytes.
    CoordSpace space{const_cast<char *>("WGS84"),
                     const_cast<char *>("NUTM55"),
                     2,
                     const_cast<char *>("METERS"),
                     0.25,
                     1};
    const RwlPointer pointer{3, 65535, 2, 500000.5, 6000000.25, -32768, 32767};
    struct Case {
        const char *what;
        std::function<int(RwlConnection *)> send;
        Bytes expected;
    };
    // The first number is the length of the whole event, itself included, and the second is the
    // type. A file name has 16 bytes before its characters and a zero after them, so "/d/rgb.kss"
    // gives 16 + 10 + 1 = 27. In the coordinate space, 55 is the size with three empty strings, to
    // which the 5, 6 and 6 characters are added.
    const Case cases[] = {
        {"draw all", [](RwlConnection *c) { return RWL_send_draw_all(c); }, Wire{}.i32(8).i32(3).b},
        {"roam mode", [](RwlConnection *c) { return RWL_send_set_roam_mode(c); },
         Wire{}.i32(8).i32(32).b},
        {"empty file name", [](RwlConnection *c) { return RWL_send_filename(c, ""); },
         Wire{}.i32(17).i32(6).i32(0).str("").b},
        {"file name", [](RwlConnection *c) { return RWL_send_filename(c, "/d/rgb.kss"); },
         Wire{}.i32(27).i32(6).i32(0).str("/d/rgb.kss").b},
        {"window id", [](RwlConnection *c) { return RWL_send_windowid(c, 7, ":0", 9, 11); },
         Wire{}.i32(31).i32(1).i32(7).i32(9).i32(11).i32(0).str(":0").b},
        {"coordinate space", [&](RwlConnection *c) { return RWL_send_cspace(c, &space); },
         Wire{}
             .i32(55 + 5 + 6 + 6)
             .i32(2)
             .i32(2)
             .i32(0)
             .f64(0.25)
             .i32(0)
             .i32(0)
             .i32(0)
             .i32(0)
             .str("WGS84")
             .str("NUTM55")
             .str("METERS")
             .b},
        {"invalidate rect",
         [](RwlConnection *c) { return RWL_send_invalidate_rect(c, 5, 10, 30, 20); },
         Wire{}.i32(24).i32(19).i32(5).i32(10).i32(30).i32(20).b},
        {"pointer", [&](RwlConnection *c) { return RWL_send_pointer(c, &pointer); },
         Wire{}
             .i32(48)
             .i32(5)
             .i32(3)
             .i32(65535)
             .i32(2)
             .i32(0)
             .f64(500000.5)
             .f64(6000000.25)
             .i32(-32768)
             .i32(32767)
             .b},
        {"colour", [](RwlConnection *c) { return RWL_send_color(c, 1, 0.5, 0); },
         Wire{}.i32(32).i32(7).f64(1).f64(0.5).f64(0).b},
        {"extents",
         [](RwlConnection *c) { return RWL_send_extents(c, 1, 2, 3, 4, 320, 256, 96, 72); },
         Wire{}.i32(64).i32(8).f64(1).f64(2).f64(3).f64(4).i32(320).i32(256).f64(96).f64(72).b},
        {"error", [](RwlConnection *c) { return RWL_send_error(c, 4, "bad"); },
         Wire{}.i32(24).i32(10).i32(4).i32(0).str("bad").b},
        {"query status", [](RwlConnection *c) { return RWL_send_query_status(c, 7); },
         Wire{}.i32(12).i32(22).i32(7).b},
        {"status",
         [](RwlConnection *c) {
             // The result of this send is not looked at, so the case rests on the bytes alone.
             RWL_send_status(c, 7);
             return 0;
         },
         Wire{}.i32(12).i32(21).i32(7).b},
        {"batch string", [](RwlConnection *c) { return RWL_send_batch_string(c, "DELETE x"); },
         Wire{}.i32(25).i32(24).i32(0).str("DELETE x").b},
        {"drag cross", [](RwlConnection *c) { return RWL_send_draw_drag_cross(c, -4, 6); },
         Wire{}.i32(16).i32(29).i32(-4).i32(6).b},
    };
    for (const Case &k : cases) {
        // A new pipe for each case keeps bytes of one event out of the next comparison. The events
        // are far smaller than a pipe's buffer, so sending before anyone reads does not block.
        Loop loop;
        ASSERT_EQ(k.send(loop.c), 0) << k.what << ": " << RWL_error_text();
        EXPECT_EQ(loop.drain(), k.expected) << k.what;
    }
}

// Every event sent comes back with the same fields, and the library can print it.
TEST(RwlWire, EventsComeBackAsSentAndPrintInTheirFormats) {
    // All five events are queued in the pipe before the first is read, so this also checks that
    // each receive stops exactly at its event's end.
    Loop loop;
    ASSERT_EQ(RWL_send_windowid(loop.c, 7, ":0.0", 9, 11), 0);
    ASSERT_EQ(RWL_send_extents(loop.c, 500000, 6000000, 502000, 5998000, 320, 256, 96, 96), 0);
    ASSERT_EQ(RWL_send_error(loop.c, 4, "it failed"), 0);
    ASSERT_EQ(RWL_send_invalidate_rect(loop.c, 5, 10, 30, 20), 0);
    ASSERT_EQ(RWL_send_batch_file(loop.c, "/tmp/a b.ksb"), 0);
    // Lengths count the strings too: ":0.0" makes the window event 24 + 4 + 4 + 1 = 33 bytes.
    const char *expected[] = {
        "type: RWL_EVENT_WINDOWID, length: 33, windowid: 7, display: :0.0, backing_id: 9, "
        "colormap_id: 11\n",
        "type: RWL_EVENT_EXTENTS, length: 64, tlx: 500000.000000, tly: 6000000.000000, brx: "
        "502000.000000, bry: 5998000.000000\n",
        "type: RWL_EVENT_ERROR, length: 30, code: 4, message: it failed\n",
        "type: RWL_EVENT_INVALIDATE_RECT, length: 24, x: 5, y: 10, w: 30, h: 20\n",
        "type: RWL_EVENT_BATCH_FILE, length: 29, filename: /tmp/a b.ksb\n",
    };
    for (const char *text : expected) {
        RwlEvent *e = nullptr;
        ASSERT_EQ(RWL_receive_event(loop.c, &e), 0) << RWL_error_text();
        char *printed = nullptr;
        size_t size = 0;
        // The stream allocates the text itself. printed is valid only after fclose has flushed it,
        // and then belongs to the test, which frees it.
        FILE *out = open_memstream(&printed, &size);
        EXPECT_EQ(RWL_print_event(out, e), 0);
        std::fclose(out);
        EXPECT_EQ(std::string(printed), text);
        std::free(printed);
        RWL_free_event(e);
    }
    // What the receiver keeps of WINDOWID and EXTENTS.
    EXPECT_EQ(loop.c->window_id, 7);
    EXPECT_EQ(loop.c->backing_id, 9);
    EXPECT_EQ(loop.c->view_width, 320);
    EXPECT_EQ(loop.c->view_height, 256);

    // Built by hand, not received, to reach the printer with a type it has no format for. It lives
    // on the stack and so is not given to RWL_free_event.
    RwlEvent unnamed{};
    unnamed.type = 31;
    EXPECT_EQ(RWL_print_event(stdout, &unnamed), 1);
    EXPECT_STREQ(RWL_error_text(), "Unknown event type 31");
    EXPECT_EQ(RWL_free_event(nullptr), 6);
    EXPECT_STREQ(RWL_error_text(), "Cant free a null event");
}

TEST(RwlWire, AnEventArrivingInPiecesIsAssembled) {
    Loop loop;
    const Bytes bytes = Wire{}.i32(27).i32(6).i32(0).str("/d/rgb.kss").b;
    std::thread writer([&] {
        // One byte per write, with a pause, makes the reader meet short reads inside the length,
        // the fixed fields and the string.
        for (unsigned char b : bytes) {
            ASSERT_EQ(write(loop.fds[1], &b, 1), 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    RwlEvent *e = nullptr;
    // EXPECT rather than ASSERT, since returning early would destroy a thread not yet joined, and
    // that terminates the process.
    EXPECT_EQ(RWL_receive_event(loop.c, &e), 0) << RWL_error_text();
    writer.join();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->u.filename.fname, "/d/rgb.kss");
    RWL_free_event(e);
}

// What a peer sends is checked before anything is made of it: the stream is refused with the
// reading error and the reason.
TEST(RwlWire, MalformedEventsAreRefusedWithTheReadingError) {
    struct Case {
        const char *what;
        Bytes bytes;
        const char *reason;
    };
    // Length and type alone take 8 bytes, so 4 and -8 are too small, while 16 MiB + 1 is one byte
    // over the limit. The last case claims 16 bytes for a type whose fixed part is 64. Each reason
    // is only a fragment to be found in the error text.
    const Case cases[] = {
        {"length 4", Wire{}.i32(4).i32(3).b, "a length of 4 bytes"},
        {"negative length", Wire{}.i32(-8).i32(3).b, "a length of -8 bytes"},
        {"longer than 16 MiB", Wire{}.i32(16 * 1024 * 1024 + 1).i32(3).b, "a length of"},
        {"type 33", Wire{}.i32(8).i32(33).b, "unknown type 33"},
        {"shorter than its fixed part", Wire{}.i32(16).i32(8).i32(0).i32(0).b,
         "for a RWL_EVENT_EXTENTS of 64"},
    };
    for (const Case &k : cases) {
        Loop loop;
        loop.put(k.bytes);
        // Starts as a non-null value that is never dereferenced, so the check below proves that a
        // refused event sets the pointer to null.
        RwlEvent *e = reinterpret_cast<RwlEvent *>(1);
        EXPECT_EQ(RWL_receive_event(loop.c, &e), 9) << k.what;
        EXPECT_EQ(e, nullptr) << k.what;
        EXPECT_NE(std::string(RWL_error_text()).find("Error reading event"), std::string::npos)
            << k.what;
        EXPECT_NE(std::string(RWL_error_text()).find(k.reason), std::string::npos)
            << k.what << ": " << RWL_error_text();
    }
    // A string whose count runs past the event's length.
    Loop loop;
    // The length, 17, matches what is sent: 16 bytes here and one zero below. Only the string's
    // count of 1000 is wrong, so the check on the string has to catch it.
    loop.put(Wire{}.i32(17).i32(6).i32(0).i32(1000).b);
    loop.put(Bytes{0});
    RwlEvent *e = nullptr;
    EXPECT_EQ(RWL_receive_event(loop.c, &e), 9);
    EXPECT_EQ(e, nullptr);
    EXPECT_NE(std::string(RWL_error_text()).find("past the end of a RWL_EVENT_FILENAME"),
              std::string::npos)
        << RWL_error_text();
}

TEST(RwlWire, AClosedWriterEndsTheReceiveAfterTheEmptyReadsAllowed) {
    RwlConnection *c = nullptr;
    RWL_create_connection(&c);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // With no writer left, each read returns 0 at once instead of waiting, so the receiver's limit
    // on empty reads is what ends the call.
    close(fds[1]);
    c->read_fd = fds[0];
    RwlEvent *e = nullptr;
    EXPECT_EQ(RWL_receive_event(c, &e), 17);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(
        std::string(RWL_error_text()).rfind("Too many zero length reads.\nMaximum is: 100000", 0),
        0u)
        << RWL_error_text();
    RWL_close(c);
    RWL_free_connection(&c);

    // A connection that was created but never opened: receive, send and descriptor query each fail
    // with their own code, 9, 10 and 11.
    RwlConnection *none = nullptr;
    RWL_create_connection(&none);
    EXPECT_EQ(RWL_receive_event(none, &e), 9);
    EXPECT_STREQ(RWL_error_text(), "Read file descriptor is not open for reading");
    EXPECT_EQ(RWL_send_draw_all(none), 10);
    EXPECT_STREQ(RWL_error_text(), "Write file descriptor is not open for writing");
    int fd = 0;
    EXPECT_EQ(RWL_get_read_fd(none, &fd), 11);
    EXPECT_STREQ(RWL_error_text(), "File handle invalid");
    RWL_free_connection(&none);
}

TEST(RwlWire, AReaderThatWentAwayFailsTheSendAndTheProcessGoesOn) {
    RwlConnection *c = nullptr;
    RWL_create_connection(&c);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Writing to a pipe without a reader raises SIGPIPE, whose default action ends the process.
    // Reaching the checks below shows that the send prevents this and returns an error.
    close(fds[0]);
    c->write_fd = fds[1];
    // Puts a known text in place, to show that this failure returns 10 without replacing the last
    // error text.
    RWL_set_error(0, "before");
    EXPECT_EQ(RWL_send_query_status(c, 1), 10);
    EXPECT_STREQ(RWL_error_text(), "before");
    RWL_close(c);
    RWL_free_connection(&c);
}

// Gives kind and permissions in one string, such as "fifo 600", so one comparison covers both.
// Whatever makes stat fail reads as "missing".
std::string mode_of(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "missing";
    char text[8];
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits,
    // at most four octal digits.
    std::snprintf(text, sizeof text, "%o", st.st_mode & 07777);
    return (S_ISFIFO(st.st_mode)  ? "fifo "
            : S_ISDIR(st.st_mode) ? "dir "
                                  : "file ") +
           std::string(text);
}

// Cuts off the last component, so applying it twice gives the grandparent. A path without a slash
// comes back whole, as npos then serves as the length.
std::string directory_of(const std::string &path) {
    return path.substr(0, path.rfind('/'));
}

TEST(RwlLink, BothSidesJoinOverPrivatePipesAndTalk) {
    RwlConnection *server = nullptr, *client = nullptr;
    RWL_create_connection(&server);
    RWL_create_connection(&client);
    // Both sides run in this one thread, so opening the server must return before any client
    // exists.
    ASSERT_EQ(RWL_open_server(server, nullptr), 0) << RWL_error_text();
    const std::string main_pipe = server->main_pipe_name;
    // The server publishes its pipe's name in the environment; a client opened without a name
    // finds it there.
    ASSERT_NE(getenv("RWL_INFO"), nullptr);
    EXPECT_EQ(std::string(getenv("RWL_INFO")), main_pipe);
    EXPECT_EQ(mode_of(main_pipe), "fifo 600");
    EXPECT_EQ(mode_of(directory_of(main_pipe)), "dir 700");
    char *temp = KSM_get_private_temp_dir();
    // The pipe sits in a directory of its own, directly below the user's private temporary
    // directory.
    EXPECT_EQ(directory_of(directory_of(main_pipe)), temp);
    std::free(temp);
    EXPECT_EQ(main_pipe.substr(main_pipe.rfind('/') + 1, 3), "RWL");

    // Before the link program connects the main program cannot send.
    EXPECT_EQ(RWL_send_draw_all(server), 10);
    // A timeout of 0 does not wait: with nothing sent yet, the poll reports 15 at once.
    EXPECT_EQ(RWL_poll(server, 0), 15);
    EXPECT_STREQ(RWL_error_text(), "RWL_poll timeout reached");

    ASSERT_EQ(RWL_open_client(client, nullptr), 0) << RWL_error_text();
    const std::string link_pipe = client->link_pipe_name;
    EXPECT_EQ(mode_of(link_pipe), "fifo 600");
    EXPECT_NE(directory_of(link_pipe), directory_of(main_pipe));
    // Opening the client has already sent its CONNECT, so the same poll now succeeds without
    // waiting.
    EXPECT_EQ(RWL_poll(server, 0), 0);
    RwlEvent *e = nullptr;
    // Receiving the CONNECT is what gives the server its way back: it records the client's pipe
    // name, and the send that failed with 10 above works from here on.
    ASSERT_EQ(RWL_receive_event(server, &e), 0) << RWL_error_text();
    EXPECT_EQ(e->type, RWL_EVENT_CONNECT);
    EXPECT_STREQ(e->u.connect.message, link_pipe.c_str());
    RWL_free_event(e);
    EXPECT_STREQ(server->link_pipe_name, link_pipe.c_str());

    ASSERT_EQ(RWL_send_query_status(server, 7), 0);
    ASSERT_EQ(RWL_poll(client, 5), 0);
    ASSERT_EQ(RWL_receive_event(client, &e), 0);
    EXPECT_EQ(e->type, RWL_EVENT_QUERY_STATUS);
    EXPECT_EQ(e->u.status.id, 7);
    RWL_free_event(e);
    // Answers with the id of the query, completing one exchange in each direction.
    RWL_send_status(client, 7);
    ASSERT_EQ(RWL_receive_event(server, &e), 0);
    EXPECT_EQ(e->type, RWL_EVENT_STATUS);
    RWL_free_event(e);

    // A second CONNECT replaces the write descriptor (the first is closed).
    const int first = server->write_fd;
    ASSERT_EQ(RWL_send_connect(client, link_pipe.c_str()), 0);
    ASSERT_EQ(RWL_receive_event(server, &e), 0);
    RWL_free_event(e);
    EXPECT_GE(server->write_fd, 0);
    // The system may reuse the number of the closed descriptor for the new one. Then first names
    // an open descriptor again and the check would fail for no reason, so it is made only when the
    // numbers differ.
    if (server->write_fd != first)
        EXPECT_EQ(fcntl(first, F_GETFD), -1);

    ASSERT_EQ(RWL_send_disconnect(client), 0);
    ASSERT_EQ(RWL_receive_event(server, &e), 0);
    EXPECT_EQ(e->type, RWL_EVENT_DISCONNECT);
    RWL_free_event(e);

    // Each side removes the pipe it made, and its private directory.
    RWL_close(client);
    RWL_close(server);
    EXPECT_EQ(mode_of(link_pipe), "missing");
    EXPECT_EQ(mode_of(directory_of(link_pipe)), "missing");
    EXPECT_EQ(mode_of(main_pipe), "missing");
    EXPECT_EQ(mode_of(directory_of(main_pipe)), "missing");
    RWL_free_connection(&client);
    RWL_free_connection(&server);
    // Removes the name the server published, so the client below has nothing to find and must fail
    // with 2.
    unsetenv("RWL_INFO");

    RwlConnection *lost = nullptr;
    RWL_create_connection(&lost);
    EXPECT_EQ(RWL_open_client(lost, nullptr), 2);
    EXPECT_EQ(std::string(RWL_error_text()).rfind("problem getting RWL_INFO env variable", 0), 0u);
    RWL_free_connection(&lost);
}

// A CONNECT naming anything but a pipe of the user's own is refused; the file is left as it was.
TEST(RwlLink, AConnectNamingARegularFileIsRefused) {
    kestrum_test::TempDir dir;
    const std::string file = dir.file("rwl_not_a_pipe");
    kestrum_test::write_file(file, "keep");
    Loop loop;
    loop.c->write_fd = -1; // the pipe's writer stays with the test

    // The 17 is made of four 32-bit fields and the string's closing zero; the path's characters
    // come on top. Type 20 is the CONNECT.
    loop.put(Wire{}.i32(static_cast<int32_t>(17 + file.size())).i32(20).i32(0).str(file).b);
    RwlEvent *e = nullptr;
    EXPECT_EQ(RWL_receive_event(loop.c, &e), 7);
    // Unlike a malformed event, this one was read whole and only acting on it failed. It is handed
    // over despite the error 7, so the caller has to free it.
    ASSERT_NE(e, nullptr);
    RWL_free_event(e);
    EXPECT_EQ(
        std::string(RWL_error_text()).rfind("open of rwl read fifo failed: '" + file + "'", 0), 0u)
        << RWL_error_text();
    // No descriptor may be kept from the refused path, or later sends would go into the file.
    EXPECT_EQ(loop.c->write_fd, -1);
    // Reading the content back shows that the attempt neither truncated the file nor wrote to it.
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "keep");
    std::remove(file.c_str());
    // The connection no longer knows this end, since its write_fd was set to -1, so the test
    // closes it itself.
    close(loop.fds[1]);
}

} // namespace
