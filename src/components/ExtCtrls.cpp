/*
 * TTimer owns a hidden utility window, made in the constructor, and hangs a single system timer
 * with a fixed id on it. Every change to the interval, the enabled flag or the handler goes
 * through UpdateTimer, which kills that timer and arms it again. Ticks arrive in HandleEvent,
 * which calls the handler and passes any std::exception to HandleEventException. While that error
 * is being shown, further ticks are dropped.
 */
#include "components/ExtCtrls.h"

namespace components {

namespace {
constexpr std::uintptr_t kTimerId = 1;
constexpr char kCannotGetTimer[] = "ﾀｲﾏｰを取得できません";
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  plat::WindowSpec s;
  s.kind = plat::WindowKind::Utility;
  s.className = "TPUtilWindow";
  window_ = plat::Current().CreateWindow(s, this);
  // Without its window the timer can never be armed: the same error as a refused timer.
  if (!window_) throw EOutOfResources(kCannotGetTimer);
}

TTimer::~TTimer() {
  enabled_ = false;
  if (plat::Platform* p = plat::CurrentIfAny()) {
    p->KillTimer(window_, kTimerId);
    p->DestroyWindow(window_);
  }
}

void TTimer::UpdateTimer() {
  plat::Platform& p = plat::Current();
  p.KillTimer(window_, kTimerId);
  // The timer is armed only when the interval is nonzero, the timer is enabled and a handler is
  // set; for example Interval 0 leaves it killed and raises no error.
  if (interval_ != 0 && enabled_ && onTimer_ && !p.SetTimer(window_, kTimerId, interval_))
    throw EOutOfResources(kCannotGetTimer);
}

void TTimer::SetInterval(std::uint32_t ms) {
  if (ms == interval_) return;
  interval_ = ms;
  UpdateTimer();
}

void TTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  UpdateTimer();
}

void TTimer::SetProperty(const std::string& name, const layout::Value& v, TComponent* root) {
  if (name == "Interval") {
    // Rejecting negative and non-integer values here keeps the cast below from wrapping a negative
    // number into a huge interval.
    if (v.kind != layout::Value::Kind::Integer || v.integer < 0) throw EReadError("Interval が不正です");
    SetInterval(static_cast<std::uint32_t>(v.integer));
  } else if (name == "Enabled") {
    SetEnabled(v.AsBool());
  } else if (name == "OnTimer") {
    SetOnTimer(BindMethod<TNotifyEvent>(root, v));
  } else {
    TComponent::SetProperty(name, v, root);
  }
}

std::intptr_t TTimer::HandleEvent(const plat::Event& e) {
  // Its hidden window is a top-level window too: it must not hold up a log-off.
  if (e.kind == plat::EventKind::QueryEndSession) return 1;
  // Ticks that arrive while an error is shown are dropped rather than queued.
  if (e.kind != plat::EventKind::Timer || showingTickError_) return 0;
  try {
    if (onTimer_) onTimer_(this);
  } catch (const std::exception& ex) {
    showingTickError_ = true;
    // The destructor clears the flag on every way out, including when HandleEventException itself
    // throws.
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } resetEvenIfTheBoxFails{showingTickError_};
    HandleEventException(ex);
  }
  return 0;
}

}  // namespace components
