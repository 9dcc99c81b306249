/*
 * Hands out one shared table, built on the first call.
 */
#include "ui/dialog_entries.h"

namespace vantro {

DialogEntries& Dialogs() noexcept {
  static DialogEntries entries;
  return entries;
}

}  // namespace vantro
