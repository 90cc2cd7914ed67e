#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/InputSystem.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "engine/RoutineScheduler.h"
#include "engine/TemplateStore.h"
#include "engine/TweenManager.h"
#include "platform/headless/VirtualWallClock.h"

namespace platform {
class Analytics;
class Attribution;
class Audio;
class PhysicsWorld;
class PreferenceStore;
class Random;
class ResourceStore;
class WallClock;
}  // namespace platform

namespace engine {

class PhysicsBody;
class PicturePreparer;

// One game (or one test): the scene roots, the node registry, the frame loop with its
// clocks, tweens, routines, delayed calls, templates, the main-thread queue and the
// services (not owned). The first world made becomes World::Current() (singletons and
// handles use it); destroying it, or Reset, tears everything down.
//
// A frame, in order: drain the main-thread queue; dispatch input; Start of components
// that became active, then Update of active components; routines; delayed calls;
// tweens; fixed-step physics (kPhysicsStep of game time per step, PhysicsBody nodes
// synced after each step); end-of-frame routines; deferred destruction; the render hook.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The current world, or nullptr.
    [[nodiscard]] static World* Current();
    // Makes `world` current (nullptr allowed).
    static void SetCurrent(World* world);
    // Registers a process-wide hook run by every Reset and world destruction, after the
    // tree is gone (singleton slots clear themselves here).
    static void AddResetHook(std::function<void()> hook);

    // Services, set by whoever builds the world; may be null.
    platform::PreferenceStore* prefs = nullptr;
    platform::ResourceStore* resources = nullptr;
    platform::Audio* audio = nullptr;
    platform::PhysicsWorld* physics = nullptr;
    platform::Random* random = nullptr;
    // The date and time of day. Points at the world's own virtual clock unless the
    // builder sets another (the desktop game: the system clock); never null in use.
    platform::WallClock* wallClock = nullptr;
    // Reports to these are dropped while they are null.
    platform::Analytics* analytics = nullptr;
    platform::Attribution* attribution = nullptr;
    // Gets pictures ready before they are first drawn; null when nothing draws (headless).
    PicturePreparer* pictures = nullptr;

    // Game-clock speed: 1 normal, 0 paused. Affects Update's dt, WaitSeconds, game-clock
    // delayed calls and tweens, and physics; never the real clock.
    float timeScale = 1.0F;
    // Called at the end of every frame (the desktop renderer draws here).
    std::function<void(World&)> renderHook;

    // --- nodes ---
    // A new active node under `parent` (nullptr: a new root, drawn after existing roots).
    Node* CreateNode(std::string name, Node* parent = nullptr);
    [[nodiscard]] const std::vector<Node*>& roots() const { return roots_; }
    // The live node with this id, or nullptr.
    [[nodiscard]] Node* FindNode(NodeId id) const;
    // "root/child/..." from the roots, first match per level; nullptr when absent.
    [[nodiscard]] Node* Find(std::string_view path) const;
    [[nodiscard]] std::size_t nodeCount() const { return liveNodes_; }
    // The first T on an active node, depth first over the roots in draw order.
    template <class T>
    [[nodiscard]] T* FindComponent() const {
        for (Node* root : roots_) {
            if (root->activeInHierarchy()) {
                if (T* t = root->GetComponentInChildren<T>(false)) {
                    return t;
                }
            }
        }
        return nullptr;
    }

    // --- templates and scenes ---
    // A copy of template `entry` under `parent`; see TemplateStore::Instantiate.
    Node* Instantiate(std::string_view entry, Node* parent = nullptr);
    // Destroys every root not marked survivesSceneSwitch (at once) and instantiates the
    // scene template `entry` as a new root. Returns it, or nullptr when it cannot load.
    Node* LoadScene(std::string_view entry);

    // --- frames (see FrameLoop) ---
    void RunFrames(int frames) { loop_.RunFrames(frames); }
    void RunFor(double seconds) { loop_.RunFor(seconds); }
    void Tick(double realSeconds) { loop_.Tick(realSeconds); }
    [[nodiscard]] std::int64_t frameCount() const { return loop_.frameCount(); }
    [[nodiscard]] float deltaTime() const { return loop_.deltaTime(); }
    [[nodiscard]] float unscaledDeltaTime() const { return loop_.unscaledDeltaTime(); }
    [[nodiscard]] double time() const { return loop_.time(); }
    [[nodiscard]] double realTime() const { return loop_.realTime(); }
    // The world's own wall clock: advanced by every frame's real time (Tick, RunFor,
    // RunFrames), settable by tests and headless runs; Reset leaves it where it is.
    [[nodiscard]] platform::VirtualWallClock& virtualWallClock() { return virtualWallClock_; }

    // --- application pause ---
    // The program lost (true) or regained (false) the player: window focus, the phone
    // sending the app to the background and back. Calls OnApplicationPause on every
    // active component, roots in draw order, depth first, components in the order they
    // were added; nothing happens when the state does not change.
    void SetApplicationPaused(bool paused);
    [[nodiscard]] bool applicationPaused() const { return applicationPaused_; }

    [[nodiscard]] FrameLoop& loop() { return loop_; }
    [[nodiscard]] TweenManager& tweens() { return tweens_; }
    [[nodiscard]] InputSystem& input() { return input_; }
    [[nodiscard]] TemplateStore& templates() { return templates_; }
    [[nodiscard]] MainThreadQueue& mainThread() { return mainThread_; }
    [[nodiscard]] RoutineScheduler& scheduler() { return scheduler_; }

    // Tears everything down: destroys every node at once (OnDisable/OnDestroy), drops
    // tweens, routines, delayed calls, queued work and input, parsed templates, clears
    // every class-wide Event, runs the reset hooks and restarts the clocks. The services
    // are kept (so is the wall clock); timeScale goes back to 1 and the application counts
    // as not paused.
    void Reset();

private:
    friend class Node;
    friend class Component;
    friend class FrameLoop;
    friend class PhysicsBody;
    friend class TemplateStore;

    struct Slot {
        std::unique_ptr<Node> node;
        NodeId id = kNoNode;
    };

    Node* NewNode(std::string name, Node* parent, bool runLifecycle);
    void RunFrame();
    void RunUpdates();
    void ProcessDestroyQueue();
    void QueueDestroy(Node& node);
    void DestroyNow(Node& node);
    void ReleaseNode(Node& node);
    void StepPhysics();

    // Component bookkeeping used by Node and Component.
    void PropagateActive(Node& node, bool active);
    void AwakeAndEnable(Component& c);
    void Enable(Component& c);
    void Disable(Component& c);
    void RegisterUpdate(Component& c);
    void UnregisterUpdate(Component& c);
    void QueueStart(Component& c);
    void ComponentDying(Component& c, bool nodeDying);
    void Bury(std::unique_ptr<Component> c);
    void Bury(std::unique_ptr<Node> n);
    void RegisterBody(PhysicsBody* body);
    void UnregisterBody(PhysicsBody* body);
    [[nodiscard]] bool walking() const { return walking_ > 0; }

    FrameLoop loop_;
    RoutineScheduler scheduler_;
    TweenManager tweens_;
    InputSystem input_;
    TemplateStore templates_;
    MainThreadQueue mainThread_;
    platform::VirtualWallClock virtualWallClock_;
    bool applicationPaused_ = false;

    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::size_t liveNodes_ = 0;
    std::vector<Node*> roots_;

    std::vector<Component*> updates_;
    bool updatesHaveHoles_ = false;
    std::vector<Component*> startQueue_;
    std::vector<Component*> startRunning_;
    std::vector<NodeHandle> destroyQueue_;
    std::vector<NodeHandle> destroyRunning_;
    std::vector<std::unique_ptr<Component>> deadComponents_;
    std::vector<std::unique_ptr<Node>> deadNodes_;
    std::vector<PhysicsBody*> bodies_;
    int walking_ = 0;

    // PropagateActive's working lists, one set per nesting level (an OnEnable or
    // OnDisable may change activity again) and kept between calls, so that turning a
    // node on or off allocates nothing once a level has been used.
    struct ActivityScratch {
        std::vector<Node*> stack;
        std::vector<NodeHandle> changed;
    };
    std::vector<std::unique_ptr<ActivityScratch>> activityScratch_;
    std::size_t activityDepth_ = 0;
};

}  // namespace engine
