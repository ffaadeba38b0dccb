// wbmp_to_png: the header checked by hand, then libgd's WBMP reader and PNG writer.
#include "wbmp/wbmp_png.h"

#include "wbmp/wbmp_header.h"

#include <gd.h>

#include <memory>

namespace lanyou::wbmp {
namespace {

struct ImageRelease {
  void operator()(gdImage* image) const { gdImageDestroy(image); }
};
struct BytesRelease {
  void operator()(void* bytes) const { gdFree(bytes); }
};

}  // namespace

std::optional<std::string> wbmp_to_png(std::string_view bytes) {
  if (!read_wbmp_header(bytes)) return std::nullopt;
  // libgd reads from a pointer it does not write through.
  std::unique_ptr<gdImage, ImageRelease> image(
      gdImageCreateFromWBMPPtr(static_cast<int>(bytes.size()), const_cast<char*>(bytes.data())));
  if (!image) return std::nullopt;
  int size = 0;
  std::unique_ptr<void, BytesRelease> png(gdImagePngPtr(image.get(), &size));
  if (!png || size <= 0) return std::nullopt;
  return std::string(static_cast<const char*>(png.get()), static_cast<std::size_t>(size));
}

}  // namespace lanyou::wbmp
