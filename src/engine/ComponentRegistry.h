#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/Math.h"
#include "engine/NodeHandle.h"

namespace engine {

class Component;
class Node;

// Reads one component's properties from its template JSON while an instance is being
// built. Every Get leaves the field unchanged when the key is absent; a value of the
// wrong type is logged with the template name and JSON path and skipped.
// Values: numbers, booleans, texts; vectors as [x, y] / [x, y, z]; colours as "#rrggbb",
// "#rrggbbaa" or [r, g, b, a] (0..1); node references as "@path" relative to the
// template's root ("@" the root itself, "@Body/Star" a descendant); a component field
// (T*) takes the first T on the referenced node.
class PropertyReader {
public:
    PropertyReader(const nlohmann::json& properties, Node& root, std::string_view templateName,
                   std::string_view jsonPath);

    [[nodiscard]] bool Has(std::string_view key) const;
    // The raw JSON value, or nullptr.
    [[nodiscard]] const nlohmann::json* Raw(std::string_view key) const;

    void Get(std::string_view key, float& out) const;
    void Get(std::string_view key, double& out) const;
    void Get(std::string_view key, int& out) const;
    void Get(std::string_view key, bool& out) const;
    void Get(std::string_view key, std::string& out) const;
    void Get(std::string_view key, Vec2& out) const;
    void Get(std::string_view key, Vec3& out) const;
    void Get(std::string_view key, Color& out) const;
    void Get(std::string_view key, std::vector<Color>& out) const;
    void Get(std::string_view key, std::vector<std::string>& out) const;
    void Get(std::string_view key, std::vector<float>& out) const;
    void Get(std::string_view key, Node*& out) const;
    void Get(std::string_view key, NodeHandle& out) const;
    template <class T>
    requires std::is_base_of_v<Component, T>
    void Get(std::string_view key, T*& out) const {
        Node* node = nullptr;
        if (ResolveField(key, node) && node != nullptr) {
            out = FindOn<T>(*node, key);
        }
    }
    template <class T>
    requires std::is_base_of_v<Component, T>
    void Get(std::string_view key, std::vector<T*>& out) const {
        std::vector<Node*> nodes;
        if (ResolveList(key, nodes)) {
            out.clear();
            for (Node* n : nodes) {
                out.push_back(FindOn<T>(*n, key));
            }
        }
    }
    void Get(std::string_view key, std::vector<Node*>& out) const { ResolveList(key, out); }

    // Resolves "@path" against the instance root; nullptr (logged) when it names nothing.
    [[nodiscard]] Node* ResolveNode(const nlohmann::json& value, std::string_view key) const;
    // "template <name>: <path>.<key>", for messages of nested readers.
    [[nodiscard]] std::string Where(std::string_view key) const;
    // Logs "template <name>: <path>.<key>: <message>".
    void Error(std::string_view key, std::string_view message) const;

private:
    template <class T>
    T* FindOn(Node& node, std::string_view key) const;
    bool ResolveField(std::string_view key, Node*& out) const;
    bool ResolveList(std::string_view key, std::vector<Node*>& out) const;

    const nlohmann::json& properties_;
    Node& root_;
    std::string_view templateName_;
    std::string_view jsonPath_;
};

// Maps component class names used in templates to a factory and a property applier.
// Built-in components (Image, Label, CanvasGroup, Button, EventSystem, PhysicsBody,
// Animator) are
// registered from the start; game classes register themselves before their templates
// are instantiated, e.g. `ComponentRegistry::Global().Register<Board>("Board", ApplyBoard);`.
class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    using Applier = std::function<void(Component&, const PropertyReader&)>;
    struct Entry {
        std::string name;
        Factory create;
        Applier apply;  // may be empty
    };

    // The process-wide registry (registrations are facts about the code, so World::Reset
    // keeps them).
    static ComponentRegistry& Global();

    // Registers (or replaces) class `name`, built by default construction.
    template <class T>
    void Register(std::string name, std::function<void(T&, const PropertyReader&)> apply = {}) {
        Applier applier;
        if (apply) {
            applier = [fn = std::move(apply)](Component& c, const PropertyReader& r) {
                fn(static_cast<T&>(c), r);
            };
        }
        Add(
            std::move(name), [] { return std::unique_ptr<Component>(std::make_unique<T>()); },
            std::move(applier));
    }
    void Add(std::string name, Factory create, Applier apply);
    // The entry for `name`, or nullptr.
    [[nodiscard]] const Entry* Find(std::string_view name) const;

private:
    ComponentRegistry();
    std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;
};

}  // namespace engine

#include "engine/Node.h"

template <class T>
T* engine::PropertyReader::FindOn(Node& node, std::string_view key) const {
    T* found = node.GetComponent<T>();
    if (found == nullptr) {
        Error(key, "the referenced node has no component of the field's type");
    }
    return found;
}
