// TIcon: an icon image held as .ico bytes, with the native icon made from it when first needed.
#pragma once

#include <functional>
#include <string>

#include "components/Classes.h"
#include "platform/platform.h"

namespace components {

class TIcon {
 public:
  TIcon() = default;
  ~TIcon();
  TIcon(const TIcon&) = delete;
  TIcon& operator=(const TIcon&) = delete;

  // The native icon, made from the image when first asked for; 0 when there is no image.
  plat::Handle Handle();
  // The size in pixels the native icon is made at, from the image's picture of that size (0: its
  // smallest). A new size gives up the native icon made at the old one; nothing else changes.
  int Size() const { return size_; }
  void SetSize(int pixels);
  bool Empty() const { return image_.empty() && !handle_; }
  const std::string& Image() const { return image_; }

  // Each of these changes the icon and raises OnChange.
  void LoadFromBytes(std::string ico);
  void Assign(const TIcon& other);
  // Gives up the native icon; the image stays, so a later Handle() makes it again.
  void ReleaseHandle();
  // Handle 0: no image at all.
  void Clear();

  std::function<void()> OnChange;

 private:
  void DestroyHandle();
  void Changed() {
    if (OnChange) OnChange();
  }

  std::string image_;
  plat::Handle handle_ = 0;
  int size_ = 0;
};

}  // namespace components
