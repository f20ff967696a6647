/*
 * Runs a private message bus and answers Inhibit calls on it from a background thread. The
 * constructor works through configuration, daemon, address, environment variable and bus name, and
 * starts the thread last; an early return leaves error_ set and running_ false. The thread and the
 * test share calls_ under mutex_, and quit_ ends the thread's loop. The destructor undoes whatever
 * was reached, so it also has to cope with a half-built object.
 */
#include "FakeLogind.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

FakeLogind::FakeLogind(const std::string& folder) {
    const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    hadAddress_ = old != nullptr;
    if (old)
        oldAddress_ = old;
    const std::string config = folder + "/logind-bus.conf";
    // The temporary stream closes at the end of this statement, so the configuration is complete
    // on disk before the daemon reads it. The open policy lets an ordinary process own the login1
    // name on this bus.
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir="
        << folder
        << "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
           "<allow own=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
    int out[2];
    if (pipe(out) != 0) {
        error_ = "no pipe";
        return;
    }
    daemon_ = fork();
    if (daemon_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const std::string arg = "--config-file=" + config;
        // --nofork keeps the daemon in this very process, so daemon_ stays the pid that the
        // destructor signals and reaps.
        execlp("dbus-daemon", "dbus-daemon", arg.c_str(), "--print-address", "--nofork",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // While this copy stayed open, a daemon that failed to start would show only as a timeout, not
    // as end of file.
    close(out[1]);
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    if (line.empty()) {
        error_ = "dbus-daemon did not start (is it installed?)";
        return;
    }
    address_ = line;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
    // The service is connected and owns its name before the constructor returns.
    DBusError err;
    dbus_error_init(&err);
    DBusConnection* bus = dbus_connection_open_private(address_.c_str(), &err);
    if (!bus || !dbus_bus_register(bus, &err) ||
        dbus_bus_request_name(bus, "org.freedesktop.login1", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        error_ = std::string("cannot serve on the test bus: ") + (err.message ? err.message : "");
        dbus_error_free(&err);
        if (bus) {
            dbus_connection_close(bus);
            dbus_connection_unref(bus);
        }
        return;
    }
    // With this flag on, libdbus ends the whole process when the connection drops; a lost bus must
    // not take the test program with it.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    running_ = true;
    thread_ = std::thread([this, bus] {
        while (!quit_) {
            // Blocks for at most 100 ms, so a set quit_ is noticed soon even when no message
            // arrives.
            dbus_connection_read_write(bus, 100);
            while (DBusMessage* m = dbus_connection_pop_message(bus)) {
                if (dbus_message_is_method_call(m, "org.freedesktop.login1.Manager", "Inhibit")) {
                    const char *what = "", *who = "", *why = "", *mode = "";
                    dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING,
                                          &who, DBUS_TYPE_STRING, &why, DBUS_TYPE_STRING, &mode,
                                          DBUS_TYPE_INVALID);
                    int lock[2];
                    if (pipe2(lock, O_CLOEXEC) == 0) {  // a child the test starts must not keep it
                        // Recorded before the reply goes out: the caller reads the calls as soon
                        // as its Inhibit returns.
                        {
                            std::lock_guard<std::mutex> hold(mutex_);
                            calls_.push_back({what, who, why, mode, lock[0]});
                        }
                        DBusMessage* reply = dbus_message_new_method_return(m);
                        dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &lock[1],
                                                 DBUS_TYPE_INVALID);  // sends a copy
                        dbus_connection_send(bus, reply, nullptr);
                        dbus_connection_flush(bus);
                        dbus_message_unref(reply);
                        // The message carried its own duplicate. If this one stayed open, the read
                        // end would never reach end of file and the lock would look held forever.
                        close(lock[1]);
                    }
                }
                dbus_message_unref(m);
            }
        }
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    });
}

FakeLogind::~FakeLogind() {
    // The thread is joined first: after that nothing else touches calls_, and the daemon is still
    // there while the connection closes.
    quit_ = true;
    if (thread_.joinable())
        thread_.join();
    for (const Call& c : calls_)
        close(c.lockReadEnd);
    if (daemon_ > 0) {
        kill(daemon_, SIGTERM);
        waitpid(daemon_, nullptr, 0);
    }
    if (hadAddress_)
        setenv("DBUS_SYSTEM_BUS_ADDRESS", oldAddress_.c_str(), 1);
    else
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

std::vector<FakeLogind::Call> FakeLogind::Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
}

bool FakeLogind::LockHeld(size_t i, int waitMs) {
    int fd;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (i >= calls_.size())
            return false;
        fd = calls_[i].lockReadEnd;
    }
    // Nothing is ever written into a lock: readable means end of file, every writer gone.
    pollfd p{fd, POLLIN, 0};
    // Zero means the time ran out with a writer still there. The mutex is already released, so a
    // long wait does not hold up the serving thread.
    return poll(&p, 1, waitMs) == 0;
}
