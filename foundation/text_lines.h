// Line ends of text files, shared by every reader that takes a file line by line (command
// files, configuration scripts, lists).
//
// Files written on Windows end lines in a carriage return and a line feed, files written on
// Linux in a line feed alone; both read alike. A line ends at a line feed, or at a carriage
// return together with the character after it, whatever it is (normally the line feed), so a
// file with carriage returns reads exactly as it always has. The last line may end at the end
// of the text; a text that ends in a line end has no empty line after it.
#pragma once

#include <cstddef>

struct qzTextLine {
    size_t start = 0;
    size_t length = 0;  // without the line end
};

// Takes the line that starts at `position` and moves `position` past its end. False, with
// nothing taken, once `position` is at the end of the text.
template <typename Char>
bool TakeTextLine(const Char* text, size_t size, size_t& position, qzTextLine& line) {
    if (position >= size) {
        return false;
    }
    size_t end = position;
    while (end < size && text[end] != Char('\r') && text[end] != Char('\n')) {
        ++end;
    }
    line.start = position;
    line.length = end - position;
    if (end >= size) {
        position = size;
    } else if (text[end] == Char('\r')) {
        position = end + 2 < size ? end + 2 : size;
    } else {
        position = end + 1;
    }
    return true;
}
