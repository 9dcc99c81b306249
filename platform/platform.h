// The small interface through which the logic reaches windows, controls, timers, dialogs, the
// tray, the shell, threads and the media player. Two implementations stand behind it: the Qt one
// that the program uses (platform/qt) and a headless in-memory one that tests drive
// (platform/headless). Nothing here names a toolkit type.
//
// Threads: every Window, Platform and MediaPlayer call may be made from any thread. A call made
// off the user-interface thread is carried to that thread and waits for its answer; on the
// user-interface thread it runs directly. Events (WindowEvents) are delivered on the
// user-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantro::platform {

using ControlId = std::uint32_t;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

enum class ControlKind : std::uint8_t {
  Button,    // push button; clicking sends a command with code kClicked
  Check,     // auto check box; clicking toggles it, then sends kClicked
  Group,     // group box frame with a caption
  Label,     // static text
  Field,     // single-line edit, read-only unless kEditable is given
  Combo,     // drop-down list; choosing an item sends kSelChange
  Trackbar,  // horizontal slider; moving it calls WindowEvents::OnSlider
  UpDown,    // spin arrows; changing it sends kSpinChange. Created right after a Field, it
             // attaches to that Field: it sits at the Field's right edge (the Field gives up
             // its width), writes its number into the Field's text and reads it back from there
  ListView,  // report list view with columns, full-row selection and grid lines
  Icon,      // static picture of a program icon (text holds the icon id as decimal)
  Rule,      // static black rectangle (a drawn line)
  Progress,  // horizontal progress bar showing its position within its range (0..100 at start)
};

// Style bits of a control.
enum Style : std::uint32_t {
  kStyleNone = 0,
  kHidden = 1u << 0,    // created invisible
  kDisabled = 1u << 1,  // created disabled
  kBorder = 1u << 2,
  kTabStop = 1u << 3,
  kEditable = 1u << 4,    // a Field the user can type into
  kNumberOnly = 1u << 5,  // a Field that takes digits only
  kCentred = 1u << 6,     // text centred
  kDefaultButton = 1u << 7,
};

// Notification codes carried by a command (the high word of a Windows command).
enum CommandCode : std::uint32_t {
  kClicked = 0,
  kSelChange = 1,
  kSpinChange = 2,
  kEditChange = 0x300,
};

struct ControlSpec {
  ControlId id = 0;
  ControlKind kind = ControlKind::Label;
  std::string_view text;
  Rect rect;
  std::uint32_t style = kStyleNone;
};

// A font: the system sans face at 8 points when pixelHeight and pointSize are 0; otherwise the
// face (sans, or serif when set) at pixelHeight pixels, or else at pointSize points.
struct FontSpec {
  bool serif = false;
  int pixelHeight = 0;
  int pointSize = 0;
  bool operator==(const FontSpec&) const = default;
};

enum class ShowCommand : std::uint8_t { Normal, Hide, Minimize, Maximize, Restore };

enum class SizeEvent : std::uint8_t { Restored, Minimized, Maximized };

enum class TrayEvent : std::uint8_t { MouseMove, DoubleClick, RightButtonDown };

// Menus are tables the caller owns, so they can be constexpr: the platform reads them during
// the call and keeps copies where it must keep anything.
struct MenuEntry {
  std::uint32_t id = 0;  // 0 with separator set: a separator
  std::string_view text;
  bool checked = false;
  bool separator = false;
};

struct FileFilter {
  std::string name;     // "Playlist (*.m3u)"
  std::string pattern;  // "*.m3u"; several separated by ';'
};

struct FileDialogRequest {
  std::string title;
  std::vector<FileFilter> filters;
  int filterIndex = 1;       // 1-based, as the caller's filter list
  std::string proposedName;  // initial file name or path
};

struct FileDialogAnswer {
  std::string path;
  int filterIndex = 1;  // the filter the user left selected, 1-based
};

// An image in memory: width × height pixels, 0xAARRGGBB, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

inline constexpr std::uint32_t kIconProgram = 500;
inline constexpr std::uint32_t kIconSecond = 501;

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void FillButtonFace(const Rect& r) = 0;
  virtual void DrawIcon(std::uint32_t iconId, const Rect& r) = 0;
  // Stretches the whole image into r, nearest pixel (no smoothing).
  virtual void DrawImage(const Image& image, const Rect& r) = 0;
};

class Window;

// What a window (the main window or a dialog) is told. Every method has a do-nothing default.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void OnCreate(Window&) {}      // inside CreateMainWindow, before it returns
  virtual void OnInitDialog(Window&) {}  // a dialog's controls exist; before it shows
  virtual void OnCommand(Window&, ControlId, std::uint32_t /*code*/) {}
  virtual void OnTimer(Window&, std::uint32_t /*timerId*/) {}
  virtual void OnClose(Window&) {}       // the user asked to close (the window stays)
  virtual void OnDestroy(Window&) {}     // the main window is going away (a dialog just ends)
  virtual void OnEndSession(Window&) {}  // the desktop session ends
  // When the window's state changes (and once when it first shows). On a real desktop a
  // maximise may take effect a moment after Show asked for it: this event tells when.
  virtual void OnSize(Window&, SizeEvent) {}
  virtual void OnPaint(Window&, Painter&) {}
  virtual void OnSlider(Window&, ControlId, int /*position*/) {}
  virtual void OnSystemCommand(Window&, std::uint32_t /*entryId*/) {}
  virtual void OnContextMenu(Window&, ControlId /*child*/) {}  // right-click on a child
  virtual void OnRightButtonUp(Window&) {}  // right-click on the window, or posted
  virtual void OnListDoubleClick(Window&, ControlId) {}
  virtual void OnTray(Window&, TrayEvent) {}
  // Files or folders dropped on the main window from the desktop: their local paths, in the
  // order given (never empty; what is not a local file is left out).
  virtual void OnDrop(Window&, const std::vector<std::string>& /*paths*/) {}
};

// Controls are looked up by id; when two controls share an id, the one created first answers.
// Calls on a destroyed window do nothing (getters give empty values).
class Window {
 public:
  virtual ~Window() = default;

  // Children.
  virtual bool CreateControl(const ControlSpec& desc) = 0;
  virtual bool HasControl(ControlId id) const = 0;
  virtual void SetText(ControlId id, std::string_view text) = 0;
  virtual std::string GetText(ControlId id) const = 0;
  virtual void SetCheck(ControlId id, bool checked) = 0;
  virtual bool IsChecked(ControlId id) const = 0;
  virtual void ShowControl(ControlId id, bool visible) = 0;
  virtual bool IsControlVisible(ControlId id) const = 0;  // its own flag, not its parent's
  virtual void EnableControl(ControlId id, bool enabled) = 0;
  virtual bool IsControlEnabled(ControlId id) const = 0;
  virtual void SetFont(ControlId id, const FontSpec& font) = 0;
  virtual FontSpec GetFont(ControlId id) const = 0;
  virtual void SetTooltip(ControlId id, std::string_view text) = 0;
  virtual std::string GetTooltip(ControlId id) const = 0;
  virtual void SetFocus(ControlId id) = 0;
  virtual Rect ControlRect(ControlId id) const = 0;  // pixels in the client area
  virtual void MoveControl(ControlId id, const Rect& r) = 0;

  // Combo boxes. Index -1 (or one past the items) selects nothing.
  virtual void ComboInsert(ControlId id, int index, std::string_view text) = 0;
  virtual void ComboReset(ControlId id) = 0;
  virtual void ComboSelect(ControlId id, int index) = 0;
  virtual int ComboSelection(ControlId id) const = 0;  // -1 none
  virtual int ComboCount(ControlId id) const = 0;
  virtual std::string ComboItem(ControlId id, int index) const = 0;

  // Trackbars and up-down controls.
  virtual void SetRange(ControlId id, int min, int max) = 0;
  virtual void SetPosition(ControlId id, int position) = 0;
  virtual int GetPosition(ControlId id) const = 0;

  // Report list views. Rows are indexed from 0.
  virtual void ListAddColumn(ControlId id, int column, std::string_view title, int width) = 0;
  virtual int ListColumnWidth(ControlId id, int column) const = 0;
  virtual std::string ListColumnTitle(ControlId id, int column) const = 0;
  virtual int ListInsertRow(ControlId id, int row, std::string_view firstCell) = 0;  // index used
  virtual void ListSetCell(ControlId id, int row, int column, std::string_view text) = 0;
  virtual std::string ListCell(ControlId id, int row, int column) const = 0;
  virtual void ListDeleteRow(ControlId id, int row) = 0;
  virtual void ListClear(ControlId id) = 0;
  virtual int ListRowCount(ControlId id) const = 0;
  virtual int ListSelectedRow(ControlId id) const = 0;  // -1 none
  virtual void ListSelectRow(ControlId id, int row) = 0;
  virtual void ListEnsureVisible(ControlId id, int row) = 0;

  // The window itself.
  virtual void SetTitle(std::string_view title) = 0;
  virtual void Show(ShowCommand command) = 0;
  virtual bool IsMaximized() const = 0;
  virtual bool IsMinimized() const = 0;
  virtual bool IsShown() const = 0;
  virtual Rect FrameRect() const = 0;  // outer rectangle on the screen; may start left of 0
  virtual Size ClientSize() const = 0;
  virtual void Move(int x, int y) = 0;
  virtual void SetTopMost(bool topMost) = 0;
  virtual bool IsTopMost() const = 0;
  virtual void BringToFront() = 0;
  virtual void Invalidate(const Rect& r) = 0;
  virtual void Destroy() = 0;  // OnDestroy runs, then the window is gone

  // Timers by id: setting a running timer again restarts it with the new period.
  virtual void SetTimer(std::uint32_t timerId, std::uint32_t periodMs) = 0;
  virtual void KillTimer(std::uint32_t timerId) = 0;
  virtual bool TimerRunning(std::uint32_t timerId) const = 0;
  virtual std::uint32_t TimerPeriod(std::uint32_t timerId) const = 0;  // 0 when not running

  // Queued deliveries: they run later on the user-interface thread, in the order posted.
  virtual void PostCommand(ControlId id, std::uint32_t code = kClicked) = 0;
  virtual void PostRightButtonUp() = 0;

  // The entries appended to the window's system menu (replaces any earlier ones). The window
  // keeps its own copy of the texts; the entries it gives back view that copy, so they stay
  // valid until the next SetSystemMenuEntries or until the window goes.
  virtual void SetSystemMenuEntries(std::span<const MenuEntry> entries) = 0;
  virtual std::vector<MenuEntry> SystemMenuEntries() const = 0;

  // Shows a popup menu at the mouse position, its right edge there; returns the chosen id, 0 none.
  virtual std::uint32_t PopupMenu(std::span<const MenuEntry> entries) = 0;

  // Ends the modal dialog this window is (no effect on the main window). A dialog's Window is
  // freed when its RunDialog returns: keep no pointer to it past that (a stale one passed as an
  // owner is recognised and ignored; queued work for it is dropped).
  virtual void EndDialog(int result) = 0;
};

struct MainWindowSpec {
  std::string className;
  std::string title;
  std::optional<int> x, y;  // none: the desktop's default position
  int width = 0;
  int height = 0;
  WindowEvents* events = nullptr;
};

struct DialogControl {
  ControlId id = 0;
  ControlKind kind = ControlKind::Label;
  std::string_view text;
  Rect rect;  // dialog units: x·avgCharWidth/4, y·lineHeight/8
  std::uint32_t style = kStyleNone;
};

// A dialog's keys: Escape and closing its frame send command 2 (kClicked); Return sends the
// command of the kDefaultButton control, or 1 when there is none. Other keys go to the focused
// control. The key hook never sees them.
// A template views its caption and controls, so a dialog can be a constexpr table; they need to
// live only while RunDialog runs.
struct DialogTemplate {
  std::uint32_t templateId = 0;
  std::string_view caption;  // empty with noCaption: a frame without a title bar
  bool noCaption = false;
  int width = 0;  // dialog units
  int height = 0;
  FontSpec font;  // the dialog font that the dialog units follow
  std::span<const DialogControl> controls;
};

// The media player: one opened file at a time, positions in milliseconds. Open returns once the
// media has loaded (or failed), so End() is known at once; a relative path is taken from the
// working directory. No error is ever shown: a file that cannot be played reports 0 and 0.
// PlayFrom on media that cannot seek (MIDI) plays it from its start. At the end the position
// stays at End() and Play() does not start the media again; PlayFrom does. A paused media keeps
// its position (it is not at its end, and sends no end notice while paused).
class MediaPlayer {
 public:
  virtual ~MediaPlayer() = default;
  virtual bool Open(const std::string& path) = 0;  // false for a missing or broken file
  virtual void Play() = 0;                         // from the current position
  virtual void PlayFrom(std::uint32_t positionMs) = 0;
  virtual std::uint32_t Position() const = 0;  // clamped to [0, End()]; held at the end
  virtual std::uint32_t End() const = 0;       // 0 when nothing is open
  // The picture of the open media, when it has one, fills the screen when full screen is asked
  // for; otherwise it shows at the rectangle, in the parent's client area when that holds it,
  // else in a window of its own at the same place on the screen (while the parent shows).
  virtual void SetFullScreen(bool fullScreen) = 0;
  virtual bool IsFullScreen() const = 0;
  virtual void SetGeometry(const Rect& r) = 0;  // in the parent's client area
  // True when the open media carries pictures, whatever its file's name says.
  virtual bool HasVideo() const = 0;
  virtual void SetTopMost(bool topMost) = 0;
  virtual void Close() = 0;  // stops and removes the player window
  // Holds the media where it stands; Play() goes on from there. Nothing when nothing plays.
  virtual void Pause() = 0;
  virtual bool IsPaused() const = 0;  // paused and not played, opened or closed since
  // True once the open media can be played from a position (PlayFrom then moves within it).
  virtual bool Seekable() const = 0;
  // The loudness of every media played, 0 (silent) to 1 (as recorded); kept across Open.
  virtual void SetVolume(double volume) = 0;
  virtual double Volume() const = 0;
  // Media to follow the open media without a gap when it plays to its end; empty for none. The
  // player joins them only where it can (audio after audio); Open, Close and PlayFrom forget it.
  // Once the next media really plays, it is the open media (End() its length, Position() within
  // it) and the started notice comes with its path, later on the user-interface thread, in place
  // of the end notice.
  virtual void SetNextMedia(const std::string& path) = 0;
  virtual void SetStartedNext(std::function<void(const std::string& path)> notice) = 0;
  // Called on the user-interface thread, later and never from inside another player call, when
  // the media that is open now has played to its end or broke while it played. Opening other
  // media drops a notice still on its way.
  virtual void SetEndOfMedia(std::function<void()> notice) = 0;
  // Loudness levelling by the tunes' ReplayGain tags (track gain, limited by the track peak so
  // that nothing clips; no pre-amp), from the next Open on. A tune without a gain tag plays at
  // fallbackGainDb. A player that cannot level ignores it.
  virtual void SetReplayGain(bool on, double fallbackGainDb) {
    (void)on;
    (void)fallbackGainDb;
  }
  // True when the open media plays to no sound device, because the system offers none that
  // works (no sound server, no card): it then plays on in silence, by the clock.
  virtual bool NoSoundOutput() const { return false; }
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Windows and the message loop.
  virtual Window* CreateMainWindow(const MainWindowSpec& desc) = 0;  // runs OnCreate inside
  virtual Window* MainWindow() const = 0;
  // Sees every key press of the main window and its children before they do; returns true to
  // consume it. Keys in modal dialogs bypass it.
  virtual void SetKeyHook(std::function<bool(std::uint32_t virtualKey)> hook) = 0;
  virtual int Run() = 0;            // the message loop, until Quit
  virtual void Quit(int code) = 0;  // ends Run (PostQuitMessage)
  // Called once, on the user-interface thread, when the windowing system went away during Run
  // and the process must end at once (the toolkit ends it when its display connection breaks):
  // what must outlive the run (the settings) is written here, objects on the session bus are
  // taken down, and the process then ends with status 1, no static torn down beneath a live
  // object. A platform whose display cannot go away never calls it.
  virtual void SetLastWords(std::function<void()> call) { (void)call; }

  // Modal dialogs: run their own loop (timers and posted work go on); returns EndDialog's value.
  // owner may be null (a dialog before any window exists).
  virtual int RunDialog(const DialogTemplate& tmpl, WindowEvents& events, Window* owner) = 0;
  virtual void MessageBox(Window* owner, std::string_view text, std::string_view caption) = 0;
  virtual std::optional<FileDialogAnswer> OpenFileDialog(Window* owner,
                                                         const FileDialogRequest& request) = 0;
  // Asks before replacing an existing file.
  virtual std::optional<FileDialogAnswer> SaveFileDialog(Window* owner,
                                                         const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> ChooseFolder(Window* owner, std::string_view title) = 0;

  // Desktop.
  virtual bool TrayAvailable() const = 0;
  virtual void TrayAdd(std::string_view tip) = 0;  // tips are cut to 127 bytes
  virtual void TrayModify(std::string_view tip) = 0;
  virtual void TrayDelete() = 0;                           // harmless when no icon is shown
  virtual bool OpenDocument(const std::string& path) = 0;  // the desktop's default program
  virtual Size ScreenSize() const = 0;
  // A picture window of its own beside the main window, never modal: shows the SVG drawing under
  // title, scaled to the window with its proportions kept. Opens the window when it is closed;
  // when it is open, replaces the drawing without raising it. The user closes it. A drawing the
  // platform cannot read leaves the window empty.
  virtual void ShowPicture(std::string_view title, std::string_view svg) = 0;
  virtual bool PictureShown() const = 0;

  // Threads and time.
  // Detached, never waited for. When no thread can be made the job is dropped unrun (its
  // captures are released), and the caller simply tries again later.
  virtual void StartIdleThread(std::function<void()> job) = 0;
  virtual bool IsUiThread() const = 0;
  virtual void CallOnUiThread(const std::function<void()>& call) = 0;  // waits for the answer
  // Runs work later on the user-interface thread, in the order posted; from any thread, never
  // waits. Dropped once the message loop has ended.
  virtual void PostToUiThread(std::function<void()> work) = 0;
  virtual std::uint32_t TickCount() const = 0;  // milliseconds, wraps at 2^32

  // The media player, a child of the main window.
  virtual std::unique_ptr<MediaPlayer> CreatePlayer(Window& parent) = 0;

  // Pictures: decodes the bytes of a picture file (BMP of any header, and whatever else the
  // platform reads) into pixels, top row first. Any thread. Nothing for damaged data or for a
  // picture of more than kMaxImagePixels pixels.
  virtual std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes) const = 0;
};

inline constexpr std::uint64_t kMaxImagePixels = 40'000'000;

// Dialog units to pixels with the dialog font's average character width and line height
// (x·avgCharWidth/4, y·lineHeight/8, rounded to the nearest pixel).
Rect DialogUnitsToPixels(const Rect& r, int avgCharWidth, int lineHeight);

// Window sizes are held to [1, kMaxWindowSize] (Qt's own limit), so that no sum of a position
// on the screen and a size can overflow.
inline constexpr int kMaxWindowSize = (1 << 24) - 1;
int ClampWindowSize(int size);

// The top-left corner a w × h frame asked for at (x, y) is given: the frame lies inside area
// where it fits, and starts at area's edge on an axis where it does not. Saved positions come
// from a file and may be any 32-bit value; this is where they are made sane, with no overflow
// for any input.
struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
Point PlaceOnScreen(int x, int y, int w, int h, const Rect& area);

// A tray tip cut to at most 127 bytes, never in the middle of a UTF-8 character.
std::string CutTip(std::string_view tip);
inline constexpr std::size_t kTipMaxBytes = 127;

// The number an up-down control reads back from its field's text: leading decimal digits with an
// optional '-', 0 when there are none; the magnitude stops growing past 10^9.
int ParseControlNumber(std::string_view text);

// A copy of a menu that owns its texts: what a platform keeps of the entries it was given.
class MenuCopy {
 public:
  MenuCopy() = default;
  explicit MenuCopy(std::span<const MenuEntry> entries) { Assign(entries); }
  MenuCopy(const MenuCopy& other) { Assign(other.entries_); }
  MenuCopy& operator=(const MenuCopy& other) {
    if (this != &other) Assign(other.entries_);
    return *this;
  }
  void Assign(std::span<const MenuEntry> entries);
  // Entries viewing this copy's texts: valid until it is assigned again or goes.
  const std::vector<MenuEntry>& Entries() const { return entries_; }

 private:
  std::vector<std::string> texts_;
  std::vector<MenuEntry> entries_;
};

// The platform the program runs on; set once at start-up (tests set the headless one).
Platform& Current();
void SetCurrent(Platform* platform);

// Aborts with a message naming the caller's file, line and function when it runs off the
// current platform's user-interface thread; code whose state belongs to that thread states so
// with it. Checked in builds without NDEBUG and in builds that define VANTRO_CHECK_THREADS;
// elsewhere it costs one relaxed load unless SetUiThreadChecks(true) turned it on, as the
// headless platform (which only tests use) does when it is made. With no platform set there is
// no user-interface thread to hold to, and nothing is checked. (The caller's place comes from the
// compilers' builtins: clang's std::source_location does not work with this standard library.)
void AssertUiThread(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                    const char* function = __builtin_FUNCTION());
void SetUiThreadChecks(bool on);
bool UiThreadChecks();

// Virtual-key codes the keyboard shortcuts use.
namespace keys {
inline constexpr std::uint32_t kF1 = 0x70;
inline constexpr std::uint32_t kPlay = 0xFA;
inline constexpr std::uint32_t kEscape = 0x1B;
inline constexpr std::uint32_t kReturn = 0x0D;
inline constexpr std::uint32_t kBackspace = 0x08;
inline constexpr std::uint32_t kTab = 0x09;
inline constexpr std::uint32_t kSpace = 0x20;
inline constexpr std::uint32_t kLeft = 0x25;
inline constexpr std::uint32_t kUp = 0x26;
inline constexpr std::uint32_t kRight = 0x27;
inline constexpr std::uint32_t kDown = 0x28;
inline constexpr std::uint32_t kDelete = 0x2E;
inline constexpr std::uint32_t kPlus = 0xBB;      // '+' / '=' of the main keys
inline constexpr std::uint32_t kMinus = 0xBD;     // '-' of the main keys
inline constexpr std::uint32_t kAdd = 0x6B;       // keypad '+'
inline constexpr std::uint32_t kSubtract = 0x6D;  // keypad '-'
inline constexpr std::uint32_t kNumpad0 = 0x60;   // to 0x69: keypad digits are not 0x30..0x39
// Letters and digits are their upper-case ASCII codes.
}  // namespace keys

}  // namespace vantro::platform
