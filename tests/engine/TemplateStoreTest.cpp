/*
 * Checks how JSON templates become node trees, from the resource entry through parsing and cloning
 * to the components' Awake. An in-memory resource store feeds the world, and a small registered
 * component shows which fields had been set by the time it woke. Faults in the structure, such as
 * bad JSON, an unknown component class or a bad include, yield no node at all, while a bad
 * component property is logged with its path and skipped. Includes are covered last, with the
 * overrides they take and the cycles they must refuse.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Template.h"
#include "engine/TemplateStore.h"
#include "engine/World.h"
#include "platform/ResourceStore.h"

namespace {

// Resource entries held in a map, counting reads.
class MapResources final : public platform::ResourceStore {
public:
    // The transparent comparator lets find take the string_view directly, without building a
    // std::string for each lookup.
    std::map<std::string, std::string, std::less<>> entries;
    // Counts misses as well as hits, since it goes up before the lookup.
    int reads = 0;
    std::optional<std::string> LoadText(std::string_view name) override {
        ++reads;
        auto it = entries.find(name);
        return it == entries.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::string> ResolvePath(std::string_view) override { return std::nullopt; }
};

// A game-like component: fields set from the template, read in Awake.
class Tile : public engine::Component {
public:
    float delay = 0.0F;
    // Filled from an "@" path in the template that has to resolve to a component, whereas holder
    // takes the node itself.
    engine::Image* body = nullptr;
    engine::Node* holder = nullptr;
    std::vector<engine::Color> colors;
    // Stays false both when body was null in Awake and when Awake has not run yet; the inactive
    // parent test relies on the second case.
    bool bodyKnownInAwake = false;

protected:
    // Awake is the earliest callback, so a non-null body here proves that references are resolved
    // before the component wakes.
    void Awake() override { bodyKnownInAwake = body != nullptr; }
};

// Binds the type name "Tile" in templates to this class and its property reader. SetUp calls it
// for each test, so the global registry must accept the same name again within one process.
void RegisterTile() {
    engine::ComponentRegistry::Global().Register<Tile>("Tile", [](Tile& t, const engine::PropertyReader& r) {
        r.Get("delay", t.delay);
        r.Get("body", t.body);
        r.Get("holder", t.holder);
        r.Get("colors", t.colors);
    });
}

// The shared sample. It holds a colour with alpha, colours in both hex and array form, a reference
// to a direct child, a reference through a path, and a label below an inactive node. The "@" paths
// start at the template's root, so "@Holder/Inner" is found although Holder is inactive.
constexpr const char* kCell = R"({
  "name": "Cell",
  "sizeDelta": [140, 140],
  "components": [
    {"type": "Image", "sprite": "Sprites/cell_parent", "color": "#ffffff80"},
    {"type": "Tile", "delay": 0.25, "body": "@Body", "holder": "@Holder/Inner", "colors": ["#ff0000", [0, 1, 0, 1]]}
  ],
  "children": [
    {"name": "Body", "localPosition": [0, 10, 0], "components": [{"type": "Image", "raycastTarget": false}]},
    {"name": "Holder", "active": false, "children": [
      {"name": "Inner", "components": [{"type": "Label", "text": "hi", "alignment": "Left"}]}
    ]}
  ]
})";

// Gives each test a fresh world and store with the sample cell already entered, so read and parse
// counts start from zero.
class TemplateStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTile();
        // The world gets only a pointer to the store, so it has to be set before the first
        // Instantiate and the store has to stay alive as long as the world.
        world.resources = &resources;
        resources.entries["Templates/GAME_CELL"] = kCell;
    }
    // Declared before the world and therefore destroyed after it, which keeps the world's pointer
    // to it valid during teardown.
    MapResources resources;
    engine::World world;
};

// Two copies come from one parsed template. Each must have its own nodes and components, with
// references pointing into its own tree and not into the template or the other copy.
TEST_F(TemplateStoreTest, ParsedOnceClonedIndependently) {
    engine::Node* parent = world.CreateNode("CellParent");
    engine::Node* a = world.Instantiate("Templates/GAME_CELL", parent);
    engine::Node* b = world.Instantiate("Templates/GAME_CELL", parent);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(world.templates().parseCount(), 1U);
    // One read for two copies: the second Instantiate did not go back to the resource store.
    EXPECT_EQ(resources.reads, 1);
    EXPECT_EQ(a->parent(), parent);
    EXPECT_EQ(a->name(), "Cell");
    EXPECT_EQ(a->sizeDelta(), (engine::Vec2{140, 140}));

    auto* tileA = a->GetComponent<Tile>();
    auto* tileB = b->GetComponent<Tile>();
    ASSERT_NE(tileA, nullptr);
    EXPECT_FLOAT_EQ(tileA->delay, 0.25F);
    EXPECT_EQ(tileA->body,
              a->Find("Body")->GetComponent<engine::Image>());  // references stay inside the copy
    EXPECT_EQ(tileB->body, b->Find("Body")->GetComponent<engine::Image>());
    EXPECT_EQ(tileA->holder, a->Find("Holder/Inner"));
    EXPECT_TRUE(tileA->bodyKnownInAwake);
    ASSERT_EQ(tileA->colors.size(), 2U);
    // The second colour is written as an array of four numbers, the first as a hex string; both
    // forms end up in the same list.
    EXPECT_EQ(tileA->colors[1], engine::Color::Rgba(0, 1, 0, 1));
    // The sprite colour ends in hex 80, which is 128 of 255, so alpha is about 0.502 and not
    // exactly one half.
    EXPECT_FLOAT_EQ(a->GetComponent<engine::Image>()->color.a, 128.0F / 255.0F);
    EXPECT_FALSE(a->Find("Body")->GetComponent<engine::Image>()->raycastTarget);
    EXPECT_EQ(a->Find("Body")->localPosition(), (engine::Vec3{0, 10, 0}));
    EXPECT_FALSE(a->Find("Holder")->activeSelf());
    EXPECT_EQ(a->Find("Holder/Inner")->GetComponent<engine::Label>()->alignment, engine::Label::Align::Left);

    // Changing one copy leaves the other (and later copies) alone.
    tileA->body->color = engine::Color::Black();
    // Moves a child of the first copy before the third copy is made. If copies shared data with
    // the stored template, the new one would start at (5, 5, 0) instead of (0, 10, 0).
    a->Find("Body")->SetLocalPosition({5, 5, 0});
    EXPECT_EQ(tileB->body->color, engine::Color::White());
    // A null parent is allowed and makes the copy a root node.
    engine::Node* c = world.Instantiate("Templates/GAME_CELL", nullptr);
    EXPECT_EQ(c->Find("Body")->localPosition(), (engine::Vec3{0, 10, 0}));
    EXPECT_EQ(c->parent(), nullptr);
}

// Covers the faults that reject a whole template: a missing entry, unparsable text, an unknown
// component class and a malformed node field. Each is tried twice, and the second attempt must
// give null as well.
TEST_F(TemplateStoreTest, MissingOrBrokenTemplatesLogOnceAndGiveNothing) {
    struct Case {
        const char* entry;
        const char* text;  // nullptr: not in the store
        // Start of the expected log line. Paths in it begin at "$" and count from zero, so
        // children[1] is the second child.
        const char* logged;
    };
    const Case cases[] = {
        {"Templates/NOPE", nullptr, "template Templates/NOPE: no such entry"},
        {"Templates/BAD_JSON", "{\"name\": ", "template Templates/BAD_JSON: not valid JSON"},
        {"Templates/BAD_CLASS", R"({"children": [{}, {"components": [{"type": "Nope"}]}]})",
         "template Templates/BAD_CLASS: $.children[1].components[0].type: unknown component class \"Nope\""},
        {"Templates/BAD_FIELD", R"({"children": [{"sizeDelta": [1]}]})",
         "template Templates/BAD_FIELD: $.children[0].sizeDelta: expected [x, y]"},
    };
    for (const Case& c : cases) {
        if (c.text != nullptr) {
            resources.entries[c.entry] = c.text;
        }
        // A new capture for each case, so lines logged by earlier cases do not enter the count.
        engine::LogCapture log;
        EXPECT_EQ(world.Instantiate(c.entry, nullptr), nullptr) << c.entry;
        ASSERT_EQ(log.lines().size(), 1U) << c.entry;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        // Whatever follows the expected text, such as parser details, is left open.
        EXPECT_EQ(log.lines()[0].rfind(c.logged, 0), 0U) << log.lines()[0];
        EXPECT_EQ(world.Instantiate(c.entry, nullptr), nullptr);
        EXPECT_FALSE(world.templates().Has(c.entry));
    }
    // Nothing may be left half built. The unknown class sits in the second child, after a valid
    // first one, and still no node exists afterwards.
    EXPECT_EQ(world.nodeCount(), 0U);
}

// A component property that cannot be read does not reject the template, unlike an unknown
// component class. The field keeps its default, the log names the path, and the other properties
// are still read: both the delay and the body are reported.
TEST_F(TemplateStoreTest, BadPropertyIsLoggedWithItsPathAndSkipped) {
    resources.entries["Templates/T"] =
        R"({"components": [{"type": "Tile", "delay": "soon", "body": "@Missing"}]})";
    engine::LogCapture log;
    engine::Node* node = world.Instantiate("Templates/T", nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_FLOAT_EQ(node->GetComponent<Tile>()->delay, 0.0F);
    EXPECT_TRUE(log.Contains("template Templates/T: $.components[0].delay: expected a number"));
    EXPECT_TRUE(log.Contains("$.components[0].body: no node at \"@Missing\""));
}

// Awake waits until the node is active in the hierarchy, so a copy made under an inactive parent
// has its fields set but has not woken.
TEST_F(TemplateStoreTest, InstantiatedUnderInactiveParentStaysAsleep) {
    engine::Node* parent = world.CreateNode("p");
    parent->SetActive(false);
    engine::Node* cell = world.Instantiate("Templates/GAME_CELL", parent);
    ASSERT_NE(cell, nullptr);
    // The copy's own flag is on; it is the parent that keeps it inactive.
    EXPECT_TRUE(cell->activeSelf());
    EXPECT_FALSE(cell->GetComponent<Tile>()->bodyKnownInAwake);
    // Wakes the copy within this call: no frame is run before the next check.
    parent->SetActive(true);
    EXPECT_TRUE(cell->GetComponent<Tile>()->bodyKnownInAwake);
}

}  // namespace

// The border list is read as left, bottom, right, top. A list of the wrong length or with a
// negative entry is refused as a whole.
TEST_F(TemplateStoreTest, SlicedImagesReadTheirBorders) {
    resources.entries["Templates/F"] = R"({"children": [
      {"name": "good", "components": [{"type": "Image", "sliceBorder": [1, 2, 3, 4.5], "sliceScale": 2,
                                       "fillCenter": false}]},
      {"name": "short", "components": [{"type": "Image", "sliceBorder": [1, 2, 3]}]},
      {"name": "negative", "components": [{"type": "Image", "sliceBorder": [1, -2, 3, 4]}]}]})";
    engine::LogCapture log;
    engine::Node* node = world.Instantiate("Templates/F", nullptr);
    ASSERT_NE(node, nullptr);
    const auto* good = node->Find("good")->GetComponent<engine::Image>();
    EXPECT_FLOAT_EQ(good->sliceBorder.left, 1.0F);
    EXPECT_FLOAT_EQ(good->sliceBorder.bottom, 2.0F);
    EXPECT_FLOAT_EQ(good->sliceBorder.right, 3.0F);
    EXPECT_FLOAT_EQ(good->sliceBorder.top, 4.5F);
    EXPECT_FLOAT_EQ(good->sliceScale, 2.0F);
    EXPECT_FALSE(good->fillCenter);
    // Both bad lists begin with 1, so a left border of 0 shows that not even their valid leading
    // values were taken over.
    for (const char* bad : {"short", "negative"}) {
        EXPECT_FLOAT_EQ(node->Find(bad)->GetComponent<engine::Image>()->sliceBorder.left, 0.0F) << bad;
    }
    EXPECT_TRUE(log.Contains("children[1].components[0].sliceBorder: expected [left, bottom, right, top]"));
    EXPECT_TRUE(log.Contains("children[2].components[0].sliceBorder: expected [left, bottom, right, top]"));
}

// imageType accepts three names. An absent value gives Simple without a log line, while an unknown
// name or a number gives Simple with one.
TEST_F(TemplateStoreTest, ImagesTakeTheirOwnTypeFromImageType) {
    resources.entries["Templates/K"] = R"({"children": [
      {"name": "bar", "components": [{"type": "Image", "imageType": "Filled", "fillMethod": "Vertical",
                                      "fillAmount": 0.25}]},
      {"name": "frame", "components": [{"type": "Image", "imageType": "Sliced", "sliceBorder": [8, 8, 8, 8]}]},
      {"name": "plain", "components": [{"type": "Image", "imageType": "Simple"}]},
      {"name": "unset", "components": [{"type": "Image"}]},
      {"name": "tiled", "components": [{"type": "Image", "imageType": "Tiled", "fillAmount": 0.5}]},
      {"name": "number", "components": [{"type": "Image", "imageType": 2}]}]})";
    engine::LogCapture log;
    engine::Node* node = world.Instantiate("Templates/K", nullptr);
    ASSERT_NE(node, nullptr);
    using T = engine::Image::Type;
    struct Case {
        const char* name;
        T type;
    };
    for (const Case& c : {Case{"bar", T::Filled}, Case{"frame", T::Sliced}, Case{"plain", T::Simple},
                          Case{"unset", T::Simple}, Case{"tiled", T::Simple}, Case{"number", T::Simple}}) {
        // The node name is added to the message because one loop checks all six images.
        EXPECT_EQ(node->Find(c.name)->GetComponent<engine::Image>()->type, c.type) << c.name;
    }
    const auto* bar = node->Find("bar")->GetComponent<engine::Image>();
    EXPECT_EQ(bar->fillMethod, engine::Image::FillMethod::Vertical);
    EXPECT_FLOAT_EQ(bar->fillAmount, 0.25F);
    // A bad value costs one line naming its path; the rest of the component still applies.
    EXPECT_FLOAT_EQ(node->Find("tiled")->GetComponent<engine::Image>()->fillAmount, 0.5F);
    // Six images but two lines: just "tiled" and "number" are reported, and the missing type of
    // "unset" is not.
    ASSERT_EQ(log.lines().size(), 2U);
    EXPECT_TRUE(log.Contains("children[4].components[0].imageType: expected Simple, Sliced or Filled"));
    EXPECT_TRUE(log.Contains("children[5].components[0].imageType: expected Simple, Sliced or Filled"));
}

// A child with a "template" key is replaced by that template's tree. Name, position, size and
// active flag given beside the key override those of the included root; what is not given comes
// from the included template.
TEST_F(TemplateStoreTest, IncludedTemplateReplacesTheNodeKeepingItsNameAndRect) {
    // The same cell is included twice, once with overrides and once without, so both outcomes can
    // be compared within one scene.
    resources.entries["Scene_Test"] = R"({
      "name": "Scene", "sizeDelta": [720, 1280],
      "children": [
        {"name": "Before"},
        {"template": "Templates/GAME_CELL", "name": "FirstCell", "anchoredPosition": [30, 40],
         "sizeDelta": [60, 60], "active": false},
        {"template": "Templates/GAME_CELL"}
      ]})";
    engine::Node* scene = world.Instantiate("Scene_Test", nullptr);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->childCount(), 3U);
    engine::Node* first = scene->Find("FirstCell");
    ASSERT_NE(first, nullptr);
    // The override of 60 by 60 wins over the cell's own 140 by 140.
    EXPECT_EQ(first->sizeDelta(), (engine::Vec2{60, 60}));
    EXPECT_EQ(first->anchoredPosition(), (engine::Vec2{30, 40}));
    EXPECT_FALSE(first->activeSelf());
    // The included tree comes whole, its references relative to its own root.
    auto* tile = first->GetComponent<Tile>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->body, first->Find("Body")->GetComponent<engine::Image>());
    EXPECT_EQ(tile->holder, first->Find("Holder/Inner"));
    // Without overrides the included root keeps its own name and size.
    engine::Node* plain = scene->Find("Cell");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->sizeDelta(), (engine::Vec2{140, 140}));
    EXPECT_EQ(plain->GetComponent<Tile>()->body, plain->Find("Body")->GetComponent<engine::Image>());
    // This include has no "active": false, so its root is active below an active scene and has
    // already woken with its references set.
    EXPECT_TRUE(plain->GetComponent<Tile>()->bodyKnownInAwake);
}

// A failed include rejects the including template too, instead of leaving a gap in its tree. The
// cases are a missing entry, a template that includes itself, a key that may not stand beside
// "template" (refused even with an empty list) and a value that is not a string.
TEST_F(TemplateStoreTest, BadIncludesMakeTheIncludingTemplateBroken) {
    struct Case {
        const char* entry;
        const char* text;
        const char* logged;
    };
    const Case cases[] = {
        {"Templates/INC_MISSING", R"({"children": [{"template": "Templates/NOPE"}]})",
         "template Templates/INC_MISSING: $.children[0].template: cannot include \"Templates/NOPE\""},
        {"Templates/INC_SELF", R"({"children": [{"template": "Templates/INC_SELF"}]})",
         "template Templates/INC_SELF: $.children[0].template: cannot include \"Templates/INC_SELF\""},
        {"Templates/INC_EXTRA", R"({"children": [{"template": "Templates/GAME_CELL", "children": []}]})",
         "template Templates/INC_EXTRA: $.children[0].children: not allowed beside \"template\""},
        {"Templates/INC_NAME", R"({"children": [{"template": 5}]})",
         "template Templates/INC_NAME: $.children[0].template: expected a template entry name"},
    };
    for (const Case& c : cases) {
        resources.entries[c.entry] = c.text;
        engine::LogCapture log;
        EXPECT_EQ(world.Instantiate(c.entry, nullptr), nullptr) << c.entry;
        // Looks for the line anywhere in the log, not for an exact count, so further lines from
        // the same failure do not matter.
        EXPECT_TRUE(log.Contains(c.logged)) << c.entry << ": " << (log.lines().empty() ? "" : log.lines().back());
    }
    // A cycle through two templates is caught too.
    resources.entries["Templates/A"] = R"({"children": [{"template": "Templates/B"}]})";
    // Loading A needs B, which needs A again while A is still unfinished. Without a check for
    // that, the loading would never end.
    resources.entries["Templates/B"] = R"({"children": [{"template": "Templates/A"}]})";
    engine::LogCapture log;
    EXPECT_EQ(world.Instantiate("Templates/A", nullptr), nullptr);
    // Only the common part of the message is checked, which leaves open which of the two templates
    // reports the cycle.
    EXPECT_TRUE(log.Contains("cannot include"));
    // Covers the cases above as well as the cycle: none of the failed attempts left a node in the
    // world.
    EXPECT_EQ(world.nodeCount(), 0U);
}
