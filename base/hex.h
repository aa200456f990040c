// Hexadecimal digits, shared by the JSON reader (\u escapes) and the page
// server (percent escapes).
#pragma once

namespace kestrova {

// The value of one hexadecimal digit, or -1 when `c` is not one.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kestrova
