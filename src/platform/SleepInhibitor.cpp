#include "platform/SleepInhibitor.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kAnswerMs = 2000;

}  // namespace

bool SleepInhibitor::Hold(const std::string& who, const std::string& why) {
    if (fd_ >= 0)
        return true;
    DBusError error;
    dbus_error_init(&error);
    // A private connection: the shared one would end the process when the bus goes away.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (!bus) {
        dbus_error_free(&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    DBusMessage* call =
        dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1",
                                     "org.freedesktop.login1.Manager", "Inhibit");
    const char* what = "sleep:idle";
    const char* whoText = who.c_str();
    const char* whyText = why.c_str();
    const char* mode = "block";
    // libdbus refuses (and logs) text that is not UTF-8; a name from a brand file could be.
    const bool valid = dbus_validate_utf8(whoText, nullptr) && dbus_validate_utf8(whyText, nullptr);
    DBusMessage* reply = nullptr;
    if (call && valid &&
        dbus_message_append_args(call, DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &whoText,
                                 DBUS_TYPE_STRING, &whyText, DBUS_TYPE_STRING, &mode,
                                 DBUS_TYPE_INVALID))
        reply = dbus_connection_send_with_reply_and_block(bus, call, kAnswerMs, &error);
    int fd = -1;
    if (reply && !dbus_message_get_args(reply, &error, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID))
        fd = -1;
    if (fd >= 0) {
        // The tools the batch starts must not inherit the lock and hold it past our Release.
        fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
        fd_ = fd;
    }
    dbus_error_free(&error);
    if (reply)
        dbus_message_unref(reply);
    if (call)
        dbus_message_unref(call);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return fd_ >= 0;
}

void SleepInhibitor::Release() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
