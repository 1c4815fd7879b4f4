#pragma once
// The writers behind writeImage (image_writers.hpp), each in a file of its
// own beside the reader of its format.

#include <string>
#include <string_view>

#include "disk/formats/decode_images.hpp"
#include "disk/record/disk_image.hpp"

namespace samdsk::disk::writers {

// The disk as EDSK, or with `plain` as DSK.
std::string cpcDisk(const DiskImage& disk, bool plain);

}  // namespace samdsk::disk::writers
