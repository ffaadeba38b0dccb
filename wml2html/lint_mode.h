// wml2html's lint mode: checks WML decks as xmllint checks XML, for continuous integration.
// Start with run_lint_mode.
#pragma once

namespace lanyou::wml2html {

// True when the arguments ask for the lint mode: "--lint" is one of them.
bool lint_requested(int argc, char** argv);

// wml2html --lint [--json] FILE...: prints each deck's messages to standard output, one
// "file:line:column: error|warning: text [id]" line each, or with --json one array of objects
// {file, line, column, severity, message, id}. "-" is standard input. Returns the exit status:
// 1 when some deck has an error, 2 on a usage error or a file that cannot be read (said on
// standard error; the other files are still checked), 0 otherwise.
int run_lint_mode(int argc, char** argv);

}  // namespace lanyou::wml2html
