#pragma once
// Compresses a file's body the two ways MasterBASIC's SAVE stores files, for
// fixtures: byte runs (any file) and nibble runs (SCREEN$ files). Each gives
// the stored stream that follows the 9-byte header in the file's chain.
//
// The program only expands; this compressor is written apart from its
// expanders, and includes nothing of src/, so that expanding what it wrote
// and getting the body back shows both sides read the format alike.

#include <string>
#include <string_view>

namespace samdsk::imaging {

// Byte runs: blocks of at most 16,384 bytes, each with its head (5, its
// escape byte, the coded length and the block's length, both LE), its bytes
// as they are and runs of 4 or more as escape, byte, count (0 for 256); a
// byte 0 after the last block ends the stream. Each block's escape is the
// byte it holds least often.
std::string encodeByteRuns(std::string_view body);

// Nibble runs of a screen of `mode` (1-4): the escape nibble (the value the
// pixels hold least often), the pixel bytes' nibbles in the order the
// format interleaves them with runs of 4 or more nibbles coded, then the
// palette tail in whole bytes. The body is the mode's pixel bytes, then the
// tail, whose only 0xFF is its last byte. Throws std::invalid_argument for
// another mode or another body.
std::string encodeNibbleRuns(std::string_view body, int mode);

}  // namespace samdsk::imaging
