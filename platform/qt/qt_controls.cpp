// The child controls of a Qt window, and the fonts and icons they show.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qt/qt_internal.h"

namespace vantro::platform::qt {

// Starts from the application's font and changes only what the request names. A serif request
// replaces the family, and any other keeps it and only hints at sans serif. A pixel height wins
// over a point size when both are given, and with neither above zero the desktop's size stays.
QFont FontOf(const FontSpec& desc) {
  // The desktop's font: its face always, its size where the caller names none.
  QFont f = QApplication::font();
  if (desc.serif) {
    f.setFamily(QStringLiteral("Times New Roman"));
    f.setStyleHint(QFont::Serif);
  } else {
    f.setStyleHint(QFont::SansSerif);
  }
  if (desc.pixelHeight > 0) {
    f.setPixelSize(desc.pixelHeight);
  } else if (desc.pointSize > 0) {
    f.setPointSize(desc.pointSize);
  }
  return f;
}

// The width is the average of the 52 letters, rounded to the nearest pixel: w / 26 is twice the
// average, and adding one before halving rounds it. A total of 390 gives 15, then 16 / 2 = 8 for
// an average of 7.5. Both results are at least 1, so a caller can divide by them.
void DialogBaseUnits(const QFont& font, int* avgCharWidth, int* lineHeight) {
  QFontMetrics fm(font);
  int w =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  *avgCharWidth = std::max(1, (w / 26 + 1) / 2);
  *lineHeight = std::max(1, fm.height());
}

namespace {

// The desktop's style, except that the left button sets a slider's position where it is pressed.
class JumpToClickStyle final : public QProxyStyle {
 public:
  // Answers this one hint itself and passes each other one to the base style, so the slider
  // otherwise looks and behaves as the desktop's do.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

// A slider that knows whether the mouse holds it: its moves then wait for the release.
class PositionSlider final : public QSlider {
 public:
  explicit PositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}
  bool held() const { return held_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    // Set before the base handler runs: a press on the groove moves the handle from inside that
    // handler, before the slider counts as down, and the move must already see held() as true. A
    // press of another button leaves it false.
    held_ = e->button() == Qt::LeftButton;
    QSlider::mousePressEvent(e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The base handler goes first, so that whatever it signals while letting go still finds the
    // slider held. Only then is the flag cleared.
    QSlider::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton) held_ = false;
  }

 private:
  bool held_ = false;
};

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
      // Holding an arrow repeats its clicked signal, so the number keeps stepping through Spin
      // until the button is let go.
      b->setAutoRepeat(true);
      // Clicking an arrow leaves the keyboard focus where it was, normally in the number field
      // beside it.
      b->setFocusPolicy(Qt::NoFocus);
      // With their size hints ignored the two buttons split the height evenly, however small the
      // rectangle is. Otherwise their preferred sizes would set a minimum for the pair.
      b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      layout->addWidget(b);
    }
  }
  QToolButton* up;
  QToolButton* down;
};

}  // namespace

// Finds the first entry with this id whose widget still exists, so of two controls with one id
// only the earlier is reached. The result is a place in controls_. Up-down controls keep such
// places for themselves and their fields, so entries must not be reordered or removed from the
// middle.
int QtWindow::IndexOf(ControlId id) const {
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i].id == id && controls_[i].widget) return static_cast<int>(i);
  return -1;
}

// The id lookup behind the control methods: null for a dead window, an unknown id or a widget
// already destroyed, which callers turn into a neutral result. The pointer leads into controls_,
// so it must not be kept across CreateControl, which may move the entries.
const ControlEntry* QtWindow::Entry(ControlId id) const {
  if (dead_) return nullptr;
  int i = IndexOf(id);
  return i < 0 ? nullptr : &controls_[static_cast<std::size_t>(i)];
}

ControlEntry* QtWindow::EntryMutable(ControlId id) { return const_cast<ControlEntry*>(Entry(id)); }

QWidget* QtWindow::ControlWidget(ControlId id) const {
  const ControlEntry* e = Entry(id);
  return e ? e->widget.data() : nullptr;
}

// A control without a font of its own takes the dialog's font when there is one, and a named font
// wins over it. This changes the text's size but does not measure it, so callers follow it with
// FitText.
void QtWindow::ApplyFont(ControlEntry& e) {
  if (!e.widget) return;
  bool isDefault = e.font == FontSpec{};
  e.widget->setFont(isDefault && hasDialogFont_ ? dialogFont_ : FontOf(e.font));
}

// Builds the widget for the kind and connects its signals, then applies what the kinds share:
// context menu, focus, geometry and state. The entry is stored only after that, and the font and
// the fit to the text come last because they work on the stored entry. Returns false, storing
// nothing, for a dead window or a kind that makes no widget.
bool QtWindow::CreateControl(const ControlSpec& desc) {
  return Ui([&] {
    if (dead_ || !widget_) return false;
    QWidget* parent = widget_;
    // Installed once, with the first control. Dialogs need no such filter because they grow around
    // their controls instead.
    if (controls_.empty() && !dialog_) WatchResize();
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
        // Inside a dialog Qt makes push buttons automatic defaults, so Enter would press whichever
        // had the focus. Turned off, Enter goes to the one marked kDefaultButton.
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
        // The clicked signal comes from the user and not from setChecked, so SetCheck sends no
        // command back to the program.
        QObject::connect(c, &QCheckBox::clicked, c, [self, id] {
          if (QtWindow* win = self()) win->DeliverCommand(id, kClicked);
        });
        w = c;
        break;
      }
      case ControlKind::Group: {
        auto* g = new QGroupBox(Q(desc.text), parent);
        // A group's frame surrounds other controls that are its siblings, not its children.
        // Letting the mouse through keeps it from taking clicks meant for a control that lies
        // beneath it.
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        w = g;
        break;
      }
      case ControlKind::Label: {
        auto* l = new QLabel(Q(desc.text), parent);
        l->setWordWrap(true);
        l->setAlignment(((desc.style & kCentred) ? Qt::AlignHCenter : Qt::AlignLeft) |
                        Qt::AlignTop);
        w = l;
        break;
      }
      case ControlKind::Field: {
        auto* f = new QLineEdit(Q(desc.text), parent);
        f->setReadOnly((desc.style & kEditable) == 0);
        f->setFrame((desc.style & kBorder) != 0);
        if (desc.style & kCentred) f->setAlignment(Qt::AlignHCenter);
        // Limits what can be typed to digits, with an empty field allowed. It does not filter
        // setText, so numbers written by the program, a minus sign included, still get through.
        if (desc.style & kNumberOnly)
          f->setValidator(
              new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
        if (f->isReadOnly()) {
          QPalette pal = f->palette();
          // Drawn on the window itself, so that a neighbour overlapping it never hides its text.
          pal.setColor(QPalette::Base,
                       f->hasFrame() ? pal.color(QPalette::Window) : Qt::transparent);
          f->setPalette(pal);
        }
        // A new text leaves the cursor at its end, and a text longer than the field would then
        // show its tail. At position 0 it shows its start.
        f->setCursorPosition(0);
        // textEdited is sent for typing and not for setText, so SetText and the arrows' WriteBuddy
        // cause no kEditChange.
        QObject::connect(f, &QLineEdit::textEdited, f, [self, id] {
          if (QtWindow* win = self()) win->DeliverCommand(id, kEditChange);
        });
        w = f;
        break;
      }
      case ControlKind::Combo: {
        auto* c = new QComboBox(parent);
        c->setEditable(false);
        // activated tells of a choice made by the user, even of the item already selected.
        // ComboSelect and ComboInsert do not raise it.
        QObject::connect(c, &QComboBox::activated, c, [self, id](int) {
          if (QtWindow* win = self()) win->DeliverCommand(id, kSelChange);
        });
        w = c;
        break;
      }
      case ControlKind::Trackbar: {
        auto* s = new PositionSlider(parent);
        s->setRange(0, 100);
        // A click on the groove puts the handle there at once (not a page step towards it).
        auto* jump = new JumpToClickStyle;
        // A widget does not take ownership of the style it is given. As the slider's child, the
        // style lives as long as the slider and is freed with it.
        jump->setParent(s);
        s->setStyle(jump);
        // Keys and the wheel move it a step and are told at once; the mouse is told where it let
        // go, so that a drag seeks once, not at every pixel.
        QObject::connect(s, &QSlider::actionTriggered, s, [self, id, s](int action) {
          // A wheel turn can also arrive as SliderMove, so the action alone does not tell it from
          // a drag: the move is dropped only while the mouse has the slider. A drag from 10 to 40
          // sends nothing on the way, then sliderReleased reports 40.
          if (action == QAbstractSlider::SliderMove && (s->isSliderDown() || s->held())) return;
          QtWindow* win = self();
          // sliderPosition is already the new place when this signal comes, while value() is still
          // the old one.
          if (win && win->Receives()) win->events()->OnSlider(*win, id, s->sliderPosition());
        });
        QObject::connect(s, &QSlider::sliderReleased, s, [self, id, s] {
          QtWindow* win = self();
          if (win && win->Receives()) win->events()->OnSlider(*win, id, s->sliderPosition());
        });
        w = s;
        break;
      }
      case ControlKind::UpDown: {
        auto* u = new UpDownWidget(parent);
        // The place this entry takes when it is pushed at the end, so nothing may be added to
        // controls_ before then. The handlers keep the number rather than a pointer, which a
        // growing list could leave dangling.
        const int index = static_cast<int>(controls_.size());
        QObject::connect(u->up, &QToolButton::clicked, u, [self, index] {
          if (QtWindow* win = self()) win->Spin(index, +1);
        });
        QObject::connect(u->down, &QToolButton::clicked, u, [self, index] {
          if (QtWindow* win = self()) win->Spin(index, -1);
        });
        // A field created immediately before becomes the number's display, and the arrows are cut
        // out of its right end. A field at x 10, 60 wide, with no width given for the arrows,
        // shrinks to 44 and the arrows stand at 54, 16 wide. With no such field they keep their
        // own rectangle and count in position alone.
        if (!controls_.empty() && controls_.back().kind == ControlKind::Field &&
            controls_.back().widget) {
          ControlEntry& field = controls_.back();
          int width = e.rect.w > 0 ? e.rect.w : 16;
          e.buddy = index - 1;
          field.rect.w = std::max(0, field.rect.w - width);
          field.widget->setGeometry(R(field.rect));
          e.rect = Rect{field.rect.x + field.rect.w, field.rect.y, width, field.rect.h};
          // The starting number comes from the text the field was created with, held within the
          // range the entry starts with.
          e.position = std::clamp(
              ParseControlNumber(S(static_cast<QLineEdit*>(field.widget.data())->text())),
              e.rangeMin, e.rangeMax);
          // The arrow keys in the field step the number, as the attached arrows do.
          struct ArrowFilter : QObject {
            std::function<void(int)> step;
            bool eventFilter(QObject*, QEvent* ev) override {
              if (ev->type() != QEvent::KeyPress) return false;
              auto* k = static_cast<QKeyEvent*>(ev);
              if (k->key() == Qt::Key_Up) {
                step(+1);
                // True ends the key's handling here, so that the field does not also act on it.
                // Other keys go on to the field.
                return true;
              }
              if (k->key() == Qt::Key_Down) {
                step(-1);
                return true;
              }
              return false;
            }
          };
          auto* af = new ArrowFilter();
          // Owned by the arrows, not by the field it watches: when they are destroyed the filter
          // goes with them, and Qt drops it from the field.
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
        // A double click is reported to the program instead of opening an editor in the cell.
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setWordWrap(false);
        t->horizontalHeader()->setHighlightSections(false);
        // The last column takes what the others leave; long paths lose their middle, and a
        // cell's tooltip gives its whole text.
        t->horizontalHeader()->setStretchLastSection(true);
        t->setTextElideMode(Qt::ElideMiddle);
        t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 4);
        QObject::connect(t, &QTableWidget::cellDoubleClicked, t, [self, id](int, int) {
          QtWindow* win = self();
          if (win && win->Receives()) win->events()->OnListDoubleClick(*win, id);
        });
        w = t;
        break;
      }
      case ControlKind::Icon: {
        auto* l = new QLabel(parent);
        e.iconText = std::string(desc.text);
        std::uint32_t icon = static_cast<std::uint32_t>(ParseControlNumber(e.iconText));
        QRect r = R(desc.rect);
        // The largest square that fits the rectangle, but never below 16 pixels: 32x20 gives 20,
        // and 10x10 gives 16.
        int side = std::max(16, std::min(r.width(), r.height()));
        l->setPixmap(ProgramIcon(icon).pixmap(side, side));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        w = l;
        break;
      }
      case ControlKind::Progress: {
        auto* b = new QProgressBar(parent);
        b->setRange(0, 100);
        b->setValue(0);
        b->setTextVisible(false);
        w = b;
        break;
      }
      case ControlKind::Rule: {
        auto* f = new QFrame(parent);
        // A line is just a frame filled with black, as long and as thick as its rectangle.
        f->setAutoFillBackground(true);
        QPalette pal = f->palette();
        pal.setColor(QPalette::Window, Qt::black);
        f->setPalette(pal);
        w = f;
        break;
      }
    }
    if (!w) return false;
    // A field is left out so that it keeps the line edit's own menu with copy and paste.
    if (desc.kind != ControlKind::Field) {
      // A right-click on a child reaches the window as a context-menu request for that child.
      w->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(w, &QWidget::customContextMenuRequested, w, [self, id](const QPoint&) {
        QtWindow* win = self();
        if (win && win->Receives()) win->events()->OnContextMenu(*win, id);
      });
    }
    // Without the tab-stop style a control can be focused by a click at most, and one that took no
    // focus still takes none. Fields and lists keep the policy their widget came with.
    if ((desc.style & kTabStop) == 0 && desc.kind != ControlKind::Field &&
        desc.kind != ControlKind::ListView)
      w->setFocusPolicy(w->focusPolicy() == Qt::NoFocus ? Qt::NoFocus : Qt::ClickFocus);
    e.widget = w;
    // Combo rectangles give the height of the open list; the closed box keeps its own height.
    QRect geometry = R(e.rect);
    // For a rectangle 120 high, a preferred height of 24 and text lines of 16, the closed box is
    // 24 high and the open list shows 120 / 18 = 6 items. The list always has room for at least
    // one.
    if (desc.kind == ControlKind::Combo) {
      auto* c = static_cast<QComboBox*>(w);
      int closed = std::min(geometry.height(), std::max(c->sizeHint().height(), 20));
      geometry.setHeight(closed);
      c->setMaxVisibleItems(std::max(1, e.rect.h / std::max(1, c->fontMetrics().height() + 2)));
    }
    w->setGeometry(geometry);
    w->setVisible((desc.style & kHidden) == 0);
    w->setEnabled((desc.style & kDisabled) == 0);
    // Stored before the fit, because FitText walks controls_ to widen centred neighbours and to
    // size the dialog. Visibility is set by now too, since a hidden control does not count towards
    // the dialog's size.
    controls_.push_back(std::move(e));
    ApplyFont(controls_.back());
    FitText(controls_.back());
    return true;
  });
}

bool QtWindow::HasControl(ControlId id) const {
  return Ui([&] { return Entry(id) != nullptr; });
}

// The casts rely on the entry's kind naming the class CreateControl made for it, so a new kind
// with a text needs its case here, in GetText and in ShownText.
void QtWindow::SetText(ControlId id, std::string_view text) {
  Ui([&] {
    ControlEntry* e = EntryMutable(id);
    if (!e) return;
    QString t = Q(text);
    switch (e->kind) {
      case ControlKind::Button:
      case ControlKind::Check: static_cast<QAbstractButton*>(e->widget.data())->setText(t); break;
      case ControlKind::Group: static_cast<QGroupBox*>(e->widget.data())->setTitle(t); break;
      case ControlKind::Label: static_cast<QLabel*>(e->widget.data())->setText(t); break;
      case ControlKind::Field: {
        auto* f = static_cast<QLineEdit*>(e->widget.data());
        f->setText(t);
        f->setCursorPosition(0);
        break;
      }
      case ControlKind::Icon: e->iconText = std::string(text); break;
      // A kind with no text to show, such as a slider or a list, keeps it as its widget's window
      // title, which is where GetText looks.
      default: e->widget->setWindowTitle(t); break;
    }
    // The fit starts again from the control's rectangle, so a shorter text also takes back the
    // room a longer one had been given.
    FitText(*e);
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
    if (e && e->kind == ControlKind::Check)
      static_cast<QCheckBox*>(e->widget.data())->setChecked(checked);
  });
}

bool QtWindow::IsChecked(ControlId id) const {
  return Ui([&] {
    const ControlEntry* e = Entry(id);
    return e && e->kind == ControlKind::Check &&
           static_cast<QCheckBox*>(e->widget.data())->isChecked();
  });
}

void QtWindow::ShowControl(ControlId id, bool visible) {
  Ui([&] {
    if (QWidget* w = ControlWidget(id)) {
      w->setVisible(visible);
      // Hidden controls are left out of the dialog's size, so one that appears may need more room.
      // Hiding one does not shrink the dialog again.
      if (visible && dialog_) FitDialog();
    }
  });
}

bool QtWindow::IsControlVisible(ControlId id) const {
  return Ui([&] {
    QWidget* w = ControlWidget(id);
    // Asks for the control's own setting: in a window not yet on screen isVisible() would be false
    // for every control, while isHidden() is true only for those hidden themselves.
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
    // Measured only up to the parent, so a control keeps its own answer while the whole window is
    // disabled.
    return w && w->isEnabledTo(w->parentWidget());
  });
}

void QtWindow::SetFont(ControlId id, const FontSpec& font) {
  Ui([&] {
    if (ControlEntry* e = EntryMutable(id)) {
      // The request is stored as given, so GetFont returns it unresolved, and a default FontSpec
      // puts the control back on the dialog's font.
      e->font = font;
      ApplyFont(*e);
      FitText(*e);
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

// Gives the place on screen, which may be larger than the rectangle asked for. Handing this result
// to MoveControl makes the grown size the new starting size, from which the control no longer
// shrinks.
Rect QtWindow::ControlRect(ControlId id) const {
  return Ui([&] {
    const ControlEntry* e = Entry(id);
    if (!e) return Rect{};
    // Where the widget stands, grown for its text; a combo's height is its open list's.
    const QRect g = e->widget->geometry();
    return Rect{g.x(), g.y(), g.width(), e->kind == ControlKind::Combo ? e->rect.h : g.height()};
  });
}

void QtWindow::MoveControl(ControlId id, const Rect& r) {
  Ui([&] {
    ControlEntry* e = EntryMutable(id);
    if (!e) return;
    // The rectangle asked for is remembered before any growth, because each later fit starts from
    // it.
    e->rect = r;
    QRect g = R(r);
    // The rectangle's height is that of the open list, so the closed box keeps its present height
    // unless the rectangle is lower still.
    if (e->kind == ControlKind::Combo) g.setHeight(std::min(g.height(), e->widget->height()));
    e->widget->setGeometry(g);
    FitText(*e);
  });
}

namespace {
// Null for a missing control and for one of another kind. The combo methods then do nothing or
// return -1, 0 or an empty text, and ListOf serves the list methods in the same way.
QComboBox* ComboOf(const ControlEntry* e) {
  return e && e->kind == ControlKind::Combo ? static_cast<QComboBox*>(e->widget.data()) : nullptr;
}
QTableWidget* ListOf(const ControlEntry* e) {
  return e && e->kind == ControlKind::ListView ? static_cast<QTableWidget*>(e->widget.data())
                                               : nullptr;
}
}  // namespace

void QtWindow::ComboInsert(ControlId id, int index, std::string_view text) {
  Ui([&] {
    QComboBox* c = ComboOf(Entry(id));
    if (!c) return;
    // Inserting into an empty box would select the new item: a drop-down list starts with none.
    int keep = c->currentIndex();
    // A negative index or one past the end appends.
    int at = index < 0 || index > c->count() ? c->count() : index;
    QSignalBlocker block(c);
    c->insertItem(at, Q(text));
    // Keeps the same item selected, not the same index. With item 1 selected, an insertion at 0
    // moves the selection to 2, while one at 2 leaves it at 1.
    c->setCurrentIndex(keep < 0 ? -1 : (keep >= at ? keep + 1 : keep));
    // The box is as wide as its widest item, so each new item may widen it.
    if (ControlEntry* e = EntryMutable(id)) FitText(*e);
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
      // An index outside the list clears the selection rather than being moved to the nearest
      // item.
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

// The field's text counts before the stored position, since the user may have typed a number since
// the last step. The result is held within the range but not written back: with a range of 0 to
// 10, a typed 25 reads as 10 while the field still shows 25.
int QtWindow::BuddyNumber(const ControlEntry& e) const {
  if (e.buddy < 0) return e.position;
  const ControlEntry& f = controls_[static_cast<std::size_t>(e.buddy)];
  if (!f.widget) return e.position;
  return std::clamp(ParseControlNumber(S(static_cast<QLineEdit*>(f.widget.data())->text())),
                    e.rangeMin, e.rangeMax);
}

// Shows the stored position in the field. Since setText raises no textEdited, the program gets no
// kEditChange for it.
void QtWindow::WriteBuddy(ControlEntry& e) {
  if (e.buddy < 0) return;
  ControlEntry& f = controls_[static_cast<std::size_t>(e.buddy)];
  if (f.widget) static_cast<QLineEdit*>(f.widget.data())->setText(QString::number(e.position));
}

// One step from an arrow button or an arrow key. It starts from the number in the field, so a
// typed 7 goes to 8 whatever was stored before. At the end of the range the number stays, but the
// command is still sent.
void QtWindow::Spin(int index, int steps) {
  if (dead_ || index < 0 || index >= static_cast<int>(controls_.size())) return;
  ControlEntry& e = controls_[static_cast<std::size_t>(index)];
  if (!e.widget || !e.widget->isEnabled()) return;
  e.position = std::clamp(BuddyNumber(e) + steps, e.rangeMin, e.rangeMax);
  WriteBuddy(e);
  // Sent last, when the position and the field both hold the new number and nothing here needs the
  // entry any more, so the handler can read or change the controls.
  DeliverCommand(e.id, kSpinChange);
}

void QtWindow::SetRange(ControlId id, int min, int max) {
  Ui([&] {
    ControlEntry* e = EntryMutable(id);
    if (!e) return;
    // Bounds given in the wrong order are swapped, because std::clamp needs the lower one first. A
    // position outside the new range moves to its nearer end: 50 in a range of 0 to 30 becomes 30.
    e->rangeMin = std::min(min, max);
    e->rangeMax = std::max(min, max);
    e->position = std::clamp(e->position, e->rangeMin, e->rangeMax);
    if (e->kind == ControlKind::Trackbar) {
      auto* s = static_cast<QSlider*>(e->widget.data());
      // Shrinking the range can move the slider's value. Blocking its signals keeps that from
      // being told as a change.
      QSignalBlocker block(s);
      s->setRange(e->rangeMin, e->rangeMax);
    } else if (e->kind == ControlKind::Progress) {
      static_cast<QProgressBar*>(e->widget.data())->setRange(e->rangeMin, e->rangeMax);
    }
  });
}

void QtWindow::SetPosition(ControlId id, int position) {
  Ui([&] {
    ControlEntry* e = EntryMutable(id);
    if (!e) return;
    if (e->kind == ControlKind::Trackbar) {
      auto* s = static_cast<QSlider*>(e->widget.data());
      // The handle the user holds stays under the mouse.
      if (s->isSliderDown()) {
        // Only the entry takes the new number. The slider is left alone, so GetPosition still
        // gives the place of the handle, and the release reports where the user put it.
        e->position = std::clamp(position, s->minimum(), s->maximum());
        return;
      }
      QSignalBlocker block(s);
      s->setValue(position);
      // Read back because the slider holds the value within its own range.
      e->position = s->value();
    } else {
      e->position = std::clamp(position, e->rangeMin, e->rangeMax);
      // The field must follow the number, since GetPosition reads an up-down control from its
      // field.
      if (e->kind == ControlKind::UpDown) WriteBuddy(*e);
      if (e->kind == ControlKind::Progress)
        static_cast<QProgressBar*>(e->widget.data())->setValue(e->position);
    }
  });
}

int QtWindow::GetPosition(ControlId id) const {
  return Ui([&] {
    const ControlEntry* e = Entry(id);
    if (!e) return 0;
    if (e->kind == ControlKind::Trackbar)
      return static_cast<QSlider*>(e->widget.data())->sliderPosition();
    if (e->kind == ControlKind::UpDown) return BuddyNumber(*e);
    return e->position;
  });
}

void QtWindow::ListAddColumn(ControlId id, int column, std::string_view title, int width) {
  Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (!t) return;
    // A negative column or one past the end is added as the last.
    int at = column < 0 || column > t->columnCount() ? t->columnCount() : column;
    t->insertColumn(at);
    t->setHorizontalHeaderItem(at, new QTableWidgetItem(Q(title)));
    // Never narrower than its title.
    const int title_width = t->horizontalHeader()->fontMetrics().horizontalAdvance(Q(title)) + 12;
    // A title 50 pixels wide needs 62 with its padding, so a requested width of 40 becomes 62.
    // UnfitTexts checks columns with the same 12 pixels, so the two must change together.
    t->setColumnWidth(at, std::max({0, width, title_width}));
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
    if (!t || column < 0 || column >= t->columnCount() || !t->horizontalHeaderItem(column))
      return {};
    return S(t->horizontalHeaderItem(column)->text());
  });
}

namespace {
// Without the editable flag a cell can be selected but not changed. The table takes ownership when
// the item is set, and frees the item it replaces.
QTableWidgetItem* CellItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setToolTip(text);  // the whole text when the column cuts it
  return item;
}
}  // namespace

// Returns the row the text went to, which for a negative or too large row is the new last one, or
// -1 when there is no such list.
int QtWindow::ListInsertRow(ControlId id, int row, std::string_view firstCell) {
  return Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (!t) return -1;
    int at = row < 0 || row > t->rowCount() ? t->rowCount() : row;
    t->insertRow(at);
    // A cell needs a column to stand in, so a list that has none yet is given one.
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
    if (!t || row < 0 || row >= t->rowCount() || column < 0 || column >= t->columnCount())
      return {};
    QTableWidgetItem* item = t->item(row, column);
    // A cell that was never set has no item, and reads as empty.
    return item ? S(item->text()) : std::string();
  });
}

void QtWindow::ListDeleteRow(ControlId id, int row) {
  Ui([&] {
    QTableWidget* t = ListOf(Entry(id));
    if (!t || row < 0 || row >= t->rowCount()) return;
    // Asked before the removal, because afterwards the same number names the row that moved up.
    // When another row was selected, its selection is left as it is.
    bool wasSelected = t->selectionModel()->isRowSelected(row, QModelIndex());
    t->removeRow(row);
    // The view would move the selection to a neighbour; a deleted row leaves none.
    if (wasSelected) t->clearSelection();
  });
}

void QtWindow::ListClear(ControlId id) {
  Ui([&] {
    // Removes the rows and keeps the columns with their titles and widths.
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

namespace {

// The text that takes up room on screen, for measuring. Kinds without one give an empty string,
// which UnfitTexts also uses to leave them out of its edge check.
QString ShownText(const QWidget* w, ControlKind kind) {
  switch (kind) {
    case ControlKind::Button:
    case ControlKind::Check: return static_cast<const QAbstractButton*>(w)->text();
    case ControlKind::Group: return static_cast<const QGroupBox*>(w)->title();
    case ControlKind::Label: return static_cast<const QLabel*>(w)->text();
    case ControlKind::Field: return static_cast<const QLineEdit*>(w)->text();
    case ControlKind::Combo: return static_cast<const QComboBox*>(w)->currentText();
    default: return {};
  }
}

// A wrapping label breaks its lines at white space, so it can be no narrower than its widest word.
// An empty text gives 0.
int LongestWord(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  for (const QString& word :
       text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    widest = std::max(widest, fm.horizontalAdvance(word));
  return widest;
}

}  // namespace

// The size at which the widget shows its whole text, and never less than its present size. A
// caller that wants the need from a given size must resize the widget to it first, as FitText
// does.
QSize TextNeed(const QWidget* w, ControlKind kind, std::uint32_t style) {
  const QSize have = w->size();
  const QString text = ShownText(w, kind);
  const QFontMetrics fm = w->fontMetrics();
  const int line = fm.height();
  const QStyle* st = w->style();
  switch (kind) {
    case ControlKind::Button: {
      if (text.isEmpty()) return have;
      int margin = st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
      // A button of 50x14 with a text 60 wide, a margin of 6 and a line of 16 needs 70x20.
      return {std::max(have.width(), fm.horizontalAdvance(text) + margin + 4),
              std::max(have.height(), line + 4)};
    }
    case ControlKind::Check: {
      int indicator = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
      int spacing = st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
      // The box alone when there is no text, else the box, the style's gap and the text with two
      // pixels to spare.
      int width = indicator + (text.isEmpty() ? 0 : spacing + fm.horizontalAdvance(text) + 2);
      int height = std::max(st->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, w), line) + 2;
      return {std::max(have.width(), width), std::max(have.height(), height)};
    }
    case ControlKind::Group:
      if (text.isEmpty()) return have;
      return {std::max(have.width(), fm.horizontalAdvance(text) + 16),
              std::max(have.height(), line + 4)};
    case ControlKind::Label: {
      if (text.isEmpty()) return have;
      // With a line of 16 pixels, a label 31 high counts as one line and one 32 high as wrapping.
      auto* l = static_cast<const QLabel*>(w);
      // A label of one line stays one line, wider; a taller one wraps within its width.
      if (have.height() < 2 * line)
        return {std::max(have.width(), fm.horizontalAdvance(text) + 2 * l->margin() + 1),
                std::max(have.height(), line)};
      // The width is settled first, since the height of wrapped text depends on it.
      int width = std::max(have.width(), LongestWord(fm, text) + 2 * l->margin() + 1);
      return {width, std::max(have.height(), l->heightForWidth(width))};
    }
    case ControlKind::Field: {
      auto* f = static_cast<const QLineEdit*>(w);
      int frame = f->hasFrame() ? 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w) : 0;
      // A field the user types into scrolls its text, and so does a path, shown from its
      // start: only their height must hold a line.
      const bool scrolls = (style & kEditable) || text.contains(QLatin1Char('/'));
      int width = scrolls || text.isEmpty()
                      ? have.width()
                      : std::max(have.width(), fm.horizontalAdvance(text) + 4 + frame + 2);
      return {width, std::max(have.height(), line + 2 + frame)};
    }
    case ControlKind::Combo: {
      auto* c = static_cast<const QComboBox*>(w);
      int widest = 0;
      // All items are measured, not just the current one, so the box needs no new width when
      // another is chosen.
      for (int i = 0; i < c->count(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(c->itemText(i)));
      int arrow = st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w);
      return {std::max(have.width(), widest + arrow + 12), std::max(have.height(), line + 4)};
    }
    default: return have;
  }
}

// Lists the visible controls whose text is cut or runs out of the window, one line for each
// finding, and is empty when all fits or the window has no widget. It measures with the same
// TextNeed as FitText, so it reports what the fit could not provide. It changes nothing.
std::vector<std::string> UnfitTexts(const QtWindow& window) {
  std::vector<std::string> unfit;
  const QWidget* top = window.widget();
  if (!top) return unfit;
  const QRect client = top->rect();
  for (const ControlEntry& e : window.controls()) {
    const QWidget* w = e.widget.data();
    if (!w || w->isHidden()) continue;
    auto name = [&](const std::string& what) {
      return "control " + std::to_string(e.id) + " \"" + S(ShownText(w, e.kind)) + "\": " + what;
    };
    QSize need = TextNeed(w, e.kind, e.style);
    // TextNeed never returns less than the present size, so a larger result means the text does
    // not fit.
    if (need.width() > w->width() || need.height() > w->height())
      unfit.push_back(name("needs " + std::to_string(need.width()) + "x" +
                           std::to_string(need.height()) + ", has " + std::to_string(w->width()) +
                           "x" + std::to_string(w->height())));
    // Only growth for the text counts: where the layout itself places a control beyond this
    // size of the window (the mini window), the window shows it when it is larger.
    if (!ShownText(w, e.kind).isEmpty() && client.contains(R(e.rect)) &&
        !client.contains(w->geometry()))
      unfit.push_back(name("runs past the window's edge"));
    if (e.kind == ControlKind::ListView) {
      auto* t = static_cast<const QTableWidget*>(w);
      const QFontMetrics hm = t->horizontalHeader()->fontMetrics();
      for (int c = 0; c < t->columnCount(); ++c) {
        const QTableWidgetItem* head = t->horizontalHeaderItem(c);
        if (!head || t->isColumnHidden(c)) continue;
        int needed = hm.horizontalAdvance(head->text()) + 12;
        if (t->columnWidth(c) < needed)
          unfit.push_back("list " + std::to_string(e.id) + " column \"" + S(head->text()) +
                          "\": needs " + std::to_string(needed) + ", has " +
                          std::to_string(t->columnWidth(c)));
      }
    }
  }
  return unfit;
}

// Sizes a control for its text, starting each time from the rectangle asked for and leaving that
// rectangle unchanged, so repeated calls do not add up. The width comes first, then the height,
// then the move back from the window's right edge. Kinds without a text keep the geometry they
// have.
void QtWindow::FitText(ControlEntry& e) {
  QWidget* w = e.widget.data();
  if (!w) return;
  QRect g = R(e.rect);
  // A combo's rectangle holds the height of the open list, so the closed box's own height is used
  // instead.
  if (e.kind == ControlKind::Combo) g.setHeight(w->height());
  if (e.kind != ControlKind::Button && e.kind != ControlKind::Check &&
      e.kind != ControlKind::Group && e.kind != ControlKind::Label &&
      e.kind != ControlKind::Field && e.kind != ControlKind::Combo)
    return;
  // Measured at the rectangle's own size: a control only ever grows from it.
  w->resize(g.size());
  QSize need = TextNeed(w, e.kind, e.style);
  if (need.width() > g.width()) {
    // Grows to the right. Centred texts that stand in one column (the lines of a message) widen
    // together, so that they stay centred on one line.
    g.setWidth(need.width());
    // Two centred labels at x 20, both 100 wide, of which one needs 140, both become 140 wide and
    // so share one middle. Only labels or fields with exactly the same left edge and width in
    // their rectangles count as one column, and none is made narrower.
    if (e.style & kCentred) {
      for (ControlEntry& other : controls_) {
        if (&other == &e || !other.widget || !(other.style & kCentred) ||
            other.rect.x != e.rect.x || other.rect.w != e.rect.w)
          continue;
        QRect og = other.widget->geometry();
        if (og.width() < g.width()) {
          og.setWidth(g.width());
          other.widget->setGeometry(og);
        }
      }
    }
  }
  if (need.height() > g.height()) {
    // A field at y 40, 14 high, that needs 20 moves up by 3 and spans 37 to 57. It is not moved
    // above the window's top.
    int extra = need.height() - g.height();
    // One-line controls keep their middle; a wrapping label grows downwards.
    if (e.kind != ControlKind::Label && e.kind != ControlKind::Group)
      g.moveTop(std::max(0, g.y() - extra / 2));
    g.setHeight(need.height());
  }
  // The main window does not grow for a text: a control its rectangle kept inside grows
  // leftwards from the right edge instead of past it.
  const QRect asked = R(e.rect);
  // In a window 300 wide, a control at x 240 and 50 wide that needs 80 would end at 320, so it
  // moves to x 220. One whose rectangle already reaches past the edge is left where the layout put
  // it.
  if (!dialog_ && widget_ && asked.right() < widget_->width() && g.right() >= widget_->width())
    g.moveRight(widget_->width() - 1);
  w->setGeometry(g);
  if (dialog_) FitDialog();
}

// Refits all controls whenever the window changes size. The filter is a child of the window's
// widget and dies with it, and it finds the window by serial, so a late event for a closed one
// does nothing.
void QtWindow::WatchResize() {
  // A control kept off the right edge at one size of the window may grow at another.
  struct ResizeFilter : QObject {
    std::function<void()> refit;
    bool eventFilter(QObject*, QEvent* ev) override {
      if (ev->type() == QEvent::Resize) refit();
      // Only watches: the widget still handles the event itself.
      return false;
    }
  };
  auto* f = new ResizeFilter();
  f->setParent(widget_);
  const std::uint64_t serial = serial_;
  QtPlatform* platform = platform_;
  f->refit = [platform, serial] {
    if (QtWindow* win = platform->WindowBySerial(serial)) win->FitAll();
  };
  widget_->installEventFilter(f);
}

void QtWindow::FitAll() {
  for (ControlEntry& e : controls_) FitText(e);
}

// Grows a dialog until its visible controls fit with 4 pixels to spare, and never shrinks it. A
// control at x 200 and 100 wide asks for a width of 304. The 1 is added because QRect's right and
// bottom are the last pixel inside. Does nothing for a window that is not a dialog.
void QtWindow::FitDialog() {
  auto* d = qobject_cast<QDialog*>(widget_.data());
  if (!d) return;
  QRect all;
  for (const ControlEntry& e : controls_)
    if (e.widget && !e.widget->isHidden()) all |= e.widget->geometry();
  int w = std::max(d->width(), all.right() + 1 + 4);
  int h = std::max(d->height(), all.bottom() + 1 + 4);
  // The size is fixed, so the user cannot change it, and it is set only when it differs from the
  // present one.
  if (w != d->width() || h != d->height()) d->setFixedSize(w, h);
}

}  // namespace vantro::platform::qt
