#pragma once
// The bound on a decoder's memory. libarchive's decoders take their
// dictionaries, windows and models with one request each, sized as the
// archive states them; while a DecoderMemoryLimit lives, a request on this
// thread for more than kMaxDecoderMemory is refused (the decoder then fails
// as out of memory) and remembered, so that the failure is told as what it
// is. The executable is linked so that every malloc, calloc and realloc
// passes through here.

namespace samdsk::disk::containers {

class DecoderMemoryLimit {
 public:
  DecoderMemoryLimit();
  ~DecoderMemoryLimit();
  DecoderMemoryLimit(const DecoderMemoryLimit&) = delete;
  DecoderMemoryLimit& operator=(const DecoderMemoryLimit&) = delete;
};

// True when a request was refused since the outermost limit began.
bool limitRefused();

}  // namespace samdsk::disk::containers
