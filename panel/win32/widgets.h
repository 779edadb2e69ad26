// Thin helpers over native controls: creation, UTF-8 text in and out, measuring, boxes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "panel/logic/notice.h"

namespace quelora::panel::win32 {

HWND create_control(HWND parent, const wchar_t* window_class, const std::string& text, DWORD style, int id,
                    HFONT font, DWORD ex_style = 0);

std::string get_text(HWND control);
void set_text(HWND control, const std::string& utf8);

// Multi-line edits hold CR LF; the panel's text uses LF.
std::string get_multiline_text(HWND edit);
void set_multiline_text(HWND edit, const std::string& utf8);
void append_multiline_text(HWND edit, const std::string& utf8);

// Pixel width of a text drawn in a font.
int text_width(HWND any, HFONT font, const std::string& utf8);
// Width of `count` average characters (the digit "0") of a font.
int char_width(HWND any, HFONT font, int count);

std::vector<std::string> list_rows(HWND listbox);

bool is_checked(HWND box);
void set_checked(HWND box, bool on);

// A modal box with one OK button; holds the calling thread until dismissed.
void show_notice(HWND owner, const Notice& notice);

}  // namespace quelora::panel::win32
