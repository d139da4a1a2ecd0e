/*
 * Component ownership and teardown, free notifications, the default handling of layout properties,
 * the class registry and the hook for event errors. An owner keeps the components it owns in
 * creation order and deletes them newest first. Each one's destructor unlinks it from its owner.
 * Free-notify links are kept on both sides, so that either component can be destroyed first.
 */
#include "components/Classes.h"

#include <algorithm>
#include <map>

namespace components {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->Insert(this);
}

TComponent::~TComponent() {
  // With this set, the Remove calls made by the children destroyed below skip Notification,
  // because this object is already being torn down.
  destroying_ = true;
  // Tell those who asked, then forget them; they may be gone before us.
  std::vector<TComponent*> notify;
  // The list is emptied before anyone is told, so nothing can add to it while the loop runs.
  notify.swap(freeNotifies_);
  for (TComponent* c : notify) {
    c->Notification(this, TOperation::Remove);
    auto& back = c->freeNotifies_;
    // The other side forgets this component too, so its own destructor will not notify a freed
    // object.
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
  }
  DestroyComponents();
  if (owner_) owner_->Remove(this);
}

void TComponent::DestroyComponents() {
  // The loop ends because each child's destructor removes it from components_; with children A, B,
  // C the order is C, B, A.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    delete c;  // its destructor removes it from components_
  }
}

void TComponent::Remove(TComponent* c) {
  components_.erase(std::remove(components_.begin(), components_.end(), c), components_.end());
  if (!destroying_) Notification(c, TOperation::Remove);
}

void TComponent::FreeNotification(TComponent* c) {
  if (!c || c == this) return;
  // Links are always added in pairs, so checking one side is enough; asking again adds nothing.
  if (std::find(c->freeNotifies_.begin(), c->freeNotifies_.end(), this) == c->freeNotifies_.end()) {
    c->freeNotifies_.push_back(this);
    freeNotifies_.push_back(c);
  }
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::EndLoading() {
  loading_ = false;
  Loaded();
}

void TComponent::SetProperty(const std::string& name, const layout::Value& v, TComponent*) {
  if (name == "Name" && v.kind == layout::Value::Kind::String) {
    name_ = v.text;
    return;
  }
  UnknownProperty(name);
}

std::any TComponent::MethodAddress(const std::string&) { return {}; }

void TComponent::UnknownProperty(const std::string& name) {
  throw EReadError("プロパティ " + name + " がありません");
}

namespace {
EventErrorHandler g_eventErrorHandler = nullptr;
}  // namespace

void SetEventErrorHandler(EventErrorHandler handler) { g_eventErrorHandler = handler; }

void HandleEventException(const std::exception& e) {
  if (g_eventErrorHandler) g_eventErrorHandler(e);
}

namespace {
std::map<std::string, ComponentFactory>& Registry() {
  // A function-local static, so the map exists before the first RegisterClass, whatever the order
  // of static initialisation.
  static std::map<std::string, ComponentFactory> r;
  return r;
}
}  // namespace

void RegisterClass(const std::string& className, ComponentFactory factory) {
  // Registering a name again replaces the earlier factory.
  Registry()[className] = std::move(factory);
}

TComponent* CreateComponent(const std::string& className, TComponent* owner) {
  auto it = Registry().find(className);
  if (it == Registry().end()) throw EReadError("クラス " + className + " が見つかりません");
  return it->second(owner);
}

}  // namespace components
