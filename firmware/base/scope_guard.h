// What ties a resource to a scope, so that no return path can forget it.
#pragma once

namespace zmx {

// Base of objects that others point at, or that stand for a held resource.
class Pinned {
 public:
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

 protected:
  constexpr Pinned() = default;
  ~Pinned() = default;
};

// Runs an action when the scope ends, unless it was dismissed.
template <typename Action>
class [[nodiscard]] ScopeGuard : Pinned {
 public:
  explicit ScopeGuard(Action action) : action_(action) {}
  ~ScopeGuard() {
    if (armed_) action_();
  }

  void Dismiss() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};

}  // namespace zmx
