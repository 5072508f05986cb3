/*
 * Runs the engine's window on X11, with an event loop on one thread and the engine on another.
 * StartApplication opens the event loop's connection, OpenWindow creates the window on it, and
 * StartThread gives the engine thread a connection of its own where it can. Work that belongs to
 * the event loop, such as the pointer grab and the window's destruction, is asked for by client
 * messages sent to the window and carried out by HandleClientMessage. EventLoop passes input and
 * state changes to the engine until DestroyNotify arrives, so EndThread must send its request
 * before the loop can end.
 */
#include "platform_x11.h"

#include <poll.h>

#include <vector>

#include "context_glx.h"
#include "display_loss.h"
#include "kestrum/errors.h"
#include "kestrum/kestrum.h"
#include "key_map.h"
#include "x11_include.h"

namespace vok {

namespace {

// StructureNotifyMask brings the MapNotify that WaitUntilMapped looks for, as well as
// ConfigureNotify and DestroyNotify; PropertyChangeMask brings the changes of _NET_WM_STATE.
// ClientMessage and MappingNotify arrive without being selected.
constexpr long kEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | FocusChangeMask | StructureNotifyMask |
                            PropertyChangeMask;
constexpr long kNoPixmap = 0L;
// The same unit as the Windows wheel message, so FeedWheel gets 120 per notch on both systems.
constexpr int kWheelNotch = 120;
// X sizes are 16-bit.
constexpr int32_t kLargestWindowSide = 32767;
// Not const, because XClassHint holds plain char pointers.
char kWindowClass[] = "VOK_KESTRUM";

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

// Xlib calls this on whichever thread finds the connection gone, and ends the process when
// it returns: that would run the static destructors while the other thread is still inside
// Xlib or GLX, which can crash.
int DisplayLost(Display*) { EndForLostDisplay(); }

// Waits up to `milliseconds` for the connection to have something to read.
void WaitForInput(Display* display, int milliseconds) {
    // The result of poll can be ignored: after a timeout, a signal or an error the callers simply
    // check their queue again.
    pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
    poll(&descriptor, 1, milliseconds);
}

}  // namespace

Platform_X11::Platform_X11() {
    // Before any other Xlib call: both threads use Xlib, on one shared connection when a
    // second one cannot be opened.
    XInitThreads();
}

// Closes a connection that EndApplication has not closed. EndApplication sets `display` to null,
// so the connection is not closed twice.
Platform_X11::~Platform_X11() {
    if (display != nullptr) XCloseDisplay(AsDisplay(display));
}

Status Platform_X11::StartApplication() {
    if (display != nullptr) return Status::Succeeded;
    // Set before the connection opens: a server lost while the connection starts up is
    // then the same one line as a server lost later.
    previousIoErrorHandler = XSetIOErrorHandler(DisplayLost);
    // The guard is created before the connection's descriptor is known and is told it through
    // Watch once the display is open.
    displayPipeGuard.emplace();
    Display* opened = XOpenDisplay(nullptr);
    if (opened == nullptr) {
        // Undoes the two steps above, so that a failed start leaves the previous error handler
        // installed and a later call can try again.
        displayPipeGuard.reset();
        XSetIOErrorHandler(previousIoErrorHandler);
        ReportError(ErrorCode::DisplayUnreachable,
                    std::string("cannot open the X display \"") + XDisplayName(nullptr) +
                        "\"; check DISPLAY, or run without a display with KESTRUM_PLATFORM=headless");
        return Status::Failed;
    }
    displayPipeGuard->Watch(ConnectionNumber(opened));
    display = opened;
    window = 0;
    destroyRequested = false;
    windowDestroyed = false;
    // The last argument, 0, makes the server create an atom it does not know yet. Atoms belong to
    // the server and not to a connection, so these values also hold on the engine thread's
    // connection.
    wmProtocols = XInternAtom(opened, "WM_PROTOCOLS", 0);
    wmDeleteWindow = XInternAtom(opened, "WM_DELETE_WINDOW", 0);
    destroyRequest = XInternAtom(opened, "_VOK_KESTRUM_DESTROY", 0);
    netWmName = XInternAtom(opened, "_NET_WM_NAME", 0);
    utf8String = XInternAtom(opened, "UTF8_STRING", 0);
    netWmState = XInternAtom(opened, "_NET_WM_STATE", 0);
    netWmStateFullScreen = XInternAtom(opened, "_NET_WM_STATE_FULLSCREEN", 0);
    pointerRequest = XInternAtom(opened, "_VOK_KESTRUM_POINTER", 0);
    pointerLocked = false;
    blankCursor = 0;
    // A held key then repeats its presses only, without a release before each.
    int detectable = 0;
    XkbSetDetectableAutoRepeat(opened, 1, &detectable);
    // Which modifier bit stands for Num Lock depends on the keyboard mapping, so it is asked for
    // here and again after each MappingNotify.
    numLockMask = XkbKeysymToModifiers(opened, XK_Num_Lock);
    return Status::Succeeded;
}

// Closing still talks to the server, so the error handler and the guard stay in place until
// XCloseDisplay has returned.
Status Platform_X11::EndApplication() {
    if (display != nullptr) {
        XCloseDisplay(AsDisplay(display));
        XSetIOErrorHandler(previousIoErrorHandler);
    }
    displayPipeGuard.reset();
    display = nullptr;
    window = 0;
    return Status::Succeeded;
}

Status Platform_X11::StartThread() {
    // A connection per thread: the event loop and the buffer swaps never wait for each
    // other's requests on one shared connection.
    threadPipeGuard.emplace();
    // DisplayString names the server that the first connection reached, so both connections see
    // the same window.
    threadDisplay = XOpenDisplay(DisplayString(AsDisplay(display)));
    if (threadDisplay != nullptr) {
        threadPipeGuard->Watch(ConnectionNumber(AsDisplay(threadDisplay)));
    } else {
        threadPipeGuard.reset();
        // Equal handles mark the shared connection: EndThread compares them and then leaves the
        // closing to EndApplication.
        threadDisplay = display;
    }
    return Status::Succeeded;
}

Status Platform_X11::EndThread() {
    // The context goes first, on the thread where it is current, while its window exists.
    CloseRendererDevice();
    Display* connection = AsDisplay(threadDisplay);
    XEvent request{};
    // The window is destroyed by the event loop, which still reads its events. With an empty event
    // mask the server delivers this message to the client that created the window, which is the
    // event loop's connection.
    request.xclient.type = ClientMessage;
    request.xclient.window = Window(window);
    request.xclient.message_type = destroyRequest;
    request.xclient.format = 32;
    XSendEvent(connection, Window(window), 0, NoEventMask, &request);
    // XSendEvent only puts the request in Xlib's output buffer. On a shared connection no close
    // follows, so the flush is what sends it.
    XFlush(connection);
    if (threadDisplay != display) XCloseDisplay(connection);
    threadPipeGuard.reset();
    threadDisplay = nullptr;
    return Status::Succeeded;
}

Status Platform_X11::OpenGraphics(bool fullScreen, bool syncToDisplay, Int2& viewOrigin, Int2& viewExtent) {
    // A window id is valid on every connection to the same server, so the engine thread can draw
    // through its own connection into a window made on the other.
    return OpenRendererDevice({NativeWindow{threadDisplay, window}}, fullScreen, syncToDisplay, viewOrigin, viewExtent);
}

// Creates the window in the order X needs: visual, colormap, window, properties, mapping. Both
// reference parameters are also results: full screen sets the position to (0, 0) and the size to
// the screen's, and the size finally becomes the one that the server reports for the mapped
// window.
Status Platform_X11::OpenWindow(Int2& position, Int2& clientSize, bool fullScreen) {
    Display* connection = AsDisplay(display);
    if (connection == nullptr) return Status::Failed;
    const int screen = DefaultScreen(connection);
    if (fullScreen) {
        position = {0, 0};
        clientSize = {DisplayWidth(connection, screen), DisplayHeight(connection, screen)};
    }
    // Checked before the conversion to unsigned, where a negative side would become a huge one.
    if (clientSize.x <= 0 || clientSize.y <= 0 || clientSize.x > kLargestWindowSide ||
        clientSize.y > kLargestWindowSide) {
        ReportError(ErrorCode::WindowSizeInvalid, "an X window cannot be " + std::to_string(clientSize.x) + " x " +
                                                      std::to_string(clientSize.y) +
                                                      " pixels; choose a smaller canvas or pixel size in Configure");
        return Status::Failed;
    }
    unsigned long visualId = 0;
    {
        // The inner block limits the guard's life to the choice of the visual.
        DisplayLossGuard guard(ConnectionNumber(connection));
        visualId = ChooseGlxVisual(connection, screen);
    }
    if (visualId == 0) return Status::Failed;
    XVisualInfo wanted{};
    wanted.visualid = visualId;
    wanted.screen = screen;
    int count = 0;
    // The visual id and the screen together pick out a single visual. The returned list belongs to
    // the caller, hence the XFree once the window is made.
    XVisualInfo* visual = XGetVisualInfo(connection, VisualIDMask | VisualScreenMask, &wanted, &count);
    if (visual == nullptr) {
        // A lost connection can also leave the result empty, so that is checked before the visual
        // is blamed.
        EndIfConnectionLost(ConnectionNumber(connection));
        ReportError(ErrorCode::GlNoVisual, "the OpenGL visual " + std::to_string(visualId) +
                                               " is not on the X screen; check the X server's GLX set-up");
        return Status::Failed;
    }
    const Window root = RootWindow(connection, screen);
    // A window whose visual differs from its parent's needs a colormap made for that visual and a
    // border pixel of its own; without them XCreateWindow fails with BadMatch.
    colormap = XCreateColormap(connection, root, visual->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap;
    attributes.border_pixel = 0;
    // With no background the server does not paint over the window before the renderer draws,
    // which would show as flicker while resizing.
    attributes.background_pixmap = kNoPixmap;
    attributes.event_mask = kEventMask;
    window = XCreateWindow(connection, root, position.x, position.y, unsigned(clientSize.x), unsigned(clientSize.y), 0,
                           visual->depth, InputOutput, visual->visual,
                           CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &attributes);
    XFree(visual);
    if (window == 0) {
        ReportError(ErrorCode::WindowNotCreated, "cannot create the X window; check the X server's log");
        return Status::Failed;
    }
    // Window managers read these properties when the window is mapped, so they have to be in place
    // before XMapWindow.
    SetWindowProperties(position, clientSize, fullScreen);
    XMapWindow(connection, Window(window));
    WaitUntilMapped();
    XWindowAttributes actual{};
    if (XGetWindowAttributes(connection, Window(window), &actual)) clientSize = {actual.width, actual.height};
    // Remembered so that a ConfigureNotify repeating this size is not passed on as a resize.
    knownSize = clientSize;
    // Typed text comes from the key events (HandleKey).
    engineForPlatform->FeedText("");
    return Status::Succeeded;
}

void Platform_X11::SetWindowProperties(const Int2& position, const Int2& clientSize, bool fullScreen) {
    Display* connection = AsDisplay(display);
    const Window target = Window(window);
    XClassHint classHint{kWindowClass, kWindowClass};
    XSetClassHint(connection, target, &classHint);
    // Announcing WM_DELETE_WINDOW makes the window manager send a message when the user closes the
    // window; otherwise it may cut the whole connection.
    Atom protocols[] = {Atom(wmDeleteWindow)};
    XSetWMProtocols(connection, target, protocols, 1);
    StoreSizeHints(display, &position, clientSize, true);
    StoreTitle(display, "");
    if (!fullScreen) return;
    // Writing the state directly works only while the window is unmapped. Once it is mapped the
    // window manager owns the property, and SetFullScreen has to ask by message.
    Atom fullScreenState = Atom(netWmStateFullScreen);
    XChangeProperty(connection, target, Atom(netWmState), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&fullScreenState), 1);
    // No decorations, for window managers that predate the full-screen state.
    long motifHints[5] = {2, 0, 0, 0, 0};
    const Atom motif = XInternAtom(connection, "_MOTIF_WM_HINTS", 0);
    // For format 32 Xlib reads an array of C long, even where long has 64 bits, so an array of
    // 32-bit integers would be misread.
    XChangeProperty(connection, target, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motifHints),
                    5);
}

// Tells the window manager the size the window wants. A null `position` leaves the place out of
// the hints, as SetClientSize needs for a window that the user may have moved. If Xlib cannot
// allocate the structure, the old hints stay.
void Platform_X11::StoreSizeHints(void* connectionHandle, const Int2* position, const Int2& clientSize,
                                  bool resizable) {
    XSizeHints* sizeHints = XAllocSizeHints();
    if (sizeHints == nullptr) return;
    sizeHints->flags = PSize;
    sizeHints->width = clientSize.x;
    sizeHints->height = clientSize.y;
    // Window managers honour a user-given position; a program-given one they may ignore.
    if (position != nullptr) {
        sizeHints->flags |= USPosition | PPosition;
        sizeHints->x = position->x;
        sizeHints->y = position->y;
    }
    if (!resizable) {
        // Equal smallest and largest sizes are how X expresses a fixed size: 640 x 480 in both
        // leaves the user nothing to drag.
        sizeHints->flags |= PMinSize | PMaxSize;
        sizeHints->min_width = sizeHints->max_width = clientSize.x;
        sizeHints->min_height = sizeHints->max_height = clientSize.y;
    }
    XSetWMNormalHints(AsDisplay(connectionHandle), Window(window), sizeHints);
    XFree(sizeHints);
}

// Asks the window manager through the root window, so success means only that the request was
// sent. The engine learns of the real change when HandlePropertyChange sees the new state, and a
// window manager without this state may ignore the request.
Status Platform_X11::SetFullScreen(bool fullScreen) {
    if (threadDisplay == nullptr || window == 0) return Status::Failed;
    Display* connection = AsDisplay(threadDisplay);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = Window(window);
    request.xclient.message_type = Atom(netWmState);
    request.xclient.format = 32;
    request.xclient.data.l[0] = fullScreen ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    request.xclient.data.l[1] = long(netWmStateFullScreen);
    request.xclient.data.l[3] = 1;  // asked by an application
    // Window managers select these two event masks on the root window, which is how the message
    // reaches them.
    XSendEvent(connection, DefaultRootWindow(connection), 0, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(connection);
    return Status::Succeeded;
}

Status Platform_X11::SetClientSize(const Int2& clientSize, bool resizable) {
    if (threadDisplay == nullptr || window == 0) return Status::Failed;
    if (clientSize.x <= 0 || clientSize.y <= 0 || clientSize.x > kLargestWindowSide ||
        clientSize.y > kLargestWindowSide)
        return Status::Failed;
    Display* connection = AsDisplay(threadDisplay);
    // The hints go first: a window fixed at 640 x 480 could otherwise be held to its old limits
    // when 800 x 600 is requested. The size that results comes back as ConfigureNotify.
    StoreSizeHints(threadDisplay, nullptr, clientSize, resizable);
    XResizeWindow(connection, Window(window), unsigned(clientSize.x), unsigned(clientSize.y));
    XFlush(connection);
    return Status::Succeeded;
}

// Sends the two flags to the window itself, so that ApplyPointerMode runs on the event loop's
// thread and connection, where `pointerLocked` and the cursor are kept. A refused grab is
// therefore not visible in the result here.
Status Platform_X11::SetPointerMode(bool shown, bool locked) {
    if (threadDisplay == nullptr || window == 0) return Status::Failed;
    Display* connection = AsDisplay(threadDisplay);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = Window(window);
    request.xclient.message_type = Atom(pointerRequest);
    request.xclient.format = 32;
    request.xclient.data.l[0] = shown ? 1 : 0;
    request.xclient.data.l[1] = locked ? 1 : 0;
    XSendEvent(connection, Window(window), 0, NoEventMask, &request);
    XFlush(connection);
    return Status::Succeeded;
}

// Carries out a pointer request on the event loop's thread. A repeated request does not grab or
// release again, because only a change of `pointerLocked` does so, but the engine is told the
// state each time.
void Platform_X11::ApplyPointerMode(bool shown, bool locked) {
    Display* connection = AsDisplay(display);
    const Window target = Window(window);
    // X has no call for hiding the cursor. A one-pixel bitmap of zeros used as its own mask gives
    // a cursor with nothing to draw; it is made once and kept until the window is destroyed.
    if (blankCursor == 0) {
        char bits[1] = {0};
        const Pixmap blank = XCreateBitmapFromData(connection, target, bits, 1, 1);
        XColor black{};
        blankCursor = XCreatePixmapCursor(connection, blank, blank, &black, &black, 0, 0);
        XFreePixmap(connection, blank);
    }
    if (shown && !locked) XUndefineCursor(connection, target);
    else XDefineCursor(connection, target, Cursor(blankCursor));
    if (locked && !pointerLocked) {
        const unsigned int mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        // The grab fails if, for example, another client already holds the pointer.
        // `pointerLocked` then stays false, and the engine is told the real state below instead of
        // the requested one.
        pointerLocked = XGrabPointer(connection, target, 1, mask, GrabModeAsync, GrabModeAsync, target, Cursor(0),
                                     CurrentTime) == GrabSuccess;
        const Int2 centre = WindowCentre();
        if (pointerLocked) XWarpPointer(connection, Window(0), target, 0, 0, 0, 0, centre.x, centre.y);
    } else if (!locked && pointerLocked) {
        XUngrabPointer(connection, CurrentTime);
        pointerLocked = false;
    }
    XFlush(connection);
    engineForPlatform->FeedPointerLock(pointerLocked);
}

// A locked pointer is brought back to the centre after each move, so that it never stops
// at an edge; the warp's own motion event is at the centre and moves nothing.
void Platform_X11::HandleMotion(int x, int y) {
    // `pointerLocked` is true only after a successful grab, so a refused lock still delivers
    // ordinary positions.
    if (!pointerLocked) {
        engineForPlatform->FeedPointerMove(x, y);
        return;
    }
    const Int2 centre = WindowCentre();
    if (x == centre.x && y == centre.y) return;
    // With the centre at (400, 300), an event at (412, 295) feeds a motion of (12, -5).
    engineForPlatform->FeedPointerDelta(x - centre.x, y - centre.y);
    XWarpPointer(AsDisplay(display), Window(0), Window(window), 0, 0, 0, 0, centre.x, centre.y);
}

Status Platform_X11::SetSyncToDisplay(bool syncToDisplay) {
    SetRendererSync(syncToDisplay);
    return Status::Succeeded;
}

// Gives up after 200 waits of at most 10 ms, about two seconds, so a window manager that is slow
// to map the window cannot block the start for good. OpenWindow goes on in either case.
void Platform_X11::WaitUntilMapped() {
    Display* connection = AsDisplay(display);
    for (int attempt = 0; attempt < 200; ++attempt) {
        XEvent event;
        // Takes only the MapNotify and leaves other events queued for EventLoop. When there is
        // none, the call also flushes the output buffer, which sends the map request.
        if (XCheckTypedWindowEvent(connection, Window(window), MapNotify, &event)) return;
        WaitForInput(connection, 10);
    }
}

Status Platform_X11::SetTitle(const std::string& text) {
    // Without a window the title is dropped and the call still succeeds.
    if (threadDisplay == nullptr || window == 0) return Status::Succeeded;
    StoreTitle(threadDisplay, text);
    XFlush(AsDisplay(threadDisplay));
    return Status::Succeeded;
}

void Platform_X11::StoreTitle(void* connectionHandle, const std::string& text) {
    Display* connection = AsDisplay(connectionHandle);
    const Window target = Window(window);
    // The title is stored twice: as UTF-8 in _NET_WM_NAME for current window managers, and in
    // WM_NAME for those that read only the older property.
    XChangeProperty(connection, target, netWmName, utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    char* list[] = {const_cast<char*>(text.c_str())};
    XTextProperty property{};
    if (Xutf8TextListToTextProperty(connection, list, 1, XStdICCTextStyle, &property) == 0) {
        XSetWMName(connection, target, &property);
        XFree(property.value);
    } else {
        XChangeProperty(connection, target, XA_WM_NAME, utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    }
}

// Must run on the thread that handles the window's events. It leaves when DestroyNotify has set
// `windowDestroyed`, or at once if no window was opened.
Status Platform_X11::EventLoop() {
    Display* connection = AsDisplay(display);
    if (connection == nullptr || window == 0) return Status::Succeeded;
    while (!windowDestroyed) {
        // XPending reads what has arrived without blocking, so XNextEvent finds an event ready.
        // The flag is tested again for each event because handling one may have ended the window.
        while (!windowDestroyed && XPending(connection) > 0) {
            XEvent event;
            XNextEvent(connection, &event);
            HandleEvent(&event);
        }
        // Never block inside Xlib: when the engine thread shares this connection, that
        // would hold it while a buffer swap waits. The wait is short because the engine
        // thread's Xlib calls may then move our events into the queue without waking it.
        if (!windowDestroyed) WaitForInput(connection, 10);
    }
    return Status::Succeeded;
}

Status Platform_X11::PollSystemEvents() { return Status::Succeeded; }

void Platform_X11::HandleEvent(void* received) {
    XEvent& event = *static_cast<XEvent*>(received);
    Kestrum& engine = *engineForPlatform;
    switch (event.type) {
    case KeyPress: HandleKey(&event, true); break;
    case KeyRelease: HandleKey(&event, false); break;
    case ButtonPress: HandleButton(event.xbutton.button, true); break;
    case ButtonRelease: HandleButton(event.xbutton.button, false); break;
    case MotionNotify: HandleMotion(event.xmotion.x, event.xmotion.y); break;
    case EnterNotify:
        // While the pointer is locked the engine expects motion only, so the position of a
        // crossing event is left out.
        if (!pointerLocked) engine.FeedPointerMove(event.xcrossing.x, event.xcrossing.y);
        break;
    case LeaveNotify: engine.FeedPointerLeave(); break;
    case FocusIn: engine.FeedWindowFocus(true); break;
    case FocusOut:
        // Releases of keys held now go to another window.
        engine.ReleaseAllInputs();
        engine.FeedWindowFocus(false);
        break;
    case ConfigureNotify:
        // ConfigureNotify also reports moves and restacking; comparing with `knownSize` lets only
        // real size changes reach the engine.
        if (event.xconfigure.window == Window(window) && Int2{event.xconfigure.width, event.xconfigure.height} != knownSize) {
            knownSize = {event.xconfigure.width, event.xconfigure.height};
            engine.ApplyWindowSize(knownSize.x, knownSize.y);
        }
        break;
    case ClientMessage: HandleClientMessage(&event); break;
    case PropertyNotify: HandlePropertyChange(&event); break;
    case DestroyNotify:
        if (event.xdestroywindow.window == Window(window)) {
            // Ends EventLoop. The colormap and the cursor are freed only now that the window using
            // them is gone, and while the connection is still open.
            windowDestroyed = true;
            XFreeColormap(AsDisplay(display), colormap);
            colormap = 0;
            if (blankCursor != 0) XFreeCursor(AsDisplay(display), Cursor(blankCursor));
            blankCursor = 0;
            pointerLocked = false;
        }
        break;
    case MappingNotify:
        // Xlib's cached key table has to be renewed before the Num Lock bit is looked up, since a
        // new mapping may have moved it.
        XRefreshKeyboardMapping(&event.xmapping);
        numLockMask = XkbKeysymToModifiers(AsDisplay(display), XK_Num_Lock);
        break;
    default: break;
    }
}

// Handles one key event in two ways: as a key for presses and releases, and as typed text for
// presses only. A held key repeats its presses, so its text repeats too.
void Platform_X11::HandleKey(void* received, bool down) {
    XKeyEvent& key = static_cast<XEvent*>(received)->xkey;
    // Index 0 is the key's symbol without Shift and index 1 the one with it. ChooseKeySym gets
    // both, together with the Num Lock and Shift states.
    const KeySym chosen = ChooseKeySym(XLookupKeysym(&key, 0), XLookupKeysym(&key, 1), (key.state & numLockMask) != 0,
                                       (key.state & ShiftMask) != 0);
    engineForPlatform->FeedKey(KeyFromKeySym(chosen), down);
    // The character the layout gives the key with its modifiers (Shift, the group, Alt
    // Gr); with Control held it is a shortcut, not text.
    if (!down || (key.state & ControlMask) != 0) return;
    KeySym typed = 0;
    char latin1[8];
    // Only `typed` is used. The buffer receives Latin-1 bytes, which cannot represent characters
    // such as Greek letters, so the text is made from the key symbol.
    XLookupString(&key, latin1, sizeof latin1, &typed, nullptr);
    const std::string text = KeySymText(typed);
    if (!text.empty()) engineForPlatform->FeedText(text);
}

// X counts the middle button as 2 and the right one as 3.
void Platform_X11::HandleButton(unsigned int button, bool down) {
    Kestrum& engine = *engineForPlatform;
    switch (button) {
    case Button1: engine.FeedMouseButton(MouseLeft, down); break;
    case Button2: engine.FeedMouseButton(MouseMiddle, down); break;
    case Button3: engine.FeedMouseButton(MouseRight, down); break;
    // One wheel notch is one press of button 4 (away from the user) or 5.
    case Button4:
        // The server sends a press and a release for one notch, so counting both would double the
        // scrolling.
        if (down) engine.FeedWheel(kWheelNotch);
        break;
    case Button5:
        if (down) engine.FeedWheel(-kWheelNotch);
        break;
    default: break;
    }
}

// The window manager keeps the window's states in _NET_WM_STATE.
void Platform_X11::HandlePropertyChange(void* received) {
    const XPropertyEvent& change = static_cast<XEvent*>(received)->xproperty;
    if (change.window != Window(window) || change.atom != Atom(netWmState)) return;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool fullScreen = false;
    // Reads at most 64 units of 32 bits, which is 64 atoms. A missing property still returns
    // Success but with no data, and the window then counts as not full screen.
    if (XGetWindowProperty(AsDisplay(display), Window(window), Atom(netWmState), 0, 64, 0, XA_ATOM, &type, &format,
                           &count, &after, &data) == 0 /* Success */ &&
        data != nullptr) {
        const Atom* states = reinterpret_cast<const Atom*>(data);
        // Xlib returns format 32 items as C longs, the width of Atom, so they can be compared
        // directly; another format is not read.
        for (unsigned long i = 0; i < count && format == 32; ++i) fullScreen = fullScreen || states[i] == Atom(netWmStateFullScreen);
    }
    if (data != nullptr) XFree(data);
    // This also reports changes that the engine did not ask for, such as a window manager's own
    // full-screen shortcut.
    engineForPlatform->FeedFullScreen(fullScreen);
}

// Receives the window manager's close request and the two requests that the engine thread sends
// through X. The message type tells them apart, and other messages are ignored.
void Platform_X11::HandleClientMessage(void* received) {
    XClientMessageEvent& message = static_cast<XEvent*>(received)->xclient;
    if (message.window != Window(window)) return;
    if (message.message_type == Atom(wmProtocols) && message.format == 32 &&
        Atom(message.data.l[0]) == Atom(wmDeleteWindow)) {
        // The engine decides: it may finish its frame, or refuse in OnDestroy.
        engineForPlatform->RequestStop();
    } else if (message.message_type == Atom(pointerRequest)) {
        ApplyPointerMode(message.data.l[0] != 0, message.data.l[1] != 0);
    } else if (message.message_type == Atom(destroyRequest) && !destroyRequested) {
        // Set before the window is destroyed, so that a second request does not destroy it again,
        // which would be a BadWindow error. DestroyNotify then ends the loop.
        destroyRequested = true;
        XDestroyWindow(AsDisplay(display), Window(window));
        XFlush(AsDisplay(display));
    }
}

}  // namespace vok
