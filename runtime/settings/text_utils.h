// Small text helpers. 8-bit texts are in the thread's ANSI code page.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <vector>

// "%d".
std::string IntToString(int value);
// A copy of the text; empty for NULL.
std::string DuplicateString(const char* text);
// The text converted from the thread's ANSI code page.
std::wstring WidenString(const std::string& text);
// The text converted to the thread's ANSI code page; empty for NULL.
std::string NarrowString(const wchar_t* text);
// A new BSTR (the caller frees it) with the 8-bit text widened; nothing for a
// NULL out pointer.
void PutWidenedBstr(BSTR* out, const std::string& text);

// Splits a path into drive ("C:"), directory (up to and including its last
// backslash or slash), name and extension (from the last dot of the name
// part). Any output may be NULL. FALSE, with every given output emptied, when
// the path is NULL or a part does not fit its limit: 2 characters of drive,
// 255 of directory, name and extension each.
BOOL SplitPathW(const wchar_t* path, std::wstring* drive, std::wstring* directory, std::wstring* name,
                std::wstring* extension);

// Every piece before each separator, empty ones included, then the piece after
// the last separator when it is not empty: "a,,b" -> a, "", b; "a,b," -> a, b;
// "" -> nothing; ",a" -> "", a.
void SplitString(std::vector<std::string>& out, const std::string& text, char separator);
