// The program entry and the application-wide exception sink.
// Start with program_entry; TMyErrCls is what every UI-thread handler's escaping exception reaches.
#pragma once

namespace lanyou::shell {

// Drops every exception that escapes a handler on the UI thread (a control's event, a menu
// command, a browser event, a timer tick), so the window stays usable. The exception is only
// logged at debug level (shown with G_MESSAGES_DEBUG). Installing it makes it the handler of
// every exception that reaches glibmm's signal machinery or our own browser-view trampolines.
class TMyErrCls {
 public:
  // Installs the sink; it stays for the life of the process.
  static void install();
  // The handler: called inside a catch block, it looks at the current exception and drops it.
  void OnException();
};

// Creates the window, installs the sink and runs the main loop until the program ends.
int program_entry(int argc, char** argv);

}  // namespace lanyou::shell
