#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/World.h"
#include "platform/ResourceStore.h"

// Base of every process-wide manager T (`class GameData : public QeSingleton<GameData>`).
// Instance() finds or creates the one instance; a second copy (one placed in a scene
// loaded later, or cloned from a template) destroys its own node in Awake, so the first
// one stays. The slot refers to its node by handle: a destroyed instance (and everything
// after World::Reset) counts as empty. T must give its class name as a static member
// `static constexpr std::string_view kClassName = "GameData";` (templates are looked up
// as "QeSingleton/{kClassName}"). Main thread only.
template <class T>
class QeSingleton : public engine::Component {
public:
    // The instance, created on first use: an active T already in the world, else a copy
    // of the template "QeSingleton/<ClassName>" when it has a T, else a bare node named
    // after the class with a new T. The instance's node survives scene switches. Returns
    // nullptr only when there is no current world.
    [[nodiscard]] static T* Instance() {
        if (T* held = Held()) {
            return held;
        }
        engine::World* world = engine::World::Current();
        if (world == nullptr) {
            engine::LogError("QeSingleton<{}>: no world; create the world before using managers",
                             T::kClassName);
            return nullptr;
        }
        T* found = world->FindComponent<T>();
        if (found == nullptr) {
            const std::string entry = "QeSingleton/" + std::string(T::kClassName);
            // A manager without a template is normal: look before asking the template
            // store, which reports missing entries as errors.
            const bool hasTemplate =
                world->resources != nullptr && world->resources->LoadText(entry).has_value();
            if (hasTemplate && world->templates().Has(entry)) {
                if (engine::Node* copy = world->Instantiate(entry, nullptr)) {
                    found = copy->GetComponent<T>();
                    if (found == nullptr) {
                        engine::LogWarning("{}: the template has no {} component; a bare one is used", entry,
                                           T::kClassName);
                        copy->DestroyImmediate();
                    } else if (found->destroyed() || copy->destroyPending()) {
                        found = nullptr;
                    }
                }
            }
        }
        if (found == nullptr) {
            engine::Node* bare = world->CreateNode(std::string(T::kClassName));
            found = bare->AddComponent<T>();
        }
        Store(found);
        return found;
    }

    // True while an instance exists; never creates one.
    [[nodiscard]] static bool Exists() { return Held() != nullptr; }

    // Does nothing; `T::Instance()->Touch()` forces creation.
    void Touch() {}

protected:
    // The creation hook: the first instance takes the slot; a later one destroys its own
    // node. Managers that extend it call QeSingleton<T>::Awake() first.
    void Awake() override {
        T* held = Held();
        if (held == nullptr) {
            Store(static_cast<T*>(this));
            return;
        }
        if (held != this) {
            node()->Destroy();
        }
    }

    // True when this component is the one the slot holds (a duplicate is not).
    [[nodiscard]] bool IsTheInstance() const { return Held() == this; }

private:
    static engine::NodeHandle& Slot() {
        static engine::NodeHandle slot;
        return slot;
    }

    static T* Held() {
        engine::Node* node = Slot().Get();
        if (node == nullptr || node->destroyPending()) {
            return nullptr;
        }
        return node->GetComponent<T>();
    }

    static void Store(T* instance) {
        engine::Node* node = instance->node();
        Slot() = node->handle();
        // Only roots survive a scene switch; managers live on root nodes.
        node->survivesSceneSwitch = true;
    }
};
