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

HeadlessStall::HeadlessStall()
    : std::logic_error(
          "headless: the program waited for a message with nothing to come "
          "(the queue is empty and onWait brought none)") {}

// ----- process ---------------------------------------------------------------------------------

std::string HeadlessPlatform::ExecutablePath() { return exePath_; }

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
  ++mutexReleases;
}

void HeadlessPlatform::ExitProcess(int status) {
  EndProcess();
  throw ProcessExit{status};
}

void HeadlessPlatform::ClaimName(const std::string& name, NamedKind kind) {
  // One name has one kind: an object that exists already keeps its own.
  names_.try_emplace(name, Named{kind, true, false}).first->second.heldByOther = true;
}

void HeadlessPlatform::UnclaimName(const std::string& name) {
  auto it = names_.find(name);
  if (it == names_.end()) return;
  it->second.heldByOther = false;
  if (!it->second.heldByUs) names_.erase(it);
}

bool HeadlessPlatform::NameExists(const std::string& name) const { return names_.count(name) != 0; }

void HeadlessPlatform::EndProcess() {
  for (auto it = names_.begin(); it != names_.end();) {
    it->second.heldByUs = false;
    it = it->second.heldByOther ? std::next(it) : names_.erase(it);
  }
}

// ----- screen, keyboard layout, error box -------------------------------------------------------

Size HeadlessPlatform::ScreenSize() {
  return {monitors_.front().bounds.width, monitors_.front().bounds.height};
}

void HeadlessPlatform::SetScreenSize(Size s) {
  Monitor& primary = monitors_.front();
  primary.bounds = primary.workArea = {0, 0, s.width, s.height};
}

void HeadlessPlatform::SetMonitors(std::vector<Monitor> monitors) {
  if (monitors.empty()) throw std::invalid_argument("headless: a screen has a monitor");
  monitors_ = std::move(monitors);
}

namespace {

// Overlap of two rectangles in square pixels, and the gap between them (0 when they touch).
std::int64_t Overlap(const Rect& a, const Rect& b) {
  const std::int64_t w = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
  const std::int64_t h = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}
std::int64_t Gap(const Rect& a, const Rect& b) {
  const std::int64_t dx = std::max({0, b.left - (a.left + a.width), a.left - (b.left + b.width)});
  const std::int64_t dy = std::max({0, b.top - (a.top + a.height), a.top - (b.top + b.height)});
  return dx * dx + dy * dy;
}

}  // namespace

Monitor HeadlessPlatform::MonitorOf(const Rect& r) {
  // As MonitorFromRect with MONITOR_DEFAULTTONEAREST; the first wins a tie.
  const Monitor* best = &monitors_.front();
  for (const Monitor& m : monitors_) {
    const std::int64_t a = Overlap(r, m.bounds), b = Overlap(r, best->bounds);
    if (a > b || (a == 0 && b == 0 && Gap(r, m.bounds) < Gap(r, best->bounds))) best = &m;
  }
  return *best;
}

void HeadlessPlatform::SetMonitorDpi(std::size_t monitor, int dpi) {
  Monitor& m = monitors_.at(monitor);
  m.dpi = dpi;
  for (Handle h : Windows()) {
    WindowState* s = Alive(h);
    if (s && MonitorOf(s->bounds).bounds == m.bounds) MoveToDpi(*s, dpi);
  }
}

Point HeadlessPlatform::CursorPos() { return cursor_; }

bool HeadlessPlatform::IsLeadByte(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);  // code page 932
}

void HeadlessPlatform::MessageBox(Handle owner, const std::string& textUtf8,
                                  const std::string& captionUtf8, BoxIcon icon) {
  boxes.push_back(BoxRecord{owner, textUtf8, captionUtf8, icon});
  if (!onMessageBox) return;
  const BoxRecord box = boxes.back();  // a nested box may grow the vector
  struct Open {
    int& n;
    explicit Open(int& count) : n(count) { ++n; }
    ~Open() { --n; }
  } open(boxesOpen);
  onMessageBox(box);
}

// ----- message queue ---------------------------------------------------------------------------

std::intptr_t HeadlessPlatform::Send(Handle w, const Event& e) {
  const WindowState* s = Alive(w);
  if (!s || !s->sink) return 0;
  return s->sink->HandleEvent(e);
}

bool HeadlessPlatform::Post(Handle w, const Event& e) {
  if (!Alive(w)) return false;
  queue_.push_back(Queued{Message::Kind::Other, w, e});
  return true;
}

void HeadlessPlatform::PostKeyDown(int vk) {
  Queued q;
  q.kind = Message::Kind::KeyDown;
  q.window = focus_ != 0 ? focus_ : active_;
  q.key = vk;
  queue_.push_back(q);
}

bool HeadlessPlatform::PeekMessage(Message& m) {
  if (queue_.empty()) return false;
  const Queued q = queue_.front();
  queue_.pop_front();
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

void HeadlessPlatform::WaitMessage() {
  if (!queue_.empty()) return;
  if (onWait) onWait();
  if (queue_.empty()) throw HeadlessStall();
}

void HeadlessPlatform::DispatchMessage(const Message& m) {
  switch (m.kind) {
    case Message::Kind::Quit:
      return;
    case Message::Kind::KeyDown:
      if (Alive(m.window)) dispatchedKeys.push_back({m.window, m.key});
      return;
    case Message::Kind::Other:
      Send(m.window, Event{static_cast<EventKind>(m.native[0]),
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
    Post(w, e);
  }
}

// ----- timers ----------------------------------------------------------------------------------

bool HeadlessPlatform::SetTimer(Handle w, std::uintptr_t id, std::uint32_t ms) {
  if (refuseTimers_ || !Alive(w)) return false;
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

void HeadlessPlatform::DropTick(Handle w, std::uintptr_t id) {
  std::erase_if(queue_, [&](const Queued& q) {
    return q.tick && q.window == w && q.event.wParam == id;
  });
  auto it = timers_.find({w, id});
  if (it != timers_.end()) it->second.pending = false;
}

void HeadlessPlatform::Advance(std::uint64_t ms) {
  const std::uint64_t target = now_ + ms;
  for (;;) {
    auto next = std::min_element(timers_.begin(), timers_.end(), [](auto& a, auto& b) {
      return a.second.due < b.second.due;
    });
    const std::uint64_t timerDue = next == timers_.end() ? UINT64_MAX : next->second.due;
    // What the reader does at a time comes before the ticks due then.
    if (!scheduled_.empty() && scheduled_.begin()->first <= std::min(timerDue, target)) {
      auto first = scheduled_.begin();
      now_ = first->first;
      std::function<void()> action = std::move(first->second);
      scheduled_.erase(first);
      action();
      continue;
    }
    if (timerDue > target) break;
    now_ = timerDue;
    // Everything due now ticks, in the order the timers were armed.
    std::vector<std::pair<std::uint64_t, std::pair<Handle, std::uintptr_t>>> due;
    for (auto& [key, t] : timers_) {
      if (t.due <= now_) due.push_back({t.armed, key});
    }
    std::sort(due.begin(), due.end());
    for (auto& [armed, key] : due) {
      Timer& t = timers_[key];
      if (!t.pending) {
        Queued q{Message::Kind::Other, key.first, Event{EventKind::Timer, 0, key.second, 0}};
        q.tick = true;
        queue_.push_back(q);
        t.pending = true;
      }
      t.due = now_ + t.period;
    }
  }
  now_ = target;
}

bool HeadlessPlatform::AdvanceToNextTimer() {
  if (timers_.empty()) return false;
  std::uint64_t due = UINT64_MAX;
  for (auto& [key, t] : timers_) due = std::min(due, t.due);
  Advance(due - now_);
  return true;
}

bool HeadlessPlatform::TimerArmed(Handle w, std::uintptr_t id) const {
  return timers_.count({w, id}) != 0;
}

std::uint32_t HeadlessPlatform::TimerPeriod(Handle w, std::uintptr_t id) const {
  auto it = timers_.find({w, id});
  return it == timers_.end() ? 0 : it->second.period;
}

// ----- keyboard --------------------------------------------------------------------------------

void HeadlessPlatform::SetKeyDown(int vk, bool down) {
  if (vk < 0 || vk >= static_cast<int>(keys_.size())) return;
  Key& k = keys_[vk];
  if (down && !k.down) k.pressedBit = true;
  k.down = down;
}

void HeadlessPlatform::TapKey(int vk) {
  if (vk >= 0 && vk < static_cast<int>(keys_.size())) keys_[vk].pressedBit = true;
}

std::int16_t HeadlessPlatform::GetAsyncKeyState(int vk) {
  keyQueries.push_back(vk);
  if (vk < 0 || vk >= static_cast<int>(keys_.size())) return 0;
  Key& k = keys_[vk];
  const std::uint16_t state = (k.down ? 0x8000 : 0) | (k.pressedBit ? 1 : 0);
  k.pressedBit = false;
  return static_cast<std::int16_t>(state);
}

bool HeadlessPlatform::IsKeyDown(int vk) {
  return vk >= 0 && vk < static_cast<int>(keys_.size()) && keys_[vk].down;
}

}  // namespace plat
