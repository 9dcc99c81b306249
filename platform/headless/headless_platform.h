// The in-memory platform that tests drive. It has no threads of its own: the thread that
// constructs it is the user-interface thread, and nothing happens there until the test asks.
//
// What the test can do, all from the UI (test) thread:
// - inspect every window and control (HeadlessWindow::Find, Controls) and the main window's
//   state; act as the user would (Click, ChooseItem, Type, MoveSlider, Spin, DoubleClickRow,
//   RightClick, UserClose, ...), which sends the same events the real controls send;
// - press keys (PressKey): outside a modal dialog the key hook sees them first; a key it does not
//   consume reaches the focused control (typed into an editable field) and is recorded;
// - run posted work (Pump), fire timers by hand (FireTimer) or let time pass (AdvanceTime, which
//   fires every due timer of every window in order and moves playing media on);
// - answer modal dialogs with scripts (QueueDialog): each dialog that opens takes the next script
//   in the queue and runs it with the dialog; the script may click, type, fire the dialog's
//   timers, open further dialogs and end it. A dialog with no script waiting is cancelled (it gets
//   command 2, as from Escape); one that its script leaves open ends with -1 (LeftOpen);
// - answer file dialogs, the folder chooser and popup menus from queues (an empty queue answers
//   "cancelled"), and read what was shown (message boxes, dialogs, menus, tray, documents);
// - run idle threads deferred (queued until RunIdleThreads) or as real detached threads;
//   calls that those threads make reach the UI thread when the test pumps (PumpUntil,
//   WaitIdleThreads).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch.h"
#include "platform/platform.h"

namespace vantro::platform::headless {

struct Column {
  std::string title;
  int width = 0;
};

// One child control as the test sees it.
struct Control {
  ControlId id = 0;
  ControlKind kind = ControlKind::Label;
  std::string text;
  Rect rect;
  std::uint32_t style = kStyleNone;
  bool visible = true;
  bool enabled = true;
  bool checked = false;
  FontSpec font;
  std::string tooltip;
  std::vector<std::string> items;                  // combo items
  int selection = -1;                              // combo selection
  int rangeMin = 0, rangeMax = 100, position = 0;  // trackbar, up-down
  std::vector<Column> columns;                     // list view
  std::vector<std::vector<std::string>> rows;      // list view cells, row by column
  int selectedRow = -1;
  int ensuredVisibleRow = -1;  // the row last passed to ListEnsureVisible
  int buddy = -1;              // up-down: index of its Field in Controls(), -1 none
};

struct PaintCall {
  enum class Kind { FillButtonFace, DrawIcon, DrawImage } kind = Kind::FillButtonFace;
  Rect rect;
  std::uint32_t iconId = 0;
  Image image;  // a copy of what DrawImage was given
};

// A key the hook did not consume, as it reached a window.
struct KeyDelivery {
  Window* window = nullptr;  // for comparing only: a dialog's window goes when the dialog ends
  ControlId control = 0;     // the focused control, 0 none
  std::uint32_t key = 0;
};

class HeadlessPlatform;

// Average character width and line height of a font in the headless world: the default font
// gives 6 × 13; otherwise the pixel height (points × 4/3) is the line height and 6/13 of it the
// width.
struct FontMetrics {
  int avgCharWidth = 6;
  int lineHeight = 13;
};
FontMetrics MetricsOf(const FontSpec& font);

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(HeadlessPlatform* platform, WindowEvents* events, bool dialog,
                 std::uint64_t serial);

  // Window.
  bool CreateControl(const ControlSpec& desc) override;
  bool HasControl(ControlId id) const override;
  void SetText(ControlId id, std::string_view text) override;
  std::string GetText(ControlId id) const override;
  void SetCheck(ControlId id, bool checked) override;
  bool IsChecked(ControlId id) const override;
  void ShowControl(ControlId id, bool visible) override;
  bool IsControlVisible(ControlId id) const override;
  void EnableControl(ControlId id, bool enabled) override;
  bool IsControlEnabled(ControlId id) const override;
  void SetFont(ControlId id, const FontSpec& font) override;
  FontSpec GetFont(ControlId id) const override;
  void SetTooltip(ControlId id, std::string_view text) override;
  std::string GetTooltip(ControlId id) const override;
  void SetFocus(ControlId id) override;
  Rect ControlRect(ControlId id) const override;
  void MoveControl(ControlId id, const Rect& r) override;
  void ComboInsert(ControlId id, int index, std::string_view text) override;
  void ComboReset(ControlId id) override;
  void ComboSelect(ControlId id, int index) override;
  int ComboSelection(ControlId id) const override;
  int ComboCount(ControlId id) const override;
  std::string ComboItem(ControlId id, int index) const override;
  void SetRange(ControlId id, int min, int max) override;
  void SetPosition(ControlId id, int position) override;
  int GetPosition(ControlId id) const override;
  void ListAddColumn(ControlId id, int column, std::string_view title, int width) override;
  int ListColumnWidth(ControlId id, int column) const override;
  std::string ListColumnTitle(ControlId id, int column) const override;
  int ListInsertRow(ControlId id, int row, std::string_view firstCell) override;
  void ListSetCell(ControlId id, int row, int column, std::string_view text) override;
  std::string ListCell(ControlId id, int row, int column) const override;
  void ListDeleteRow(ControlId id, int row) override;
  void ListClear(ControlId id) override;
  int ListRowCount(ControlId id) const override;
  int ListSelectedRow(ControlId id) const override;
  void ListSelectRow(ControlId id, int row) override;
  void ListEnsureVisible(ControlId id, int row) override;
  void SetTitle(std::string_view title) override;
  void Show(ShowCommand command) override;
  bool IsMaximized() const override;
  bool IsMinimized() const override;
  bool IsShown() const override;
  Rect FrameRect() const override;
  Size ClientSize() const override;
  void Move(int x, int y) override;
  void SetTopMost(bool topMost) override;
  bool IsTopMost() const override;
  void BringToFront() override;
  void Invalidate(const Rect& r) override;
  void Destroy() override;
  void SetTimer(std::uint32_t timerId, std::uint32_t periodMs) override;
  void KillTimer(std::uint32_t timerId) override;
  bool TimerRunning(std::uint32_t timerId) const override;
  std::uint32_t TimerPeriod(std::uint32_t timerId) const override;
  void PostCommand(ControlId id, std::uint32_t code = kClicked) override;
  void PostRightButtonUp() override;
  void SetSystemMenuEntries(std::span<const MenuEntry> entries) override;
  std::vector<MenuEntry> SystemMenuEntries() const override;
  std::uint32_t PopupMenu(std::span<const MenuEntry> entries) override;
  void EndDialog(int result) override;

  // Inspection (UI thread).
  bool IsDialog() const { return dialog_; }
  std::uint32_t TemplateId() const { return templateId_; }
  const std::string& Title() const { return title_; }
  bool Destroyed() const { return destroyed_; }
  bool Ended() const { return ended_; }
  int Result() const { return result_; }
  Window* Owner() const { return owner_; }
  const Control* Find(ControlId id) const;  // the first control with the id, or null
  const std::vector<Control>& Controls() const { return controls_; }
  ControlId Focus() const;  // the focused control's id, 0 none
  const std::vector<Rect>& Invalidated() const { return invalidated_; }
  void ClearInvalidated() { invalidated_.clear(); }
  std::vector<std::uint32_t> RunningTimers() const;
  bool DefaultPosition() const { return defaultPosition_; }  // created without a position
  int BringToFrontCount() const { return frontCount_; }

  // The user's actions; each returns false when the control is missing, hidden or disabled (the
  // user could not have done it) and then changes nothing.
  bool Click(ControlId id);                        // button, check box (toggles first)
  bool ChooseItem(ControlId id, int index);        // combo: select, then kSelChange
  bool Type(ControlId id, std::string_view text);  // editable field: replaces, then kEditChange
  bool MoveSlider(ControlId id, int position);     // trackbar: moves, then OnSlider
  bool Spin(ControlId id, int steps);              // up-down: steps up (+) or down (-)
  bool SelectRow(ControlId id, int row);           // list view
  bool DoubleClickRow(ControlId id, int row);      // list view: selects, then OnListDoubleClick
  bool RightClick(ControlId id);                   // OnContextMenu with the control
  void RightClickWindow();                         // OnRightButtonUp
  bool DragColumn(ControlId id, int column, int width);
  void UserClose();                                       // the frame's close button: OnClose, or 2
  void EndSession();                                      // OnEndSession
  void ChooseSystemMenu(std::uint32_t entryId);           // OnSystemCommand
  void DropPaths(const std::vector<std::string>& paths);  // OnDrop, unless paths is empty
  void TrayEvent(vantro::platform::TrayEvent event);      // OnTray
  void UserMove(const Rect& frame);                       // the user drags the window's frame
  std::vector<PaintCall> Paint();                         // OnPaint with a recording painter
  bool FireTimer(std::uint32_t timerId);                  // false when the timer is not running

 private:
  friend class HeadlessPlatform;
  Control* FindMutable(ControlId id);
  int IndexOf(ControlId id) const;
  bool Usable(ControlId id) const;
  void Deliver(std::function<void()> delivery);  // runs now unless destroyed or ended
  void Command(ControlId id, std::uint32_t code);
  void ApplySize(SizeEvent event);
  void DeliverKey(std::uint32_t key);
  void WriteBuddy(int upDownIndex);
  Point OnScreen(int x, int y, int w, int h) const;  // where a frame asked for at (x, y) goes
  template <class F>
  auto Ui(F&& f) const;

  struct Timer {
    std::uint32_t period = 0;
    std::uint64_t due = 0;
  };

  HeadlessPlatform* platform_;
  WindowEvents* events_;
  bool dialog_;
  std::uint64_t serial_;  // never reused: queued work finds its window again by it
  std::uint32_t templateId_ = 0;
  Window* owner_ = nullptr;
  std::string title_;
  std::vector<Control> controls_;
  int focus_ = -1;  // index into controls_
  std::map<std::uint32_t, Timer> timers_;
  MenuCopy systemMenu_;
  std::vector<Rect> invalidated_;
  Rect normal_;  // frame when neither maximised nor minimised
  Size client_;  // a dialog's client size
  bool defaultPosition_ = false;
  bool shown_ = false;
  bool everShown_ = false;
  bool maximized_ = false;
  bool minimized_ = false;
  bool topMost_ = false;
  int frontCount_ = 0;
  bool destroyed_ = false;
  bool ended_ = false;
  int result_ = 0;
};

enum class ThreadMode { Deferred, Real };

struct TrayOp {
  enum class Kind { Add, Modify, Delete } kind = Kind::Add;
  std::string tip;
};

struct MessageBoxShown {
  Window* owner = nullptr;
  std::string text;
  std::string caption;
};

struct FileDialogShown {
  enum class Kind { Open, Save, Folder } kind = Kind::Open;
  Window* owner = nullptr;
  FileDialogRequest request;  // the folder chooser's title is request.title
};

// A dialog's window is freed when its RunDialog returns; what the test may still want to read
// of it is kept here. owner (like every Window* the records keep) is for comparing only: it may
// name a dialog that has gone since.
struct DialogShown {
  std::uint32_t templateId = 0;
  std::string caption;
  Window* owner = nullptr;
  int result = 0;
  bool scripted = false;
  bool leftOpen = false;
  std::vector<Control> controls;            // as they stood when the dialog ended
  const Control* Find(ControlId id) const;  // the first control with the id, or null
};

// A popup menu's entry as it was offered (the caller's table may be gone).
struct MenuItemShown {
  std::uint32_t id = 0;
  std::string text;
  bool checked = false;
  bool separator = false;
};

using DialogScript = std::function<void(HeadlessWindow& dialog)>;

// Media the fake player knows: anything else fails to open.
struct FakeMedia {
  std::uint32_t durationMs = 0;
  bool seekable = true;  // false: PlayFrom plays from the start, as MIDI does
  bool video = false;
};

// Everything the fake player did; it outlives the player object.
struct PlayerState {
  std::string path;  // as opened, resolved against the working directory when relative
  bool opened = false;
  bool seekable = true;
  bool video = false;
  std::uint32_t end = 0;
  std::uint32_t position = 0;
  bool playing = false;
  bool paused = false;
  double volume = 1.0;
  bool fullScreen = false;
  bool topMost = false;
  bool closed = false;
  Rect geometry;
  std::vector<std::string> log;     // "Open p", "Play", "PlayFrom 500", "FullScreen 1", ...
  std::function<void()> endNotice;  // SetEndOfMedia's
  std::string next;                 // SetNextMedia's
  std::function<void(const std::string&)> startedNext;  // SetStartedNext's
  int joined = 0;                                       // media that followed without a gap
  std::uint64_t media = 0;  // counts the opens, so that a late notice is dropped
  int endNotices = 0;       // notices posted
};

class HeadlessPlatform final : public Platform {
 public:
  HeadlessPlatform();
  ~HeadlessPlatform() override;

  // Platform.
  Window* CreateMainWindow(const MainWindowSpec& desc) override;
  Window* MainWindow() const override;
  void SetKeyHook(std::function<bool(std::uint32_t virtualKey)> hook) override;
  int Run() override;
  void Quit(int code) override;
  int RunDialog(const DialogTemplate& tmpl, WindowEvents& events, Window* owner) override;
  void MessageBox(Window* owner, std::string_view text, std::string_view caption) override;
  std::optional<FileDialogAnswer> OpenFileDialog(Window* owner,
                                                 const FileDialogRequest& request) override;
  std::optional<FileDialogAnswer> SaveFileDialog(Window* owner,
                                                 const FileDialogRequest& request) override;
  std::optional<std::string> ChooseFolder(Window* owner, std::string_view title) override;
  bool TrayAvailable() const override;
  void TrayAdd(std::string_view tip) override;
  void TrayModify(std::string_view tip) override;
  void TrayDelete() override;
  bool OpenDocument(const std::string& path) override;
  Size ScreenSize() const override;
  void ShowPicture(std::string_view title, std::string_view svg) override;
  bool PictureShown() const override { return pictureShown_; }
  void StartIdleThread(std::function<void()> job) override;
  bool IsUiThread() const override;
  void CallOnUiThread(const std::function<void()>& call) override;
  void PostToUiThread(std::function<void()> work) override;
  std::uint32_t TickCount() const override;
  std::unique_ptr<MediaPlayer> CreatePlayer(Window& parent) override;
  // Bitmaps are read here; other formats only through the decoder a test sets.
  std::optional<Image> DecodeImage(std::span<const std::uint8_t> bytes) const override;
  void SetImageDecoder(std::function<std::optional<Image>(std::span<const std::uint8_t>)> d) {
    imageDecoder_ = std::move(d);
  }

  // Windows.
  HeadlessWindow* Main() const { return main_; }
  HeadlessWindow* ActiveDialog() const;  // the innermost running dialog, or null
  const std::vector<DialogShown>& Dialogs() const { return dialogs_; }
  // The windows the platform holds: the main window (kept after Destroy, so that a Window*
  // stays harmless) and the dialogs running now. An ended dialog's window is freed.
  std::size_t WindowCount() const { return windows_.size(); }

  // Keys: true when the hook consumed the key. Inside a running dialog the key goes to it.
  bool PressKey(std::uint32_t key);
  const std::vector<KeyDelivery>& DeliveredKeys() const { return deliveredKeys_; }

  // Posted work and calls from other threads. Pump runs what is queued (also what the work
  // queues in turn) and returns the count; a queue that keeps refilling stops after 100000.
  std::size_t Pump();
  // Pumps until done() holds or the timeout passes (real time); returns done().
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

  // The message loop: Run pumps, then runs the run script (when set) and pumps again; it returns
  // the code given to Quit, or -1 when no Quit came.
  void SetRunScript(std::function<void()> script) { runScript_ = std::move(script); }
  bool QuitRequested() const { return quit_; }
  int QuitCode() const { return quitCode_; }

  // Time. The tick starts at 0 and moves only when the test moves it.
  void SetTickCount(std::uint32_t tick);
  // Lets ms pass: fires every timer that falls due, in order (pumping posted work before each),
  // and moves playing media on (unless SetPlaybackFollowsTime(false)).
  void AdvanceTime(std::uint32_t ms);
  void SetPlaybackFollowsTime(bool follow) { playbackFollowsTime_ = follow; }

  // Dialog answers.
  void QueueDialog(DialogScript script) { dialogScripts_.push_back(std::move(script)); }
  std::size_t DialogScriptsLeft() const { return dialogScripts_.size(); }
  void QueueOpenFile(std::optional<FileDialogAnswer> answer) {
    openAnswers_.push_back(std::move(answer));
  }
  void QueueSaveFile(std::optional<FileDialogAnswer> answer) {
    saveAnswers_.push_back(std::move(answer));
  }
  void QueueFolder(std::optional<std::string> answer) {
    folderAnswers_.push_back(std::move(answer));
  }
  void QueuePopupAnswer(std::uint32_t id) { popupAnswers_.push_back(id); }
  // Runs while a message box shows (after it was recorded).
  void SetMessageBoxHook(std::function<void(const MessageBoxShown&)> hook) {
    messageBoxHook_ = std::move(hook);
  }
  const std::vector<MessageBoxShown>& MessageBoxes() const { return messageBoxes_; }
  const std::vector<FileDialogShown>& FileDialogs() const { return fileDialogs_; }
  const std::vector<std::vector<MenuItemShown>>& PopupMenus() const { return popupMenus_; }

  // Desktop.
  void SetTrayAvailable(bool available) { trayAvailable_ = available; }
  const std::vector<TrayOp>& TrayOps() const { return trayOps_; }
  bool TrayShown() const { return trayShown_; }
  const std::string& TrayTip() const { return trayTip_; }
  void SetOpenDocumentResult(bool result) { openDocumentResult_ = result; }
  const std::vector<std::string>& OpenedDocuments() const { return openedDocuments_; }
  void SetScreenSize(Size size);
  // The picture window: its title and drawing as last shown, how often it was given one, and
  // the user closing it.
  const std::string& PictureTitle() const { return pictureTitle_; }
  const std::string& PictureSvg() const { return pictureSvg_; }
  std::size_t PicturesShown() const { return picturesShown_; }
  void ClosePicture() { pictureShown_ = false; }

  // Idle threads.
  void SetThreadMode(ThreadMode mode) { threadMode_ = mode; }
  std::size_t IdleThreadsStarted() const;
  std::size_t IdleThreadsQueued() const;  // deferred jobs not run yet
  std::size_t RunIdleThreads();           // runs the deferred jobs here, in order; the count
  // Real threads: pumps until every started thread has ended or the timeout passes.
  bool WaitIdleThreads(int timeoutMs = 5000);

  // Media.
  void SetMedia(const std::string& path, FakeMedia media) { media_[path] = media; }
  // Whether the system offers a sound device (it does unless told otherwise).
  void SetSoundOutput(bool present) { soundOutput_ = present; }
  bool SoundOutput() const { return soundOutput_; }
  void AdvancePlayback(std::uint32_t ms);
  // The open media breaks as a file that vanishes would: nothing is open any more and the end
  // notice is posted.
  void BreakPlayback(PlayerState& player);
  // Posts the player's end notice for the media open now (the player's own rule).
  void PostEndNotice(const std::shared_ptr<PlayerState>& player);
  const std::vector<std::shared_ptr<PlayerState>>& Players() const { return players_; }
  PlayerState* LastPlayer() const { return players_.empty() ? nullptr : players_.back().get(); }

  Dispatcher& dispatcher() { return dispatcher_; }
  std::uint64_t Now() const { return now_; }
  std::optional<FakeMedia> LookUpMedia(const std::string& path, std::string* resolved) const;

 private:
  friend class HeadlessWindow;
  HeadlessWindow* NewWindow(WindowEvents* events, bool dialog);
  HeadlessWindow* WindowBySerial(std::uint64_t serial) const;  // null once freed
  void FreeWindow(HeadlessWindow* w);
  void RecordTray(TrayOp::Kind kind, std::string_view tip);
  std::optional<FileDialogAnswer> FileDialog(FileDialogShown::Kind kind, Window* owner,
                                             const FileDialogRequest& request,
                                             std::deque<std::optional<FileDialogAnswer>>& answers);
  template <class F>
  auto Ui(F&& f);

  Dispatcher dispatcher_;
  std::vector<std::unique_ptr<HeadlessWindow>> windows_;  // main window; running dialogs
  std::uint64_t serial_ = 0;
  HeadlessWindow* main_ = nullptr;
  std::vector<HeadlessWindow*> dialogStack_;
  std::vector<DialogShown> dialogs_;
  std::function<bool(std::uint32_t)> keyHook_;
  std::vector<KeyDelivery> deliveredKeys_;
  std::function<void()> runScript_;
  bool quit_ = false;
  int quitCode_ = 0;

  std::uint64_t now_ = 0;                   // ms since construction, as the test lets time pass
  std::atomic<std::uint32_t> tickBase_{0};  // TickCount() = tickBase_ + now_ (wrapping)
  std::atomic<std::uint64_t> nowShared_{0};
  bool playbackFollowsTime_ = true;
  bool soundOutput_ = true;

  std::deque<DialogScript> dialogScripts_;
  std::deque<std::optional<FileDialogAnswer>> openAnswers_, saveAnswers_;
  std::deque<std::optional<std::string>> folderAnswers_;
  std::deque<std::uint32_t> popupAnswers_;
  std::function<void(const MessageBoxShown&)> messageBoxHook_;
  std::vector<MessageBoxShown> messageBoxes_;
  std::vector<FileDialogShown> fileDialogs_;
  std::vector<std::vector<MenuItemShown>> popupMenus_;

  bool trayAvailable_ = false;
  bool trayShown_ = false;
  bool pictureShown_ = false;
  std::string pictureTitle_, pictureSvg_;
  std::size_t picturesShown_ = 0;
  std::string trayTip_;
  std::vector<TrayOp> trayOps_;
  bool openDocumentResult_ = true;
  std::vector<std::string> openedDocuments_;
  mutable std::mutex screenLock_;  // protects screen_
  Size screen_{1024, 768};

  ThreadMode threadMode_ = ThreadMode::Deferred;
  mutable std::mutex threadLock_;  // protects deferred_, started_, running_
  std::condition_variable threadsDone_;
  std::deque<std::function<void()>> deferred_;
  std::size_t started_ = 0;
  std::size_t running_ = 0;

  std::map<std::string, FakeMedia> media_;
  std::vector<std::shared_ptr<PlayerState>> players_;
  std::function<std::optional<Image>(std::span<const std::uint8_t>)> imageDecoder_;
};

}  // namespace vantro::platform::headless
