/*
 * Keeps a world's nodes in a slot table and drives their components from Awake to OnDestroy.
 * Activation queues components for Start; RunFrame starts and updates them, then runs routines,
 * delayed calls, tweens and physics before queued destruction. Death has two stages: DestroyNow
 * runs the callbacks and clears the slots, while the memory waits in dead lists until
 * ProcessDestroyQueue frees it. One process-wide pointer names the current world, and Reset points
 * it at its own world during teardown.
 */
#include "engine/World.h"

#include <algorithm>
#include <cassert>

#include "engine/Event.h"
#include "engine/Log.h"
#include "engine/PhysicsBody.h"
#include "platform/Physics.h"

namespace engine {

namespace {
World* gCurrent = nullptr;

// A function-local static is built on first use, so hooks can be added during static
// initialization of other files. The list is shared by all worlds: a Reset of any one of them runs
// every hook.
std::vector<std::function<void()>>& ResetHooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// Node ids carry their slot in the low 32 bits and a process-wide serial above, so an id
// is never reused, not even by another world.
std::uint64_t NextSerial() {
    static std::uint64_t serial = 0;
    return ++serial;
}

// Post-order over the subtree, last child first: the order of OnDestroy.
void CollectForDestroy(Node& node, std::vector<Node*>& out) {
    const auto& children = node.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CollectForDestroy(**it, out);
    }
    out.push_back(&node);
}
}  // namespace

World::World()
    : wallClock(&virtualWallClock_),
      loop_(*this),
      scheduler_(loop_),
      tweens_(loop_, scheduler_),
      input_(*this),
      templates_(*this) {
    // The first world becomes current; one created while another is current does not displace it.
    if (gCurrent == nullptr) {
        gCurrent = this;
    }
}

World::~World() {
    // Reset restores whichever world was current before it, so the pointer can only be cleared
    // afterwards.
    Reset();
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
}

World* World::Current() { return gCurrent; }

void World::SetCurrent(World* world) { gCurrent = world; }

void World::AddResetHook(std::function<void()> hook) { ResetHooks().push_back(std::move(hook)); }

Node* World::CreateNode(std::string name, Node* parent) { return NewNode(std::move(name), parent, true); }

Node* World::NewNode(std::string name, Node* parent, bool /*runLifecycle*/) {
    std::uint32_t index = 0;
    // Freed slots are reused last in, first out, before the table grows. The fresh serial keeps
    // old ids from matching the new occupant: slot 3 with serial 5 gives 0x500000003, and with
    // serial 9 gives 0x900000003.
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    const NodeId id = (NextSerial() << 32) | index;
    auto owned = std::unique_ptr<Node>(new Node(*this, id, std::move(name)));
    Node* node = owned.get();
    slots_[index].node = std::move(owned);
    slots_[index].id = id;
    ++liveNodes_;
    node->parent_ = parent;
    if (parent != nullptr) {
        parent->children_.push_back(node);
        // A child added under an inactive or doomed parent takes over that state at once, so the
        // update and pause walks treat it like the rest of the subtree.
        node->activeInHierarchy_ = parent->activeInHierarchy_;
        node->destroyPending_ = parent->destroyPending_;
    } else {
        roots_.push_back(node);
    }
    return node;
}

Node* World::FindNode(NodeId id) const {
    const auto index = static_cast<std::uint32_t>(id & 0xffffffffULL);
    // The full id must match the slot, not just the index. This is what makes an id held after its
    // node was released resolve to null.
    if (id == kNoNode || index >= slots_.size() || slots_[index].id != id) {
        return nullptr;
    }
    return slots_[index].node.get();
}

Node* World::Find(std::string_view path) const {
    // For "a/b/c" the root name is "a" and "b/c" is searched below it. Without a slash the whole
    // path is the root name. The first root with that name decides the result; later roots of the
    // same name are not tried.
    const std::size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    for (Node* root : roots_) {
        if (root->name() == rootName) {
            return slash == std::string_view::npos ? root : root->Find(path.substr(slash + 1));
        }
    }
    return nullptr;
}

Node* World::Instantiate(std::string_view entry, Node* parent) {
    return templates_.Instantiate(entry, parent);
}

Node* World::LoadScene(std::string_view entry) {
    // Copied first because destroying a root changes roots_.
    std::vector<Node*> doomed;
    for (Node* root : roots_) {
        if (!root->survivesSceneSwitch) {
            doomed.push_back(root);
        }
    }
    for (Node* root : doomed) {
        NodeHandle handle(root);
        // An OnDestroy callback of an earlier root may already have destroyed this one. The
        // pointer is still readable, as memory is freed later, but its id no longer resolves.
        if (Node* alive = handle.Get(); alive != nullptr && FindNode(alive->id()) == alive) {
            DestroyNow(*alive);
        }
    }
    // The new scene is built only after the old roots have had their callbacks, so the two do not
    // overlap.
    return templates_.Instantiate(entry, nullptr);
}

// ---------------------------------------------------------------- application pause

void World::SetApplicationPaused(bool paused) {
    // Listeners hear only changes; setting the same state again is silent.
    if (paused == applicationPaused_) {
        return;
    }
    applicationPaused_ = paused;
    // Collected first: a listener may add, remove or deactivate others. Components that
    // become inactive or die before their turn are skipped; memory of dead ones is only
    // freed at the end of a frame, so the pointers stay valid meanwhile.
    std::vector<Component*> listeners;
    // Pushed in reverse so that popping visits roots and children in their own order, each parent
    // before its children. An inactive or doomed node cuts off its whole subtree.
    std::vector<Node*> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (!n->activeInHierarchy_ || n->destroyPending_) {
            continue;
        }
        for (const auto& c : n->components_) {
            if (c->enabledState_) {
                listeners.push_back(c.get());
            }
        }
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) {
            stack.push_back(*it);
        }
    }
    for (Component* c : listeners) {
        if (applicationPaused_ != paused) {
            return;  // a listener flipped the state back; that call told everyone
        }
        if (!c->destroyed_ && c->enabledState_ && !c->node_->destroyPending_) {
            c->OnApplicationPause(paused);
        }
    }
}

// ---------------------------------------------------------------- lifecycle

void World::PropagateActive(Node& node, bool active) {
    // A callback may change activity again and re-enter this method, so each nesting depth has its
    // own scratch lists. They sit behind unique_ptr, so growing the outer vector does not move
    // lists in use by an outer call.
    if (activityScratch_.size() <= activityDepth_) {
        activityScratch_.push_back(std::make_unique<ActivityScratch>());
    }
    ActivityScratch& scratch = *activityScratch_[activityDepth_];
    struct Level {
        std::size_t& depth;
        ActivityScratch& scratch;
        // Runs on every way out, exceptions included. Clearing keeps the capacity for the next
        // call at this depth.
        ~Level() {
            scratch.stack.clear();
            scratch.changed.clear();
            --depth;
        }
    } level{++activityDepth_, scratch};
    // Flags first for the whole subtree, callbacks after: a callback sees a settled tree.
    std::vector<Node*>& stack = scratch.stack;
    std::vector<NodeHandle>& changed = scratch.changed;
    stack.push_back(&node);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        // A node already in the wanted state ends the descent there. Children switched off
        // themselves are not pushed below, so activating a parent leaves them inactive.
        if (n->activeInHierarchy_ == active) {
            continue;
        }
        n->activeInHierarchy_ = active;
        changed.emplace_back(n);
        for (auto it = n->children_.rbegin(); it != n->children_.rend(); ++it) {
            if ((*it)->activeSelf_) {
                stack.push_back(*it);
            }
        }
    }
    for (const NodeHandle& h : changed) {
        Node* n = h.Get();
        // An earlier callback may have destroyed this node or flipped it back; in the second case
        // the nested call has already dealt with its components.
        if (n == nullptr || n->destroyed_ || n->activeInHierarchy_ != active) {
            continue;
        }
        // Walked by index with the size read anew, since callbacks may add components.
        for (std::size_t i = 0; i < n->components_.size(); ++i) {
            Component& c = *n->components_[i];
            if (c.destroyed_) {
                continue;
            }
            if (active) {
                AwakeAndEnable(c);
            } else {
                Disable(c);
                // Deactivation uses Stop only; CancelAll is reserved for a component's death.
                scheduler_.Stop(c, nullptr);
            }
            if (h.Get() == nullptr || n->activeInHierarchy_ != active) {
                break;
            }
        }
    }
}

// Awake runs once, on the first activation in the hierarchy, even when the component itself is
// switched off; Enable then decides whether OnEnable follows. The flag is set before the call so
// that re-entry does not repeat Awake.
void World::AwakeAndEnable(Component& c) {
    Node* node = c.node_;
    if (c.destroyed_ || !node->activeInHierarchy_) {
        return;
    }
    if (!c.awoken_) {
        c.awoken_ = true;
        c.Awake();
    }
    Enable(c);
}

// enabledState_ records that OnEnable was called without a matching OnDisable, whereas enabled_ is
// the component's own switch. Keeping them apart makes repeated calls harmless and the callbacks
// paired.
void World::Enable(Component& c) {
    if (c.destroyed_ || c.enabledState_ || !c.enabled_ || !c.node_->activeInHierarchy_ || !c.awoken_) {
        return;
    }
    c.enabledState_ = true;
    c.OnEnable();
    // OnEnable may have destroyed the component, so this is tested after it. A component that has
    // started is not queued again when re-enabled.
    if (!c.started_ && !c.startQueued_ && !c.destroyed_) {
        QueueStart(c);
    }
}

void World::Disable(Component& c) {
    if (!c.enabledState_) {
        return;
    }
    // Cleared before the callback, so a nested Disable returns at once.
    c.enabledState_ = false;
    c.OnDisable();
}

void World::QueueStart(Component& c) {
    c.startQueued_ = true;
    startQueue_.push_back(&c);
}

void World::RegisterUpdate(Component& c) {
    // updateIndex_ is the component's place in updates_, or negative when it has none. Components
    // flagged updateIsDefault_ stay out of the list, which spares them a call each frame.
    if (c.updateIndex_ >= 0 || c.updateIsDefault_) {
        return;
    }
    c.updateIndex_ = static_cast<std::int32_t>(updates_.size());
    updates_.push_back(&c);
}

void World::UnregisterUpdate(Component& c) {
    if (c.updateIndex_ < 0) {
        return;
    }
    // Leaves a hole instead of erasing, because RunUpdates may be walking the list and other
    // components' indices must stay right. RunUpdates closes the holes after its walk.
    updates_[static_cast<std::size_t>(c.updateIndex_)] = nullptr;
    c.updateIndex_ = -1;
    updatesHaveHoles_ = true;
}

void World::ComponentDying(Component& c, bool nodeDying) {
    if (c.destroyed_) {
        return;
    }
    // Must come before destroyed_ is set, so OnDisable still sees a live component and precedes
    // OnDestroy.
    Disable(c);
    c.destroyed_ = true;
    scheduler_.Stop(c, nullptr);
    scheduler_.CancelAll(c);
    UnregisterUpdate(c);
    if (c.startQueued_) {
        // Either list may hold the pointer, depending on whether a start pass is under way.
        // Nulling the entry keeps the positions RunUpdates is stepping through.
        for (auto* list : {&startQueue_, &startRunning_}) {
            std::replace(list->begin(), list->end(), &c, static_cast<Component*>(nullptr));
        }
        c.startQueued_ = false;
    }
    // When the whole node dies, its tweens end through their weak node handle. A component removed
    // from a living node needs this explicit kill.
    if (!nodeDying) {
        tweens_.KillTweens(&c);
    }
    // A component that never had Awake gets no OnDestroy either.
    if (c.awoken_) {
        c.OnDestroy();
    }
}

void World::Bury(std::unique_ptr<Component> c) { deadComponents_.push_back(std::move(c)); }

void World::Bury(std::unique_ptr<Node> n) { deadNodes_.push_back(std::move(n)); }

void World::QueueDestroy(Node& node) {
    // The whole subtree is marked now, which stops its updates and starts for the rest of the
    // frame. Only the top node is queued, since DestroyNow covers everything below it.
    std::vector<Node*> stack{&node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        n->destroyPending_ = true;
        stack.insert(stack.end(), n->children_.begin(), n->children_.end());
    }
    destroyQueue_.emplace_back(&node);
}

void World::DestroyNow(Node& root) {
    if (root.destroyed_) {
        return;
    }
    // Callbacks may add nodes under the dying subtree; repeat until every node had its
    // callbacks, then release the whole subtree.
    std::vector<Node*> order;
    // A lone node takes two passes: the first runs its callbacks and sets `again`, the second
    // finds it destroyed and ends the loop.
    bool again = true;
    while (again) {
        again = false;
        order.clear();
        CollectForDestroy(root, order);
        // Handles rather than pointers, because a callback may release a node further along the
        // list.
        std::vector<NodeHandle> handles(order.begin(), order.end());
        for (const NodeHandle& h : handles) {
            Node* n = h.Get();
            if (n == nullptr || n->destroyed_) {
                continue;
            }
            again = true;
            n->destroyPending_ = true;
            n->destroyed_ = true;
            for (std::size_t i = n->components_.size(); i-- > 0;) {
                // A callback may shrink the component list, so the index is checked again before
                // use.
                if (i < n->components_.size()) {
                    ComponentDying(*n->components_[i], true);
                }
            }
        }
    }
    order.clear();
    CollectForDestroy(root, order);
    // Takes the top node out of the tree before its slot is given up. The loop over roots_ in
    // Reset ends only because of this step.
    root.DetachFromParent();
    for (Node* n : order) {
        ReleaseNode(*n);
    }
}

void World::ReleaseNode(Node& node) {
    const auto index = static_cast<std::uint32_t>(node.id_ & 0xffffffffULL);
    if (index >= slots_.size() || slots_[index].id != node.id_) {
        return;
    }
    // From here FindNode returns null for the old id and the slot can be reused, while the object
    // itself lives on in deadNodes_.
    slots_[index].id = kNoNode;
    freeSlots_.push_back(index);
    --liveNodes_;
    Bury(std::move(slots_[index].node));
}

void World::ProcessDestroyQueue() {
    // OnDestroy may destroy more; keep going until nothing is queued.
    for (int pass = 0; pass < 64 && !destroyQueue_.empty(); ++pass) {
        // Swapped out so that OnDestroy can queue more nodes without disturbing the list being
        // walked.
        destroyRunning_.swap(destroyQueue_);
        for (const NodeHandle& h : destroyRunning_) {
            if (Node* n = h.Get(); n != nullptr && !n->destroyed_) {
                DestroyNow(*n);
            }
        }
        destroyRunning_.clear();
    }
    // Free memory only here, when no walk holds a pointer into it. Components first: a
    // dead component's destructor may still look at its node.
    if (!deadComponents_.empty()) {
        std::vector<std::unique_ptr<Component>> components;
        // The local vector frees the objects at the end of this block. Anything a destructor
        // buries meanwhile goes into the emptied member and waits for the next call.
        components.swap(deadComponents_);
    }
    if (!deadNodes_.empty()) {
        std::vector<std::unique_ptr<Node>> nodes;
        nodes.swap(deadNodes_);
    }
}

// ---------------------------------------------------------------- frame

void World::RunFrame() {
    // The order is a contract. Tweens write after game code has run, physics steps after tweens,
    // and queued nodes die after the end-of-frame work but before renderHook, which therefore sees
    // none of those already processed.
    mainThread_.Drain();
    input_.Flush();
    RunUpdates();
    scheduler_.RunRoutines();
    scheduler_.RunDelayedCalls();
    tweens_.Update(loop_.deltaTime(), loop_.unscaledDeltaTime());
    StepPhysics();
    scheduler_.RunEndOfFrame();
    ProcessDestroyQueue();
    if (renderHook) {
        renderHook(*this);
    }
}

void World::RunUpdates() {
    ++walking_;
    // Start for components that became active; Start may activate more, which start in
    // the same frame (a bounded number of passes).
    for (int pass = 0; pass < 8 && !startQueue_.empty(); ++pass) {
        // Components queued by a Start go into the other list and are handled by the next pass.
        // Whatever is left after the last pass stays queued for the next frame.
        startRunning_.swap(startQueue_);
        for (std::size_t i = 0; i < startRunning_.size(); ++i) {
            Component* c = startRunning_[i];
            if (c == nullptr) {
                continue;
            }
            c->startQueued_ = false;
            // One that is inactive at its turn drops out of the queue unstarted; Enable queues it
            // again later.
            if (c->destroyed_ || c->started_ || !c->isActiveAndEnabled() || c->node_->destroyPending_) {
                continue;
            }
            c->started_ = true;
            c->Start();
            // Start may destroy its own component, which must then not enter the update list.
            if (!c->destroyed_) {
                RegisterUpdate(*c);
            }
        }
        startRunning_.clear();
    }

    const float dt = loop_.deltaTime();
    // Fixed before the walk, so components registered during it get their first Update next frame.
    const std::size_t count = updates_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = updates_[i];
        if (c == nullptr || !c->enabledState_ || c->node_->destroyPending_) {
            continue;
        }
        c->Update(dt);
        // Read after the call: a component whose flag is set by then leaves the list for good, as
        // RegisterUpdate refuses it.
        if (c->updateIsDefault_) {
            UnregisterUpdate(*c);
        }
    }
    --walking_;
    if (updatesHaveHoles_) {
        // Entries move down, so indices are rewritten: in [A, null, C], C goes from 2 to 1.
        // UnregisterUpdate depends on them being exact.
        std::erase(updates_, nullptr);
        for (std::size_t i = 0; i < updates_.size(); ++i) {
            updates_[i]->updateIndex_ = static_cast<std::int32_t>(i);
        }
        updatesHaveHoles_ = false;
    }
}

void World::RegisterBody(PhysicsBody* body) {
    if (std::find(bodies_.begin(), bodies_.end(), body) == bodies_.end()) {
        bodies_.push_back(body);
    }
}

void World::UnregisterBody(PhysicsBody* body) { std::erase(bodies_, body); }

void World::StepPhysics() {
    // Taken before the null test, so the loop hands over its steps even in a world without
    // physics.
    const int steps = loop_.TakePhysicsSteps();
    if (physics == nullptr) {
        return;
    }
    for (int i = 0; i < steps; ++i) {
        physics->Step(static_cast<float>(FrameLoop::kPhysicsStep));
        // Bodies are synced after each step, not just the last. SyncFromBody must not register or
        // unregister bodies, as that would invalidate this loop's iterator.
        for (PhysicsBody* body : bodies_) {
            body->SyncFromBody();
        }
    }
}

// ---------------------------------------------------------------- teardown

void World::Reset() {
    // Between frames only: a frame's walks hold pointers that this teardown frees. With asserts
    // compiled out, the call logs and changes nothing.
    if (loop_.inFrame()) {
        LogError("World::Reset called inside a frame; call it between frames");
        assert(false && "World::Reset inside a frame");
        return;
    }
    World* previous = gCurrent;
    gCurrent = this;  // handles used by OnDestroy resolve against this world
    while (!roots_.empty()) {
        // Taken from the back and re-read each time, so roots created by OnDestroy callbacks are
        // destroyed too.
        DestroyNow(*roots_.back());
    }
    // Entries queued by those callbacks refer to nodes that are already gone. The later
    // ProcessDestroyQueue call is there to free the dead lists.
    destroyQueue_.clear();
    tweens_.KillAll();
    scheduler_.Clear();
    input_.Clear();
    mainThread_.Clear();
    ProcessDestroyQueue();
    templates_.Clear();
    EventBase::ClearAllClassWide();
    // Run after all nodes are gone but while this world is still current.
    for (const auto& hook : ResetHooks()) {
        hook();
    }
    updates_.clear();
    startQueue_.clear();
    bodies_.clear();
    loop_.Reset();
    timeScale = 1.0F;
    applicationPaused_ = false;
    gCurrent = previous;
}

}  // namespace engine
