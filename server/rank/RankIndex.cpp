/*
 * Keeps entries in leaderboard order in a B+ tree whose inner nodes also store how many entries
 * lie below each child. Summing those counts on the way down gives a rank, and subtracting them
 * finds a position. The table users_ maps a userId to its current entry, which is the key needed
 * to find it in the tree, so each change must keep the two in step. Nodes live in vectors, refer
 * to each other by index, and return to free lists for reuse. height_ counts inner levels: at 0
 * the root is a leaf.
 */
#include "rank/RankIndex.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>

namespace {

constexpr std::int32_t kLeafCap = 64;
// A leaf other than the root that falls below 16 entries is merged or evened out. A split leaves
// 32 and 33, so the next few erases do not undo it.
constexpr std::int32_t kLeafMin = kLeafCap / 4;
constexpr std::int32_t kLeafFill = kLeafCap * 3 / 4;  // bulk-built leaves keep room for inserts
constexpr std::int32_t kInnerCap = 64;
constexpr std::int32_t kInnerMin = kInnerCap / 4;
constexpr std::int32_t kInnerFill = kInnerCap * 3 / 4;
// Non-root inner nodes have at least kInnerMin (16) children, so 2^31 entries need
// fewer than 8 inner levels.
constexpr std::int32_t kMaxHeight = 16;

}  // namespace

// The first `size` entries are in strict RanksBefore order; slots after them may hold leftovers
// and must not be read.
struct RankIndex::Leaf {
    std::int32_t size = 0;
    std::int32_t next = -1;  // the leaf that follows in leaderboard order, -1 for the last
    std::array<Entry, kLeafCap> entries{};
};

// Child i holds the entries e with key[i - 1] <= e < key[i]; count[i] is its size.
struct RankIndex::Inner {
    std::int32_t size = 0;  // children in use
    std::array<std::int32_t, kInnerCap> child{};
    std::array<std::int32_t, kInnerCap> count{};
    // A key is a lower bound for the child on its right, not necessarily an entry still present:
    // erasing that entry leaves the key as it was.
    std::array<Entry, kInnerCap - 1> key{};
};

namespace {

// Index of the child of an inner node that holds (or would hold) `entry`.
template <typename InnerT>
std::int32_t ChildFor(const InnerT& inner, const RankEntry& entry) {
    const auto* begin = inner.key.data();
    const auto* end = begin + (inner.size - 1);
    // upper_bound sends an entry equal to a key to the right of it, as the separator is the right
    // child's lower bound. By score alone, with keys 10 and 20, 15 gives child 1 and 20 gives
    // child 2.
    return static_cast<std::int32_t>(std::upper_bound(begin, end, entry, RanksBefore) - begin);
}

template <typename LeafT>
std::int32_t PositionIn(const LeafT& leaf, const RankEntry& entry) {
    const auto* begin = leaf.entries.data();
    const auto* end = begin + leaf.size;
    // Gives the entry's own position when it is held, otherwise where it belongs, which may be
    // leaf.size.
    return static_cast<std::int32_t>(std::lower_bound(begin, end, entry, RanksBefore) - begin);
}

template <typename InnerT>
std::int32_t CountBefore(const InnerT& inner, std::int32_t slot) {
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i < slot; ++i) sum += inner.count[i];
    return sum;
}

template <typename InnerT>
std::int32_t CountAll(const InnerT& inner) {
    return CountBefore(inner, inner.size);
}

// Drops child `slot` (slot >= 1) of an inner node together with the key on its left.
template <typename InnerT>
void RemoveChild(InnerT& inner, std::int32_t slot) {
    for (std::int32_t k = slot; k + 1 < inner.size; ++k) {
        inner.child[k] = inner.child[k + 1];
        inner.count[k] = inner.count[k + 1];
    }
    // With four children and slot 2, child[3] moves to 2 and key[2] to 1, overwriting the dropped
    // key. The removed child's count is lost here, so callers first add it to the left neighbour.
    for (std::int32_t k = slot - 1; k + 2 < inner.size; ++k) inner.key[k] = inner.key[k + 1];
    --inner.size;
}

}  // namespace

RankIndex::RankIndex() = default;
RankIndex::~RankIndex() = default;
// Memberwise copying is enough because nodes name each other by index, which stays right in the
// copied vectors.
RankIndex::RankIndex(const RankIndex&) = default;
RankIndex& RankIndex::operator=(const RankIndex&) = default;

RankIndex::RankIndex(RankIndex&& other) noexcept
    : leaves_(std::move(other.leaves_)),
      freeLeaves_(std::move(other.freeLeaves_)),
      inners_(std::move(other.inners_)),
      freeInners_(std::move(other.freeInners_)),
      users_(std::move(other.users_)),
      root_(std::exchange(other.root_, -1)),
      height_(std::exchange(other.height_, 0)),
      size_(std::exchange(other.size_, 0)) {
    // Leaves the source a proper empty index whatever state the moves left its containers in.
    // ConcurrentRankIndex::Clear depends on this, since it goes on using the index it moved from.
    other.Clear();
}

RankIndex& RankIndex::operator=(RankIndex&& other) noexcept {
    // Without this test, assigning an index to itself would end in Clear and lose the content.
    if (this != &other) {
        leaves_ = std::move(other.leaves_);
        freeLeaves_ = std::move(other.freeLeaves_);
        inners_ = std::move(other.inners_);
        freeInners_ = std::move(other.freeInners_);
        users_ = std::move(other.users_);
        root_ = std::exchange(other.root_, -1);
        height_ = std::exchange(other.height_, 0);
        size_ = std::exchange(other.size_, 0);
        other.Clear();
    }
    return *this;
}

// Replaces the held entry even when the new score is worse; OfferBest is the one that compares.
// False is returned just for kInvalidUserId.
bool RankIndex::Upsert(std::int32_t userId, std::int32_t score, std::int64_t reachedAt) {
    if (userId == kInvalidUserId) return false;
    const Entry entry{userId, score, reachedAt};
    if (const Entry* held = users_.Find(userId)) {
        if (*held == entry) return true;
        // The tree can be searched only by the full old entry, so it must be erased while users_
        // still holds it; `held` points into that table, which Assign is about to change.
        TreeErase(*held);
    }
    users_.Assign(entry);
    TreeInsert(entry);
    return true;
}

bool RankIndex::OfferBest(std::int32_t userId, std::int32_t score, std::int64_t reachedAt) {
    if (userId == kInvalidUserId) return false;
    const Entry entry{userId, score, reachedAt};
    if (const Entry* held = users_.Find(userId)) {
        // An equal score wins only when reached earlier: 1500 at time 200 replaces 1500 at 300,
        // while the reverse offer returns false and changes nothing.
        const bool better = score < held->score || (score == held->score && reachedAt < held->reachedAt);
        if (!better) return false;
        TreeErase(*held);
    }
    users_.Assign(entry);
    TreeInsert(entry);
    return true;
}

bool RankIndex::Remove(std::int32_t userId) {
    const Entry* held = users_.Find(userId);
    if (held == nullptr) return false;
    const Entry entry = *held;
    TreeErase(entry);
    users_.Erase(userId);
    return true;
}

std::int32_t RankIndex::RankOf(std::int32_t userId) const {
    const Entry* held = users_.Find(userId);
    // Ranks start at 1, which leaves 0 free to mean that the player has no entry.
    return held == nullptr ? 0 : TreeRank(*held);
}

std::optional<RankIndex::Entry> RankIndex::Find(std::int32_t userId) const {
    const Entry* held = users_.Find(userId);
    if (held == nullptr) return std::nullopt;
    return *held;
}

std::optional<RankIndex::Entry> RankIndex::At(std::int32_t position0) const {
    // This check also guards LeafAt, which needs a tree that contains the position.
    if (position0 < 0 || position0 >= size_) return std::nullopt;
    std::int32_t offset = 0;
    const std::int32_t leaf = LeafAt(position0, offset);
    return leaves_[static_cast<std::size_t>(leaf)].entries[offset];
}

std::int32_t RankIndex::LeafAt(std::int32_t position0, std::int32_t& offset) const {
    std::int32_t node = root_;
    offset = position0;
    for (std::int32_t level = height_; level > 0; --level) {
        const Inner& inner = inners_[static_cast<std::size_t>(node)];
        // Skips whole children while the position lies beyond them. With counts 40, 50 and 30,
        // position 95 becomes 55, then 5, so the search goes on in child 2 with offset 5. In the
        // end `offset` is the index within the leaf.
        std::int32_t slot = 0;
        while (offset >= inner.count[slot]) offset -= inner.count[slot++];
        node = inner.child[slot];
    }
    return node;
}

std::vector<RankIndex::Entry> RankIndex::Range(std::int32_t from0, std::int32_t count) const {
    std::vector<Entry> rows;
    if (from0 < 0 || from0 >= size_ || count <= 0) return rows;
    // Compared by subtraction, so a huge count cannot overflow a sum: with 100 rows, Range(95, 20)
    // returns 5.
    const std::int32_t wanted = std::min(count, size_ - from0);
    rows.reserve(static_cast<std::size_t>(wanted));
    std::int32_t offset = 0;
    std::int32_t node = LeafAt(from0, offset);
    while (static_cast<std::int32_t>(rows.size()) < wanted) {
        const Leaf& leaf = leaves_[static_cast<std::size_t>(node)];
        // Only the first leaf is entered in the middle; later ones are read from 0 along the next
        // links. Since `wanted` is capped by the rows that remain, the loop ends before following
        // the -1 of the last leaf.
        const std::int32_t take =
            std::min(leaf.size - offset, wanted - static_cast<std::int32_t>(rows.size()));
        rows.insert(rows.end(), leaf.entries.begin() + offset, leaf.entries.begin() + offset + take);
        offset = 0;
        node = leaf.next;
    }
    return rows;
}

void RankIndex::Clear() {
    leaves_.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back.
    leaves_.shrink_to_fit();
    freeLeaves_.clear();
    freeLeaves_.shrink_to_fit();
    inners_.clear();
    inners_.shrink_to_fit();
    freeInners_.clear();
    freeInners_.shrink_to_fit();
    users_.Clear();
    root_ = -1;
    height_ = 0;
    size_ = 0;
}

void RankIndex::PlantRoot() {
    // Only an index that holds nothing lacks a root.
    root_ = NewLeaf();
    height_ = 0;
}

// Counts reserved capacity, including free nodes, rather than the entries in use.
std::size_t RankIndex::MemoryBytes() const {
    return leaves_.capacity() * sizeof(Leaf) + inners_.capacity() * sizeof(Inner) +
           (freeLeaves_.capacity() + freeInners_.capacity()) * sizeof(std::int32_t) + users_.MemoryBytes();
}

std::int32_t RankIndex::NewLeaf() {
    if (!freeLeaves_.empty()) {
        const std::int32_t id = freeLeaves_.back();
        freeLeaves_.pop_back();
        // A freed slot still has its old size, link and entries, so it is reset before reuse.
        leaves_[static_cast<std::size_t>(id)] = Leaf{};
        return id;
    }
    // Growing the vector may move the leaves, so callers must not keep a Leaf reference across
    // this call.
    leaves_.emplace_back();
    return static_cast<std::int32_t>(leaves_.size() - 1);
}

std::int32_t RankIndex::NewInner() {
    if (!freeInners_.empty()) {
        const std::int32_t id = freeInners_.back();
        freeInners_.pop_back();
        inners_[static_cast<std::size_t>(id)] = Inner{};
        return id;
    }
    inners_.emplace_back();
    return static_cast<std::int32_t>(inners_.size() - 1);
}

// Adds up the entries in the children passed on the left, then the position in the leaf. With
// counts 40, 50 and 30, an entry at position 5 of child 2 has rank 40 + 50 + 5 + 1 = 96. The entry
// must be in the tree.
std::int32_t RankIndex::TreeRank(const Entry& entry) const {
    std::int32_t rank = 0;
    std::int32_t node = root_;
    for (std::int32_t level = height_; level > 0; --level) {
        const Inner& inner = inners_[static_cast<std::size_t>(node)];
        const std::int32_t slot = ChildFor(inner, entry);
        rank += CountBefore(inner, slot);
        node = inner.child[slot];
    }
    const Leaf& leaf = leaves_[static_cast<std::size_t>(node)];
    const std::int32_t pos = PositionIn(leaf, entry);
    assert(pos < leaf.size && leaf.entries[pos] == entry);
    return rank + pos + 1;
}

// Goes down to the leaf, noting the path, and splits full nodes back up along it. The entry must
// not be in the tree yet, which callers ensure by erasing the player's old one first.
void RankIndex::TreeInsert(const Entry& entry) {
    // An index emptied by Remove keeps its empty root leaf, so this concerns one that is new,
    // cleared or moved from.
    if (root_ < 0) PlantRoot();
    std::array<std::int32_t, kMaxHeight> pathNode{};
    std::array<std::int32_t, kMaxHeight> pathSlot{};
    std::int32_t node = root_;
    for (std::int32_t depth = 0; depth < height_; ++depth) {
        Inner& inner = inners_[static_cast<std::size_t>(node)];
        const std::int32_t slot = ChildFor(inner, entry);
        pathNode[depth] = node;
        pathSlot[depth] = slot;
        // Raised on the way down, so when the leaf has room no second pass is needed. Where a
        // child splits, its count is overwritten further below.
        ++inner.count[slot];
        node = inner.child[slot];
    }
    ++size_;

    {
        Leaf& leaf = leaves_[static_cast<std::size_t>(node)];
        const std::int32_t pos = PositionIn(leaf, entry);
        if (leaf.size < kLeafCap) {
            // Copies from the back because the ranges overlap; going forward would overwrite
            // entries not yet moved.
            std::copy_backward(leaf.entries.begin() + pos, leaf.entries.begin() + leaf.size,
                               leaf.entries.begin() + leaf.size + 1);
            leaf.entries[pos] = entry;
            ++leaf.size;
            return;
        }
    }

    // The leaf is full: split its kLeafCap + 1 entries into two leaves.
    std::array<Entry, kLeafCap + 1> all{};
    {
        const Leaf& leaf = leaves_[static_cast<std::size_t>(node)];
        const std::int32_t pos = PositionIn(leaf, entry);
        std::copy(leaf.entries.begin(), leaf.entries.begin() + pos, all.begin());
        all[pos] = entry;
        std::copy(leaf.entries.begin() + pos, leaf.entries.end(), all.begin() + pos + 1);
    }
    const std::int32_t rightLeaf = NewLeaf();  // may move leaves_
    // The 65 entries become 32 on the left and 33 on the right.
    constexpr std::int32_t kLeftHalf = (kLeafCap + 1) / 2;
    // These references are taken only after NewLeaf, as a reallocation would leave earlier ones
    // dangling.
    Leaf& left = leaves_[static_cast<std::size_t>(node)];
    Leaf& right = leaves_[static_cast<std::size_t>(rightLeaf)];
    std::copy(all.begin(), all.begin() + kLeftHalf, left.entries.begin());
    std::copy(all.begin() + kLeftHalf, all.end(), right.entries.begin());
    left.size = kLeftHalf;
    right.size = kLeafCap + 1 - kLeftHalf;
    // The right leaf must take over the old link before the left one points to it, or it would
    // link to itself.
    right.next = left.next;
    left.next = rightLeaf;

    Entry separator = right.entries[0];
    std::int32_t newChild = rightLeaf;
    std::int32_t leftCount = left.size;
    std::int32_t rightCount = right.size;

    // Each turn hangs the new right node beside the child that split. It stops at the first parent
    // with room, otherwise splits that parent and carries the new pair one level up.
    for (std::int32_t depth = height_ - 1; depth >= 0; --depth) {
        const std::int32_t parentId = pathNode[depth];
        const std::int32_t slot = pathSlot[depth];
        {
            Inner& parent = inners_[static_cast<std::size_t>(parentId)];
            if (parent.size < kInnerCap) {
                // Opens a gap after `slot`. With children a, b, c, keys k0, k1 and slot 0, the
                // result is a, new, b, c with keys separator, k0, k1.
                for (std::int32_t k = parent.size; k > slot + 1; --k) {
                    parent.child[k] = parent.child[k - 1];
                    parent.count[k] = parent.count[k - 1];
                }
                for (std::int32_t k = parent.size - 1; k > slot; --k) parent.key[k] = parent.key[k - 1];
                parent.child[slot + 1] = newChild;
                parent.count[slot + 1] = rightCount;
                // The old count still includes the entries that moved right. Levels above were
                // raised on the way down and their totals do not change with a split, so the
                // function can return.
                parent.count[slot] = leftCount;
                parent.key[slot] = separator;
                ++parent.size;
                return;
            }
        }
        // The parent is full too: split its kInnerCap + 1 children.
        std::array<std::int32_t, kInnerCap + 1> child{};
        std::array<std::int32_t, kInnerCap + 1> count{};
        std::array<Entry, kInnerCap> key{};
        {
            const Inner& parent = inners_[static_cast<std::size_t>(parentId)];
            for (std::int32_t k = 0, out = 0; k < kInnerCap; ++k, ++out) {
                child[out] = parent.child[k];
                count[out] = parent.count[k];
                // The split child yields two output places, so from here on `out` runs one ahead
                // of k.
                if (k == slot) {
                    count[out] = leftCount;
                    ++out;
                    child[out] = newChild;
                    count[out] = rightCount;
                }
            }
            for (std::int32_t k = 0, out = 0; k < kInnerCap - 1; ++k, ++out) {
                if (k == slot) key[out++] = separator;
                key[out] = parent.key[k];
            }
            // The loop above visits keys 0 to 62, so when the last child, 63, was split, its
            // separator has to be appended here.
            if (slot == kInnerCap - 1) key[kInnerCap - 1] = separator;
        }
        const std::int32_t rightInner = NewInner();  // may move inners_
        constexpr std::int32_t kLeftChildren = (kInnerCap + 1) / 2;
        Inner& low = inners_[static_cast<std::size_t>(parentId)];
        Inner& high = inners_[static_cast<std::size_t>(rightInner)];
        low.size = kLeftChildren;
        high.size = kInnerCap + 1 - kLeftChildren;
        std::copy(child.begin(), child.begin() + kLeftChildren, low.child.begin());
        std::copy(count.begin(), count.begin() + kLeftChildren, low.count.begin());
        std::copy(key.begin(), key.begin() + kLeftChildren - 1, low.key.begin());
        std::copy(child.begin() + kLeftChildren, child.end(), high.child.begin());
        std::copy(count.begin() + kLeftChildren, count.end(), high.count.begin());
        std::copy(key.begin() + kLeftChildren, key.end(), high.key.begin());
        // The 65 children divide into 32 and 33. Keys 0 to 30 stay low, 32 to 63 go high, and key
        // 31, which lies between the halves, moves up and is kept in neither.
        separator = key[kLeftChildren - 1];
        newChild = rightInner;
        leftCount = CountAll(low);
        rightCount = CountAll(high);
    }

    // The root split: a new root above the two halves.
    assert(height_ + 1 < kMaxHeight);
    const std::int32_t newRoot = NewInner();
    Inner& top = inners_[static_cast<std::size_t>(newRoot)];
    top.size = 2;
    // A split leaves the left half in the old node, so root_ still names it. Growing only at the
    // top keeps the leaves at one depth.
    top.child[0] = root_;
    top.child[1] = newChild;
    top.count[0] = leftCount;
    top.count[1] = rightCount;
    top.key[0] = separator;
    root_ = newRoot;
    ++height_;
}

// Removes the entry from its leaf and repairs nodes that become too small, back up along the path.
// The entry must be present: counts are lowered on the way down, before the leaf is looked at.
void RankIndex::TreeErase(const Entry& entry) {
    std::array<std::int32_t, kMaxHeight> pathNode{};
    std::array<std::int32_t, kMaxHeight> pathSlot{};
    std::int32_t node = root_;
    for (std::int32_t depth = 0; depth < height_; ++depth) {
        Inner& inner = inners_[static_cast<std::size_t>(node)];
        const std::int32_t slot = ChildFor(inner, entry);
        pathNode[depth] = node;
        pathSlot[depth] = slot;
        --inner.count[slot];
        node = inner.child[slot];
    }
    --size_;
    {
        Leaf& leaf = leaves_[static_cast<std::size_t>(node)];
        const std::int32_t pos = PositionIn(leaf, entry);
        assert(pos < leaf.size && leaf.entries[pos] == entry);
        std::copy(leaf.entries.begin() + pos + 1, leaf.entries.begin() + leaf.size,
                  leaf.entries.begin() + pos);
        --leaf.size;
        // A leaf that is the root may hold any number of entries, even none.
        if (height_ == 0 || leaf.size >= kLeafMin) return;
    }

    // The leaf is under-full: merge it with a sibling or even the two out.
    {
        Inner& parent = inners_[static_cast<std::size_t>(pathNode[height_ - 1])];
        // Pairs the leaf with its left sibling, or with the right one when it is the first child:
        // slot 3 gives (2, 3), slot 0 gives (0, 1). An inner node has at least two children, so
        // the pair exists.
        const std::int32_t j = std::max(pathSlot[height_ - 1] - 1, 0);  // the pair is (j, j + 1)
        const std::int32_t leftId = parent.child[j];
        const std::int32_t rightId = parent.child[j + 1];
        Leaf& left = leaves_[static_cast<std::size_t>(leftId)];
        Leaf& right = leaves_[static_cast<std::size_t>(rightId)];
        // Sizes 15 and 49 fit into one leaf of 64; 15 and 50 do not and become 32 and 33.
        if (left.size + right.size <= kLeafCap) {
            std::copy(right.entries.begin(), right.entries.begin() + right.size,
                      left.entries.begin() + left.size);
            left.size += right.size;
            // Takes the right leaf out of the chain that Range follows before its slot can be
            // reused.
            left.next = right.next;
            freeLeaves_.push_back(rightId);
            // Must come before RemoveChild, which discards the right child's count.
            parent.count[j] += parent.count[j + 1];
            RemoveChild(parent, j + 1);
        } else {
            std::array<Entry, 2 * kLeafCap> all{};
            std::copy(left.entries.begin(), left.entries.begin() + left.size, all.begin());
            std::copy(right.entries.begin(), right.entries.begin() + right.size, all.begin() + left.size);
            const std::int32_t total = left.size + right.size;
            left.size = total / 2;
            right.size = total - left.size;
            std::copy(all.begin(), all.begin() + left.size, left.entries.begin());
            std::copy(all.begin() + left.size, all.begin() + total, right.entries.begin());
            // The right leaf now begins with another entry, so its separator has to follow. The
            // parent keeps its total and number of children, so nothing above changes.
            parent.key[j] = right.entries[0];
            parent.count[j] = left.size;
            parent.count[j + 1] = right.size;
            return;
        }
    }

    // Reached only after a merge took a child from the parent, which may now be too small itself;
    // further merges pass the same question upwards.
    for (std::int32_t depth = height_ - 1; depth >= 0; --depth) {
        const std::int32_t id = pathNode[depth];
        if (depth == 0) {
            // The root may have as few as two children. With just one left, that child takes its
            // place and the tree loses a level.
            if (inners_[static_cast<std::size_t>(id)].size == 1) {
                root_ = inners_[static_cast<std::size_t>(id)].child[0];
                freeInners_.push_back(id);
                --height_;
            }
            return;
        }
        if (inners_[static_cast<std::size_t>(id)].size >= kInnerMin) return;

        Inner& grand = inners_[static_cast<std::size_t>(pathNode[depth - 1])];
        const std::int32_t j = std::max(pathSlot[depth - 1] - 1, 0);
        const std::int32_t leftId = grand.child[j];
        const std::int32_t rightId = grand.child[j + 1];
        Inner& left = inners_[static_cast<std::size_t>(leftId)];
        Inner& right = inners_[static_cast<std::size_t>(rightId)];
        if (left.size + right.size <= kInnerCap) {
            // The key between the two nodes comes down from the grandparent to join their key
            // lists. Nodes of 15 and 20 children have 14 and 19 keys; with this one the merged
            // node has the 34 that 35 children need.
            left.key[left.size - 1] = grand.key[j];
            std::copy(right.key.begin(), right.key.begin() + right.size - 1, left.key.begin() + left.size);
            std::copy(right.child.begin(), right.child.begin() + right.size, left.child.begin() + left.size);
            std::copy(right.count.begin(), right.count.begin() + right.size, left.count.begin() + left.size);
            left.size += right.size;
            freeInners_.push_back(rightId);
            grand.count[j] += grand.count[j + 1];
            RemoveChild(grand, j + 1);
            // The grandparent has lost a child, so the next turn checks it.
            continue;
        }
        // Even the two out, the separator in the grandparent moving through.
        std::array<std::int32_t, 2 * kInnerCap> child{};
        std::array<std::int32_t, 2 * kInnerCap> count{};
        std::array<Entry, 2 * kInnerCap - 1> key{};
        const std::int32_t total = left.size + right.size;
        std::copy(left.child.begin(), left.child.begin() + left.size, child.begin());
        std::copy(left.count.begin(), left.count.begin() + left.size, count.begin());
        std::copy(left.key.begin(), left.key.begin() + left.size - 1, key.begin());
        // Lays the keys out as if both nodes were one, so that any of them can become the new
        // separator.
        key[left.size - 1] = grand.key[j];
        std::copy(right.child.begin(), right.child.begin() + right.size, child.begin() + left.size);
        std::copy(right.count.begin(), right.count.begin() + right.size, count.begin() + left.size);
        std::copy(right.key.begin(), right.key.begin() + right.size - 1, key.begin() + left.size);
        left.size = total / 2;
        right.size = total - left.size;
        std::copy(child.begin(), child.begin() + left.size, left.child.begin());
        std::copy(count.begin(), count.begin() + left.size, left.count.begin());
        std::copy(key.begin(), key.begin() + left.size - 1, left.key.begin());
        // Children 15 and 50 become 32 and 33; key 31, the one between them, goes up and is left
        // out of both nodes.
        grand.key[j] = key[left.size - 1];
        std::copy(child.begin() + left.size, child.begin() + total, right.child.begin());
        std::copy(count.begin() + left.size, count.begin() + total, right.count.begin());
        std::copy(key.begin() + left.size, key.begin() + total - 1, right.key.begin());
        grand.count[j] = CountAll(left);
        grand.count[j + 1] = CountAll(right);
        return;
    }
}

// Replaces the whole content: fills the table, removes repeats, sorts once, then builds the tree
// from the leaves up without any splits.
void RankIndex::Build(std::vector<Entry> entries) {
    Clear();
    std::erase_if(entries, [](const Entry& e) { return e.userId == kInvalidUserId; });
    if (entries.empty()) return;

    users_.Reserve(entries.size());
    bool repeated = false;
    for (const Entry& e : entries) {
        // A false from Assign marks a userId seen before, and the later entry stands. The extra
        // clean-up below is then needed.
        if (!users_.Assign(e)) repeated = true;
    }
    if (repeated) {
        // Keep the last occurrence of each userId: the table already holds it.
        std::erase_if(entries, [this](const Entry& e) { return !(*users_.Find(e.userId) == e); });
        // Exact copies of the kept entry pass the filter above. If user 7 comes as 1500, 1400 and
        // the same 1500 again, both 1500s remain; sorting by userId puts them side by side for
        // unique to leave one.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.userId < b.userId; });
        entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    }
    std::sort(entries.begin(), entries.end(), RanksBefore);

    const auto n = static_cast<std::int32_t>(entries.size());
    size_ = n;

    // Leaves, evenly filled to about kLeafFill so that each holds at least kLeafMin.
    const std::int32_t leafCount = (n + kLeafFill - 1) / kLeafFill;
    leaves_.resize(static_cast<std::size_t>(leafCount));
    std::vector<std::int32_t> ids(static_cast<std::size_t>(leafCount));
    std::vector<std::int32_t> counts(static_cast<std::size_t>(leafCount));
    std::vector<Entry> firsts(static_cast<std::size_t>(leafCount));
    for (std::int32_t k = 0, pos = 0; k < leafCount; ++k) {
        // Spreads the remainder over the first leaves: 100 entries need 3 leaves, filled with 34,
        // 33 and 33. Filling to 48 in turn would leave a last leaf of 4, below the minimum.
        const std::int32_t take = n / leafCount + (k < n % leafCount ? 1 : 0);
        Leaf& leaf = leaves_[static_cast<std::size_t>(k)];
        std::copy(entries.begin() + pos, entries.begin() + pos + take, leaf.entries.begin());
        leaf.size = take;
        leaf.next = k + 1 < leafCount ? k + 1 : -1;
        ids[static_cast<std::size_t>(k)] = k;
        counts[static_cast<std::size_t>(k)] = take;
        firsts[static_cast<std::size_t>(k)] = entries[static_cast<std::size_t>(pos)];
        pos += take;
    }

    // Inner levels bottom-up; a child's separator is the first entry below it.
    height_ = 0;
    // Each pass groups the nodes of one level under new parents, until a single node is left. With
    // one leaf it does not run and the root is that leaf.
    while (ids.size() > 1) {
        const auto m = static_cast<std::int32_t>(ids.size());
        const std::int32_t groups = (m + kInnerFill - 1) / kInnerFill;
        std::vector<std::int32_t> upIds;
        std::vector<std::int32_t> upCounts;
        std::vector<Entry> upFirsts;
        for (std::int32_t g = 0, pos = 0; g < groups; ++g) {
            const std::int32_t take = m / groups + (g < m % groups ? 1 : 0);
            const std::int32_t id = NewInner();
            Inner& inner = inners_[static_cast<std::size_t>(id)];
            inner.size = take;
            for (std::int32_t c = 0; c < take; ++c) {
                const auto src = static_cast<std::size_t>(pos + c);
                inner.child[c] = ids[src];
                inner.count[c] = counts[src];
                // The first child has no key on its left within this node; its first entry goes up
                // through upFirsts and may serve as a separator there.
                if (c > 0) inner.key[c - 1] = firsts[src];
            }
            upIds.push_back(id);
            upCounts.push_back(CountAll(inner));
            upFirsts.push_back(firsts[static_cast<std::size_t>(pos)]);
            pos += take;
        }
        ids = std::move(upIds);
        counts = std::move(upCounts);
        firsts = std::move(upFirsts);
        ++height_;
    }
    root_ = ids.front();
}

// Checks a subtree recursively: its entries must be at or after `low` and before `high`, where
// null means no bound. It returns the number of entries in `count` and appends the leaves from
// left to right to `leafOrder`.
bool RankIndex::CheckNode(std::int32_t node, std::int32_t level, const Entry* low, const Entry* high,
                          std::int32_t& count, std::vector<std::int32_t>& leafOrder) const {
    // The level is compared too because leaves and inner nodes are numbered separately, so a leaf
    // can have the same index as the root.
    const bool isRoot = node == root_ && level == height_;
    if (level == 0) {
        if (node < 0 || static_cast<std::size_t>(node) >= leaves_.size()) return false;
        const Leaf& leaf = leaves_[static_cast<std::size_t>(node)];
        if (leaf.size > kLeafCap || (!isRoot && leaf.size < kLeafMin)) return false;
        for (std::int32_t i = 0; i < leaf.size; ++i) {
            const Entry& e = leaf.entries[i];
            if (i > 0 && !RanksBefore(leaf.entries[i - 1], e)) return false;
            if (low != nullptr && RanksBefore(e, *low)) return false;
            if (high != nullptr && !RanksBefore(e, *high)) return false;
            // Each tree entry must equal the table's entry for that player.
            const Entry* held = users_.Find(e.userId);
            if (held == nullptr || !(*held == e)) return false;
        }
        count = leaf.size;
        leafOrder.push_back(node);
        return true;
    }
    if (node < 0 || static_cast<std::size_t>(node) >= inners_.size()) return false;
    const Inner& inner = inners_[static_cast<std::size_t>(node)];
    if (inner.size > kInnerCap || inner.size < (isRoot ? 2 : kInnerMin)) return false;
    count = 0;
    for (std::int32_t i = 0; i < inner.size; ++i) {
        if (i > 1 && !RanksBefore(inner.key[i - 2], inner.key[i - 1])) return false;
        // A child lies between the keys on its two sides; the first and last children take the
        // outer bounds from the caller.
        const Entry* childLow = i > 0 ? &inner.key[i - 1] : low;
        const Entry* childHigh = i + 1 < inner.size ? &inner.key[i] : high;
        std::int32_t childCount = 0;
        if (!CheckNode(inner.child[i], level - 1, childLow, childHigh, childCount, leafOrder)) return false;
        if (childCount != inner.count[i]) return false;
        count += childCount;
    }
    return true;
}

bool RankIndex::CheckInvariants() const {
    if (root_ < 0) return size_ == 0 && height_ == 0 && users_.Size() == 0;
    if (height_ >= kMaxHeight) return false;
    std::int32_t count = 0;
    std::vector<std::int32_t> leafOrder;
    if (!CheckNode(root_, height_, nullptr, nullptr, count, leafOrder)) return false;
    // Tree entries are distinct and each matched the table, so equal sizes mean that both hold the
    // same set.
    if (count != size_ || users_.Size() != size_) return false;
    for (std::size_t i = 0; i < leafOrder.size(); ++i) {
        // The next links must visit the leaves in tree order, which Range relies on.
        const std::int32_t expectedNext = i + 1 < leafOrder.size() ? leafOrder[i + 1] : -1;
        if (leaves_[static_cast<std::size_t>(leafOrder[i])].next != expectedNext) return false;
    }
    // Each leaf slot is either in the tree or on the free list, so a total that differs means one
    // was lost or listed twice.
    return leafOrder.size() + freeLeaves_.size() == leaves_.size();
}
