// Running the shell's handlers from inside the engine's C callbacks. Start with guarded.
#pragma once

#include <glibmm/exceptionhandler.h>

namespace lanyou::web {

// Runs `emit` (a signal emission to the shell's handlers) so that nothing it throws unwinds
// through the engine's C code: an escaping error goes to the program's exception handlers, as
// errors of any other GTK handler do.
template <typename Emit>
void guarded(Emit&& emit) {
  try {
    emit();
  } catch (...) {
    Glib::exception_handlers_invoke();
  }
}

// The same for an emission whose handlers answer the engine: `fallback` when one throws.
template <typename Emit, typename Result>
Result guarded(Emit&& emit, Result fallback) {
  try {
    return emit();
  } catch (...) {
    Glib::exception_handlers_invoke();
    return fallback;
  }
}

}  // namespace lanyou::web
