// The child controls of a headless window, and the font metrics its dialog units follow.
#include <algorithm>
#include <string>

#include "platform/headless/headless_internal.h"

namespace vantro::platform::headless {

// Keeps a headless window's controls as plain records in controls_ and lets the program create,
// read and change them. An id leads through IndexOf to a position in that vector; setters go
// through FindMutable, which finds nothing once the window is destroyed, while getters test
// destroyed_ themselves and fall back to an empty, false, zero or -1 result. Changes made here
// send no events, unlike the user actions that work on the same records. focus_ and an up-down's
// buddy are positions in controls_, so they hold only while the controls keep their order.
bool Focusable(const Control& c) {
  switch (c.kind) {
    case ControlKind::Button:
    case ControlKind::Check:
    case ControlKind::Combo:
    case ControlKind::Trackbar:
    case ControlKind::ListView: return true;
    case ControlKind::Field: return (c.style & kEditable) != 0;
    default: return false;
  }
}

// A pixel height wins over a point size; with neither, the default FontMetrics comes back.
// RunDialog scales a whole template by the result.
FontMetrics MetricsOf(const FontSpec& font) {
  int h = font.pixelHeight;
  // Points become pixels at 4/3, rounded to nearest: 8 points give (32 + 1) / 3 = 11.
  if (h <= 0 && font.pointSize > 0) h = (font.pointSize * 4 + 1) / 3;
  if (h <= 0) return FontMetrics{};
  // Width follows height at 6 to 13, rounded: height 13 gives 84 / 13 = 6 and height 16 gives 102
  // / 13 = 7. The floor of 1 matters for a height of 1, which would otherwise give 0.
  return FontMetrics{std::max(1, (h * 6 + 6) / 13), h};
}

// A linear search in creation order, so of two controls sharing an id the first one answers. It
// doesn't look at destroyed_.
int HeadlessWindow::IndexOf(ControlId id) const {
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (controls_[i].id == id) return static_cast<int>(i);
  return -1;
}

// Ignores destroyed_, so a caller has to test that first. The pointer goes stale when controls_
// grows.
const Control* HeadlessWindow::Find(ControlId id) const {
  int i = IndexOf(id);
  return i < 0 ? nullptr : &controls_[static_cast<std::size_t>(i)];
}

// The destroyed_ test here is what turns setters on a dead window into no-ops.
Control* HeadlessWindow::FindMutable(ControlId id) {
  if (destroyed_) return nullptr;
  int i = IndexOf(id);
  return i < 0 ? nullptr : &controls_[static_cast<std::size_t>(i)];
}

// Ids aren't checked for duplicates; false means only that the window is already destroyed.
bool HeadlessWindow::CreateControl(const ControlSpec& desc) {
  return Ui([&] {
    if (destroyed_) return false;
    Control c;
    c.id = desc.id;
    c.kind = desc.kind;
    c.text = std::string(desc.text);
    c.rect = desc.rect;
    c.style = desc.style;
    c.visible = (desc.style & kHidden) == 0;
    c.enabled = (desc.style & kDisabled) == 0;
    if (c.kind == ControlKind::UpDown) {
      c.rangeMin = 0;
      c.rangeMax = 100;
      // An up-down attaches to the control created just before it, and only if that is a field, so
      // creation order decides the pairing. Otherwise it stays without a buddy and keeps its own
      // rectangle.
      if (!controls_.empty() && controls_.back().kind == ControlKind::Field) {
        Control& field = controls_.back();
        int w = c.rect.w > 0 ? c.rect.w : 16;
        // Taken before the push_back below, so size() - 1 is the field's position, not the
        // up-down's.
        c.buddy = static_cast<int>(controls_.size()) - 1;
        // The up-down is carved out of the field's right end: a field at x 10, width 50, with an
        // up-down of no width shrinks to 34, and the up-down sits at x 44, width 16.
        field.rect.w = std::max(0, field.rect.w - w);
        c.rect = Rect{field.rect.x + field.rect.w, field.rect.y, w, field.rect.h};
        // The starting position comes from the field's text, so a field holding 250 starts the
        // up-down at 100.
        c.position = std::clamp(ParseControlNumber(field.text), c.rangeMin, c.rangeMax);
      }
    }
    controls_.push_back(std::move(c));
    return true;
  });
}

bool HeadlessWindow::HasControl(ControlId id) const {
  return Ui([&] { return !destroyed_ && IndexOf(id) >= 0; });
}

void HeadlessWindow::SetText(ControlId id, std::string_view text) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->text = std::string(text);
  });
}

std::string HeadlessWindow::GetText(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->text : std::string();
  });
}

void HeadlessWindow::SetCheck(ControlId id, bool checked) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->checked = checked;
  });
}

bool HeadlessWindow::IsChecked(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c != nullptr && c->checked;
  });
}

void HeadlessWindow::ShowControl(ControlId id, bool visible) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->visible = visible;
  });
}

bool HeadlessWindow::IsControlVisible(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c != nullptr && c->visible;
  });
}

void HeadlessWindow::EnableControl(ControlId id, bool enabled) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->enabled = enabled;
  });
}

bool HeadlessWindow::IsControlEnabled(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c != nullptr && c->enabled;
  });
}

void HeadlessWindow::SetFont(ControlId id, const FontSpec& font) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->font = font;
  });
}

FontSpec HeadlessWindow::GetFont(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->font : FontSpec{};
  });
}

void HeadlessWindow::SetTooltip(ControlId id, std::string_view text) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->tooltip = std::string(text);
  });
}

std::string HeadlessWindow::GetTooltip(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->tooltip : std::string();
  });
}

// An unknown id leaves the focus where it was.
void HeadlessWindow::SetFocus(ControlId id) {
  Ui([&] {
    if (destroyed_) return;
    int i = IndexOf(id);
    if (i >= 0) focus_ = i;
  });
}

// Gives 0 when nothing has the focus.
ControlId HeadlessWindow::Focus() const {
  return focus_ < 0 ? 0 : controls_[static_cast<std::size_t>(focus_)].id;
}

Rect HeadlessWindow::ControlRect(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->rect : Rect{};
  });
}

void HeadlessWindow::MoveControl(ControlId id, const Rect& r) {
  Ui([&] {
    if (Control* c = FindMutable(id)) c->rect = r;
  });
}

// A negative or too large index appends: index 7 in a list of three inserts at 3.
void HeadlessWindow::ComboInsert(ControlId id, int index, std::string_view text) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    auto& items = c->items;
    std::size_t at = (index < 0 || static_cast<std::size_t>(index) > items.size())
                         ? items.size()
                         : static_cast<std::size_t>(index);
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::string(text));
    // Keeps the same item selected when one goes in at or before it: with selection 1, inserting
    // at 0 moves it to 2, inserting at 2 leaves it. A selection of -1 is never moved.
    if (c->selection >= static_cast<int>(at)) ++c->selection;
  });
}

void HeadlessWindow::ComboReset(ControlId id) {
  Ui([&] {
    if (Control* c = FindMutable(id)) {
      c->items.clear();
      c->selection = -1;
    }
  });
}

void HeadlessWindow::ComboSelect(ControlId id, int index) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    // An index out of range clears the selection instead of keeping the old one.
    c->selection = (index >= 0 && index < static_cast<int>(c->items.size())) ? index : -1;
  });
}

int HeadlessWindow::ComboSelection(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->selection : -1;
  });
}

int HeadlessWindow::ComboCount(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? static_cast<int>(c->items.size()) : 0;
  });
}

std::string HeadlessWindow::ComboItem(ControlId id, int index) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size())) return std::string();
    return c->items[static_cast<std::size_t>(index)];
  });
}

// Copies the stored position into the buddy's text. The index must be a valid one in controls_; an
// up-down without a buddy is left alone.
void HeadlessWindow::WriteBuddy(int upDownIndex) {
  Control& ud = controls_[static_cast<std::size_t>(upDownIndex)];
  if (ud.buddy >= 0)
    controls_[static_cast<std::size_t>(ud.buddy)].text = std::to_string(ud.position);
}

// The bounds may come in either order: (10, 0) is stored as 0 to 10, and a position of 50 then
// becomes 10. The buddy's text isn't rewritten here.
void HeadlessWindow::SetRange(ControlId id, int min, int max) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    c->rangeMin = std::min(min, max);
    c->rangeMax = std::max(min, max);
    c->position = std::clamp(c->position, c->rangeMin, c->rangeMax);
  });
}

void HeadlessWindow::SetPosition(ControlId id, int position) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    c->position = std::clamp(position, c->rangeMin, c->rangeMax);
    // GetPosition reads an up-down's value back from the buddy's text, so without this write the
    // new position wouldn't be seen.
    if (c->kind == ControlKind::UpDown) WriteBuddy(IndexOf(id));
  });
}

int HeadlessWindow::GetPosition(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    if (!c) return 0;
    // The field's text is the truth for a paired up-down, because the user may have typed into it
    // since the last SetPosition. With a range of 0 to 100, a typed 250 reads as 100; neither the
    // text nor the stored position changes.
    if (c->kind == ControlKind::UpDown && c->buddy >= 0)
      return std::clamp(ParseControlNumber(controls_[static_cast<std::size_t>(c->buddy)].text),
                        c->rangeMin, c->rangeMax);
    return c->position;
  });
}

// A column number out of range appends, as in ComboInsert.
void HeadlessWindow::ListAddColumn(ControlId id, int column, std::string_view title, int width) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    auto& cols = c->columns;
    std::size_t at = (column < 0 || static_cast<std::size_t>(column) > cols.size())
                         ? cols.size()
                         : static_cast<std::size_t>(column);
    cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(at), Column{std::string(title), width});
    // Existing cells must shift with their columns: inserting at 1 turns a row of x, y into x,
    // empty, y. Rows that don't reach the new column are left short, which ListCell reads as
    // empty.
    for (auto& row : c->rows)
      if (row.size() >= at)
        row.insert(row.begin() + static_cast<std::ptrdiff_t>(at), std::string());
  });
}

int HeadlessWindow::ListColumnWidth(ControlId id, int column) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    if (!c || column < 0 || column >= static_cast<int>(c->columns.size())) return 0;
    return c->columns[static_cast<std::size_t>(column)].width;
  });
}

std::string HeadlessWindow::ListColumnTitle(ControlId id, int column) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    if (!c || column < 0 || column >= static_cast<int>(c->columns.size())) return std::string();
    return c->columns[static_cast<std::size_t>(column)].title;
  });
}

// Returns where the row really went, which differs from the request when that was out of range, or
// -1 when there is no such control.
int HeadlessWindow::ListInsertRow(ControlId id, int row, std::string_view firstCell) {
  return Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return -1;
    auto& rows = c->rows;
    std::size_t at = (row < 0 || static_cast<std::size_t>(row) > rows.size())
                         ? rows.size()
                         : static_cast<std::size_t>(row);
    // At least one cell, even before any column exists, so that cells[0] below is valid.
    std::vector<std::string> cells(std::max<std::size_t>(1, c->columns.size()));
    cells[0] = std::string(firstCell);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(cells));
    // The selection stays on the same row when a new one pushes it down.
    if (c->selectedRow >= static_cast<int>(at)) ++c->selectedRow;
    return static_cast<int>(at);
  });
}

// Bad rows and columns are ignored. Column 0 is accepted even in a list without columns, matching
// the single cell ListInsertRow gives such rows.
void HeadlessWindow::ListSetCell(ControlId id, int row, int column, std::string_view text) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c || row < 0 || row >= static_cast<int>(c->rows.size()) || column < 0) return;
    auto& cells = c->rows[static_cast<std::size_t>(row)];
    std::size_t limit = std::max<std::size_t>(1, c->columns.size());
    if (static_cast<std::size_t>(column) >= limit) return;
    // Widens a short row to the full column count before writing, so the index below is in range.
    if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(limit);
    cells[static_cast<std::size_t>(column)] = std::string(text);
  });
}

std::string HeadlessWindow::ListCell(ControlId id, int row, int column) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    if (!c || row < 0 || row >= static_cast<int>(c->rows.size()) || column < 0)
      return std::string();
    const auto& cells = c->rows[static_cast<std::size_t>(row)];
    if (static_cast<std::size_t>(column) >= cells.size()) return std::string();
    return cells[static_cast<std::size_t>(column)];
  });
}

void HeadlessWindow::ListDeleteRow(ControlId id, int row) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c || row < 0 || row >= static_cast<int>(c->rows.size())) return;
    c->rows.erase(c->rows.begin() + row);
    // Deleting the selected row clears the selection; deleting one above it moves it up, so
    // selection 3 becomes 2 when row 1 goes.
    if (c->selectedRow == row)
      c->selectedRow = -1;
    else if (c->selectedRow > row)
      --c->selectedRow;
  });
}

void HeadlessWindow::ListClear(ControlId id) {
  Ui([&] {
    if (Control* c = FindMutable(id)) {
      c->rows.clear();
      c->selectedRow = -1;
    }
  });
}

int HeadlessWindow::ListRowCount(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? static_cast<int>(c->rows.size()) : 0;
  });
}

int HeadlessWindow::ListSelectedRow(ControlId id) const {
  return Ui([&] {
    const Control* c = destroyed_ ? nullptr : Find(id);
    return c ? c->selectedRow : -1;
  });
}

void HeadlessWindow::ListSelectRow(ControlId id, int row) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (!c) return;
    c->selectedRow = (row >= 0 && row < static_cast<int>(c->rows.size())) ? row : -1;
  });
}

// Nothing scrolls; the last valid row asked for is just remembered.
void HeadlessWindow::ListEnsureVisible(ControlId id, int row) {
  Ui([&] {
    Control* c = FindMutable(id);
    if (c && row >= 0 && row < static_cast<int>(c->rows.size())) c->ensuredVisibleRow = row;
  });
}

}  // namespace vantro::platform::headless
