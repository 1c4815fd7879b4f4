#pragma once
// The two SAM BASIC keyword lists, as the tokeniser of the image builder
// needs them. Main-list entry i (from 1) is stored as the byte 132 + i
// (133..254); prefixed-list entry j is stored as 255 followed by 37 + j
// (38..132). "xx" marks bytes that have no keyword. This copy belongs to the
// test kit and is kept apart from the program's own tables in src/ on
// purpose, so that a slip in one of them shows up as a difference.

#include <array>
#include <string_view>

namespace samdsk::imaging {

inline constexpr int kFirstMainToken = 133;     // entry 1 of the main list
inline constexpr int kPrefixToken = 255;        // announces a prefixed keyword
inline constexpr int kFirstPrefixedToken = 38;  // entry 1 of the prefixed list

inline constexpr std::array<std::string_view, 122> kMainKeywords = {
    "USING",    "WRITE",   "AT",        "TAB",     "OFF",         "WHILE",    "UNTIL",    "LINE",
    "THEN",     "TO",      "STEP",      "DIR",     "FORMAT",      "ERASE",    "MOVE",     "SAVE",
    "LOAD",     "MERGE",   "VERIFY",    "OPEN",    "CLOSE",       "CIRCLE",   "PLOT",     "LET",
    "BLITZ",    "BORDER",  "CLS",       "PALETTE", "PEN",         "PAPER",    "FLASH",    "BRIGHT",
    "INVERSE",  "OVER",    "FATPIX",    "CSIZE",   "BLOCKS",      "MODE",     "GRAB",     "PUT",
    "BEEP",     "SOUND",   "NEW",       "RUN",     "STOP",        "CONTINUE", "CLEAR",    "GOTO",
    "GOSUB",    "RETURN",  "REM",       "READ",    "DATA",        "RESTORE",  "PRINT",    "LPRINT",
    "LIST",     "LLIST",   "DUMP",      "FOR",     "NEXT",        "PAUSE",    "DRAW",     "DEFAULT",
    "DIM",      "INPUT",   "RANDOMIZE", "DEF FN",  "DEF KEYCODE", "DEF PROC", "END PROC", "RENUM",
    "DELETE",   "REF",     "COPY",      "xx",      "KEYIN",       "LOCAL",    "LOOP IF",  "DO",
    "LOOP",     "EXIT IF", "IF",        "IF",      "ELSE",        "ELSE",     "END IF",   "KEY",
    "ON ERROR", "ON",      "GET",       "OUT",     "POKE",        "DPOKE",    "RENAME",   "CALL",
    "ROLL",     "SCROLL",  "SCREEN",    "DISPLAY", "BOOT",        "LABEL",    "FILL",     "WINDOW",
    "AUTO",     "POP",     "RECORD",    "DEVICE",  "PROTECT",     "HIDE",     "ZAP",      "POW",
    "BOOM",     "ZOOM",    "BACKUP",    "TIME",    "DATE",        "ALTER",    "SORT",     "JOIN",
    "EDIT",     "xx",
};

inline constexpr std::array<std::string_view, 95> kPrefixedKeywords = {
    "EXIT PROC", "EXIT DO", "EXIT FOR", "LOCN",   "xx",     "EQU",   "TICS",    "SHIFT$", "SVAL$",
    "USING$",    "TIME$",   "DATE$",    "INP$",   "DIR$",   "FSTAT", "DSTAT",   "FPAGES", "SCRAD",
    "INARRAY",   "xx",      "xx",       "PI",     "RND",    "POINT", "FREE",    "LENGTH", "ITEM",
    "ATTR",      "FN",      "BIN",      "XMOUSE", "YMOUSE", "XPEN",  "YPEN",    "RAMTOP", "xx",
    "INSTR",     "INKEY$",  "SCREEN$",  "MEM$",   "xx",     "PATH$", "STRING$", "xx",     "xx",
    "SIN",       "COS",     "TAN",      "ASN",    "ACS",    "ATN",   "LN",      "EXP",    "ABS",
    "SGN",       "SQR",     "INT",      "USR",    "IN",     "PEEK",  "DPEEK",   "DVAR",   "SVAR",
    "BUTTON",    "EOF",     "PTR",      "XVAR",   "UDG",    "NVAL",  "LEN",     "CODE",   "VAL$",
    "VAL",       "TRUNC$",  "CHR$",     "STR$",   "BIN$",   "HEX$",  "USR$",    "xx",     "NOT",
    "xx",        "xx",      "xx",       "MOD",    "DIV",    "BOR",   "xx",      "BAND",   "OR",
    "AND",       "<>",      "<=",       ">=",     "-",
};

}  // namespace samdsk::imaging
