/*
 * Backs DecoderMemoryLimit with two per-thread variables that the malloc, calloc and realloc
 * wrappers consult through refuses(). Limits may nest: the count rises and falls with them, and
 * only the outermost clears the refusal flag.
 */
#include "disk/containers/decoder_memory.hpp"

#include <cstddef>

#include "disk/containers/wrappers.hpp"

namespace samdsk::disk::containers {
namespace {

thread_local int limits = 0;
thread_local bool refused = false;

// Judges each request alone, not the sum of them. It runs inside malloc, so it must not allocate,
// or it would call itself.
bool refuses(std::size_t size) {
  if (limits == 0 || size <= kMaxDecoderMemory) return false;
  refused = true;
  return true;
}

}  // namespace

DecoderMemoryLimit::DecoderMemoryLimit() {
  if (limits++ == 0) refused = false;
}

DecoderMemoryLimit::~DecoderMemoryLimit() {
  --limits;
}

bool limitRefused() {
  return refused;
}

}  // namespace samdsk::disk::containers

// The linker's --wrap names: every call of malloc, calloc and realloc comes
// here, and the library's own is __real_*.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);

void* __wrap_malloc(std::size_t size) {
  return samdsk::disk::containers::refuses(size) ? nullptr : __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
  const std::size_t total = count * size;
  // A product that wrapped says nothing about the true size, so the real calloc gets the request
  // and fails it itself.
  const bool overflows = size != 0 && total / size != count;
  return !overflows && samdsk::disk::containers::refuses(total) ? nullptr
                                                                : __real_calloc(count, size);
}

void* __wrap_realloc(void* block, std::size_t size) {
  // On refusal the old block is untouched and still the caller's, as after any failed realloc.
  return samdsk::disk::containers::refuses(size) ? nullptr : __real_realloc(block, size);
}
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp,readability-identifier-naming)
