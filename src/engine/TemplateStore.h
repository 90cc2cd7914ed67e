#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace engine {

class Node;
class World;
struct NodePrototype;

// Templates: JSON node trees in the resource store ("Templates/GAME_CELL",
// "QeSingleton/GameData", "Scene_Game"). Each is parsed once into a prototype and cloned
// on every Instantiate. Format of a node (every field optional except at the root none):
//   { "name": "Cell", "active": true,
//     "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0.5, 0.5],
//     "anchoredPosition": [0, 0], "sizeDelta": [100, 100],
//     "localPosition": [x, y, z]   (instead of anchoredPosition),
//     "localRotationZ": 0, "localScale": [1, 1, 1], "survivesSceneSwitch": false,
//     "components": [ { "type": "Image", "sprite": "Sprites/cell_body", "color": "#ffffff" },
//                     { "type": "Cell", "imgParent": "@", "imgStar": "@Star" } ],
//     "children": [ { ...node... } ] }
// A node {"template": "Templates/NAME", "name": ..., rect fields...} is replaced by that
// template's root (and its whole tree), keeping the including node's name, "active" and
// rect fields (anchors, pivot, position, size, rotation, scale) where it gives them; it
// takes no components or children of its own. References inside the included tree stay
// relative to the included root. An include is resolved when the including template is
// parsed (a missing, broken or cyclic include makes the including template broken).
// Component properties are read by the class's applier in the ComponentRegistry (see
// PropertyReader for value forms and "@path" references). After the whole copy is built
// and every property set, components awake (parents first) if the copy is active.
class TemplateStore {
public:
    explicit TemplateStore(World& world);
    ~TemplateStore();
    TemplateStore(const TemplateStore&) = delete;
    TemplateStore& operator=(const TemplateStore&) = delete;

    // A fresh copy of template `entry` under `parent` (nullptr: a new root), or nullptr
    // with one log line naming the entry (and the JSON path at fault) when the entry is
    // missing or broken. A broken entry is not read again.
    Node* Instantiate(std::string_view entry, Node* parent);
    // True when `entry` exists and parses (parses it if needed).
    [[nodiscard]] bool Has(std::string_view entry);
    // Adds or replaces a template from text (tests and tools); false (logged) when broken.
    bool AddFromText(std::string_view entry, std::string_view json);
    // How many times a template text has been parsed (a template is parsed once).
    [[nodiscard]] std::size_t parseCount() const { return parseCount_; }
    void Clear();

private:
    const NodePrototype* Load(std::string_view entry);
    const NodePrototype* Parse(std::string_view entry, std::string_view text);
    Node* Clone(const NodePrototype& proto, Node* parent, std::string_view entry);
    struct CloneState;
    void Build(CloneState& state, const NodePrototype& proto, Node* under, Node* referenceRoot);

    World& world_;
    // Missing or broken entries are remembered as null.
    std::unordered_map<std::string, std::unique_ptr<NodePrototype>> prototypes_;
    std::size_t parseCount_ = 0;
    // Entries being parsed right now (an include of one of them is a cycle).
    std::unordered_set<std::string> parsing_;
};

}  // namespace engine
