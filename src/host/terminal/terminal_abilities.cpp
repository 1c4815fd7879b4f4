// Reads the two abilities the live display depends on from the terminfo
// entry of TERM.

#include "host/terminal/terminal_abilities.hpp"

#include <curses.h>
#include <term.h>

#include <cstdint>

namespace samdsk {

TerminalAbilities readTerminalAbilities(int fd) {
  // The size comes from the terminal (TIOCGWINSZ), never from LINES and
  // COLUMNS.
  ::use_env(FALSE);
  int status = 0;
  if (::setupterm(nullptr, fd, &status) != OK) return TerminalAbilities{};
  TerminalAbilities abilities;
  char cup[] = "cup";
  char bce[] = "bce";
  // tigetstr answers (char*)-1 for a name that is not a string capability.
  const char* cursorAddress = ::tigetstr(cup);
  abilities.cursorAddressing =
      cursorAddress != nullptr && reinterpret_cast<std::intptr_t>(cursorAddress) != -1;
  abilities.backColourErase = ::tigetflag(bce) > 0;
  ::del_curterm(cur_term);
  return abilities;
}

}  // namespace samdsk
