#pragma once

#include <cstdint>
#include <functional>

namespace engine {

class Node;

// A node's identity: unique for the life of the process, never reused. 0 is no node.
using NodeId = std::uint64_t;
inline constexpr NodeId kNoNode = 0;

// A weak reference to a node: Get() returns the node while it exists in the current
// world (World::Current()), nullptr once it has been destroyed. Cheap to copy.
class NodeHandle {
public:
    NodeHandle() = default;
    explicit NodeHandle(NodeId id) : id_(id) {}
    NodeHandle(const Node* node);  // NOLINT(google-explicit-constructor): handles are made from nodes freely

    [[nodiscard]] Node* Get() const;
    [[nodiscard]] NodeId id() const { return id_; }
    [[nodiscard]] bool Alive() const { return Get() != nullptr; }
    explicit operator bool() const { return Alive(); }
    Node* operator->() const { return Get(); }
    friend bool operator==(const NodeHandle& a, const NodeHandle& b) = default;

private:
    NodeId id_ = kNoNode;
};

}  // namespace engine
