/*
 * The dialog form: it names its three child fields for the layout, builds itself from Unit2.dfm,
 * and gives the layout its two click handlers by name through MethodAddress.
 */
#include "Unit2.h"

#include "Unit1.h"

TForm2::TForm2(components::TComponent* owner) : components::TForm(owner) {
  Field("BitBtn1", BitBtn1);
  Field("Label1", Label1);
  Field("BitBtn2", BitBtn2);
  InitFromLayout("Unit2.dfm");
}

std::any TForm2::MethodAddress(const std::string& name) {
  if (name == "BitBtn1Click")
    return components::TNotifyEvent([this](components::TComponent* s) { BitBtn1Click(s); });
  if (name == "BitBtn2Click")
    return components::TNotifyEvent([this](components::TComponent* s) { BitBtn2Click(s); });
  // Any other name gives an empty any, which BindMethod turns into an EReadError while the layout
  // loads.
  return {};
}

// OK: hide, then close the main window, which ends the run.
void TForm2::BitBtn1Click(components::TComponent*) {
  Close();
  Form1->Close();
}

void TForm2::BitBtn2Click(components::TComponent*) { Hide(); }
