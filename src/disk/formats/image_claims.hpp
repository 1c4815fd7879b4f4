#pragma once
// Whether a file that holds no readable SAM disk still claims to be one: a
// folder walk reports such a file, and passes over the rest (a README, a
// cover picture, a zip of scans) without a word. A file claims to be an
// image by a format's ending on its name, also under a compression's
// (".mgt", ".dsk.gz", ".edsk.xz"), or as an archive that holds a member
// claiming to be one, by its name or by reading as an image: a format bids on
// its bytes and fails for another reason than that they are no SAM disk. The
// endings are those nameClaimsImage knows (decode_images.hpp).
// Archives are looked into through the container seam, whatever kinds it
// reads, inside each other as far as the stack of readers goes.

#include <string_view>

namespace samdsk::disk {

// True when the file `name` (its path or its last part) with these bytes
// claims to be a disk image. Never throws for any input bytes but
// std::bad_alloc.
bool claimsToBeImage(std::string_view name, std::string_view bytes);

}  // namespace samdsk::disk
