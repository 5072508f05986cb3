/*
 * Starts child processes and collects their output, and looks at and drives the engine's window
 * through sway. Both kinds of child write into non-blocking pipes that are emptied whenever the
 * parent checks on them, so waiting, reading and detecting the exit happen in one loop. Window
 * queries and commands each go over a fresh connection to sway's IPC socket, and the JSON replies
 * are parsed by a small reader here. The driver methods at the end combine these: they ask sway
 * for the window's current place, then send pointer commands or have grim capture that part of the
 * output. Key presses instead go through a helper process, which must have reported itself ready
 * first.
 */
#include "wayland_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace vok::testing::wayland {

namespace {

using Clock = std::chrono::steady_clock;
// A sway criteria prefix: the command after it acts on windows with this app_id only, whatever has
// the focus. The trailing space separates it from the command.
constexpr char kEngineWindow[] = "[app_id=\"VOK_KESTRUM\"] ";

// Starts `arguments` with standard output on a non-blocking pipe and, with `input`, standard
// input on a pipe whose write end `input` gets; -1 as pid on failure.
int Spawn(const std::vector<std::string>& arguments, int& output, int* input = nullptr) {
    int ends[2];
    int inputEnds[2] = {-1, -1};
    if (pipe(ends) != 0) return -1;
    // Close-on-exec keeps the child from inheriting the write end of its own input; holding it,
    // the child would never see the end of its input. The copy that dup2 makes as standard input
    // does not carry the flag.
    if (input != nullptr && pipe2(inputEnds, O_CLOEXEC) != 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added, so the pipe must be copied to
    // standard output before its original ends are closed.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    if (input != nullptr) posix_spawn_file_actions_adddup2(&actions, inputEnds[0], STDIN_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks the program up in PATH and returns an error number on failure. The pid is
    // then not to be relied on, so it is set back to -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end open, reading would never report the end of the stream,
    // even after the child had gone.
    close(ends[1]);
    if (input != nullptr) {
        close(inputEnds[0]);
        *input = inputEnds[1];
    }
    // Set even when the program did not start, so the caller has to close it whatever the returned
    // pid is.
    output = ends[0];
    fcntl(output, F_SETFL, O_NONBLOCK);
    return pid;
}

// Reads what is there without waiting; false at the end of the stream.
bool Drain(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        // On the non-blocking pipe, 0 means every write end is closed, while a negative result
        // usually means that nothing is there yet. That is why only 0 counts as the end.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) into.append(buffer, std::size_t(n));
        else return n < 0;
    }
}

// Waits up to `timeout` for `pid`; its exit code, or -1 when it runs on or did not exit.
int Reap(int pid, std::chrono::milliseconds timeout, int output, std::string* into) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        // Emptied on every round: a child that fills the pipe blocks in its write and would never
        // reach its exit.
        if (output >= 0 && into != nullptr) Drain(output, *into);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // Picks up what the child wrote between the last look and its exit.
            if (output >= 0 && into != nullptr) Drain(output, *into);
            // A child ended by a signal gives -1 as a timeout does, but by then it has been
            // collected and its pid is no longer valid.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (Clock::now() >= end) return -1;
        // Without an output, poll gets no descriptors and is just a sleep of 5 ms; with one, it
        // returns early when there is something to read.
        pollfd wait{output, POLLIN, 0};
        poll(&wait, output >= 0 ? 1 : 0, 5);
    }
}

// A small reader of the JSON that swaymsg prints: objects, arrays, strings, numbers,
// true, false and null.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> fields;

    // A missing name, or a value that is not an object, gives a shared null value, so lookups can
    // be chained without checks: an absent box["x"].number is 0. With duplicate names the first
    // one wins.
    const Json& operator[](const std::string& name) const {
        static const Json none;
        for (const auto& field : fields)
            if (field.first == name) return field.second;
        return none;
    }
};

// A recursive reader with one position, `at`, that moves only forward. Each call takes one value
// from there, and false may leave the value partly filled. Text after the outermost value is not
// looked at.
class JsonReader {
public:
    explicit JsonReader(const std::string& text) : text(text) {}

    // The first character that is not white space decides the kind. `value` must be freshly made,
    // because null leaves it untouched and arrays and objects append to what is there.
    bool Read(Json& value) {
        Skip();
        if (at >= text.size()) return false;
        const char c = text[at];
        if (c == '{') return ReadObject(value);
        if (c == '[') return ReadArray(value);
        if (c == '"') {
            value.kind = Json::String;
            return ReadString(value.text);
        }
        if (Word("null")) return true;
        // Set before it is known to be a boolean; ReadNumber overwrites it when neither word
        // matches.
        value.kind = Json::Bool;
        if (Word("true")) value.boolean = true;
        else if (!Word("false")) return ReadNumber(value);
        return true;
    }

private:
    void Skip() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r')) ++at;
    }
    // Skips white space first, so callers need not care about spacing around brackets, commas and
    // colons. Nothing but the white space is consumed when the character differs.
    bool Take(char c) {
        Skip();
        if (at >= text.size() || text[at] != c) return false;
        ++at;
        return true;
    }
    bool Word(const char* word) {
        const std::string w(word);
        if (text.compare(at, w.size(), w) != 0) return false;
        at += w.size();
        return true;
    }
    // strtod finds where the number ends: at "1920," it stops at the comma and `at` moves on by 4.
    // If it consumed nothing, there was no number and the read fails.
    bool ReadNumber(Json& value) {
        const char* start = text.c_str() + at;
        char* end = nullptr;
        value.kind = Json::Number;
        value.number = std::strtod(start, &end);
        at += std::size_t(end - start);
        return end != start;
    }
    bool ReadString(std::string& into) {
        if (!Take('"')) return false;
        while (at < text.size() && text[at] != '"') {
            // Handled before the loop can see the next character, so an escaped quote does not end
            // the string.
            if (text[at] == '\\' && at + 1 < text.size()) {
                const char escaped = text[++at];
                // `at` is on the u here and the digits are the next four characters. The step over
                // them stops at the last one, and the ++at below moves past it.
                if (escaped == 'u' && at + 4 < text.size()) {
                    // Titles in the tests are ASCII or already UTF-8; \u only stands for ASCII here.
                    into += char(std::strtol(text.substr(at + 1, 4).c_str(), nullptr, 16));
                    at += 4;
                } else {
                    // An escaped quote, backslash or slash stands for itself.
                    into += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
                }
            } else {
                into += text[at];
            }
            ++at;
        }
        return Take('"');
    }
    bool ReadArray(Json& value) {
        value.kind = Json::Array;
        Take('[');
        // The empty array needs its own case, as the loop below expects a value before each comma
        // or closing bracket.
        if (Take(']')) return true;
        do {
            // The item is made first and read in place. Nested reads add to that item's own lists,
            // not to this one, so the reference stays valid meanwhile.
            value.items.emplace_back();
            if (!Read(value.items.back())) return false;
        } while (Take(','));
        return Take(']');
    }
    bool ReadObject(Json& value) {
        value.kind = Json::Object;
        Take('{');
        if (Take('}')) return true;
        do {
            value.fields.emplace_back();
            Skip();
            // The order matters: each part moves the position on, and && stops at the first that
            // fails.
            if (!ReadString(value.fields.back().first) || !Take(':') || !Read(value.fields.back().second)) return false;
        } while (Take(','));
        return Take('}');
    }

    // A reference, not a copy: the string must outlive the reader.
    const std::string& text;
    std::size_t at = 0;
};

// sway's IPC messages that the tests send.
enum class SwayMessage : uint32_t { RunCommand = 0, GetTree = 4 };

// A write to a pipe or socket may take only part of the data, so this goes on until all of it is
// out. False can come after some bytes were already sent.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// A stream socket may deliver a reply in pieces. An end of the stream before `size` bytes counts
// as a failure.
bool ReadAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = read(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// One request on sway's IPC socket (SWAYSOCK): "i3-ipc", the payload's length and the
// message type in native byte order, then the payload; the reply has the same header.
// Asked in this process: a swaymsg process per look would make each look far slower.
std::optional<std::string> AskSway(SwayMessage type, const std::string& payload) {
    const char* path = std::getenv("SWAYSOCK");
    sockaddr_un address{};
    // Strictly shorter than sun_path, which leaves room for the terminating zero that strcpy
    // writes.
    if (path == nullptr || std::strlen(path) >= sizeof address.sun_path) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> reply;
    constexpr char kMagic[] = "i3-ipc";
    // Without the terminating zero, which is not sent: 6 bytes, so the whole header is 14, with
    // the length at offset 6 and the type at offset 10.
    constexpr std::size_t kMagicSize = sizeof kMagic - 1;
    char header[kMagicSize + 8];
    std::memcpy(header, kMagic, kMagicSize);
    const uint32_t length = uint32_t(payload.size()), kind = uint32_t(type);
    std::memcpy(header + kMagicSize, &length, 4);
    std::memcpy(header + kMagicSize + 4, &kind, 4);
    // Each step runs only if the one before it succeeded. The header buffer is used again for the
    // reply, so its first bytes must be checked before its length is used.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        WriteAll(fd, header, sizeof header) && WriteAll(fd, payload.data(), payload.size()) &&
        ReadAll(fd, header, sizeof header) && std::memcmp(header, kMagic, kMagicSize) == 0) {
        uint32_t size = 0;
        std::memcpy(&size, header + kMagicSize, 4);
        std::string body(size, '\0');
        if (ReadAll(fd, body.data(), size)) reply = std::move(body);
    }
    close(fd);
    return reply;
}

Box BoxOf(const Json& box) {
    return Box{int(box["x"].number), int(box["y"].number), int(box["width"].number), int(box["height"].number)};
}

// Searches depth first, tiled children before floating ones, and returns the first match. The
// pointer goes into the given tree and is valid only as long as that tree is.
const Json* FindEngineNode(const Json& node) {
    if (node["app_id"].text == "VOK_KESTRUM") return &node;
    for (const char* children : {"nodes", "floating_nodes"})
        for (const Json& child : node[children].items)
            if (const Json* found = FindEngineNode(child)) return found;
    return nullptr;
}

// sway answers a command string with an array holding a result for each command in it. One failure
// fails the whole, as does an empty array: [{"success":true},{"success":false}] gives false.
bool Succeeded(const std::string& reply) {
    Json parsed;
    if (!JsonReader(reply).Read(parsed) || parsed.items.empty()) return false;
    for (const Json& result : parsed.items)
        if (!result["success"].boolean) return false;
    return true;
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout) {
    ToolResult result;
    int output = -1;
    const int pid = Spawn(arguments, output);
    if (pid > 0) {
        result.exitCode = Reap(pid, timeout, output, &result.output);
        // Reap leaves a child that is still running at the timeout alone, so it is killed here and
        // then waited for, which keeps it from staying behind as a zombie.
        if (result.exitCode == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (output >= 0) close(output);
    return result;
}

BackgroundTool::BackgroundTool(const std::vector<std::string>& arguments, bool withInput) {
    pid = Spawn(arguments, output, withInput ? &input : nullptr);
}

// A positive pid means the child was not collected yet; Wait clears it otherwise, so that no
// signal goes to a process that is already gone.
BackgroundTool::~BackgroundTool() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (output >= 0) close(output);
    if (input >= 0) close(input);
}

bool BackgroundTool::Send(const std::string& line) {
    const std::string text = line + "\n";
    return input >= 0 && WriteAll(input, text.data(), text.size());
}

int BackgroundTool::Wait(std::chrono::milliseconds timeout) {
    if (pid <= 0) return -1;
    const int code = Reap(pid, timeout, output, &written);
    // Signal 0 only asks whether the process exists. After a timeout it does, so the pid is kept
    // for another Wait or the destructor; after a death by signal it was collected, so the pid is
    // dropped although the code is -1.
    if (code != -1 || kill(pid, 0) != 0) pid = -1;
    return code;
}

// Searches everything written since the start, so text that came before the call is found at once.
bool BackgroundTool::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (written.find(text) == std::string::npos) {
        if (output < 0 || Clock::now() >= end) return false;
        pollfd wait{output, POLLIN, 0};
        poll(&wait, 1, 10);
        // The last read may bring both the text and the end of the stream, so the text is looked
        // for once more before giving up.
        if (!Drain(output, written) && written.find(text) == std::string::npos) return false;
    }
    return true;
}

Program::Program(const std::string& path, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& workingDirectory) {
    // Everything the child needs is made before fork: only exec-safe calls run after it.
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool changed = false;
        // Compares the names up to and including the equals sign: for "KESTRUM_PLATFORM=wayland"
        // that is 17 characters, so a longer name with the same beginning is not taken for it.
        for (const std::string& change : environment)
            changed = changed || text.compare(0, change.find('=') + 1, change, 0, change.find('=') + 1) == 0;
        if (!changed) entries.push_back(text);
    }
    // A change with nothing after the equals sign removes the variable: the inherited entry was
    // dropped above and no new one is added. Changes must not be empty strings, because of back().
    for (const std::string& change : environment)
        if (change.back() != '=') entries.push_back(change);
    // These pointers go into the strings of `entries`, which must not change from here until
    // execve.
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int outputEnds[2], errorEnds[2];
    if (pipe(outputEnds) != 0) return;
    if (pipe(errorEnds) != 0) {
        close(outputEnds[0]);
        close(outputEnds[1]);
        return;
    }
    pid = fork();
    if (pid == 0) {
        dup2(outputEnds[1], STDOUT_FILENO);
        dup2(errorEnds[1], STDERR_FILENO);
        for (int fd : {outputEnds[0], outputEnds[1], errorEnds[0], errorEnds[1]}) close(fd);
        // _exit skips the exit handlers and stdio buffers copied from the parent. 126 tells a
        // failed chdir from 127, a failed execve. A relative program path is resolved after the
        // chdir, so from the working directory.
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) _exit(126);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(outputEnds[1]);
    close(errorEnds[1]);
    output = outputEnds[0];
    errors = errorEnds[0];
    fcntl(output, F_SETFL, O_NONBLOCK);
    fcntl(errors, F_SETFL, O_NONBLOCK);
}

Program::~Program() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (output >= 0) close(output);
    if (errors >= 0) close(errors);
}

// Each call also empties both pipes, so polling it keeps the child from blocking on a full one.
// Once the child is collected, pid is -1 and later calls stay true.
bool Program::Ended() {
    if (output >= 0) Drain(output, standardOutput);
    if (errors >= 0) Drain(errors, standardError);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        // Follows the shell's convention for signals: SIGSEGV, 11 on Linux, becomes 139.
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (output >= 0) Drain(output, standardOutput);
        if (errors >= 0) Drain(errors, standardError);
    }
    return pid <= 0;
}

// -1 means the time ran out; the program keeps running and can be waited for again.
int Program::WaitForExit(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!Ended()) {
        if (Clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitCode;
}

bool Program::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    for (;;) {
        // Taken before the search, so output that arrived with the exit is still searched before
        // an ended program counts as a failure.
        const bool ended = Ended();
        if (standardOutput.find(text) != std::string::npos) return true;
        if (ended || Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<WindowState> FindWindow() {
    const std::optional<std::string> tree = AskSway(SwayMessage::GetTree, "");
    Json root;
    if (!tree || !JsonReader(*tree).Read(root)) return std::nullopt;
    const Json* node = FindEngineNode(root);
    if (node == nullptr) return std::nullopt;
    WindowState state;
    state.title = (*node)["name"].text;
    const Box rect = BoxOf((*node)["rect"]);
    const Box inner = BoxOf((*node)["window_rect"]);
    // window_rect is relative to rect, so the two origins are added: rect at 100,50 with an inner
    // box at 2,24 puts the content at 102,74 of the layout.
    state.content = Box{rect.x + inner.x, rect.y + inner.y, inner.width, inner.height};
    state.visible = (*node)["visible"].boolean;
    state.focused = (*node)["focused"].boolean;
    state.fullScreen = (*node)["fullscreen_mode"].number != 0;
    return state;
}

bool SwayCommand(const std::string& command) {
    const std::optional<std::string> reply = AskSway(SwayMessage::RunCommand, command);
    return reply && Succeeded(*reply);
}

bool WindowCommand(const std::string& command) { return SwayCommand(kEngineWindow + command); }

// Gives the pixels row by row as 0xRRGGBB, or an empty vector when anything about the capture is
// not as expected.
std::vector<uint32_t> CaptureOutput(const Box& box) {
    std::ostringstream region;
    region << box.x << "," << box.y << " " << box.width << "x" << box.height;
    const ToolResult shot = RunTool({"grim", "-t", "ppm", "-g", region.str(), "-"});
    std::istringstream in(shot.output);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    // Exactly one white space character separates the PPM header from the pixels. Skipping more
    // could swallow pixel bytes that happen to look like white space.
    in.get();
    // A picture of another size than asked for, as a scaled output could give, is refused, since
    // callers index the pixels by the size of the box.
    if (shot.exitCode != 0 || magic != "P6" || width != box.width || height != box.height || maximum != 255) return {};
    const std::size_t start = std::size_t(in.tellg());
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (shot.output.size() < start + 3 * count) return {};
    std::vector<uint32_t> pixels(count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(shot.output.data() + start);
    // Three bytes a pixel, red first: 255, 128, 0 becomes 0xFF8000.
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return pixels;
}

namespace {

// Not owned: set by a SeatDevices that became ready and cleared by its destructor.
// WaylandWindowDriver::Key reaches the helper through it.
SeatDevices* currentDevices = nullptr;

}  // namespace

SeatDevices::SeatDevices(const std::string& helper) : tool({helper}, true) {
    // A helper that died must fail the next key, not end the test program.
    signal(SIGPIPE, SIG_IGN);
    // The compositor draws the pointer into the output, where captures would see it.
    ready = tool.WaitForOutput("ready\n", std::chrono::seconds(30)) && SwayCommand("seat - cursor set 1919 1079");
    if (ready) currentDevices = this;
}

// Clears the pointer only if it is its own, so a newer instance stays current.
SeatDevices::~SeatDevices() {
    if (currentDevices == this) currentDevices = nullptr;
}

SeatDevices* SeatDevices::Current() { return currentDevices; }

bool SeatDevices::Key(const std::string& name, bool down) {
    // Counts along with the helper's numbered answers. The space before the number and the line
    // end after it keep 1 from matching the answer to 11; the wait accepts either outcome, and the
    // search for "done" then tells success from failure.
    const std::string number = std::to_string(++commands);
    if (!ready || !tool.Send("key " + name + (down ? " 1" : " 0"))) return false;
    // Answered once the compositor has the event; "failed" for a name the keymap lacks.
    return tool.WaitForOutput(" " + number + "\n", std::chrono::seconds(30)) &&
           tool.Written().find("done " + number + "\n") != std::string::npos;
}

bool WaylandWindowDriver::Key(const std::string& name, bool down) {
    return SeatDevices::Current() != nullptr && SeatDevices::Current()->Key(name, down);
}

// Coordinates are relative to the window's content. The place is asked for on every call, since
// the window may have moved: content at 102,74 and 10,20 here give "cursor set 112 94".
bool WaylandWindowDriver::MovePointer(int x, int y) {
    const std::optional<WindowState> window = FindWindow();
    return window && SwayCommand("seat - cursor set " + std::to_string(window->content.x + x) + " " +
                                 std::to_string(window->content.y + y));
}

bool WaylandWindowDriver::Button(int button, bool down) {
    return SwayCommand(std::string("seat - cursor ") + (down ? "press" : "release") + " button" + std::to_string(button));
}

bool WaylandWindowDriver::WheelNotch(bool up) {
    // sway turns a press of button 4 (up) or 5 (down) into one notch.
    return SwayCommand(std::string("seat - cursor press ") + (up ? "button4" : "button5"));
}

Picture WaylandWindowDriver::Capture() {
    const std::optional<WindowState> window = FindWindow();
    Picture picture;
    if (!window) return picture;
    picture.rgb = CaptureOutput(window->content);
    // The size is set only together with pixels, so a failed capture does not claim a size it has
    // no data for.
    if (!picture.rgb.empty()) {
        picture.width = window->content.width;
        picture.height = window->content.height;
    }
    return picture;
}

// x and y count from the content's corner. The area is not cut to the window, so one that reaches
// past it captures whatever the output shows there.
Picture WaylandWindowDriver::CaptureArea(int x, int y, int width, int height) {
    const std::optional<WindowState> window = FindWindow();
    Picture picture;
    if (!window) return picture;
    picture.rgb = CaptureOutput(Box{window->content.x + x, window->content.y + y, width, height});
    if (!picture.rgb.empty()) {
        picture.width = width;
        picture.height = height;
    }
    return picture;
}

}  // namespace vok::testing::wayland
