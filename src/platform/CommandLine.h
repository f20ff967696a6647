#pragma once
// The one argument-string format shared by the program and its tools.
//
// An argument string is split with the Windows command-line rules: blanks and tabs separate
// arguments; a double quote starts or ends a quoted part in which blanks are literal; 2n
// backslashes followed by a quote give n backslashes and toggle quoting; 2n+1 backslashes
// followed by a quote give n backslashes and a literal quote; backslashes not followed by a
// quote are literal; inside a quoted part, two double quotes in a row give one literal quote.
// Every other byte (newlines, non-ASCII) is literal.
//
// QuoteArgument produces, for any byte string, a quoted form (always enclosed in double
// quotes) that SplitCommandLine reads back as exactly that one argument. Every file name that
// goes into an argument string goes through it, so no name can add, drop or change an
// argument.
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> SplitCommandLine(const std::string& args);
std::string QuoteArgument(const std::string& arg);
// arg as it is when SplitCommandLine reads it back unchanged without quotes (not empty, no
// blank, tab or double quote), else QuoteArgument(arg). For names that are plain words
// nearly always and must stay readable in the argument string (the shared block's).
std::string QuoteArgumentIfNeeded(const std::string& arg);

// The files and folders of the window's command line (`videoconverter FILE|FOLDER...`, what a
// file manager's "Open with" runs), taken byte for byte from argv after the program's name.
// Arguments beginning with "-" are options and are left out, up to a "--" after which every
// argument is a path; an empty argument is left out. A relative path is made absolute
// against currentFolder; nothing else about a path changes (no links resolved).
std::vector<std::string> WindowPathArguments(int argc, const char* const* argv,
                                             const std::string& currentFolder);

}  // namespace platform
