#include "window_lookup.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace e2e {

MainWindow ReadMainWindow() {
  MainWindow m;
  DriverResult form = Driver({"find", "TForm1"});
  if (form.records.size() != 1) {
    m.error = "expected one TForm1\n" + form.Describe();
    return m;
  }
  m.form = form.records.front();
  DriverResult children = Driver({"children", m.form["hwnd"]});
  std::vector<Record> memos;
  for (const Record& r : children.records) {
    auto field = [&](const char* key) { return r.count(key) ? r.at(key) : std::string(); };
    const std::string cls = field("class");
    Record* slot = nullptr;
    if (SameClass(cls, "Edit")) {
      // The marker is the EDIT that is never shown (no WS_VISIBLE even while the form is).
      if (Number(field("style")) & 0x10000000)
        memos.push_back(r);
      else
        slot = &m.marker;
    } else if (SameClass(cls, "Button"))
      slot = &m.button;
    else if (SameClass(cls, "TNotifyWindow"))
      slot = &m.notify;
    if (slot) *slot = r;
  }
  // Memo1 above Memo2, wherever the display scale puts them.
  std::sort(memos.begin(), memos.end(),
            [](const Record& a, const Record& b) { return Number(a.at("y")) < Number(b.at("y")); });
  if (memos.size() == 2) m.memo1 = memos[0], m.memo2 = memos[1];
  const std::pair<const char*, const Record*> parts[] = {{"Memo1", &m.memo1},
                                                         {"Memo2", &m.memo2},
                                                         {"the marker", &m.marker},
                                                         {"Button1", &m.button},
                                                         {"the notification window", &m.notify}};
  for (auto [name, rec] : parts)
    if (rec->empty()) m.error += std::string("no ") + name + " among TForm1's children\n";
  if (!m.error.empty()) m.error += children.Describe();
  return m;
}

Record FindOne(const std::string& cls, const std::string& title) {
  std::vector<std::string> args{"find", cls};
  if (!title.empty()) args.push_back(title);
  DriverResult r = Driver(args);
  EXPECT_EQ(r.records.size(), 1u) << "expected one " << cls << " window\n" << r.Describe();
  return r.records.empty() ? Record{} : r.records.front();
}

bool WaitWindow(const std::string& cls, const std::string& state, Ms timeout) {
  DriverResult r = Driver({"wait", cls, state, std::to_string(timeout.count())});
  if (!r.ok()) ADD_FAILURE() << cls << " did not become " << state << "\n" << r.Describe();
  return r.ok();
}

void WaitForStarted() {
  DriverResult r = Driver({"wait", "TForm1", "exists", std::to_string(Scaled(30s).count())});
  ASSERT_TRUE(r.ok()) << "no TForm1 window appeared\n" << r.Describe();
  // Its controls come a moment after it.
  MainWindow m;
  ASSERT_TRUE(WaitFor([&] { return (m = ReadMainWindow()).error.empty(); }, Scaled(30s), 100ms))
      << m.error;
  // Started means running the message loop: both forms are made by then, and only the loop
  // handles a posted message. (The exit dialog has no window to wait for before it is first
  // shown, and a sent message tells nothing: the program also handles those while it waits on
  // the shell during start-up.) The marker control's modified flag carries the sign; the
  // program never reads it.
  constexpr const char* kEmGetModify = "184";
  constexpr const char* kEmSetModify = "185";
  DriverResult posted = Driver({"post", m.marker["hwnd"], kEmSetModify, "1", "0"});
  ASSERT_TRUE(posted.ok()) << posted.Describe();
  DriverResult modified;
  EXPECT_TRUE(WaitFor(
      [&] {
        modified = Driver({"send", m.marker["hwnd"], kEmGetModify, "0", "0"});
        return modified.Get("result") == "1";
      },
      Scaled(30s), 50ms))
      << "the program did not run its message loop\n"
      << modified.Describe();
}

}  // namespace e2e
