// The headless platform's process, screen, keyboard, error box, message queue and timers; its
// windows, clipboard and shell are in the files of those names beside this one.
#include <algorithm>
#include <stdexcept>

#include "platform/headless/headless.h"

namespace plat {

namespace {

// What CreateMutexA leaves behind when the name belongs to another kind of object.
constexpr std::uint32_t kErrorInvalidHandle = 6;

}  // namespace

// Thrown by WaitMessage when the queue is still empty after onWait has run, so a program that
// would block forever fails at once instead.
HeadlessStall::HeadlessStall()
    : std::logic_error(
          "headless: the program waited for a message with nothing to come "
          "(the queue is empty and onWait brought none)") {}

// ----- process ---------------------------------------------------------------------------------

std::string HeadlessPlatform::ExecutablePath() { return exePath_; }

// An empty name gives a fresh handle with no error and records nothing. A new name is recorded as
// a mutex held by us and not by another process. An existing name of another kind gives handle 0
// with kErrorInvalidHandle. An existing mutex gives a new handle with kErrorAlreadyExists.
MutexResult HeadlessPlatform::CreateNamedMutex(const std::string& name) {
  if (name.empty()) return {NewHandle(), 0};
  auto it = names_.find(name);
  if (it == names_.end()) {
    names_[name] = Named{NamedKind::Mutex, false, true};
    return {NewHandle(), 0};
  }
  if (it->second.kind != NamedKind::Mutex) return {0, kErrorInvalidHandle};
  it->second.heldByUs = true;  // we opened the existing one
  return {NewHandle(), kErrorAlreadyExists};
}

void HeadlessPlatform::ReleaseNamedMutex(Handle) {
  // Refused, as for every mutex the process does not own: nothing changes but the count.
  ++process.mutexReleases;
}

// End drops this process's holds before ProcessExit is thrown, so names only this process held are
// gone by the time a caller catches it.
void HeadlessPlatform::ExitProcess(int status) {
  process.End();
  throw ProcessExit{status};
}

// Stands for another process holding `name`. try_emplace leaves an existing entry's kind and
// heldByUs as they are, and sets only heldByOther.
void HeadlessProcess::ClaimName(const std::string& name, NamedKind kind) {
  // One name has one kind: an object that exists already keeps its own.
  HeadlessPlatform::Named& named =
      p_.names_.try_emplace(name, HeadlessPlatform::Named{kind, true, false}).first->second;
  named.heldByOther = true;
}

// The entry stays while this process still holds it; it is erased only when neither side holds it.
void HeadlessProcess::UnclaimName(const std::string& name) {
  auto it = p_.names_.find(name);
  if (it == p_.names_.end()) return;
  it->second.heldByOther = false;
  if (!it->second.heldByUs) p_.names_.erase(it);
}

bool HeadlessProcess::NameExists(const std::string& name) const {
  return p_.names_.count(name) != 0;
}

void HeadlessProcess::End() {
  // Each name loses this process's hold. Names nobody else holds are erased, and erase returns the
  // next iterator.
  for (auto it = p_.names_.begin(); it != p_.names_.end();) {
    it->second.heldByUs = false;
    it = it->second.heldByOther ? std::next(it) : p_.names_.erase(it);
  }
}

void HeadlessProcess::SetExecutablePath(const std::string& path) { p_.exePath_ = path; }

// ----- screen, keyboard layout, error box -------------------------------------------------------

Size HeadlessPlatform::ScreenSize() {
  // The first monitor is the primary; SetMonitors refuses an empty list, so front() always has an
  // element.
  return {monitors_.front().bounds.width, monitors_.front().bounds.height};
}

void HeadlessScreen::SetSize(Size s) {
  Monitor& primary = p_.monitors_.front();
  // The work area is set equal to the bounds, so a resized primary screen has no reserved edge.
  primary.bounds = primary.workArea = {0, 0, s.width, s.height};
  TellDisplayChanged();
}

void HeadlessScreen::SetMonitors(std::vector<Monitor> monitors) {
  if (monitors.empty()) throw std::invalid_argument("headless: a screen has a monitor");
  p_.monitors_ = std::move(monitors);
  TellDisplayChanged();
}

void HeadlessScreen::TellDisplayChanged() {
  // DisplayChanged is posted, not sent, so handlers run only when the message is dispatched. It
  // goes to Form, Application and Utility windows only.
  for (Handle h : p_.windows.All()) {
    const WindowState* s = p_.Alive(h);
    if (s && (s->spec.kind == WindowKind::Form || s->spec.kind == WindowKind::Application ||
              s->spec.kind == WindowKind::Utility))
      p_.windows.Post(h, {EventKind::DisplayChanged});
  }
}

namespace {

// Overlap of two rectangles in square pixels, and the gap between them (0 when they touch).
std::int64_t Overlap(const Rect& a, const Rect& b) {
  // The width is min(right) − max(left). For example, {0,0,100,100} and {50,50,100,100} give w = h
  // = 50, so the overlap is 2500. Rectangles that only touch give w = 0 and so an overlap of 0.
  const std::int64_t w = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
  const std::int64_t h = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}
std::int64_t Gap(const Rect& a, const Rect& b) {
  // This is the squared distance between the edges. A rectangle 30 px to the right and 40 px below
  // gives 900 + 1600 = 2500.
  const std::int64_t dx = std::max({0, b.left - (a.left + a.width), a.left - (b.left + b.width)});
  const std::int64_t dy = std::max({0, b.top - (a.top + a.height), a.top - (b.top + b.height)});
  return dx * dx + dy * dy;
}

}  // namespace

Monitor HeadlessPlatform::MonitorOf(const Rect& r) {
  // As MonitorFromRect with MONITOR_DEFAULTTONEAREST; the first wins a tie.
  const Monitor* best = &monitors_.front();
  // Greatest overlap wins. While nothing overlaps, the smallest gap wins. Strict comparisons keep
  // the earlier monitor on a tie.
  for (const Monitor& m : monitors_) {
    const std::int64_t a = Overlap(r, m.bounds), b = Overlap(r, best->bounds);
    if (a > b || (a == 0 && b == 0 && Gap(r, m.bounds) < Gap(r, best->bounds))) best = &m;
  }
  return *best;
}

void HeadlessScreen::SetMonitorDpi(std::size_t monitor, int dpi) {
  // at() throws std::out_of_range for a monitor index that does not exist.
  Monitor& m = p_.monitors_.at(monitor);
  m.dpi = dpi;
  for (Handle h : p_.windows.All()) {
    WindowState* s = p_.Alive(h);
    // A monitor is matched by its bounds. Each live window whose nearest monitor is this one is
    // moved to the new DPI before DisplayChanged is posted.
    if (s && p_.MonitorOf(s->bounds).bounds == m.bounds) p_.MoveToDpi(*s, dpi);
  }
  TellDisplayChanged();
}

void HeadlessScreen::SetCursorPos(Point p) { p_.cursor_ = p; }

Point HeadlessPlatform::CursorPos() { return cursor_; }

bool HeadlessPlatform::IsLeadByte(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);  // code page 932
}

void HeadlessPlatform::MessageBox(Handle owner, const std::string& textUtf8,
                                  const std::string& captionUtf8, BoxIcon icon) {
  boxes.shown.push_back(BoxRecord{owner, textUtf8, captionUtf8, icon});
  if (!boxes.onShow) return;
  // The record is copied first, because a box shown from inside onShow may reallocate the vector.
  // Open keeps boxes.open counting the boxes being shown, and the destructor lowers it again even
  // when onShow throws.
  const BoxRecord box = boxes.shown.back();  // a nested box may grow the vector
  struct Open {
    int& n;
    explicit Open(int& count) : n(count) { ++n; }
    ~Open() { --n; }
  } open(boxes.open);
  boxes.onShow(box);
}

// ----- message queue ---------------------------------------------------------------------------

std::intptr_t HeadlessWindows::Send(Handle w, const Event& e) {
  const WindowState* s = p_.Alive(w);
  // Delivery is synchronous. A dead window or one without a sink gets nothing and yields 0.
  if (!s || !s->sink) return 0;
  return s->sink->HandleEvent(e);
}

bool HeadlessWindows::Post(Handle w, const Event& e) {
  if (!p_.Alive(w)) return false;
  p_.queue_.push_back(HeadlessPlatform::Queued{Message::Kind::Other, w, e});
  return true;
}

void HeadlessWindows::PostKeyDown(int vk) {
  HeadlessPlatform::Queued q;
  q.kind = Message::Kind::KeyDown;
  // Without a focused window the key goes to the active one. The target may be 0, and then
  // DispatchMessage records nothing.
  q.window = p_.focus_ != 0 ? p_.focus_ : p_.active_;
  q.key = vk;
  p_.queue_.push_back(q);
}

std::size_t HeadlessWindows::QueueLength() const { return p_.queue_.size(); }

bool HeadlessPlatform::PeekMessage(Message& m) {
  if (queue_.empty()) return false;
  const Queued q = queue_.front();
  queue_.pop_front();
  // Taking a tick off the queue clears its timer's pending flag, so the next due time can queue
  // another tick.
  if (q.tick) {
    auto it = timers_.find({q.window, q.event.wParam});
    if (it != timers_.end()) it->second.pending = false;
  }
  m = Message{};
  m.kind = q.kind;
  m.window = q.window;
  m.key = q.key;
  m.quitCode = q.quitCode;
  // The event travels inside the message itself, so nothing needs to be kept until dispatch.
  m.native = {static_cast<std::uintptr_t>(q.event.kind), q.event.message, q.event.wParam,
              static_cast<std::uintptr_t>(q.event.lParam)};
  return true;
}

// Returns at once when a message is waiting. Otherwise onWait may post one; if it posts none,
// HeadlessStall is thrown.
void HeadlessPlatform::WaitMessage() {
  if (!queue_.empty()) return;
  if (windows.onWait) windows.onWait();
  if (queue_.empty()) throw HeadlessStall();
}

void HeadlessPlatform::DispatchMessage(const Message& m) {
  switch (m.kind) {
    case Message::Kind::Quit:
      return;
    case Message::Kind::KeyDown:
      // Key messages are only recorded in dispatchedKeys, and only while their window is alive.
      if (Alive(m.window)) windows.dispatchedKeys.push_back({m.window, m.key});
      return;
    case Message::Kind::Other:
      // The Event packed into native by PeekMessage is unpacked in the same field order.
      windows.Send(m.window, Event{static_cast<EventKind>(m.native[0]),
                                   static_cast<std::uint32_t>(m.native[1]), m.native[2],
                                   static_cast<std::intptr_t>(m.native[3])});
      return;
  }
}

void HeadlessPlatform::PostQuit(int code) {
  Queued q;
  q.kind = Message::Kind::Quit;
  q.quitCode = code;
  queue_.push_back(q);
}

void HeadlessPlatform::PostUserMessage(Handle w, std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t lParam) {
  const Event e{EventKind::User, message, wParam, lParam};
  if (w == 0) {
    queue_.push_back(Queued{Message::Kind::Other, 0, e});  // a thread message: dispatched nowhere
  } else {
    // Post drops the message and returns false if the window is dead.
    windows.Post(w, e);
  }
}

// ----- timers ----------------------------------------------------------------------------------

bool HeadlessPlatform::SetTimer(Handle w, std::uintptr_t id, std::uint32_t ms) {
  if (refuseTimers_ || !Alive(w)) return false;
  // A period below kMinTimerPeriod is raised to it. armCounter_ gives each arming a rank that
  // orders ticks falling due at the same time.
  const std::uint32_t period = std::max(ms, kMinTimerPeriod);
  // Setting an armed timer again replaces it: a fresh timer has no tick pending.
  DropTick(w, id);
  timers_[{w, id}] = Timer{period, now_ + period, ++armCounter_, false};
  return true;
}

void HeadlessPlatform::KillTimer(Handle w, std::uintptr_t id) {
  DropTick(w, id);
  timers_.erase({w, id});
}

std::uint32_t HeadlessPlatform::TickCount() { return static_cast<std::uint32_t>(now_); }

void HeadlessPlatform::DropTick(Handle w, std::uintptr_t id) {
  // Removes the timer's queued ticks so a killed or re-armed timer delivers no stale tick.
  std::erase_if(queue_, [&](const Queued& q) {
    return q.tick && q.window == w && q.event.wParam == id;
  });
  auto it = timers_.find({w, id});
  if (it != timers_.end()) it->second.pending = false;
}

void HeadlessClock::Advance(std::uint64_t ms) {
  const std::uint64_t target = p_.now_ + ms;
  for (;;) {
    auto next = std::min_element(p_.timers_.begin(), p_.timers_.end(), [](auto& a, auto& b) {
      return a.second.due < b.second.due;
    });
    const std::uint64_t timerDue = next == p_.timers_.end() ? UINT64_MAX : next->second.due;
    // What the reader does at a time comes before the ticks due then.
    if (!p_.scheduled_.empty() && p_.scheduled_.begin()->first <= std::min(timerDue, target)) {
      auto first = p_.scheduled_.begin();
      p_.now_ = first->first;
      std::function<void()> action = std::move(first->second);
      p_.scheduled_.erase(first);
      action();
      continue;
    }
    if (timerDue > target) break;
    p_.now_ = timerDue;
    // Everything due now ticks, in the order the timers were armed.
    std::vector<std::pair<std::uint64_t, std::pair<Handle, std::uintptr_t>>> due;
    for (auto& [key, t] : p_.timers_) {
      if (t.due <= p_.now_) due.push_back({t.armed, key});
    }
    std::sort(due.begin(), due.end());
    for (auto& [armed, key] : due) {
      HeadlessPlatform::Timer& t = p_.timers_[key];
      // A timer has at most one tick queued. For example, with period 100, first due 100, and
      // Advance(350) without peeking, one tick is queued at 100. Nothing more is queued at 200 or
      // 300. The due time ends at 400 and now at 350.
      if (!t.pending) {
        HeadlessPlatform::Queued q{Message::Kind::Other, key.first,
                                   Event{EventKind::Timer, 0, key.second, 0}};
        q.tick = true;
        p_.queue_.push_back(q);
        t.pending = true;
      }
      // The next due time counts from now, so missed periods are not made up.
      t.due = p_.now_ + t.period;
    }
  }
  p_.now_ = target;
}

bool HeadlessClock::AdvanceToNextTimer() {
  // With no timers this returns false and time stays put. Otherwise time moves exactly to the
  // earliest due time, which may tick several timers at once.
  if (p_.timers_.empty()) return false;
  std::uint64_t due = UINT64_MAX;
  for (auto& [key, t] : p_.timers_) due = std::min(due, t.due);
  Advance(due - p_.now_);
  return true;
}

std::uint64_t HeadlessClock::Now() const { return p_.now_; }

void HeadlessClock::RefuseTimers(bool refuse) { p_.refuseTimers_ = refuse; }

bool HeadlessClock::TimerArmed(Handle w, std::uintptr_t id) const {
  return p_.timers_.count({w, id}) != 0;
}

std::uint32_t HeadlessClock::TimerPeriod(Handle w, std::uintptr_t id) const {
  auto it = p_.timers_.find({w, id});
  return it == p_.timers_.end() ? 0 : it->second.period;
}

// ----- keyboard --------------------------------------------------------------------------------

void HeadlessKeys::SetDown(int vk, bool down) {
  if (vk < 0 || vk >= static_cast<int>(p_.keys_.size())) return;
  HeadlessPlatform::Key& k = p_.keys_[vk];
  // Setting a key to the state it already has changes nothing and does not count as input. A press
  // also sets pressedBit.
  if (down == k.down) return;
  if (down) k.pressedBit = true;
  k.down = down;
  lastInput = p_.now_;
}

void HeadlessKeys::Tap(int vk) {
  if (vk < 0 || vk >= static_cast<int>(p_.keys_.size())) return;
  // Marks a press that has already ended, without the key being held down.
  p_.keys_[vk].pressedBit = true;
  lastInput = p_.now_;
}

std::uint32_t HeadlessPlatform::LastInputTime() {
  return static_cast<std::uint32_t>(keys.lastInput);
}

std::int16_t HeadlessPlatform::GetAsyncKeyState(int vk) {
  keys.queries.push_back(vk);
  if (vk < 0 || vk >= static_cast<int>(keys_.size())) return 0;
  Key& k = keys_[vk];
  // The high bit means the key is down now. The low bit means it was pressed since the last query,
  // and reading clears it: after Tap the first query returns 1 and the next returns 0.
  const std::uint16_t state = (k.down ? 0x8000 : 0) | (k.pressedBit ? 1 : 0);
  k.pressedBit = false;
  return static_cast<std::int16_t>(state);
}

bool HeadlessPlatform::IsKeyDown(int vk) {
  return vk >= 0 && vk < static_cast<int>(keys_.size()) && keys_[vk].down;
}

}  // namespace plat
