// The exit confirmation dialog.
#pragma once

#include <any>
#include <string>

#include "ProcessState.h"
#include "components/Forms.h"

// A form built from a stored layout; the layout reaches its click handlers only through
// MethodAddress.
class TForm2 : public components::TForm {
 public:
  explicit TForm2(components::TComponent* owner);

  components::TBitBtn* BitBtn1 = nullptr;
  components::TLabel* Label1 = nullptr;
  components::TBitBtn* BitBtn2 = nullptr;

  void BitBtn1Click(components::TComponent* sender);
  void BitBtn2Click(components::TComponent* sender);

  // Other names give an empty any.
  std::any MethodAddress(const std::string& name) override;
};
