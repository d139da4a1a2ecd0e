/*
 * The native icon is built lazily in Handle() from the stored .ico bytes at size_. It is destroyed
 * whenever the image, the size or the handle is given up.
 */
#include "components/Graphics.h"

namespace components {

TIcon::~TIcon() {
  if (!handle_) return;
  if (plat::Platform* p = plat::CurrentIfAny()) p->DestroyIcon(handle_);
}

plat::Handle TIcon::Handle() {
  if (!handle_ && !image_.empty()) handle_ = plat::Current().CreateIconFromImage(image_, size_);
  return handle_;
}

void TIcon::SetSize(int pixels) {
  if (pixels == size_) return;
  // The next Handle() rebuilds the icon at the new size; OnChange is not raised.
  DestroyHandle();
  size_ = pixels;
}

void TIcon::DestroyHandle() {
  if (!handle_) return;
  plat::Current().DestroyIcon(handle_);
  handle_ = 0;
}

void TIcon::LoadFromBytes(std::string ico) {
  DestroyHandle();
  image_ = std::move(ico);
  Changed();
}

void TIcon::Assign(const TIcon& other) {
  DestroyHandle();
  image_ = other.image_;
  Changed();
}

void TIcon::ReleaseHandle() {
  DestroyHandle();
  Changed();
}

void TIcon::Clear() {
  DestroyHandle();
  image_.clear();
  Changed();
}

}  // namespace components
