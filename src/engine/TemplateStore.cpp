/*
 * Turns JSON templates into live node trees in two stages. Load looks an entry up or fetches its
 * text, and Parse checks it and caches a tree of prototypes under the entry's name, or a null when
 * it failed. Clone then has Build create the nodes and components switched off, and sets
 * positions, properties and the active state in that order. Included templates are copied in while
 * parsing, so cloning sees one plain tree. Clone keeps pointers into the prototypes, so these must
 * stay in the store until it returns.
 */
#include "engine/TemplateStore.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/ResourceStore.h"

namespace engine {

using nlohmann::json;

// The class name is resolved to its registry entry during parsing, so making a copy needs no
// lookup by name. The properties are the component's JSON object without its "type" key, read
// afresh for each copy.
struct ComponentPrototype {
    const ComponentRegistry::Entry* entry = nullptr;
    json properties;
    std::string path;  // JSON path of the component, for messages
};

// The initial values double as the defaults for rect fields the JSON leaves out: such a node is
// 100 by 100, with its anchors and pivot at 0.5.
struct NodePrototype {
    std::string name;
    bool active = true;
    bool survivesSceneSwitch = false;
    Vec2 anchorMin{0.5F, 0.5F};
    Vec2 anchorMax{0.5F, 0.5F};
    Vec2 pivot{0.5F, 0.5F};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100.0F, 100.0F};
    // When this is set, Clone places the node by localPosition and ignores anchoredPosition.
    bool hasLocalPosition = false;
    Vec3 localPosition{};
    float rotationZ = 0.0F;
    Vec3 scale{1.0F, 1.0F, 1.0F};
    std::vector<ComponentPrototype> components;
    std::vector<NodePrototype> children;
    // The root of an included template: "@path" references of the components at and below
    // it resolve against this node, as they did in the template they were written in.
    bool referenceRoot = false;
};

namespace {

// Parse failures carry the JSON path at fault.
struct ParseError {
    // Built up on the way down, for example "$.children[1].pivot". Parse catches the error and
    // rejects the whole template, so one bad field is enough to lose it.
    std::string path;
    std::string message;
};

// A missing key gives the fallback, but a key that is present must have the right shape: even a
// null there is an error.
Vec2 ReadVec2(const json& node, const char* key, Vec2 fallback, const std::string& path) {
    auto it = node.find(key);
    if (it == node.end()) {
        return fallback;
    }
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
        throw ParseError{path + "." + key, "expected [x, y]"};
    }
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

Vec3 ReadVec3(const json& node, const char* key, Vec3 fallback, const std::string& path) {
    auto it = node.find(key);
    if (it == node.end()) {
        return fallback;
    }
    const bool ok = it->is_array() && (it->size() == 2 || it->size() == 3) && (*it)[0].is_number() &&
                    (*it)[1].is_number() && (it->size() == 2 || (*it)[2].is_number());
    if (!ok) {
        throw ParseError{path + "." + key, "expected [x, y, z]"};
    }
    // Two numbers keep the fallback's z, so a localScale of [2, 2] over the default scale gives
    // (2, 2, 1).
    return {(*it)[0].get<float>(), (*it)[1].get<float>(),
            it->size() == 3 ? (*it)[2].get<float>() : fallback.z};
}

bool ReadBool(const json& node, const char* key, bool fallback, const std::string& path) {
    auto it = node.find(key);
    if (it == node.end()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        throw ParseError{path + "." + key, "expected true or false"};
    }
    return it->get<bool>();
}

// Gives the parsed prototype of another template (for "template" includes), or nullptr
// when it is missing, broken or already being parsed further up (a cycle).
using IncludeResolver = std::function<const NodePrototype*(const std::string& entry)>;

// The fields an including node may set on top of the included template's root.
constexpr const char* kIncludeOverrides[] = {
    "name", "active", "survivesSceneSwitch", "anchorMin", "anchorMax", "pivot",
    "anchoredPosition", "sizeDelta", "localPosition", "localRotationZ", "localScale", "template"};

void ParseNode(const json& node, const std::string& path, NodePrototype& out,
               const IncludeResolver& include);

// A node {"template": "Templates/NAME", ...}: the included template's root takes its
// place, with the including node's name and rect fields laid over it. The include is
// self-contained: the including node adds no components or children of its own.
void ParseInclude(const json& node, const std::string& path, NodePrototype& out,
                  const IncludeResolver& include) {
    const json& ref = node["template"];
    if (!ref.is_string() || ref.get_ref<const std::string&>().empty()) {
        throw ParseError{path + ".template", "expected a template entry name"};
    }
    // Refused up front because only the root's own fields are copied back below; a "components"
    // list here would otherwise be parsed and then silently lost.
    for (const auto& [key, value] : node.items()) {
        if (std::find_if(std::begin(kIncludeOverrides), std::end(kIncludeOverrides),
                         [&key](const char* k) { return key == k; }) == std::end(kIncludeOverrides)) {
            throw ParseError{path + "." + key, "not allowed beside \"template\" (only the name and rect)"};
        }
    }
    const std::string entry = ref.get<std::string>();
    // This may parse the other template on the spot. The result belongs to the store and is shared
    // by its other users, so it is copied before anything is laid over it.
    const NodePrototype* included = include(entry);
    if (included == nullptr) {
        throw ParseError{path + ".template", "cannot include \"" + entry + "\" (missing, broken or a cycle)"};
    }
    out = *included;
    out.referenceRoot = true;
    json overrides = node;
    // With the key still there, ParseNode would come straight back to ParseInclude and recurse
    // without end.
    overrides.erase("template");
    // Starting from the included root lets the name and rect fields that are not overridden keep
    // their values: if that root is 200 by 50 and only the pivot is given, the size stays 200 by
    // 50.
    NodePrototype laid = out;
    laid.components.clear();
    laid.children.clear();
    ParseNode(overrides, path, laid, include);
    // An included localPosition would otherwise win over the new offset when the node is placed.
    // If the including node gives both, localPosition wins.
    if (overrides.contains("anchoredPosition") && !overrides.contains("localPosition")) {
        laid.hasLocalPosition = false;
    }
    out.name = laid.name;
    out.active = laid.active;
    out.survivesSceneSwitch = laid.survivesSceneSwitch;
    out.anchorMin = laid.anchorMin;
    out.anchorMax = laid.anchorMax;
    out.pivot = laid.pivot;
    out.anchoredPosition = laid.anchoredPosition;
    out.sizeDelta = laid.sizeDelta;
    out.hasLocalPosition = laid.hasLocalPosition;
    out.localPosition = laid.localPosition;
    out.rotationZ = laid.rotationZ;
    out.scale = laid.scale;
}

// Fills out from one JSON node and its subtree. The name, rect and scale already in out serve as
// fallbacks, which is how ParseInclude lays overrides over an included root.
void ParseNode(const json& node, const std::string& path, NodePrototype& out,
               const IncludeResolver& include) {
    if (!node.is_object()) {
        throw ParseError{path, "expected a node object"};
    }
    if (node.contains("template")) {
        ParseInclude(node, path, out, include);
        return;
    }
    if (auto it = node.find("name"); it != node.end()) {
        if (!it->is_string()) {
            throw ParseError{path + ".name", "expected a text"};
        }
        out.name = it->get<std::string>();
    }
    out.active = ReadBool(node, "active", true, path);
    out.survivesSceneSwitch = ReadBool(node, "survivesSceneSwitch", false, path);
    out.anchorMin = ReadVec2(node, "anchorMin", out.anchorMin, path);
    out.anchorMax = ReadVec2(node, "anchorMax", out.anchorMax, path);
    out.pivot = ReadVec2(node, "pivot", out.pivot, path);
    out.anchoredPosition = ReadVec2(node, "anchoredPosition", out.anchoredPosition, path);
    out.sizeDelta = ReadVec2(node, "sizeDelta", out.sizeDelta, path);
    if (node.contains("localPosition")) {
        out.hasLocalPosition = true;
        out.localPosition = ReadVec3(node, "localPosition", {}, path);
    }
    if (auto it = node.find("localRotationZ"); it != node.end()) {
        if (!it->is_number()) {
            throw ParseError{path + ".localRotationZ", "expected a number"};
        }
        out.rotationZ = it->get<float>();
    }
    out.scale = ReadVec3(node, "localScale", out.scale, path);

    if (auto it = node.find("components"); it != node.end()) {
        if (!it->is_array()) {
            throw ParseError{path + ".components", "expected a list"};
        }
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& c = (*it)[i];
            const std::string cpath = path + ".components[" + std::to_string(i) + "]";
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
                throw ParseError{cpath, "expected an object with a \"type\" text"};
            }
            const std::string& type = c["type"].get_ref<const std::string&>();
            const ComponentRegistry::Entry* entry = ComponentRegistry::Global().Find(type);
            // An unknown class rejects the template during parsing, before any node has been made,
            // rather than leaving a component out of the copies.
            if (entry == nullptr) {
                throw ParseError{cpath + ".type", "unknown component class \"" + type + "\""};
            }
            ComponentPrototype proto;
            proto.entry = entry;
            proto.properties = c;
            proto.properties.erase("type");
            proto.path = cpath;
            out.components.push_back(std::move(proto));
        }
    }
    if (auto it = node.find("children"); it != node.end()) {
        if (!it->is_array()) {
            throw ParseError{path + ".children", "expected a list"};
        }
        // Sized once before the recursion, so the reference to each child stays valid while its
        // subtree is filled in.
        out.children.resize(it->size());
        for (std::size_t i = 0; i < it->size(); ++i) {
            ParseNode((*it)[i], path + ".children[" + std::to_string(i) + "]", out.children[i], include);
        }
    }
}

}  // namespace

TemplateStore::TemplateStore(World& world) : world_(world) {}

// Defined here because destroying the cached prototypes needs the full NodePrototype type.
TemplateStore::~TemplateStore() = default;

// Failed entries are forgotten too, so the next use tries them again.
void TemplateStore::Clear() {
    prototypes_.clear();
    parseCount_ = 0;
}

const NodePrototype* TemplateStore::Parse(std::string_view entry, std::string_view text) {
    ++parseCount_;
    auto proto = std::make_unique<NodePrototype>();
    // With exceptions turned off, a syntax error comes back as a discarded value instead of being
    // thrown.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        LogError("template {}: not valid JSON", entry);
        // The null stays in the cache, so later loads of this entry fail at once without parsing
        // or logging again.
        prototypes_[std::string(entry)] = nullptr;
        return nullptr;
    }
    // While this entry parses, an include of it (directly or through others) is a cycle.
    const std::string self(entry);
    parsing_.insert(self);
    const IncludeResolver include = [this](const std::string& name) -> const NodePrototype* {
        // If A includes B and B includes A, the inner request for A gets null here. B then fails
        // and is cached as a null, and A fails in turn.
        if (parsing_.count(name) != 0) {
            return nullptr;
        }
        return Load(name);
    };
    try {
        ParseNode(doc, "$", *proto, include);
    } catch (const ParseError& e) {
        // The name has to leave the set on failure as well as on success, or later includes of
        // this entry would be taken for a cycle.
        parsing_.erase(self);
        LogError("template {}: {}: {}", entry, e.path, e.message);
        prototypes_[self] = nullptr;
        return nullptr;
    }
    parsing_.erase(self);
    // A root without a name in "Templates/Button" becomes "Button". This is done before storing,
    // so a node that includes the template and gives no name inherits it.
    if (proto->name.empty()) {
        const std::size_t slash = entry.rfind('/');
        proto->name = std::string(slash == std::string_view::npos ? entry : entry.substr(slash + 1));
    }
    const NodePrototype* raw = proto.get();
    prototypes_[std::string(entry)] = std::move(proto);
    return raw;
}

const NodePrototype* TemplateStore::Load(std::string_view entry) {
    if (auto it = prototypes_.find(std::string(entry)); it != prototypes_.end()) {
        return it->second.get();
    }
    std::optional<std::string> text;
    if (world_.resources != nullptr) {
        text = world_.resources->LoadText(entry);
    }
    if (!text) {
        LogError("template {}: no such entry in the resource store", entry);
        prototypes_[std::string(entry)] = nullptr;
        return nullptr;
    }
    return Parse(entry, *text);
}

bool TemplateStore::Has(std::string_view entry) { return Load(entry) != nullptr; }

// Replaces what was cached under this name, even when the new text fails. Templates that included
// the old one hold their own copy of it and keep that copy until they are parsed again.
bool TemplateStore::AddFromText(std::string_view entry, std::string_view text) {
    prototypes_.erase(std::string(entry));
    return Parse(entry, text) != nullptr;
}

Node* TemplateStore::Instantiate(std::string_view entry, Node* parent) {
    const NodePrototype* proto = Load(entry);
    if (proto == nullptr) {
        return nullptr;
    }
    return Clone(*proto, parent, entry);
}

namespace {
struct PendingProperties {
    Component* component;
    const ComponentPrototype* proto;
    Node* referenceRoot;  // what "@path" values resolve against
};
struct Made {
    Node* node;
    const NodePrototype* proto;
};
}  // namespace

struct TemplateStore::CloneState {
    Node* root = nullptr;
    std::vector<Made> made;
    std::vector<PendingProperties> pending;
};

// Makes one node with its components, then its children, and records them in state so that parents
// come before their descendants. Clone passes a null referenceRoot for the top node.
void TemplateStore::Build(CloneState& state, const NodePrototype& p, Node* under, Node* referenceRoot) {
    Node* node = world_.NewNode(p.name, under, false);
    if (state.root == nullptr) {
        state.root = node;
    }
    // The top node and the root of each include become the new starting point for "@path", and the
    // choice is passed down to everything below them.
    if (p.referenceRoot || referenceRoot == nullptr) {
        referenceRoot = node;
    }
    // The root is held inactive whatever the prototype says; Clone applies the real value last.
    // Descendants get their own flag now, but with the root off none of them counts as active in
    // the hierarchy.
    node->activeSelf_ = node == state.root ? false : p.active;
    node->activeInHierarchy_ = false;
    node->SetAnchors(p.anchorMin, p.anchorMax);
    node->SetPivot(p.pivot);
    node->SetSizeDelta(p.sizeDelta);
    node->SetLocalRotationZ(p.rotationZ);
    node->SetLocalScale(p.scale);
    node->survivesSceneSwitch = p.survivesSceneSwitch;
    node->components_.reserve(p.components.size());
    for (const ComponentPrototype& c : p.components) {
        std::unique_ptr<Component> component = c.entry->create();
        Component* raw = component.get();
        node->Attach(std::move(component), false);
        // Attach takes over the owning pointer, not the object's address, so raw still points at
        // the component. Its properties wait until the whole tree exists.
        state.pending.push_back({raw, &c, referenceRoot});
    }
    state.made.push_back({node, &p});
    node->children_.reserve(p.children.size());
    for (const NodePrototype& child : p.children) {
        Build(state, child, node, referenceRoot);
    }
}

Node* TemplateStore::Clone(const NodePrototype& proto, Node* parent, std::string_view entry) {
    // The copy is built switched off, so no component wakes before every property is set;
    // creation order (depth first, children in order) is draw order.
    CloneState state;
    Build(state, proto, parent, nullptr);
    // Positions need the finished tree: anchored offsets depend on the parents' sizes.
    for (const Made& m : state.made) {
        // Parents come first in made, so each node is placed after the nodes above it.
        if (m.proto->hasLocalPosition) {
            m.node->SetLocalPosition(m.proto->localPosition);
        } else {
            m.node->SetAnchoredPosition(m.proto->anchoredPosition);
        }
    }
    // Runs after all nodes have been made, so an "@path" value can also reach a node created
    // later, such as a following sibling.
    for (const PendingProperties& p : state.pending) {
        if (p.proto->entry->apply) {
            PropertyReader reader(p.proto->properties, *p.referenceRoot, entry, p.proto->path);
            p.proto->entry->apply(*p.component, reader);
        }
    }
    // Switching the root on lets components run their own code, which may destroy the copy. The
    // result is therefore read back through the handle instead of returning state.root directly.
    const NodeHandle handle(state.root);
    state.root->SetActive(proto.active);
    return handle.Get();
}

}  // namespace engine
