#pragma once

#include <cstdint>
#include <string>

/// @file
/// How the library reports failures: error codes, one line of text each, and a hook.

namespace vok {

/// Every failure the library reports, by number. The numbers are stable: a program or a
/// test may compare them, while the texts that go with them may change.
enum class ErrorCode : int32_t {
    /// Choosing the backend.
    UnknownBackend = 100,
    NoDisplay = 101,
    /// Windows and display servers.
    DisplayUnreachable = 200,
    WindowSizeInvalid = 201,
    WindowNotCreated = 202,
    MonitorUnknown = 203,
    DisplayLost = 204,
    /// The display server lacks a protocol that the backend needs (Wayland's xdg-shell).
    ProtocolMissing = 210,
    /// OpenGL.
    GlMissing = 300,
    GlTooOld = 301,
    GlNoVisual = 302,
    GlNoWindow = 303,
    GlContextNotCreated = 304,
    GlContextNotCurrent = 305,
    /// The engine and its callers.
    NotConfigured = 400,
    ScreenshotNumbersTaken = 401,
    ScreenshotNotSaved = 402,
    CreateEndedRun = 403,
    /// A program's input: a model file whose reader failed on it (a crash, a limit).
    ModelNotImported = 500,
    /// Images: a file or archive entry longer than any image the loader reads.
    ImageTooLong = 600,
    /// Sounds: a file that could not be read as a sound (missing, damaged, unsupported).
    SoundNotLoaded = 700,
    /// Sound output: the output named, or the first tried, could not start; another plays.
    SoundOutputFallback = 701,
};

/// Receives each report: its code and one line of text (no line break) that says what went
/// wrong and what to do next. Called on the thread where the failure happened.
using ErrorHook = void (*)(ErrorCode code, const std::string& message);

/// Reports a failure through the hook. By default the hook writes the message as one line
/// on standard error: "kestrum: <message>".
void ReportError(ErrorCode code, const std::string& message);

/// Replaces the hook for the whole process; null restores the default. Returns the hook
/// that was set before. Set it before Run: the engine thread may report at any time.
ErrorHook SetErrorHook(ErrorHook hook);

}  // namespace vok
