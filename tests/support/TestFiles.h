#pragma once
// Small file and shell helpers the test programs share. Tests run their shell commands only on
// names they made themselves, quoted with ShellQuote.
#include <string>
#include <vector>

// The whole file as bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes a copy of the file from at to (replacing what is there); returns to.
std::string CopyFile(const std::string& from, const std::string& to);
// An entry of that name is there (a link counts, even one that leads nowhere).
bool Exists(const std::string& path);
// Names in a folder (without "." and ".."), sorted.
std::vector<std::string> ListFolder(const std::string& folder);
// Runs a command through /bin/sh; its exit status, or -1 when it did not exit normally.
int Shell(const std::string& command);
// One argument for /bin/sh: single-quoted, inner single quotes escaped.
std::string ShellQuote(const std::string& text);
