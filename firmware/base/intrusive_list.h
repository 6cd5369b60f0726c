// The doubly linked list of everything above the kernel. A listed object derives from `TIntrusiveNode`, so
// the list allocates nothing, and each node knows its list. The list's owner does the locking.
#pragma once

#include "base/assert.h"
#include "base/scope_guard.h"

namespace zmx {

// An object that is in two lists at once has two nodes, told apart by a tag type.
template <typename Tag = void>
class TIntrusiveNode {
 public:
  constexpr TIntrusiveNode() = default;

  // Copying an object copies its value, not its place in a list.
  constexpr TIntrusiveNode(const TIntrusiveNode& /*other*/) {}
  // NOLINTNEXTLINE(bugprone-unhandled-self-assignment): it changes nothing, so a node may be given itself.
  constexpr TIntrusiveNode& operator=(const TIntrusiveNode& /*other*/) { return *this; }

  bool IsListed() const { return owner != nullptr; }

 private:
  template <typename, typename>
  friend class TIntrusiveList;

  TIntrusiveNode* next = nullptr;
  TIntrusiveNode* prev = nullptr;
  const void* owner = nullptr;
};

template <typename T, typename Tag = void>
class TIntrusiveList : Pinned {
  using Node = TIntrusiveNode<Tag>;

 public:
  // Reads one member ahead, so the member being visited may be removed.
  class Iterator {
   public:
    explicit Iterator(Node* node) : node_(node), next_(node ? node->next : nullptr) {}
    T& operator*() const { return *Object(node_); }
    Iterator& operator++() { return *this = Iterator(next_); }
    bool operator==(const Iterator& other) const { return node_ == other.node_; }

   private:
    Node* node_;
    Node* next_;
  };

  constexpr TIntrusiveList() = default;

  // Empties the list; its members are then in none.
  void Init() {
    while (RemoveHead() != nullptr) {
    }
  }

  bool NotEmpty() const { return head_ != nullptr; }
  int GetCount() const { return count_; }
  bool Contains(const T* object) const { return object != nullptr && Link(object)->owner == this; }

  T* GetHead() const { return Object(head_); }
  T* GetTail() const { return Object(tail_); }

  // From null, the first member. Past the end, null or, with `wrap`, the first member again.
  T* GetNext(const T* object, bool wrap = false) const {
    Node* next = object ? Link(object)->next : head_;
    return Object(next == nullptr && wrap ? head_ : next);
  }
  T* GetPrev(const T* object, bool wrap = false) const {
    Node* prev = object ? Link(object)->prev : tail_;
    return Object(prev == nullptr && wrap ? tail_ : prev);
  }
  T* GetAt(int index) const {
    Node* node = index < 0 ? nullptr : head_;
    while (node != nullptr && index-- > 0) node = node->next;
    return Object(node);
  }

  // These return false, and change nothing, for a null object.
  bool AddHead(T* object) { return Insert(nullptr, object, head_); }
  bool AddTail(T* object) { return Insert(tail_, object, nullptr); }
  bool InsertBefore(T* member, T* object) {
    return member != nullptr && Insert(Link(member)->prev, object, member);
  }
  bool InsertAfter(T* member, T* object) {
    return member != nullptr && Insert(member, object, Link(member)->next);
  }
  bool Remove(T* object) {
    Node* node = object;
    if (node == nullptr) return false;
    ZMX_ASSERT(node->owner == this);
    (node->prev ? node->prev->next : head_) = node->next;
    (node->next ? node->next->prev : tail_) = node->prev;
    node->next = node->prev = nullptr;
    node->owner = nullptr;
    --count_;
    return true;
  }

  // Null when the list is empty.
  T* RemoveHead() {
    T* object = GetHead();
    Remove(object);
    return object;
  }

  Iterator begin() const { return Iterator(head_); }
  Iterator end() const { return Iterator(nullptr); }

 private:
  static T* Object(Node* node) { return static_cast<T*>(node); }
  static const Node* Link(const T* object) { return object; }

  bool Insert(Node* before, Node* node, Node* after) {
    if (node == nullptr) return false;
    ZMX_ASSERT(!node->IsListed());
    node->prev = before;
    node->next = after;
    node->owner = this;
    (before ? before->next : head_) = node;
    (after ? after->prev : tail_) = node;
    ++count_;
    return true;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  int count_ = 0;
};

}  // namespace zmx
