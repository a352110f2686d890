// DocNode: the node of every list the system keeps (card elements, cards,
// chapters, history entries, the points of a polyline), and DocList, the
// singly linked list that owns such nodes.
//
// Ownership: a DocList owns its nodes through their `next` links; the list
// owner keeps the list (its head). A node owns its attached object and its
// child list; deleting a node deletes both. Nodes are never copied. Lists are
// unwound iteratively, so a list of any length is deleted without deep
// recursion. Not thread-safe: lists live on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace lantern {

// The polymorphic object a node may carry and delete with itself.
class NodeAttachment {
 public:
  virtual ~NodeAttachment() = default;
};

class DocNode;

// A singly linked list of nodes of type T (T derives from DocNode). Every node
// of a DocList<T> is a T, so the list hands out T pointers. The tail is
// remembered so that appending does not walk the list.
template <class T>
class DocList {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    iterator() = default;
    explicit iterator(T* node) : node_(node) {}
    T& operator*() const { return *node_; }
    T* operator->() const { return node_; }
    iterator& operator++() {
      node_ = NextOf(node_);
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return node_ == other.node_; }
    bool operator!=(const iterator& other) const { return node_ != other.node_; }

   private:
    T* node_ = nullptr;
  };

  DocList() = default;
  ~DocList() { Clear(); }
  DocList(const DocList&) = delete;
  DocList& operator=(const DocList&) = delete;
  DocList(DocList&& other) noexcept
      : head_(std::move(other.head_)), tail_(std::exchange(other.tail_, nullptr)),
        size_(std::exchange(other.size_, 0)) {}
  DocList& operator=(DocList&& other) noexcept {
    if (this != &other) {
      Clear();
      head_ = std::move(other.head_);
      tail_ = std::exchange(other.tail_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }

  bool Empty() const { return !head_; }
  std::size_t Size() const { return size_; }
  T* Head() const { return static_cast<T*>(head_.get()); }
  // The last node, or null for an empty list.
  T* Last() const { return static_cast<T*>(tail_); }
  // The node after `node` in its list, or null.
  static T* NextOf(const T* node);

  // Appends at the tail; returns the node, typed as given.
  template <class U>
  U* Append(std::unique_ptr<U> node);
  // Inserts after `after` (at the head when `after` is null); returns the node.
  // `after` must be a node of this list.
  template <class U>
  U* InsertAfter(T* after, std::unique_ptr<U> node);
  // Takes `node` out of the list and hands it back; null when it is not in the list.
  std::unique_ptr<T> Unlink(T* node);
  // Unlinks and deletes `node`; false when it is not in the list.
  bool Remove(T* node) { return Unlink(node) != nullptr; }
  // Deletes every node for which pred(node) holds; returns how many.
  template <class Pred>
  std::size_t RemoveIf(Pred pred);
  // Moves `node` to the head of the list.
  void MoveToFront(T* node);
  // The node before `node`, or null when `node` is the head or not in the list.
  T* Before(const T* node) const;
  // The first node for which pred(node) holds, or null.
  template <class Pred>
  T* FindIf(Pred pred) const;
  // Deletes every node.
  void Clear();

  iterator begin() const { return iterator(Head()); }
  iterator end() const { return iterator(); }

 private:
  std::unique_ptr<DocNode> head_;
  DocNode* tail_ = nullptr;
  std::size_t size_ = 0;
};

class DocNode {
 public:
  // A new node is stamped with the current time (`TimeStamp::Now`).
  DocNode();
  virtual ~DocNode();
  DocNode(const DocNode&) = delete;
  DocNode& operator=(const DocNode&) = delete;

  DocNode* Next() const { return next_.get(); }

  std::unique_ptr<NodeAttachment> attached;  // deleted with the node
  // Four texts free for the derived class (a history entry keeps its changes
  // here; a polyline point keeps its X step in text1 and its Y step in text2).
  std::string text1;
  std::string text2;
  std::string text3;
  std::string text4;
  std::string created;          // time stamp of the node's making
  std::int32_t tagNumber = -1;  // free for the derived class
  bool marked = false;          // used by walks that visit nodes once
  DocList<DocNode> children;    // owned child list
  DocNode* savedChildren = nullptr;  // a copy of the children head kept by list walks

 private:
  template <class>
  friend class DocList;
  std::unique_ptr<DocNode> next_;
};

// ---- DocList members (they need the complete DocNode) ----

template <class T>
T* DocList<T>::NextOf(const T* node) {
  return node ? static_cast<T*>(node->next_.get()) : nullptr;
}

template <class T>
template <class U>
U* DocList<T>::Append(std::unique_ptr<U> node) {
  if (!node) return nullptr;
  U* added = node.get();
  DocNode* raw = node.release();
  raw->next_.reset();
  if (tail_) {
    tail_->next_.reset(raw);
  } else {
    head_.reset(raw);
  }
  tail_ = raw;
  ++size_;
  return added;
}

template <class T>
template <class U>
U* DocList<T>::InsertAfter(T* after, std::unique_ptr<U> node) {
  if (!node) return nullptr;
  U* added = node.get();
  std::unique_ptr<DocNode>& link = after ? static_cast<DocNode*>(after)->next_ : head_;
  DocNode* raw = node.release();
  raw->next_ = std::move(link);
  link.reset(raw);
  if (!raw->next_) tail_ = raw;
  ++size_;
  return added;
}

template <class T>
std::unique_ptr<T> DocList<T>::Unlink(T* node) {
  if (!node) return nullptr;
  DocNode* target = node;
  DocNode* previous = nullptr;
  std::unique_ptr<DocNode>* link = &head_;
  while (*link && link->get() != target) {
    previous = link->get();
    link = &(*link)->next_;
  }
  if (!*link) return nullptr;
  std::unique_ptr<DocNode> taken = std::move(*link);
  *link = std::move(taken->next_);
  if (tail_ == target) tail_ = previous;
  --size_;
  return std::unique_ptr<T>(static_cast<T*>(taken.release()));
}

template <class T>
template <class Pred>
std::size_t DocList<T>::RemoveIf(Pred pred) {
  std::size_t removed = 0;
  DocNode* previous = nullptr;
  std::unique_ptr<DocNode>* link = &head_;
  while (*link) {
    if (pred(*static_cast<T*>(link->get()))) {
      std::unique_ptr<DocNode> taken = std::move(*link);
      *link = std::move(taken->next_);
      ++removed;
      --size_;
    } else {
      previous = link->get();
      link = &(*link)->next_;
    }
  }
  tail_ = previous;
  return removed;
}

template <class T>
void DocList<T>::MoveToFront(T* node) {
  if (!node || node == Head()) return;
  std::unique_ptr<T> taken = Unlink(node);
  if (taken) InsertAfter(nullptr, std::move(taken));
}

template <class T>
T* DocList<T>::Before(const T* node) const {
  if (!node) return nullptr;
  for (DocNode* walk = head_.get(); walk && walk->next_; walk = walk->next_.get()) {
    if (walk->next_.get() == node) return static_cast<T*>(walk);
  }
  return nullptr;
}

template <class T>
template <class Pred>
T* DocList<T>::FindIf(Pred pred) const {
  for (T& node : *this) {
    if (pred(node)) return &node;
  }
  return nullptr;
}

template <class T>
void DocList<T>::Clear() {
  // Unlink one node at a time so that a long list never recurses.
  std::unique_ptr<DocNode> node = std::move(head_);
  while (node) node = std::move(node->next_);
  tail_ = nullptr;
  size_ = 0;
}

}  // namespace lantern
