#pragma once
// The program's one UTF-8 codec for byte strings that are read and rewritten without Qt's text classes:
// the JSON reader behind the Pandoc adapter, the converter-script runner's conversion to and from
// the script engine's form, and the document reader. The first two replace what is not valid UTF-8
// the same way: one U+FFFD for the longest prefix of a sequence that could have begun a valid one; the
// document reader replaces (and counts) each byte of it.
#include <cstddef>

namespace Utf8 {

constexpr char32_t kReplacement = 0xFFFD;

// One decoded sequence: its code point (U+FFFD when it is invalid) and how many bytes it takes.
struct Sequence {
  char32_t codePoint;
  int length;
  bool valid;
};

// Decodes the sequence at `p` (`p` < `end`). An invalid sequence (a stray continuation byte, an
// overlong form, a code point beyond U+10FFFF, a sequence cut short by another byte or by `end`) gives
// `valid` false, U+FFFD and the length of its longest prefix that could have begun a valid sequence
// (at least 1). A surrogate code point (ED A0..BF xx) is valid only when `surrogates` is true, as in
// the CESU-8 form of the script engine.
inline Sequence Decode(const unsigned char* p, const unsigned char* end, bool surrogates = false) {
  const unsigned char lead = p[0];
  if (lead < 0x80)
    return {lead, 1, true};
  int length;
  char32_t cp;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;
    else if (lead == 0xED && !surrogates)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    else if (lead == 0xF4)
      high = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  for (int i = 1; i < length; ++i) {
    if (p + i >= end || (p[i] & 0xC0) != 0x80 || (i == 1 && (p[i] < low || p[i] > high)))
      return {kReplacement, i, false};
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  return {cp, length, true};
}

// Appends the UTF-8 form of `cp` (up to U+10FFFF; a surrogate gets its three-byte form) to `out`, a
// std::string or a QByteArray.
template <typename Bytes>
void Append(Bytes& out, char32_t cp) {
  char bytes[4];
  int n;
  if (cp < 0x80) {
    bytes[0] = char(cp);
    n = 1;
  } else if (cp < 0x800) {
    bytes[0] = char(0xC0 | (cp >> 6));
    bytes[1] = char(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    bytes[0] = char(0xE0 | (cp >> 12));
    bytes[1] = char(0x80 | ((cp >> 6) & 0x3F));
    bytes[2] = char(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    bytes[0] = char(0xF0 | (cp >> 18));
    bytes[1] = char(0x80 | ((cp >> 12) & 0x3F));
    bytes[2] = char(0x80 | ((cp >> 6) & 0x3F));
    bytes[3] = char(0x80 | (cp & 0x3F));
    n = 4;
  }
  out.append(bytes, n);
}

}  // namespace Utf8
