// The program's own look: a GTK style sheet compiled into the program, applied to every window.
// Start with load_skin; the sheet itself is resources/skin/lanyou.css.
#pragma once

namespace lanyou::shell {

// Applies the built-in skin to the default screen and makes the program's icon the windows'
// icon. Safe to call more than once.
void load_skin();

}  // namespace lanyou::shell
