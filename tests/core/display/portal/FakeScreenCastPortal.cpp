// A stand-in for the desktop portal on a private session bus: org.freedesktop.portal.ScreenCast
// as the portal documents it (Request objects answered by their Response signal, a session
// handle, restore tokens, Session.Close), sharing one PipeWire node of a test producer and
// handing out a real PipeWire connection. As there is no session manager in the tests, it
// also links the producer to every video input that appears, as the desktop's would.
//
// Usage: corvane_test_fake_screencast_portal NODE_NAME|- [--cancel] [--no-screencast]
// ("-": no node to share, for the tests of the portal's own answers)
// Prints "ready" once it owns the bus name and has seen the node, then one line per call.

#include <pipewire/pipewire.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

// Every object path here hangs under this root: the ScreenCast object itself, the fallback subtree
// that serves Session.Close, and the request paths built by requestPath.
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
// The only two restore tokens this portal hands out. Start treats a client that passes back either
// one as a remembered choice.
constexpr const char* kRestored = "token-restored";
constexpr const char* kAsked = "token-asked";

// The node name taken from the command line. With "-", main announces ready at once instead of
// waiting for a node of that name.
std::string nodeName;
bool cancel = false;
// lock guards nodeID and the three port collections. The registry callbacks write them on the
// PipeWire loop thread, while start and main read nodeID on the bus thread.
std::mutex lock;
std::uint32_t nodeID = 0;
// producerPorts holds the output ports of the current producer node. inputPorts holds every input
// port seen, from any node. linkedInputs holds the input ports already given a link, so each gets
// at most one.
std::set<std::uint32_t> producerPorts;
std::map<std::uint32_t, std::uint32_t> inputPorts;  // port → its node
std::set<std::uint32_t> linkedInputs;
// Null when pw_context_connect fails. In that case no registry is watched, no link is made, and
// main announces ready at once.
pw_core* core = nullptr;

// The flush after every line lets a reader of a pipe or file see each line at once. Without it the
// line could sit in stdio's buffer, because stdout is not line-buffered when it is not a terminal.
void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// ---- PipeWire: find the node, link it to consumers -----------------------------------

void linkPending() {
    // Nothing can be linked until the producer has an output port. Inputs recorded earlier are
    // linked on the first global that follows, since onGlobal calls this after every new global.
    if (producerPorts.empty()) return;
    for (const auto& [port, node] : inputPorts) {
        // Skips inputs that already have a link, and the producer's own input ports.
        if (linkedInputs.count(port) || node == nodeID) continue;
        // The port is marked before the link is requested, so a failed request is not retried for
        // that port.
        linkedInputs.insert(port);
        // The lowest-numbered output port is always the one used, because std::set keeps its ids
        // in order.
        const std::string out = std::to_string(*producerPorts.begin());
        const std::string in = std::to_string(port);
        // The linger property keeps the link in place after this client goes away.
        pw_properties* props = pw_properties_new(PW_KEY_LINK_OUTPUT_PORT, out.c_str(), PW_KEY_LINK_INPUT_PORT,
                                                 in.c_str(), PW_KEY_OBJECT_LINGER, "true", nullptr);
        pw_properties_set(props, PW_KEY_LINK_OUTPUT_NODE, std::to_string(nodeID).c_str());
        pw_properties_set(props, PW_KEY_LINK_INPUT_NODE, std::to_string(node).c_str());
        // The dictionary travels with the request, so props can be freed straight after.
        auto* proxy = static_cast<pw_proxy*>(
            pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
        pw_properties_free(props);
        // "linked" means the proxy was created; the server has not confirmed the link at this
        // point.
        if (proxy) say("linked");
    }
}

// Runs on the loop thread once for each global, including every global that already exists when
// the listener is added.
void onGlobal(void*, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t, const spa_dict* props) {
    std::lock_guard guard(lock);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
        // A producer started again is a new node, as each session of a real desktop is.
        if (name && nodeName == name) {
            if (nodeID != 0) say("node");
            nodeID = id;
            producerPorts.clear();
        }
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        const char* direction = spa_dict_lookup(props, PW_KEY_PORT_DIRECTION);
        const char* node = spa_dict_lookup(props, PW_KEY_NODE_ID);
        if (!direction || !node) return;
        // The owner comes as decimal text and is parsed so it can be compared with node ids.
        const auto owner = static_cast<std::uint32_t>(std::strtoul(node, nullptr, 10));
        // Only output ports of the current producer node are kept; outputs of other nodes are
        // ignored.
        if (std::strcmp(direction, "out") == 0 && owner == nodeID) {
            producerPorts.insert(id);
        } else if (std::strcmp(direction, "in") == 0) {
            // Every input port is recorded with its owner, the producer's own included.
            // linkPending then skips the producer's own ports.
            inputPorts[id] = owner;
        }
    }
    // Each new global gives linkPending another chance to run, under the lock this callback
    // already holds.
    linkPending();
}

// PipeWire hands the ids of removed objects out again.
void onGlobalRemove(void*, std::uint32_t id) {
    std::lock_guard guard(lock);
    // The id is dropped from all three collections. A later port that reuses the id is then
    // recorded, and linked, as new.
    producerPorts.erase(id);
    inputPorts.erase(id);
    linkedInputs.erase(id);
}

// ---- D-Bus: the ScreenCast interface -------------------------------------------------

std::string senderPart(sd_bus_message* m) {
    // Example: the unique name ":1.42" loses its leading ':' and its dots become underscores,
    // giving "1_42", the form used in the request and session paths.
    std::string name;
    for (const char* c = sd_bus_message_get_sender(m) + 1; *c; ++c) name += *c == '.' ? '_' : *c;
    return name;
}

// The options dictionary as text values (numbers printed), for the log and the tokens.
std::map<std::string, std::string> readOptions(sd_bus_message* m) {
    std::map<std::string, std::string> options;
    sd_bus_message_enter_container(m, 'a', "{sv}");
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        const char* type = nullptr;
        // For a variant, the peeked type is the signature of its contents, which picks how the
        // value is read.
        sd_bus_message_peek_type(m, nullptr, &type);
        if (type && std::strcmp(type, "s") == 0) {
            const char* value = nullptr;
            sd_bus_message_read(m, "v", "s", &value);
            options[key] = value;
        } else if (type && std::strcmp(type, "u") == 0) {
            std::uint32_t value = 0;
            sd_bus_message_read(m, "v", "u", &value);
            options[key] = std::to_string(value);
        } else if (type && std::strcmp(type, "b") == 0) {
            int value = 0;
            sd_bus_message_read(m, "v", "b", &value);
            options[key] = value ? "true" : "false";
        } else {
            // Entries of any other type are skipped, so the reader stays aligned for the next
            // dictionary entry.
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    sd_bus_message_exit_container(m);
    return options;
}

std::string requestPath(sd_bus_message* m, const std::map<std::string, std::string>& options) {
    const auto token = options.find("handle_token");
    // Example: handle_token "abc" sent by ":1.42" gives kPath + "/request/1_42/abc". Without a
    // handle_token the last element is "t".
    return std::string(kPath) + "/request/" + senderPart(m) + "/" + (token == options.end() ? "t" : token->second);
}

// Answers the call with the Request path, then sends the Response, as the portal does.
int answer(sd_bus_message* m, const std::string& request, std::uint32_t code,
           const std::function<void(sd_bus_message*)>& results) {
    // The reply goes out before the signal so the client already has the request path when
    // Response arrives.
    sd_bus_reply_method_return(m, "o", request.c_str());
    sd_bus_message* signal = nullptr;
    sd_bus_message_new_signal(sd_bus_message_get_bus(m), &signal, request.c_str(), "org.freedesktop.portal.Request",
                              "Response");
    // results appends its entries inside the open a{sv}. An empty function leaves the results
    // dictionary empty.
    sd_bus_message_append(signal, "u", code);
    sd_bus_message_open_container(signal, 'a', "{sv}");
    if (results) results(signal);
    sd_bus_message_close_container(signal);
    sd_bus_send(nullptr, signal, nullptr);
    sd_bus_message_unref(signal);
    // Returns 1 whatever became of the reply and the signal.
    return 1;
}

int createSession(sd_bus_message* m, void*, sd_bus_error*) {
    const auto options = readOptions(m);
    // The session path follows the request path's pattern under /session, so the fallback session
    // vtable answers Close on it.
    const std::string session =
        std::string(kPath) + "/session/" + senderPart(m) + "/" + options.at("session_handle_token");
    say("create");
    return answer(m, requestPath(m, options), 0, [&](sd_bus_message* s) {
        sd_bus_message_append(s, "{sv}", "session_handle", "s", session.c_str());
    });
}

// One value for all clients. Each SelectSources overwrites it, and the next Start reads it.
std::string lastRestoreToken;

int selectSources(sd_bus_message* m, void*, sd_bus_error*) {
    const char* session = nullptr;
    sd_bus_message_read(m, "o", &session);
    auto options = readOptions(m);
    // operator[] inserts an empty string for each absent key. The log then shows empty values, and
    // a missing token counts as no token.
    lastRestoreToken = options["restore_token"];
    say("select types=" + options["types"] + " cursor_mode=" + options["cursor_mode"] +
        " persist_mode=" + options["persist_mode"] + " restore_token=" + options["restore_token"]);
    // SelectSources always answers with code 0 and no results.
    return answer(m, requestPath(m, options), 0, {});
}

int start(sd_bus_message* m, void*, sd_bus_error*) {
    const char* session = nullptr;
    const char* parent = nullptr;
    sd_bus_message_read(m, "os", &session, &parent);
    const auto options = readOptions(m);
    // With --cancel every Start answers with code 1 and no streams.
    if (cancel) {
        say("start cancelled");
        return answer(m, requestPath(m, options), 1, {});
    }
    // A token this portal gave out restores the choice; any other means asking.
    const bool restored = lastRestoreToken == kRestored || lastRestoreToken == kAsked;
    // Example: a first Start with no token prints "start asked" and returns token-asked. A client
    // that passes that token back gets "start restored" and token-restored, and that token
    // restores again.
    say(restored ? "start restored" : "start asked");
    std::uint32_t node = 0;
    {
        std::lock_guard guard(lock);
        // Stays 0 when no producer node has been seen, as in the "-" mode.
        node = nodeID;
    }
    return answer(m, requestPath(m, options), 0, [&](sd_bus_message* s) {
        // Builds the "streams" entry: a variant holding an array with a single stream, made of the
        // node id and its property dictionary.
        sd_bus_message_open_container(s, 'e', "sv");
        sd_bus_message_append(s, "s", "streams");
        sd_bus_message_open_container(s, 'v', "a(ua{sv})");
        sd_bus_message_open_container(s, 'a', "(ua{sv})");
        sd_bus_message_open_container(s, 'r', "ua{sv}");
        sd_bus_message_append(s, "u", node);
        sd_bus_message_append(s, "a{sv}", 1, "source_type", "u", 1u);
        sd_bus_message_close_container(s);
        sd_bus_message_close_container(s);
        sd_bus_message_close_container(s);
        sd_bus_message_close_container(s);
        sd_bus_message_append(s, "{sv}", "restore_token", "s", restored ? kRestored : kAsked);
    });
}

int openPipeWireRemote(sd_bus_message* m, void*, sd_bus_error* error) {
    const char* session = nullptr;
    sd_bus_message_read(m, "o", &session);
    // Each call opens a fresh connection to PipeWire's default socket under the runtime directory.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the path points under /nonexistent, so connect fails and the call
    // returns the portal's Failed error.
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s/pipewire-0", runtime ? runtime : "/nonexistent");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        say("remote failed");
        return sd_bus_error_set(error, "org.freedesktop.portal.Error.Failed", "PipeWire is not running");
    }
    say("remote");
    // sd-bus duplicates a descriptor appended as 'h', so the local copy is closed whether or not
    // the reply succeeds.
    const int r = sd_bus_reply_method_return(m, "h", fd);
    ::close(fd);
    return r;
}

int closeSession(sd_bus_message* m, void*, sd_bus_error*) {
    // Served by the fallback vtable, so it answers on any path under the session subtree. It logs
    // that path.
    say(std::string("closed ") + sd_bus_message_get_path(m));
    return sd_bus_reply_method_return(m, "");
}

// A single getter serves all three properties, and the property name picks the value. Any name
// other than the two checked, such as version, gets the default.
int property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void*, sd_bus_error*) {
    std::uint32_t value = 4;
    if (std::strcmp(name, "AvailableSourceTypes") == 0) value = 3;
    if (std::strcmp(name, "AvailableCursorModes") == 0) value = 3;
    return sd_bus_message_append(reply, "u", value);
}

const sd_bus_vtable screenCast[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("CreateSession", "a{sv}", "o", createSession, 0),
    SD_BUS_METHOD("SelectSources", "oa{sv}", "o", selectSources, 0),
    SD_BUS_METHOD("Start", "osa{sv}", "o", start, 0),
    SD_BUS_METHOD("OpenPipeWireRemote", "oa{sv}", "h", openPipeWireRemote, 0),
    SD_BUS_PROPERTY("AvailableSourceTypes", "u", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AvailableCursorModes", "u", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("version", "u", property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// Registered as a fallback, this answers Close for every path below kPath/session without an
// object per session.
const sd_bus_vtable session[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Close", "", "", closeSession, 0),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    nodeName = argv[1];
    bool screenCastOffered = true;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cancel") == 0) cancel = true;
        if (std::strcmp(argv[i], "--no-screencast") == 0) screenCastOffered = false;
    }
    // A closed reader of stdout or a closed socket then yields an error return instead of killing
    // the process.
    signal(SIGPIPE, SIG_IGN);

    pw_init(&argc, &argv);
    pw_thread_loop* loop = pw_thread_loop_new("fake-portal", nullptr);
    pw_context* context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    // Without PipeWire (the tests of the portal's own answers) there is no node to wait for.
    core = pw_context_connect(context, nullptr, 0);
    spa_hook registryHook{};
    // Zero-initialised, so the registry callbacks that are not set stay null.
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = onGlobal;
    events.global_remove = onGlobalRemove;
    // The listener is added before the loop thread starts, so the callbacks run on that thread
    // from the start.
    if (core) {
        pw_registry* registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(registry, &registryHook, &events, nullptr);
    }
    pw_thread_loop_start(loop);

    sd_bus* bus = nullptr;
    // The distinct exit codes 2, 4 and 5 tell a usage error, a bus failure and a name failure
    // apart.
    if (sd_bus_open_user(&bus) < 0) return 4;
    // With --no-screencast only the session subtree is served, while the bus name is still owned.
    if (screenCastOffered) sd_bus_add_object_vtable(bus, nullptr, kPath, "org.freedesktop.portal.ScreenCast", screenCast, nullptr);
    sd_bus_add_fallback_vtable(bus, nullptr, (std::string(kPath) + "/session").c_str(), "org.freedesktop.portal.Session",
                               session, nullptr, nullptr);
    // The name is requested after the objects are added, so a first caller already finds them.
    if (sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) < 0) return 5;

    // There is nothing to wait for when PipeWire is absent or no node name was given.
    bool announced = core == nullptr || nodeName == "-";
    if (announced) say("ready");
    while (true) {
        if (!announced) {
            // Takes the loop lock before lock, the same order the callbacks see. The callbacks run
            // with the loop held and then take lock themselves.
            pw_thread_loop_lock(loop);
            {
                std::lock_guard guard(lock);
                announced = nodeID != 0;
            }
            pw_thread_loop_unlock(loop);
            if (announced) say("ready");
        }
        // Calls run with the PipeWire loop held: the registry callbacks share its state.
        const int r = sd_bus_process(bus, nullptr);
        // A bus error ends the program with status 0. A positive result means a message was
        // handled, so the bus is processed again before any wait.
        if (r < 0) break;
        if (r > 0) continue;
        // Until ready, this wakes every 50,000 µs to check for the node. After that it sleeps
        // until bus traffic arrives.
        sd_bus_wait(bus, announced ? UINT64_MAX : 50'000);
    }
    return 0;
}
