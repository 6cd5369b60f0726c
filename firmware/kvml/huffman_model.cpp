#include "kvml/huffman_model.h"

#include <utility>

#include "base/assert.h"

namespace zmx {
namespace {

constexpr HuffmanModel::NodeId NYT_NODE = 1;

}  // namespace

void HuffmanModel::Reset() {
  leaves_.fill(NONE);
  ranked_ = 0;
  nodes_[NYT_NODE] = {};
  nodes_[NYT_NODE].symbol = NYT;
  root_ = leaves_[NYT] = NYT_NODE;
  add_ref(END_SYMBOL);
}

void HuffmanModel::Update(u16 symbol) {
  if (HasLeaf(symbol)) {
    increment(leaves_[symbol]);
  } else {
    add_ref(symbol);
  }
}

HuffmanModel::Code HuffmanModel::CodeOf(u16 symbol) const {
  Code code;
  for (NodeId node = leaves_[symbol]; node != root_; node = nodes_[node].parent)
    code.bits |= u64{nodes_[nodes_[node].parent].right == node} << code.length++;
  return code;
}

// A new node weighs 1, and so ranks last.
HuffmanModel::NodeId HuffmanModel::NewNode(u16 symbol, NodeId parent) {
  const auto id = static_cast<NodeId>(NYT_NODE + 1 + ranked_);
  ZMX_ASSERT(id < NODE_COUNT);
  nodes_[id] = {
      .weight = 1, .symbol = symbol, .rank = ranked_, .left = NONE, .right = NONE, .parent = parent};
  return ranking_[ranked_++] = id;
}

// A fork takes the place of NYT, with NYT on its left and the new leaf on its right.
void HuffmanModel::add_ref(u16 symbol) {
  const NodeId parent = nodes_[NYT_NODE].parent;
  const NodeId fork = NewNode(INTERNAL_NODE, parent);
  LinkTo(NYT_NODE) = fork;
  nodes_[NYT_NODE].parent = fork;
  nodes_[fork].left = NYT_NODE;
  nodes_[fork].right = leaves_[symbol] = NewNode(symbol, fork);
  increment(parent);
}

// Each node on the way to the root first moves to the head of its block, which keeps the ranking in order.
void HuffmanModel::increment(NodeId node) {
  for (; node != NONE; node = nodes_[node].parent) {
    const NodeId leader = LeaderOf(node);
    if (leader != node) {
      if (leader != nodes_[node].parent) swap(node, leader);
      swaplist(node, leader);
    }
    ++nodes_[node].weight;
  }
}

HuffmanModel::NodeId HuffmanModel::LeaderOf(NodeId node) const {
  size_t rank = nodes_[node].rank;
  while (rank > 0 && nodes_[ranking_[rank - 1]].weight == nodes_[node].weight) --rank;
  return ranking_[rank];
}

void HuffmanModel::swap(NodeId node, NodeId leader) {
  LinkTo(leader) = node;
  LinkTo(node) = leader;
  std::swap(nodes_[node].parent, nodes_[leader].parent);
}

void HuffmanModel::swaplist(NodeId node, NodeId leader) {
  std::swap(ranking_[nodes_[node].rank], ranking_[nodes_[leader].rank]);
  std::swap(nodes_[node].rank, nodes_[leader].rank);
}

HuffmanModel::NodeId& HuffmanModel::LinkTo(NodeId child) {
  if (nodes_[child].parent == NONE) return root_;
  Node& parent = nodes_[nodes_[child].parent];
  return parent.left == child ? parent.left : parent.right;
}

}  // namespace zmx
