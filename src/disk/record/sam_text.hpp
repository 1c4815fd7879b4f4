#pragma once
// SAM names as text. The SAM character set is ASCII but for two bytes: 0x60
// is the pound sign and 0x7F the copyright sign. A name is shown in Unicode
// so that it can be typed back exactly: those two as £ and ©, and every byte
// with no character of its own (below 32, above 127, and the backslash that
// introduces the escape) as \xNN.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace samdsk::disk {

// The two bytes whose SAM character is not their ASCII one, and their text.
inline constexpr unsigned char kPoundByte = 0x60;
inline constexpr unsigned char kCopyrightByte = 0x7F;
inline constexpr std::string_view kPoundSign = "\u00A3";
inline constexpr std::string_view kCopyrightSign = "\u00A9";

// The Unicode text (UTF-8) of a byte whose SAM character differs from its
// ASCII one: £ for 0x60, © for 0x7F; none for every other byte.
std::optional<std::string_view> samSymbol(unsigned char byte);

// A name field without the blanks that pad it to its 10 bytes: the name as
// listings show it, and as a typed name is matched against it.
constexpr std::string_view unpadded(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// A name as a record holds it: cut to its 10 bytes, padded with blanks.
std::string paddedName(std::string_view name);

// The SAM byte whose Unicode text (£ or ©) `text` starts with, and how many
// bytes of text that is; none when it starts with neither.
struct SamSymbolAt {
  unsigned char byte;
  std::size_t textBytes;
};
std::optional<SamSymbolAt> samSymbolAtStart(std::string_view text);

// A SAM name (or label) as listings show it: trailing blanks left out,
// 0x60 as £, 0x7F as ©, a backslash as \x5C, other bytes below 32 or above
// 127 as \xNN, the rest as ASCII.
std::string samText(std::string_view bytes);

// One character of a name typed as samText shows it, at the start of a
// non-empty `text`: the byte it stands for and how many bytes of text it
// takes. £ and © are their bytes, \xNN (in either case) the byte NN, \*,
// \? and \[ the characters themselves (as a pattern escapes them), any
// other byte itself.
struct TypedCharacter {
  unsigned char byte;
  std::size_t textBytes;
};
TypedCharacter typedCharacterAtStart(std::string_view text);

// The bytes a name typed as samText shows it stands for: £ and © their
// bytes, \xNN (in either case) the byte NN, \*, \? and \[ the characters
// themselves (as a pattern escapes them), everything else itself.
std::string typedSamName(std::string_view typed);

// The first character typed that no SAM name has, as typed: a byte below
// 32, 127, or any other character beyond ASCII than £ and © (its UTF-8
// sequence, or the one byte that begins none). None when every character
// is ASCII 32-126, £, © or an escape \xNN: a name that can be typed.
std::optional<std::string> strayNameCharacter(std::string_view typed);
// Why a name or label typed with that character is refused: "Ä is no
// character a SAM name has (ASCII 32-126, £, ©, or \xNN for any byte)",
// the character shown as a terminal may show it (terminalPath).
std::string strayCharacterReason(std::string_view stray);

}  // namespace samdsk::disk
