#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }
QRect R(const Rect& r) { return QRect(r.x, r.y, std::max(0, r.w), std::max(0, r.h)); }

// The two arrows of an up-down control.
class UpDownWidget final : public QWidget {
 public:
  explicit UpDownWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up = new QToolButton(this);
    down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
      b->setAutoRepeat(true);
      b->setFocusPolicy(Qt::NoFocus);
      b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      layout->addWidget(b);
    }
  }
  QToolButton* up;
  QToolButton* down;
};

class QtPainterImpl final : public Painter {
 public:
  QtPainterImpl(QPainter* p, QWidget* w) : p_(p), w_(w) {}
  void FillButtonFace(const Rect& r) override {
    p_->fillRect(R(r), w_->palette().color(QPalette::Button));
  }
  void DrawIcon(std::uint32_t iconId, const Rect& r) override {
    QRect rect = R(r);
    p_->drawPixmap(rect, ProgramIcon(iconId).pixmap(rect.size()));
  }
  void DrawImage(const Image& image, const Rect& r) override {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<std::size_t>(image.width) * image.height)
      return;
    QImage img(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
               image.width * 4, QImage::Format_ARGB32);
    p_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p_->drawImage(R(r), img);
  }

 private:
  QPainter* p_;
  QWidget* w_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Widgets

MainWidget::MainWidget(QtWindow* o) : QWidget(nullptr), owner(o) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAutoFillBackground(true);
}

void MainWidget::paintEvent(QPaintEvent*) {
  if (owner) owner->Paint(this);
}

void MainWidget::closeEvent(QCloseEvent* e) {
  // The program decides: closing saves and quits, the window itself stays until destroyed.
  e->ignore();
  if (owner && !owner->dead() && owner->events()) owner->events()->OnClose(*owner);
}

void MainWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && owner) owner->StateChanged();
}

void MainWidget::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (owner) {
    QTimer::singleShot(0, this, [this] {
      if (owner) owner->FitFrame();
    });
    QTimer::singleShot(300, this, [this] {
      if (owner) owner->FitFrame();
    });
  }
}

// The desktop tells the frame's size some time after the window shows: fit again whenever the
// window moves or changes size.
void MainWidget::moveEvent(QMoveEvent* e) {
  QWidget::moveEvent(e);
  if (owner) owner->FitFrame();
}

void MainWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (owner) owner->FitFrame();
}

void MainWidget::mouseReleaseEvent(QMouseEvent* e) {
  QWidget::mouseReleaseEvent(e);
  if (e->button() == Qt::RightButton && owner && !owner->dead() && owner->events())
    owner->events()->OnRightButtonUp(*owner);
}

DialogWidget::DialogWidget(QtWindow* o, QWidget* parent) : QDialog(parent), owner(o) {
  setModal(true);
}

void DialogWidget::keyPressEvent(QKeyEvent* e) {
  if (!owner || owner->dead()) return QDialog::keyPressEvent(e);
  if (e->key() == Qt::Key_Escape) {
    owner->DeliverCommand(2, kClicked);
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
      b->click();
      return;
    }
    owner->DefaultButtonCommand();
    return;
  }
  QDialog::keyPressEvent(e);
}

void DialogWidget::closeEvent(QCloseEvent* e) {
  e->ignore();
  if (owner && !owner->dead() && !owner->ended()) owner->DeliverCommand(2, kClicked);
}

void DialogWidget::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  if (owner) owner->Paint(this);
}

void DialogWidget::reject() {
  if (owner && !owner->dead() && !owner->ended()) owner->DeliverCommand(2, kClicked);
}

// ---------------------------------------------------------------------------------------------
// QtWindow

template <class F>
auto QtWindow::Ui(F&& f) const {
  return RunOnUi(platform_->dispatcher(), std::forward<F>(f));
}

QtWindow::QtWindow(QtPlatform* platform, WindowEvents* events, bool dialog)
    : platform_(platform), events_(events), dialog_(dialog), serial_(platform->NextSerial()) {}

QtWindow::~QtWindow() {
  for (auto& [id, t] : timers_) delete t;
  timers_.clear();
}

void QtWindow::AttachWidget(QWidget* w) { widget_ = w; }

void QtWindow::SetNormalSize(int w, int h) {
  normal_ = Size{w, h};
  ApplyFixedSize();
}

void QtWindow::ApplyFixedSize() {
  if (!widget_ || dialog_) return;
  // The size asked for is the outer size; the frame's share is known once the window shows.
  QRect frame = widget_->frameGeometry(), inner = widget_->geometry();
  int dw = widget_->isVisible() ? frame.width() - inner.width() : 0;
  int dh = widget_->isVisible() ? frame.height() - inner.height() : 0;
  QSize want(std::max(1, normal_.w - dw), std::max(1, normal_.h - dh));
  if (widget_->minimumSize() != want || widget_->maximumSize() != want) widget_->setFixedSize(want);
}

void QtWindow::FitFrame() {
  if (!widget_ || dead_ || dialog_) return;
  Qt::WindowStates st = widget_->windowState();
  if (growing_ || (st & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) return;
  ApplyFixedSize();
}

void QtWindow::MarkEnded(int result) {
  ended_ = true;
  result_ = result;
}

void QtWindow::MarkDead() {
  if (dead_) return;
  dead_ = true;
  for (auto& [id, t] : timers_) {
    t->stop();
    t->deleteLater();
  }
  timers_.clear();
  platform_->WindowGone(this);
}

int QtWindow::IndexOf(ControlId id) const {
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i].id == id && controls_[i].widget) return static_cast<int>(i);
  return -1;
}

const ControlEntry* QtWindow::Entry(ControlId id) const {
  if (dead_) return nullptr;
  int i = IndexOf(id);
  return i < 0 ? nullptr : &controls_[static_cast<std::size_t>(i)];
}

ControlEntry* QtWindow::EntryMutable(ControlId id) {
  return const_cast<ControlEntry*>(Entry(id));
}

QWidget* QtWindow::ControlWidget(ControlId id) const {
  const ControlEntry* e = Entry(id);
  return e ? e->widget.data() : nullptr;
}

void QtWindow::DeliverCommand(ControlId id, std::uint32_t code) {
  if (dead_ || ended_ || !events_) return;
  events_->OnCommand(*this, id, code);
}

void QtWindow::DefaultButtonCommand() {
  for (const auto& c : controls_)
    if (c.kind == ControlKind::Button && (c.style & kDefaultButton) && c.widget) {
      DeliverCommand(c.id, kClicked);
      return;
    }
  DeliverCommand(1, kClicked);
}

void QtWindow::ApplyFont(ControlEntry& e) {
  if (!e.widget) return;
  bool isDefault = e.font == FontSpec{};
  e.widget->setFont(isDefault && hasDialogFont_ ? dialogFont_ : FontOf(e.font));
}

bool QtWindow::CreateControl(const ControlSpec& desc) {
  return Ui([&] {
    if (dead_ || !widget_) return false;
    QWidget* parent = widget_;
    ControlEntry e;
    e.id = desc.id;
    e.kind = desc.kind;
    e.rect = desc.rect;
    e.style = desc.style;
    const ControlId id = desc.id;
    const std::uint64_t serial = serial_;
    QtPlatform* platform = platform_;
    // Signals find this window again by its serial, so a late signal of a dead window is dropped.
    auto self = [platform, serial]() { return platform->WindowBySerial(serial); };
    QWidget* w = nullptr;
    switch (desc.kind) {
      case ControlKind::Button: {
        auto* b = new QPushButton(Q(desc.text), parent);
        b->setAutoDefault(false);
        b->setDefault((desc.style & kDefaultButton) != 0);
        QObject::connect(b, &QPushButton::clicked, b, [self, id] {
          if (QtWindow* win = self()) win->DeliverCommand(id, kClicked);
        });
        w = b;
        break;
      }
      case ControlKind::Check: {
        auto* c = new QCheckBox(Q(desc.text), parent);
        QObject::connect(c, &QCheckBox::clicked, c, [self, id] {
          if (QtWindow* win = self()) win->DeliverCommand(id, kClicked);
        });
        w = c;
        break;
      }
      case ControlKind::Group: {
        auto* g = new QGroupBox(Q(desc.text), parent);
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = g;
        break;
      }
      case ControlKind::Label: {
        auto* l = new QLabel(Q(desc.text), parent);
        l->setWordWrap(true);
        l->setAlignment(((desc.style & kCentred) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        w = l;
        break;
      }
      case ControlKind::Field: {
        auto* f = new QLineEdit(Q(desc.text), parent);
        f->setReadOnly((desc.style & kEditable) == 0);
        f->setFrame((desc.style & kBorder) != 0);
        if (desc.style & kCentred) f->setAlignment(Qt::AlignHCenter);
        if (desc.style & kNumberOnly)
          f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
        if (f->isReadOnly()) {
          QPalette pal = f->palette();
          pal.setColor(QPalette::Base, pal.color(QPalette::Window));
          f->setPalette(pal);
        }
        f->setCursorPosition(0);
        QObject::connect(f, &QLineEdit::textEdited, f, [self, id] {
          if (QtWindow* win = self()) win->DeliverCommand(id, kEditChange);
        });
        w = f;
        break;
      }
      case ControlKind::Combo: {
        auto* c = new QComboBox(parent);
        c->setEditable(false);
        QObject::connect(c, &QComboBox::activated, c, [self, id](int) {
          if (QtWindow* win = self()) win->DeliverCommand(id, kSelChange);
        });
        w = c;
        break;
      }
      case ControlKind::Trackbar: {
        auto* s = new QSlider(Qt::Horizontal, parent);
        s->setRange(0, 100);
        QObject::connect(s, &QSlider::actionTriggered, s, [self, id, s](int) {
          QtWindow* win = self();
          if (win && !win->dead() && win->events()) win->events()->OnSlider(*win, id, s->sliderPosition());
        });
        w = s;
        break;
      }
      case ControlKind::UpDown: {
        auto* u = new UpDownWidget(parent);
        const int index = static_cast<int>(controls_.size());
        QObject::connect(u->up, &QToolButton::clicked, u, [self, index] {
          if (QtWindow* win = self()) win->Spin(index, +1);
        });
        QObject::connect(u->down, &QToolButton::clicked, u, [self, index] {
          if (QtWindow* win = self()) win->Spin(index, -1);
        });
        if (!controls_.empty() && controls_.back().kind == ControlKind::Field && controls_.back().widget) {
          ControlEntry& field = controls_.back();
          int width = e.rect.w > 0 ? e.rect.w : 16;
          e.buddy = index - 1;
          field.rect.w = std::max(0, field.rect.w - width);
          field.widget->setGeometry(R(field.rect));
          e.rect = Rect{field.rect.x + field.rect.w, field.rect.y, width, field.rect.h};
          e.position = std::clamp(ParseControlNumber(S(static_cast<QLineEdit*>(field.widget.data())->text())),
                                  e.rangeMin, e.rangeMax);
          // The arrow keys in the field step the number, as the attached arrows do.
          struct ArrowFilter : QObject {
            std::function<void(int)> step;
            bool eventFilter(QObject*, QEvent* ev) override {
              if (ev->type() != QEvent::KeyPress) return false;
              auto* k = static_cast<QKeyEvent*>(ev);
              if (k->key() == Qt::Key_Up) { step(+1); return true; }
              if (k->key() == Qt::Key_Down) { step(-1); return true; }
              return false;
            }
          };
          auto* af = new ArrowFilter();
          af->setParent(u);
          af->step = [self, index](int d) {
            if (QtWindow* win = self()) win->Spin(index, d);
          };
          field.widget->installEventFilter(af);
        }
        w = u;
        break;
      }
      case ControlKind::ListView: {
        auto* t = new QTableWidget(parent);
        t->setColumnCount(0);
        t->setRowCount(0);
        t->verticalHeader()->hide();
        t->setShowGrid(true);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setWordWrap(false);
        t->horizontalHeader()->setHighlightSections(false);
        t->horizontalHeader()->setStretchLastSection(false);
        t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 4);
        QObject::connect(t, &QTableWidget::cellDoubleClicked, t, [self, id](int, int) {
          QtWindow* win = self();
          if (win && !win->dead() && win->events()) win->events()->OnListDoubleClick(*win, id);
        });
        w = t;
        break;
      }
      case ControlKind::Icon: {
        auto* l = new QLabel(parent);
        e.iconText = std::string(desc.text);
        std::uint32_t icon = static_cast<std::uint32_t>(ParseControlNumber(e.iconText));
        QRect r = R(desc.rect);
        int side = std::max(16, std::min(r.width(), r.height()));
        l->setPixmap(ProgramIcon(icon).pixmap(side, side));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = l;
        break;
      }
      case ControlKind::Rule: {
        auto* f = new QFrame(parent);
        f->setAutoFillBackground(true);
        QPalette pal = f->palette();
        pal.setColor(QPalette::Window, Qt::black);
        f->setPalette(pal);
        w = f;
        break;
      }
    }
    if (!w) return false;
    if (desc.kind != ControlKind::Field) {
      // A right-click on a child reaches the window as a context-menu request for that child.
      w->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(w, &QWidget::customContextMenuRequested, w, [self, id](const QPoint&) {
        QtWindow* win = self();
        if (win && !win->dead() && win->events()) win->events()->OnContextMenu(*win, id);
      });
    }
    if ((desc.style & kTabStop) == 0 && desc.kind != ControlKind::Field &&
        desc.kind != ControlKind::ListView)
      w->setFocusPolicy(w->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);
    e.widget = w;
    // Combo rectangles give the height of the open list; the closed box keeps its own height.
    QRect geometry = R(e.rect);
    if (desc.kind == ControlKind::Combo) {
      auto* c = static_cast<QComboBox*>(w);
      int closed = std::min(geometry.height(), std::max(c->sizeHint().height(), 20));
      geometry.setHeight(closed);
      c->setMaxVisibleItems(std::max(1, e.rect.h / std::max(1, c->fontMetrics().height() + 2)));
    }
    w->setGeometry(geometry);
    w->setVisible((desc.style & kHidden) == 0);
    w->setEnabled((desc.style & kDisabled) == 0);
    controls_.push_back(std::move(e));
    ApplyFont(controls_.back());
    return true;
  });
}

bool QtWindow::HasControl(ControlId id) const { return Ui([&] { return Entry(id) != nullptr; }); }

void QtWindow::SetText(ControlId id, std::string_view text) {
  Ui([&] {
    ControlEntry* e = EntryMutable(id);
    if (!e) return;
    QString t = Q(text);
    switch (e->kind) {
      case ControlKind::Button:
      case ControlKind::Check:
        static_cast<QAbstractButton*>(e->widget.data())->setText(t);
        break;
      case ControlKind::Group: static_cast<QGroupBox*>(e->widget.data())->setTitle(t); break;
      case ControlKind::Label: static_cast<QLabel*>(e->widget.data())->setText(t); break;
      case ControlKind::Field: {
        auto* f = static_cast<QLineEdit*>(e->widget.data());
        f->setText(t);
        f->setCursorPosition(0);
        break;
      }
      case ControlKind::Icon: e->iconText = std::string(text); break;
      default: e->widget->setWindowTitle(t); break;
    }
  });
}

std::string QtWindow::GetText(ControlId id) const {
  return Ui([&]() -> std::string {
    const ControlEntry* e = Entry(id);
    if (!e) return {};
    switch (e->kind) {
      case ControlKind::Button:
      case ControlKind::Check: return S(static_cast<QAbstractButton*>(e->widget.data())->text());
      case ControlKind::Group: return S(static_cast<QGroupBox*>(e->widget.data())->title());
      case ControlKind::Label: return S(static_cast<QLabel*>(e->widget.data())->text());
      case ControlKind::Field: return S(static_cast<QLineEdit*>(e->widget.data())->text());
      case ControlKind::Combo: return S(static_cast<QComboBox*>(e->widget.data())->currentText());
      case ControlKind::Icon: return e->iconText;
      default: return S(e->widget->windowTitle());
    }
  });
}

void QtWindow::SetCheck(ControlId id, bool checked) {
  Ui([&] {
    const ControlEntry* e = Entry(id);
    if (e && e->kind == ControlKind::Check) static_cast<QCheckBox*>(e->widget.data())->setChecked(checked);
  });
}

bool QtWindow::IsChecked(ControlId id) const {
  return Ui([&] {
    const ControlEntry* e = Entry(id);
    return e && e->kind == ControlKind::Check && static_cast<QCheckBox*>(e->widget.data())->isChecked();
  });
}

void QtWindow::ShowControl(ControlId id, bool visible) {
  Ui([&] {
    if (QWidget* w = ControlWidget(id)) w->setVisible(visible);
  });
}

bool QtWindow::IsControlVisible(ControlId id) const {
  return Ui([&] {
    QWidget* w = ControlWidget(id);
    return w && !w->isHidden();
  });
}

void QtWindow::EnableControl(ControlId id, bool enabled) {
  Ui([&] {
    if (QWidget* w = ControlWidget(id)) w->setEnabled(enabled);
  });
}

bool QtWindow::IsControlEnabled(ControlId id) const {
  return Ui([&] {
    QWidget* w = ControlWidget(id);
    return w && w->isEnabledTo(w->parentWidget());
  });
}

void QtWindow::SetFont(ControlId id, const FontSpec& font) {
  Ui([&] {
    if (ControlEntry* e = EntryMutable(id)) {
      e->font = font;
      ApplyFont(*e);
    }
  });
}

FontSpec QtWindow::GetFont(ControlId id) const {
  return Ui([&] {
    const ControlEntry* e = Entry(id);
    return e ? e->font : FontSpec{};
  });
}

void QtWindow::SetTooltip(ControlId id, std::string_view text) {
  Ui([&] {
    if (ControlEntry* e = EntryMutable(id)) {
      e->tooltip = std::string(text);
      e->widget->setToolTip(Q(text));
    }
  });
}

std::string QtWindow::GetTooltip(ControlId id) const {
  return Ui([&] {
    const ControlEntry* e = Entry(id);
    return e ? e->tooltip : std::string();
  });
}

void QtWindow::SetFocus(ControlId id) {
  Ui([&] {
    if (QWidget* w = ControlWidget(id)) {
      if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::ClickFocus);
      w->setFocus(Qt::OtherFocusReason);
    }
  });
}

Rect QtWindow::ControlRect(ControlId id) const {
  return Ui([&] {
    const ControlEntry* e = Entry(id);
    return e ? e->rect : Rect{};
  });
}

void QtWindow::MoveControl(ControlId id, const Rect& r) {
  Ui([&] {
    ControlEntry* e = EntryMutable(id);
    if (!e) return;
    e->rect = r;
    QRect g = R(r);
    if (e->kind == ControlKind::Combo) g.setHeight(std::min(g.height(), e->widget->height()));
    e->widget->setGeometry(g);
  });
}

namespace {
QComboBox* ComboOf(const ControlEntry* e) {
  return e && e->kind == ControlKind::Combo ? static_cast<QComboBox*>(e->widget.data()) : nullptr;
}
QTableWidget* ListOf(const ControlEntry* e) {
  return e && e->kind == ControlKind::ListView ? static_cast<QTableWidget*>(e->widget.data()) : nullptr;
}
}  // namespace

void QtWindow::ComboInsert(ControlId id, int index, std::string_view text) {
  Ui([&] {
    QComboBox* c = ComboOf(Entry(id));
    if (!c) return;
    // Inserting into an empty box would select the new item: a drop-down list starts with none.
    int keep = c->currentIndex();
    int at = index < 0 || index > c->count() ? c->count() : index;
    QSignalBlocker block(c);
    c->insertItem(at, Q(text));
    c->setCurrentIndex(keep < 0 ? -1 : (keep >= at ? keep + 1 : keep));
  });
}

void QtWindow::ComboReset(ControlId id) {
  Ui([&] {
    if (QComboBox* c = ComboOf(Entry(id))) {
      QSignalBlocker block(c);
      c->clear();
    }
  });
}

void QtWindow::ComboSelect(ControlId id, int index) {
  Ui([&] {
    if (QComboBox* c = ComboOf(Entry(id))) {
      QSignalBlocker block(c);
      c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
    }
  });
}

int QtWindow::ComboSelection(ControlId id) const {
  return Ui([&] {
    QComboBox* c = ComboOf(Entry(id));
    return c ? c->currentIndex() : -1;
  });
}

int QtWindow::ComboCount(ControlId id) const {
  return Ui([&] {
    QComboBox* c = ComboOf(Entry(id));
    return c ? c->count() : 0;
  });
}

std::string QtWindow::ComboItem(ControlId id, int index) const {
  return Ui([&]() -> std::string {
    QComboBox* c = ComboOf(Entry(id));
    if (!c || index < 0 || index >= c->count()) return {};
    return S(c->itemText(index));
  });
}

int QtWindow::BuddyNumber(const ControlEntry& e) const {
  if (e.buddy < 0) return e.position;
  const ControlEntry& f = controls_[static_cast<std::size_t>(e.buddy)];
  if (!f.widget) return e.position;
  return std::clamp(ParseControlNumber(S(static_cast<QLineEdit*>(f.widget.data())->text())), e.rangeMin,
                    e.rangeMax);
}

void QtWindow::WriteBuddy(ControlEntry& e) {
  if (e.buddy < 0) return;
  ControlEntry& f = controls_[static_cast<std::size_t>(e.buddy)];
  if (f.widget) static_cast<QLineEdit*>(f.widget.data())->setText(QString::number(e.position));
}

void QtWindow::Spin(int index, int steps) {
  if (dead_ || index < 0 || index >= static_cast<int>(controls_.size())) return;
  ControlEntry& e = controls_[static_cast<std::size_t>(index)];
  if (!e.widget || !e.widget->isEnabled()) return;
  e.position = std::clamp(BuddyNumber(e) + steps, e.rangeMin, e.rangeMax);
  WriteBuddy(e);
  DeliverCommand(e.id, kSpinChange);
}

void QtWindow::SetRange(ControlId id, int min, int max) {
  Ui([&] {
    ControlEntry* e = EntryMutable(id);
    if (!e) return;
    e->rangeMin = std::min(min, max);
    e->rangeMax = std::max(min, max);
    e->position = std::clamp(e->position, e->rangeMin, e->rangeMax);
    if (e->kind == ControlKind::Trackbar) {
      auto* s = static_cast<QSlider*>(e->widget.data());
      QSignalBlocker block(s);
      s->setRange(e->rangeMin, e->rangeMax);
    }
  });
}

void QtWindow::SetPosition(ControlId id, int position) {
  Ui([&] {
    ControlEntry* e = EntryMutable(id);
    if (!e) return;
    if (e->kind == ControlKind::Trackbar) {
      auto* s = static_cast<QSlider*>(e->widget.data());
      QSignalBlocker block(s);
      s->setValue(position);
      e->position = s->value();
    } else {
      e->position = std::clamp(position, e->rangeMin, e->rangeMax);
      if (e->kind == ControlKind::UpDown) WriteBuddy(*e);
    }
  });
}

int QtWindow::GetPosition(ControlId id) const {
  return Ui([&] {
    const ControlEntry* e = Entry(id);
    if (!e) return 0;
    if (e->kind == ControlKind::Trackbar) return static_cast<QSlider*>(e->widget.data())->sliderPosition();
    if (e->kind == ControlKind::UpDown) return BuddyNumber(*e);
    return e->position;
  });
}

void QtWindow::ListAddColumn(ControlId id, int column, std::string_view title, int width) {
  Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (!t) return;
    int at = column < 0 || column > t->columnCount() ? t->columnCount() : column;
    t->insertColumn(at);
    t->setHorizontalHeaderItem(at, new QTableWidgetItem(Q(title)));
    t->setColumnWidth(at, std::max(0, width));
  });
}

int QtWindow::ListColumnWidth(ControlId id, int column) const {
  return Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (!t || column < 0 || column >= t->columnCount()) return 0;
    return t->columnWidth(column);
  });
}

std::string QtWindow::ListColumnTitle(ControlId id, int column) const {
  return Ui([&]() -> std::string {
    QTableWidget* t = ListOf(Entry(id));
    if (!t || column < 0 || column >= t->columnCount() || !t->horizontalHeaderItem(column)) return {};
    return S(t->horizontalHeaderItem(column)->text());
  });
}

namespace {
QTableWidgetItem* CellItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setToolTip(text);  // the whole text when the column cuts it
  return item;
}
}  // namespace

int QtWindow::ListInsertRow(ControlId id, int row, std::string_view firstCell) {
  return Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (!t) return -1;
    int at = row < 0 || row > t->rowCount() ? t->rowCount() : row;
    t->insertRow(at);
    if (t->columnCount() == 0) t->setColumnCount(1);
    t->setItem(at, 0, CellItem(Q(firstCell)));
    return at;
  });
}

void QtWindow::ListSetCell(ControlId id, int row, int column, std::string_view text) {
  Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (!t || row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) return;
    t->setItem(row, column, CellItem(Q(text)));
  });
}

std::string QtWindow::ListCell(ControlId id, int row, int column) const {
  return Ui([&]() -> std::string {
    QTableWidget* t = ListOf(Entry(id));
    if (!t || row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount()) return {};
    QTableWidgetItem* item = t->item(row, column);
    return item ? S(item->text()) : std::string();
  });
}

void QtWindow::ListDeleteRow(ControlId id, int row) {
  Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (!t || row < 0 || row >= t->rowCount()) return;
    bool wasSelected = t->selectionModel()->isRowSelected(row, QModelIndex());
    t->removeRow(row);
    // The view would move the selection to a neighbour; a deleted row leaves none.
    if (wasSelected) t->clearSelection();
  });
}

void QtWindow::ListClear(ControlId id) {
  Ui([&] {
    if (QTableWidget* t = ListOf(Entry(id))) t->setRowCount(0);
  });
}

int QtWindow::ListRowCount(ControlId id) const {
  return Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    return t ? t->rowCount() : 0;
  });
}

int QtWindow::ListSelectedRow(ControlId id) const {
  return Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (!t) return -1;
    const QModelIndexList rows = t->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
  });
}

void QtWindow::ListSelectRow(ControlId id, int row) {
  Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (!t) return;
    if (row >= 0 && row < t->rowCount())
      t->selectRow(row);
    else
      t->clearSelection();
  });
}

void QtWindow::ListEnsureVisible(ControlId id, int row) {
  Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (t && row >= 0 && row < t->rowCount() && t->columnCount() > 0)
      t->scrollToItem(t->item(row, 0) ? t->item(row, 0) : nullptr);
  });
}

void QtWindow::SetTitle(std::string_view title) {
  Ui([&] {
    if (widget_ && !dead_) widget_->setWindowTitle(Q(title));
  });
}

void QtWindow::StateChanged() {
  if (dead_ || !widget_ || dialog_) return;
  Qt::WindowStates st = widget_->windowState();
  SizeEvent ev = (st & Qt::WindowMinimized)   ? SizeEvent::Minimized
                 : (st & Qt::WindowMaximized) ? SizeEvent::Maximized
                                              : SizeEvent::Restored;
  if (ev != SizeEvent::Restored) growing_ = false;
  if (ev == SizeEvent::Restored && !growing_) ApplyFixedSize();
  if (sizeKnown_ && ev == lastSize_) return;
  sizeKnown_ = true;
  lastSize_ = ev;
  if (events_) events_->OnSize(*this, ev);
}

void QtWindow::Show(ShowCommand command) {
  Ui([&] {
    if (dead_ || !widget_) return;
    QWidget* w = widget_;
    bool first = !everShown_ && command != ShowCommand::Hide;
    Qt::WindowStates st = w->windowState();
    growing_ = command == ShowCommand::Maximize;
    switch (command) {
      case ShowCommand::Hide:
        w->hide();
        return;
      case ShowCommand::Normal:
        everShown_ = true;
        if (st & (Qt::WindowMinimized | Qt::WindowMaximized)) {
          w->setWindowState(Qt::WindowNoState);
          ApplyFixedSize();
        }
        w->show();
        break;
      case ShowCommand::Minimize:
        everShown_ = true;
        if (!w->isVisible()) w->show();
        w->setWindowState(st | Qt::WindowMinimized);
        break;
      case ShowCommand::Maximize: {
        everShown_ = true;
        // A fixed-size window cannot grow: lift the limits first. A window manager that still
        // holds the old limits refuses to maximise, so the request follows once they reached it.
        bool limited = w->minimumSize() == w->maximumSize();
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (!w->isVisible()) w->show();
        if (limited && w->isVisible() && QGuiApplication::platformName() == QLatin1String("xcb")) {
          QPointer<QWidget> guard(w);
          QTimer::singleShot(60, w, [guard] {
            if (guard) guard->setWindowState((guard->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
          });
        } else {
          w->setWindowState((st & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        }
        break;
      }
      case ShowCommand::Restore:
        everShown_ = true;
        if (st & Qt::WindowMinimized) {
          w->setWindowState(st & ~Qt::WindowMinimized);
        } else if (st & Qt::WindowMaximized) {
          w->setWindowState(Qt::WindowNoState);
          ApplyFixedSize();
        }
        w->show();
        w->raise();
        w->activateWindow();
        break;
    }
    if (first && !sizeKnown_) StateChanged();
  });
}

bool QtWindow::IsMaximized() const {
  return Ui([&] {
    if (!widget_ || dead_) return false;
    Qt::WindowStates st = widget_->windowState();
    return (st & Qt::WindowMaximized) && !(st & Qt::WindowMinimized);
  });
}

bool QtWindow::IsMinimized() const {
  return Ui([&] { return widget_ && !dead_ && (widget_->windowState() & Qt::WindowMinimized); });
}

bool QtWindow::IsShown() const {
  return Ui([&] { return widget_ && !dead_ && widget_->isVisible(); });
}

Rect QtWindow::FrameRect() const {
  return Ui([&] {
    if (!widget_) return Rect{};
    QRect f = widget_->frameGeometry();
    return Rect{f.x(), f.y(), f.width(), f.height()};
  });
}

Size QtWindow::ClientSize() const {
  return Ui([&] {
    if (!widget_) return Size{};
    return Size{widget_->width(), widget_->height()};
  });
}

void QtWindow::Move(int x, int y) {
  Ui([&] {
    if (widget_ && !dead_) widget_->move(x, y);
  });
}

void QtWindow::SetTopMost(bool topMost) {
  Ui([&] {
    if (!widget_ || dead_) return;
    topMost_ = topMost;
    bool visible = widget_->isVisible();
    if (dialog_ && visible) {
      // New window flags would hide the dialog, which ends its loop: only bring it up.
      if (topMost) widget_->raise();
      return;
    }
    Qt::WindowStates st = widget_->windowState();
    if (((widget_->windowFlags() & Qt::WindowStaysOnTopHint) != 0) == topMost) return;
    // Changing the flags hides the window; it comes back as it was.
    sizeKnown_ = true;
    widget_->setWindowFlag(Qt::WindowStaysOnTopHint, topMost);
    if (visible) {
      widget_->setWindowState(st);
      widget_->show();
    }
  });
}

bool QtWindow::IsTopMost() const { return Ui([&] { return topMost_; }); }

void QtWindow::BringToFront() {
  Ui([&] {
    if (!widget_ || dead_) return;
    widget_->raise();
    widget_->activateWindow();
  });
}

void QtWindow::Invalidate(const Rect& r) {
  Ui([&] {
    if (widget_ && !dead_) widget_->update(R(r));
  });
}

void QtWindow::Paint(QWidget* target) {
  if (dead_ || !events_) return;
  QPainter p(target);
  QtPainterImpl painter(&p, target);
  events_->OnPaint(*this, painter);
}

void QtWindow::Destroy() {
  Ui([&] {
    if (dead_) return;
    if (events_ && !dialog_) events_->OnDestroy(*this);
    QWidget* w = widget_;
    MarkDead();
    if (w) {
      w->hide();
      w->deleteLater();
    }
  });
}

void QtWindow::TimerFired(std::uint32_t timerId) {
  if (dead_ || ended_ || !events_ || timers_.count(timerId) == 0) return;
  if (platform_->Gated()) {
    platform_->DeferTimer(serial_, timerId);
    return;
  }
  events_->OnTimer(*this, timerId);
}

void QtWindow::SetTimer(std::uint32_t timerId, std::uint32_t periodMs) {
  Ui([&] {
    if (dead_ || ended_ || !widget_) return;
    QTimer*& t = timers_[timerId];
    if (!t) {
      t = new QTimer();
      t->setTimerType(Qt::PreciseTimer);
      const std::uint64_t serial = serial_;
      QtPlatform* platform = platform_;
      QObject::connect(t, &QTimer::timeout, t, [platform, serial, timerId] {
        if (QtWindow* w = platform->WindowBySerial(serial)) w->TimerFired(timerId);
      });
    }
    // A period of 0 would fire without pause.
    t->start(static_cast<int>(std::clamp<std::uint32_t>(periodMs, 10, 0x7FFFFFFF)));
    t->setProperty("vantroPeriod", static_cast<uint>(periodMs));
  });
}

void QtWindow::KillTimer(std::uint32_t timerId) {
  Ui([&] {
    auto it = timers_.find(timerId);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
  });
}

bool QtWindow::TimerRunning(std::uint32_t timerId) const {
  return Ui([&] { return timers_.count(timerId) != 0; });
}

std::uint32_t QtWindow::TimerPeriod(std::uint32_t timerId) const {
  return Ui([&] {
    auto it = timers_.find(timerId);
    return it == timers_.end() ? 0u : it->second->property("vantroPeriod").toUInt();
  });
}

void QtWindow::PostCommand(ControlId id, std::uint32_t code) {
  const std::uint64_t serial = serial_;
  QtPlatform* platform = platform_;
  platform_->dispatcher().Post([platform, serial, id, code] {
    if (QtWindow* w = platform->WindowBySerial(serial)) w->DeliverCommand(id, code);
  });
}

void QtWindow::PostRightButtonUp() {
  const std::uint64_t serial = serial_;
  QtPlatform* platform = platform_;
  platform_->dispatcher().Post([platform, serial] {
    QtWindow* w = platform->WindowBySerial(serial);
    if (w && !w->ended() && w->events()) w->events()->OnRightButtonUp(*w);
  });
}

void QtWindow::SetSystemMenuEntries(const std::vector<MenuEntry>& entries) {
  // The desktop offers no way to extend a window's own menu; the entries are kept for readers.
  Ui([&] { systemMenu_ = entries; });
}

std::vector<MenuEntry> QtWindow::SystemMenuEntries() const { return Ui([&] { return systemMenu_; }); }

std::uint32_t QtWindow::PopupMenu(const std::vector<MenuEntry>& entries) {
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
    QObject::connect(&menu, &QMenu::triggered, &menu,
                     [&chosen](QAction* a) { chosen = a->data().toUInt(); });
    // The menu's right edge at the mouse.
    QPoint at = QCursor::pos();
    at.rx() -= menu.sizeHint().width();
    platform_->EnterModal();
    menu.exec(at);
    platform_->LeaveModal();
    return chosen;
  });
}

void QtWindow::EndDialog(int result) {
  Ui([&] {
    if (!dialog_ || ended_ || dead_) return;
    MarkEnded(result);
    for (auto& [id, t] : timers_) {
      t->stop();
      t->deleteLater();
    }
    timers_.clear();
    if (auto* d = qobject_cast<QDialog*>(widget_.data())) d->done(result);
  });
}

}  // namespace vantro::platform::qt
