// A minimal MPRIS media player for the remote-control tests.
// Usage: corvane_test_mpris_player BUS_ADDRESS NAME STATUS
// Owns org.mpris.MediaPlayer2.NAME on the bus, reports PlaybackStatus STATUS,
// prints "ready" once the name is owned, then one line per player method called.

#include <systemd/sd-bus.h>

#include <cstdio>
#include <string>

namespace {

// Set once from argv before the bus starts and read by the property getter each time.
std::string playbackStatus;

// Each player method prints its member name, so a test reading the helper's stdout sees which
// method was called; the reply has no values.
int onMethod(sd_bus_message* message, void*, sd_bus_error*) {
    std::printf("%s\n", sd_bus_message_get_member(message));
    std::fflush(stdout);
    return sd_bus_reply_method_return(message, "");
}

// Answers each read of PlaybackStatus with the status given on the command line.
int onStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", playbackStatus.c_str());
}

// The three methods share one handler, and PlaybackStatus is a read-only string property with no
// flags.
const sd_bus_vtable kPlayer[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("PlayPause", "", "", onMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Next", "", "", onMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", onMethod, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("PlaybackStatus", "s", onStatus, 0, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s BUS_ADDRESS NAME STATUS\n", argv[0]);
        return 2;
    }
    playbackStatus = argv[3];
    sd_bus* bus = nullptr;
    // Connects as a bus client to the address given, not to the user's default bus.
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, argv[1]) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0)
        return 1;
    if (sd_bus_add_object_vtable(bus, nullptr, "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", kPlayer,
                                 nullptr) < 0)
        return 1;
    const std::string name = std::string("org.mpris.MediaPlayer2.") + argv[2];
    // "ready" is printed only after the name is owned, so a test can call the player as soon as it
    // reads that line.
    if (sd_bus_request_name(bus, name.c_str(), 0) < 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    // Handles messages until none is pending, then waits with no timeout; only a bus error ends
    // the loop, with exit code 1.
    while (true) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) return 1;
        if (processed == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) return 1;
    }
}
