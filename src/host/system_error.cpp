/*
 * Copies strerror's text at once, as later calls may overwrite it.
 */
#include "host/system_error.hpp"

#include <cstring>

namespace samdsk {

std::string systemReason(int errorNumber) {
  return std::strerror(errorNumber);
}

}  // namespace samdsk
