// The .ico file format, read once for both platform backends: a 6-byte header (reserved 0,
// type 1, image count), then one 16-byte directory entry per image (width, height, colours,
// reserved, planes, bits per pixel, size of the image, offset of the image), then the images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/little_endian.h"

namespace plat::ico {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

struct Image {
  int width = 0, height = 0;  // in pixels; the directory's 0 means 256
  std::string_view bytes;     // the image as the file stores it (bitmap header onwards)
};

// The images of an .ico file in directory order, or nothing when the file is not one: a wrong
// header, no image, a directory or an image that does not lie wholly inside the file, an empty
// image.
inline std::optional<std::vector<Image>> Parse(std::string_view file) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(file.data());
  if (file.size() < kHeaderSize || ReadLe16(p) != 0 || ReadLe16(p + 2) != 1) return std::nullopt;
  const std::size_t count = ReadLe16(p + 4);
  const std::size_t images = kHeaderSize + kEntrySize * count;
  if (count == 0 || images > file.size()) return std::nullopt;
  std::vector<Image> out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = p + kHeaderSize + kEntrySize * i;
    const std::uint32_t size = ReadLe32(e + 8), offset = ReadLe32(e + 12);
    if (size == 0 || offset < images || offset > file.size() || size > file.size() - offset)
      return std::nullopt;
    out.push_back({e[0] ? e[0] : 256, e[1] ? e[1] : 256, file.substr(offset, size)});
  }
  return out;
}

// The image to show at `size` pixels: one of that width, else the smallest wider one (the system
// shrinks it), else the widest. Among images of the same width the first counts.
inline const Image& Pick(const std::vector<Image>& images, int size) {
  const Image* best = &images.front();
  auto better = [size](const Image& a, const Image& b) {
    const bool aFits = a.width >= size, bFits = b.width >= size;
    if (aFits != bFits) return aFits;
    return aFits ? a.width < b.width : a.width > b.width;
  };
  for (const Image& image : images)
    if (better(image, *best)) best = &image;
  return *best;
}

}  // namespace plat::ico
