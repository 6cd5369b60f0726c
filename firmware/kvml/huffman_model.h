// The adaptive Huffman tree. Writer and reader start from the same tree and change it in the same way after
// every byte, so every choice here is part of the file format.
#pragma once

#include <array>

#include "arch/types.h"

namespace zmx {

class HuffmanModel {
 public:
  using NodeId = u16;

  // The symbols after the byte values. NYT, "not yet transmitted", announces a byte that has no leaf.
  static constexpr u16 MAX = 256;
  static constexpr u16 NYT = MAX;
  static constexpr u16 END_SYMBOL = MAX + 1;
  static constexpr u16 INTERNAL_NODE = MAX + 2;

  // The branch at the root is the most significant of `length` bits. Weights of 32 bits keep it below 48.
  struct Code {
    u64 bits = 0;
    u32 length = 0;
  };

  void Reset();

  // Counts one more of the symbol, giving it a leaf if it has none.
  void Update(u16 symbol);

  bool HasLeaf(u16 symbol) const { return leaves_[symbol] != NONE; }
  Code CodeOf(u16 symbol) const;

  NodeId root() const { return root_; }
  NodeId Child(NodeId node, bool right) const { return right ? nodes_[node].right : nodes_[node].left; }
  u16 SymbolOf(NodeId node) const { return nodes_[node].symbol; }

 private:
  static constexpr size_t SYMBOL_COUNT = MAX + 2;
  static constexpr size_t NODE_COUNT = 2 * SYMBOL_COUNT;
  static constexpr NodeId NONE = 0;  // The first node is never used.

  struct Node {
    u32 weight;
    u16 symbol;
    u16 rank;  // Its place in `ranking_`.
    NodeId left;
    NodeId right;
    NodeId parent;
  };

  NodeId NewNode(u16 symbol, NodeId parent);
  void add_ref(u16 symbol);
  void increment(NodeId node);
  NodeId LeaderOf(NodeId node) const;
  void swap(NodeId node, NodeId leader);
  void swaplist(NodeId node, NodeId leader);
  NodeId& LinkTo(NodeId child);

  std::array<Node, NODE_COUNT> nodes_{};
  std::array<NodeId, SYMBOL_COUNT> leaves_{};
  NodeId root_ = NONE;

  // Every node but NYT, the heaviest first. Nodes of one weight form a block, led by the first.
  std::array<NodeId, NODE_COUNT> ranking_{};
  u16 ranked_ = 0;
};

}  // namespace zmx
