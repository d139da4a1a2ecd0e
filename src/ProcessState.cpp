#include "ProcessState.h"

#include "TaskTray.h"
#include "components/Application.h"

TForm1* Form1 = nullptr;
TForm2* Form2 = nullptr;
int SwitchCooldown = 0;
std::vector<TrayIdEntry> TrayIdList;
TNotifyWindow* SharedNotifyWindow = nullptr;
bool DispatchBusy = false;

void ResetProcessState() {
  components::DoneApplication();
  // A notification window that no owner took away (its icons had none) goes now.
  delete SharedNotifyWindow;
  SharedNotifyWindow = nullptr;
  Form1 = nullptr;
  Form2 = nullptr;
  SwitchCooldown = 0;
  TrayIdList.clear();
  DispatchBusy = false;
}
