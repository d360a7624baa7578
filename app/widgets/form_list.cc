// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/widgets/form_list.h"

#include <gtkmm/bin.h>

#include <algorithm>

#include "app/widgets/kit/control_name.h"

namespace pelmora {
namespace {

// Gives its child the width that is left after the side padding, at the padded position; GTK 3
// has no container that limits a child's width and centres it.
class PaddedColumn : public Gtk::Bin {
 public:
  explicit PaddedColumn(std::optional<int> maxContentWidth) : _max(maxContentWidth) {
    set_has_window(false);
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
  }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = 2 * FormList::padding;
    if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
      int childMin = 0;
      int childNat = 0;
      child->get_preferred_width(childMin, childNat);
      minimum += childMin;
      natural += _max ? std::min(childNat, *_max) : childNat;
    }
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    minimum = natural = 2 * FormList::padding;
    if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
      int childMin = 0;
      int childNat = 0;
      child->get_preferred_height_for_width(_contentWidth(width), childMin, childNat);
      minimum += childMin;
      natural += childNat;
    }
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    int width = 0;
    int unused = 0;
    get_preferred_width_vfunc(width, unused);
    get_preferred_height_for_width_vfunc(width, minimum, natural);
  }
  void get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const override {
    get_preferred_width_vfunc(minimum, natural);
  }
  void on_size_allocate(Gtk::Allocation& allocation) override {
    set_allocation(allocation);
    Gtk::Widget* child = get_child();
    if (!child || !child->get_visible()) return;
    const int side = FormList::sidePadding(allocation.get_width(), _max);
    Gtk::Allocation inner(allocation.get_x() + side, allocation.get_y() + FormList::padding,
                          _contentWidth(allocation.get_width()),
                          std::max(1, allocation.get_height() - 2 * FormList::padding));
    child->size_allocate(inner);
  }

 private:
  int _contentWidth(int width) const {
    return std::max(1, width - 2 * FormList::sidePadding(width, _max));
  }
  std::optional<int> _max;
};

}  // namespace

int FormList::sidePadding(int available, std::optional<int> maxContentWidth) {
  if (!maxContentWidth) return padding;
  return std::max(padding, (available - *maxContentWidth) / 2 + padding);
}

FormList::FormList(const std::string& identifier, const std::vector<Gtk::Widget*>& rows,
                   std::optional<int> maxContentWidth)
    : _rows(Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL)) {
  nameControl(*this, identifier);
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_vexpand(true);
  for (Gtk::Widget* row : rows) _rows->pack_start(*row, false, false);
  auto* column = Gtk::make_managed<PaddedColumn>(maxContentWidth);
  column->add(*_rows);
  add(*column);
}

}  // namespace pelmora
