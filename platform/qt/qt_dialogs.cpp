// Modal dialogs, message boxes, file dialogs, the folder chooser and popup menus.
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

// The owner pointer is borrowed: RunDialog clears it before the widget is deleted, which is why
// the handlers below test it first.
DialogWidget::DialogWidget(QtWindow* o, QWidget* parent) : QDialog(parent), owner(o) {
  setModal(true);
}

// Escape and Enter become commands to the program instead of closing the dialog by Qt's own rules;
// other keys take QDialog's usual path.
void DialogWidget::keyPressEvent(QKeyEvent* e) {
  if (!owner || owner->dead()) return QDialog::keyPressEvent(e);
  if (e->key() == Qt::Key_Escape) {
    // Escape, the close button and reject all send this same command, so the program has one
    // cancel path to handle.
    owner->DeliverCommand(2, kClicked);
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter presses the push button that has the focus; the default button is used only when the
    // focus is elsewhere.
    if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
      b->click();
      return;
    }
    owner->DefaultButtonCommand();
    return;
  }
  QDialog::keyPressEvent(e);
}

// The close is refused first and only reported, so the dialog stays up until the program calls
// EndDialog. An ended dialog sends nothing, so closing cannot deliver a second command.
void DialogWidget::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (owner && !owner->dead() && !owner->ended()) owner->DeliverCommand(2, kClicked);
}

void DialogWidget::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  if (owner) owner->Paint(this);
}

// QDialog::reject is deliberately not called: it would end the modal loop without a result from
// the program.
void DialogWidget::reject() {
  if (owner && !owner->dead() && !owner->ended()) owner->DeliverCommand(2, kClicked);
}

// Builds the dialog from its template, runs it until EndDialog is called, and returns the result
// stored in the window. The caller is blocked meanwhile, while events still reach the program
// through the modal loop.
int QtPlatform::RunDialog(const DialogTemplate& tmpl, WindowEvents& events, Window* owner) {
  return Ui([&] {
    auto owned = std::make_unique<QtWindow>(this, &events, true);
    QtWindow* w = owned.get();
    // The list owns the window through a unique_ptr, so w stays valid even if a nested dialog
    // makes the vector grow.
    windows_.push_back(std::move(owned));
    QWidget* parent = WidgetOf(owner);
    auto* dlg = new DialogWidget(w, parent);
    dlg->setWindowTitle(
        QString::fromUtf8(tmpl.caption.data(), static_cast<int>(tmpl.caption.size())));
    Qt::WindowFlags flags = Qt::Dialog;
    if (tmpl.noCaption)
      flags |= Qt::CustomizeWindowHint;
    else
      flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    dlg->setWindowFlags(flags);
    QFont font = FontOf(tmpl.font);
    dlg->setFont(font);
    w->SetDialogFont(font);
    int cw = 0, lh = 0;
    // Template sizes are in dialog units, which depend on the font, so the font must be settled
    // before the frame and the controls are converted with the same cw and lh.
    DialogBaseUnits(font, &cw, &lh);
    Rect size = DialogUnitsToPixels(Rect{0, 0, tmpl.width, tmpl.height}, cw, lh);
    dlg->setFixedSize(std::max(1, size.w), std::max(1, size.h));
    w->AttachWidget(dlg);
    for (const DialogControl& c : tmpl.controls)
      w->CreateControl(
          ControlSpec{c.id, c.kind, c.text, DialogUnitsToPixels(c.rect, cw, lh), c.style});
    // Centred on the screen (or the owner when there is one).
    QRect area = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                  : QRect(0, 0, 800, 600);
    // A hidden parent does not count, and the dialog is then centred on the screen.
    if (parent && parent->isVisible()) area = parent->frameGeometry();
    // For the 800 by 600 fallback the centre is (399, 299), so a 300 by 200 dialog goes to (249,
    // 199).
    dlg->move(area.center() - QPoint(size.w / 2, size.h / 2));
    // The controls already exist here, so the program can fill them before anything is shown. It
    // may also call EndDialog at once.
    events.OnInitDialog(*w);
    int result = 0;
    // A dialog ended during OnInitDialog must not enter exec: its done call has already passed,
    // and nothing would end the new loop.
    if (!w->ended()) {
      EnterModal();
      dlg->exec();
      LeaveModal();
    }
    // Read from the window rather than from exec, so it also holds when the loop was skipped, and
    // copied before the window is freed below.
    result = w->result();
    w->MarkDead();
    // The dialog's widget and window go now: nothing the program holds may reach them later
    // (queued work and signals find windows by serial, and find none).
    dlg->owner = nullptr;
    dlg->hide();
    delete dlg;
    std::erase_if(windows_, [w](const std::unique_ptr<QtWindow>& p) { return p.get() == w; });
    return result;
  });
}

void QtPlatform::MessageBox(Window* owner, std::string_view text, std::string_view caption) {
  Ui([&] {
    QWidget* parent = WidgetOf(owner);
    QMessageBox box(
        QMessageBox::NoIcon, QString::fromUtf8(caption.data(), static_cast<int>(caption.size())),
        QString::fromUtf8(text.data(), static_cast<int>(text.size())), QMessageBox::Ok, parent);
    // The raised modal count makes HandleKey leave keys to the box instead of giving them to the
    // program's hook.
    EnterModal();
    box.exec();
    LeaveModal();
  });
}

namespace {

// "Playlist (*.m3u)" with pattern "*.m3u;*.M3U" becomes "Playlist (*.m3u *.M3U)".
QString NameFilterOf(const FileFilter& f) {
  QString name = QString::fromUtf8(f.name.data(), static_cast<int>(f.name.size()));
  int paren = name.indexOf(QLatin1Char('('));
  // Any pattern already written in the name is cut off, since the real one is appended below.
  if (paren >= 0) name = name.left(paren);
  name = name.trimmed();
  QString patterns = QString::fromUtf8(f.pattern.data(), static_cast<int>(f.pattern.size()));
  // Qt separates the patterns of one filter with spaces, not semicolons.
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  // An empty pattern matches everything: "All files" becomes "All files (*)".
  if (patterns.trimmed().isEmpty()) patterns = QStringLiteral("*");
  return name + QStringLiteral(" (") + patterns.trimmed() + QStringLiteral(")");
}

}  // namespace

std::optional<FileDialogAnswer> QtPlatform::RunFileDialog(Window* owner,
                                                          const FileDialogRequest& request,
                                                          bool save) {
  return Ui([&]() -> std::optional<FileDialogAnswer> {
    QWidget* parent = WidgetOf(owner);
    QFileDialog dlg(
        parent, QString::fromUtf8(request.title.data(), static_cast<int>(request.title.size())));
    if (nonNative_) dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    for (const auto& f : request.filters) filters << NameFilterOf(f);
    if (!filters.isEmpty()) {
      dlg.setNameFilters(filters);
      // The request counts filters from 1: with three filters, 2 selects filters[1], while 0 or 4
      // falls back to the first.
      int index = request.filterIndex >= 1 && request.filterIndex <= filters.size()
                      ? request.filterIndex - 1
                      : 0;
      dlg.selectNameFilter(filters[index]);
    }
    if (!request.proposedName.empty()) {
      QString proposed = QString::fromUtf8(request.proposedName.data(),
                                           static_cast<int>(request.proposedName.size()));
      QFileInfo info(proposed);
      // An absolute proposal is split: "/music/a.m3u" opens the dialog in "/music" with "a.m3u"
      // filled in. A relative one is passed on whole.
      if (info.isAbsolute()) dlg.setDirectory(info.absolutePath());
      dlg.selectFile(info.isAbsolute() ? info.fileName() : proposed);
    }
    EnterModal();
    int r = dlg.exec();
    LeaveModal();
    if (r != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    FileDialogAnswer a;
    a.path = dlg.selectedFiles().front().toStdString();
    int chosen = filters.indexOf(dlg.selectedNameFilter());
    // Converted back to counting from 1. If the selected filter is not in the list, the requested
    // index is returned, or 1 when that was below 1.
    a.filterIndex = chosen >= 0 ? chosen + 1 : (request.filterIndex >= 1 ? request.filterIndex : 1);
    return a;
  });
}

std::optional<FileDialogAnswer> QtPlatform::OpenFileDialog(Window* owner,
                                                           const FileDialogRequest& request) {
  return RunFileDialog(owner, request, false);
}

std::optional<FileDialogAnswer> QtPlatform::SaveFileDialog(Window* owner,
                                                           const FileDialogRequest& request) {
  return RunFileDialog(owner, request, true);
}

// Returns the chosen directory as UTF-8, or nullopt when the user cancels.
std::optional<std::string> QtPlatform::ChooseFolder(Window* owner, std::string_view title) {
  return Ui([&]() -> std::optional<std::string> {
    QWidget* parent = WidgetOf(owner);
    QFileDialog dlg(parent, QString::fromUtf8(title.data(), static_cast<int>(title.size())));
    if (nonNative_) dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setFileMode(QFileDialog::Directory);
    dlg.setOption(QFileDialog::ShowDirsOnly, true);
    EnterModal();
    int r = dlg.exec();
    LeaveModal();
    if (r != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    return dlg.selectedFiles().front().toStdString();
  });
}

// Returns the id of the chosen entry, or 0 when the menu is dismissed or the window is gone.
std::uint32_t QtWindow::PopupMenu(std::span<const MenuEntry> entries) {
  return Ui([&]() -> std::uint32_t {
    if (dead_ || !widget_) return 0;
    QMenu menu(widget_);
    for (const MenuEntry& e : entries) {
      if (e.separator) {
        menu.addSeparator();
        continue;
      }
      QAction* a = menu.addAction(Q(e.text));
      a->setData(static_cast<uint>(e.id));
      if (e.checked) {
        a->setCheckable(true);
        a->setChecked(true);
      }
    }
    std::uint32_t chosen = 0;
    // The handler writes to a local by reference, which holds because the menu and its connection
    // die in this same call.
    QObject::connect(&menu, &QMenu::triggered, &menu,
                     [&chosen](QAction* a) { chosen = a->data().toUInt(); });
    // The menu's right edge at the mouse.
    QPoint at = QCursor::pos();
    // With the mouse at x 500 and a menu 120 wide, it opens at 380.
    at.rx() -= menu.sizeHint().width();
    platform_->EnterModal();
    menu.exec(at);
    platform_->LeaveModal();
    return chosen;
  });
}

// Only the first call counts; later ones, and calls on a window that is no dialog, do nothing.
void QtWindow::EndDialog(int result) {
  Ui([&] {
    if (!dialog_ || ended_ || dead_) return;
    // Marked before done closes the widget, so that a close arriving from there finds the dialog
    // ended and sends no command.
    MarkEnded(result);
    for (auto& [id, t] : timers_) {
      t->stop();
      // Deletion is deferred because this call may come from inside a timer's own timeout.
      t->deleteLater();
    }
    timers_.clear();
    if (auto* d = qobject_cast<QDialog*>(widget_.data())) d->done(result);
  });
}

}  // namespace vantro::platform::qt
