// Modal dialogs, message boxes, file dialogs, the folder chooser and popup menus, answered
// from the test's queues.
#include <utility>

#include "platform/headless/headless_internal.h"

namespace vantro::platform::headless {

// Plays modal interaction without a user: each request is recorded, then answered from a queue of
// prepared answers or scripts, with a fixed fallback when the queue is empty. RunDialog builds a
// window from a template, lets a script act on it, and tears it down before returning. While it
// runs, the dialog is on dialogStack_, whose top is the active one. Afterwards its controls live
// on in the DialogShown record, where they can still be looked up.
const Control* DialogShown::Find(ControlId id) const {
  for (const Control& c : controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Returns the chosen id, or 0 when no answer is queued or the answer matches no entry. An answer
// that doesn't match is used up all the same.
std::uint32_t HeadlessWindow::PopupMenu(std::span<const MenuEntry> entries) {
  return Ui([&] {
    std::vector<MenuItemShown> shown;
    for (const MenuEntry& e : entries)
      shown.push_back(MenuItemShown{e.id, std::string(e.text), e.checked, e.separator});
    platform_->popupMenus_.push_back(std::move(shown));
    if (platform_->popupAnswers_.empty()) return 0u;
    std::uint32_t id = platform_->popupAnswers_.front();
    platform_->popupAnswers_.pop_front();
    // Only an entry that was offered can be chosen.
    for (const auto& e : entries)
      if (!e.separator && e.id == id) return id;
    return 0u;
  });
}

// The first result wins; later calls do nothing. This only marks the dialog as ended, and
// RunDialog does the teardown once control is back there.
void HeadlessWindow::EndDialog(int result) {
  Ui([&] {
    if (!dialog_ || ended_) return;
    ended_ = true;
    result_ = result;
    timers_.clear();
  });
}

HeadlessWindow* HeadlessPlatform::ActiveDialog() const {
  return dialogStack_.empty() ? nullptr : dialogStack_.back();
}

int HeadlessPlatform::RunDialog(const DialogTemplate& tmpl, WindowEvents& events, Window* owner) {
  return Ui([&] {
    HeadlessWindow* d = NewWindow(&events, true);
    d->templateId_ = tmpl.templateId;
    d->title_ = tmpl.caption;
    d->owner_ = owner;
    // Template sizes are in dialog units, so the window and each control must be converted with
    // the same metrics.
    FontMetrics m = MetricsOf(tmpl.font);
    Rect size =
        DialogUnitsToPixels(Rect{0, 0, tmpl.width, tmpl.height}, m.avgCharWidth, m.lineHeight);
    d->client_ = Size{size.w, size.h};
    Size screen = ScreenSize();
    // Centred on the screen: a dialog 400 wide on a screen 1000 wide starts at x 300.
    d->normal_ = Rect{(screen.w - size.w) / 2, (screen.h - size.h) / 2, size.w, size.h};
    for (const DialogControl& c : tmpl.controls)
      d->CreateControl(ControlSpec{c.id, c.kind, c.text,
                                   DialogUnitsToPixels(c.rect, m.avgCharWidth, m.lineHeight),
                                   c.style});
    d->shown_ = d->everShown_ = true;
    dialogStack_.push_back(d);
    // Runs once the controls exist and before a default focus is picked, so a focus set by the
    // handler is kept.
    events.OnInitDialog(*d);
    if (d->focus_ < 0) {
      // The default focus is the first visible tab stop, or failing that the first visible control
      // of a focusable kind.
      for (std::size_t i = 0; i < d->controls_.size(); ++i)
        if ((d->controls_[i].style & kTabStop) && d->controls_[i].visible) {
          d->focus_ = static_cast<int>(i);
          break;
        }
    }
    if (d->focus_ < 0) {
      for (std::size_t i = 0; i < d->controls_.size(); ++i)
        if (Focusable(d->controls_[i]) && d->controls_[i].visible) {
          d->focus_ = static_cast<int>(i);
          break;
        }
    }
    // Recorded in the order the dialogs open; the entry is completed when this one ends.
    const std::size_t record = dialogs_.size();
    {
      DialogShown shown;
      shown.templateId = tmpl.templateId;
      shown.caption = tmpl.caption;
      shown.owner = owner;
      dialogs_.push_back(shown);
    }
    bool scripted = false, leftOpen = false;
    // The init handler may already have ended the dialog; then no script is taken from the queue.
    if (!d->ended_) {
      if (!dialogScripts_.empty()) {
        // Moved out and popped before it runs, so a dialog opened by the script takes the next
        // script and not this one again.
        DialogScript script = std::move(dialogScripts_.front());
        dialogScripts_.pop_front();
        scripted = true;
        script(*d);
      } else {
        // Without a script the dialog gets the same command that Escape and UserClose send.
        d->Command(2, kClicked);
      }
    }
    // Work still queued may be what ends the dialog, so it gets a chance to run first.
    if (!d->ended_) Pump();
    // Nothing ended it, so it is closed by force with -1 and marked leftOpen, which tells this
    // apart from a handler's own -1.
    if (!d->ended_) {
      leftOpen = true;
      d->ended_ = true;
      d->result_ = -1;
    }
    d->timers_.clear();
    d->shown_ = false;
    d->destroyed_ = true;
    dialogStack_.pop_back();
    // Read before FreeWindow, after which d must not be used.
    const int result = d->result_;
    // Reached by index because nested dialogs append to dialogs_ and can move its elements.
    dialogs_[record].result = result;
    dialogs_[record].scripted = scripted;
    dialogs_[record].leftOpen = leftOpen;
    dialogs_[record].controls = std::move(d->controls_);
    FreeWindow(d);
    return result;
  });
}

void HeadlessPlatform::MessageBox(Window* owner, std::string_view text, std::string_view caption) {
  Ui([&] {
    messageBoxes_.push_back(MessageBoxShown{owner, std::string(text), std::string(caption)});
    if (messageBoxHook_) {
      // A copy, since a hook that leads to another message box would grow messageBoxes_ and could
      // leave a reference dangling.
      MessageBoxShown copy = messageBoxes_.back();
      auto hook = messageBoxHook_;  // the hook may replace itself
      hook(copy);
    }
  });
}

// Shared by open and save, which differ in the recorded kind and the answer queue. An empty queue
// gives the same nullopt as a queued one.
std::optional<FileDialogAnswer> HeadlessPlatform::FileDialog(
    FileDialogShown::Kind kind, Window* owner, const FileDialogRequest& request,
    std::deque<std::optional<FileDialogAnswer>>& answers) {
  return Ui([&]() -> std::optional<FileDialogAnswer> {
    fileDialogs_.push_back(FileDialogShown{kind, owner, request});
    if (answers.empty()) return std::nullopt;
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  });
}

std::optional<FileDialogAnswer> HeadlessPlatform::OpenFileDialog(Window* owner,
                                                                 const FileDialogRequest& r) {
  return FileDialog(FileDialogShown::Kind::Open, owner, r, openAnswers_);
}

std::optional<FileDialogAnswer> HeadlessPlatform::SaveFileDialog(Window* owner,
                                                                 const FileDialogRequest& r) {
  return FileDialog(FileDialogShown::Kind::Save, owner, r, saveAnswers_);
}

// Recorded among the file dialogs with only its title filled in, but answered from its own queue.
std::optional<std::string> HeadlessPlatform::ChooseFolder(Window* owner, std::string_view title) {
  return Ui([&]() -> std::optional<std::string> {
    FileDialogRequest r;
    r.title = std::string(title);
    fileDialogs_.push_back(FileDialogShown{FileDialogShown::Kind::Folder, owner, r});
    if (folderAnswers_.empty()) return std::nullopt;
    auto a = std::move(folderAnswers_.front());
    folderAnswers_.pop_front();
    return a;
  });
}

}  // namespace vantro::platform::headless
