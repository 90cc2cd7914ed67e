/*
 * Fills component fields from template JSON and keeps the table that maps class names to the code
 * that builds and fills them. The registry's constructor enters the engine's own classes, each
 * with a factory and, where there is one, an Apply function. An Apply function asks a
 * PropertyReader for its keys; the reader looks up the raw value, checks its JSON type, then
 * assigns the field or logs an error. Errors are logged and not returned, so a bad property does
 * not stop the ones after it. Node references are looked up below the instance's root, so the
 * nodes they name must exist before properties are applied.
 */
#include "engine/ComponentRegistry.h"

#include <algorithm>

#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/CanvasGroup.h"
#include "engine/Ease.h"
#include "engine/EventSystem.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/PhysicsBody.h"
#include "engine/RectMask.h"
#include "engine/RecyclingView.h"
#include "engine/Slider.h"
#include "engine/Toggle.h"
#include "engine/ToggleGroup.h"
#include "engine/World.h"
#include "platform/ResourceStore.h"

namespace engine {

using nlohmann::json;

namespace {

// Writes `out` only on success, as the other Read helpers do; callers rely on this to keep a
// field's old value after an error.
bool ReadVec2(const json& v, Vec2& out) {
    if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number()) {
        out = {v[0].get<float>(), v[1].get<float>()};
        return true;
    }
    return false;
}

// Two numbers are enough: [3, 4] gives (3, 4, 0). The missing z becomes 0 and does not keep the
// value the field had before.
bool ReadVec3(const json& v, Vec3& out) {
    if (v.is_array() && (v.size() == 2 || v.size() == 3) && v[0].is_number() && v[1].is_number() &&
        (v.size() == 2 || v[2].is_number())) {
        out = {v[0].get<float>(), v[1].get<float>(), v.size() == 3 ? v[2].get<float>() : 0.0F};
        return true;
    }
    return false;
}

// Accepts a hex text or three to four numbers. Numbers are taken as they are, without clamping to
// 0..1.
bool ReadColor(const json& v, Color& out) {
    if (v.is_string()) {
        if (auto c = Color::FromHex(v.get_ref<const std::string&>())) {
            out = *c;
            return true;
        }
        return false;
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        // Alpha starts at 1, so [1, 0, 0] gives opaque red (1, 0, 0, 1). The channels are
        // collected here first, so that a non-number in a later position leaves `out` untouched.
        float ch[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) {
                return false;
            }
            ch[i] = v[i].get<float>();
        }
        out = {ch[0], ch[1], ch[2], ch[3]};
        return true;
    }
    return false;
}

// Looks the text up in a table of name/value pairs whose length is deduced from the array. The
// match is exact, so "simple" does not find "Simple".
template <class E, std::size_t N>
bool ReadEnum(const json& v, const std::pair<const char*, E> (&names)[N], E& out) {
    if (!v.is_string()) {
        return false;
    }
    for (const auto& [name, value] : names) {
        if (v.get_ref<const std::string&>() == name) {
            out = value;
            return true;
        }
    }
    return false;
}

void ApplyImage(Image& image, const PropertyReader& r) {
    r.Get("sprite", image.sprite);
    r.Get("color", image.color);
    r.Get("raycastTarget", image.raycastTarget);
    r.Get("fillAmount", image.fillAmount);
    r.Get("preserveAspect", image.preserveAspect);
    r.Get("sliceScale", image.sliceScale);
    r.Get("fillCenter", image.fillCenter);
    // The border is taken whole or not at all: a list of three, or one negative entry among four,
    // is reported and the old border stays.
    if (const json* v = r.Raw("sliceBorder")) {
        // [left, bottom, right, top] in the sprite's pixels, none negative.
        const bool ok = v->is_array() && v->size() == 4 &&
                        std::all_of(v->begin(), v->end(),
                                    [](const json& b) { return b.is_number() && b.get<float>() >= 0.0F; });
        if (ok) {
            image.sliceBorder = {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>(),
                                 (*v)[3].get<float>()};
        } else {
            r.Error("sliceBorder", "expected [left, bottom, right, top], none negative");
        }
    }
    static const std::pair<const char*, Image::Type> kTypes[] = {
        {"Simple", Image::Type::Simple}, {"Sliced", Image::Type::Sliced}, {"Filled", Image::Type::Filled}};
    static const std::pair<const char*, Image::FillMethod> kMethods[] = {
        {"Horizontal", Image::FillMethod::Horizontal},
        {"Vertical", Image::FillMethod::Vertical},
        {"Radial360", Image::FillMethod::Radial360}};
    // "type" names the component class in a template, so the image's own type is
    // "imageType"; an unknown name keeps the default (Simple).
    if (const json* v = r.Raw("imageType"); v != nullptr && !ReadEnum(*v, kTypes, image.type)) {
        r.Error("imageType", "expected Simple, Sliced or Filled");
    }
    if (const json* v = r.Raw("fillMethod"); v != nullptr && !ReadEnum(*v, kMethods, image.fillMethod)) {
        r.Error("fillMethod", "expected Horizontal, Vertical or Radial360");
    }
}

void ApplyLabel(Label& label, const PropertyReader& r) {
    r.Get("text", label.text);
    r.Get("font", label.font);
    r.Get("fontSize", label.fontSize);
    r.Get("color", label.color);
    r.Get("wrap", label.wrap);
    r.Get("richText", label.richText);
    r.Get("raycastTarget", label.raycastTarget);
    using A = Label::Align;
    static const std::pair<const char*, A> kAligns[] = {{"TopLeft", A::TopLeft},        {"Top", A::Top},
                                                        {"TopRight", A::TopRight},      {"Left", A::Left},
                                                        {"Center", A::Center},          {"Right", A::Right},
                                                        {"BottomLeft", A::BottomLeft},  {"Bottom", A::Bottom},
                                                        {"BottomRight", A::BottomRight}};
    if (const json* v = r.Raw("alignment"); v != nullptr && !ReadEnum(*v, kAligns, label.alignment)) {
        r.Error("alignment",
                "expected one of TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, "
                "BottomRight");
    }
}

void ApplyCanvasGroup(CanvasGroup& group, const PropertyReader& r) {
    r.Get("alpha", group.alpha);
    r.Get("blocksRaycasts", group.blocksRaycasts);
    r.Get("interactable", group.interactable);
}

void ApplyButton(Button& button, const PropertyReader& r) {
    r.Get("interactable", button.interactable);
    r.Get("action", button.action);
}

// Clips can come from the template itself, from a resource entry, or from both; the inline list is
// added first.
void ApplyAnimator(Animator& animator, const PropertyReader& r) {
    r.Get("defaultState", animator.defaultState);
    r.Get("speed", animator.speed);
    r.Get("unscaledTime", animator.unscaledTime);
    if (const json* clips = r.Raw("clips")) {
        animator.AddClips(*clips, r.Where("clips"));
    }
    std::string entry;
    r.Get("clipEntry", entry);
    if (!entry.empty()) {
        // Goes through the animator's node to its world, so the component must already be attached
        // to a node when its properties are applied. A world without a resource store is handled
        // like a missing entry.
        platform::ResourceStore* store = animator.node()->world().resources;
        std::optional<std::string> text = store != nullptr ? store->LoadText(entry) : std::nullopt;
        // The `false` turns off parse exceptions: malformed text yields a discarded value instead
        // of a throw. Missing text yields a JSON null, which does not count as discarded, so
        // `!text` has to be tested first or the null would reach AddClips.
        json list = text ? json::parse(*text, nullptr, false) : json();
        if (!text) {
            r.Error("clipEntry", "no resource entry \"" + entry + "\"");
        } else if (list.is_discarded()) {
            r.Error("clipEntry", "\"" + entry + "\" is not valid JSON");
        } else {
            animator.AddClips(list, "clips " + entry);
        }
    }
}

void ApplyRecyclingView(RecyclingView& view, const PropertyReader& r) {
    r.Get("columns", view.columns);
    r.Get("cellSize", view.cellSize);
    r.Get("spacing", view.spacing);
    r.Get("padding", view.padding);
    r.Get("vertical", view.vertical);
    r.Get("itemTemplate", view.itemTemplate);
    r.Get("inertia", view.inertia);
    r.Get("decelerationRate", view.decelerationRate);
}

// The range and wholeNumbers are assigned before the value, so the setter runs with the template's
// settings in place and not the defaults. Without a "value" key the slider's current value is set
// again under those settings.
void ApplySlider(Slider& slider, const PropertyReader& r) {
    r.Get("minValue", slider.minValue);
    r.Get("maxValue", slider.maxValue);
    r.Get("wholeNumbers", slider.wholeNumbers);
    r.Get("interactable", slider.interactable);
    r.Get("fill", slider.fill);
    r.Get("handle", slider.handle);
    float value = slider.value();
    r.Get("value", value);
    slider.SetValueWithoutNotify(value);
}

// The on state is set first and the group joined afterwards. `group` stays null when the key is
// absent or its reference fails, and SetGroup is then not called.
void ApplyToggle(Toggle& toggle, const PropertyReader& r) {
    r.Get("interactable", toggle.interactable);
    r.Get("graphic", toggle.graphic);
    bool on = toggle.isOn();
    r.Get("isOn", on);
    toggle.SetIsOnWithoutNotify(on);
    ToggleGroup* group = nullptr;
    r.Get("group", group);
    if (group != nullptr) {
        toggle.SetGroup(group);
    }
}

void ApplyToggleGroup(ToggleGroup& group, const PropertyReader& r) {
    r.Get("allowSwitchOff", group.allowSwitchOff);
}

// The limit and the label references are in place before the text is set. Without a "text" key the
// setter still runs, with an empty text, so whatever the field held is replaced.
void ApplyInputField(InputField& field, const PropertyReader& r) {
    r.Get("characterLimit", field.characterLimit);
    r.Get("interactable", field.interactable);
    r.Get("textLabel", field.textLabel);
    r.Get("placeholder", field.placeholder);
    std::string text;
    r.Get("text", text);
    field.SetTextWithoutNotify(std::move(text));
}

void ApplyEventSystem(EventSystem& system, const PropertyReader& r) {
    r.Get("pixelDragThreshold", system.pixelDragThreshold);
}

}  // namespace

// ---------------------------------------------------------------- PropertyReader

PropertyReader::PropertyReader(const json& properties, Node& root, std::string_view templateName,
                               std::string_view jsonPath)
    : properties_(properties), root_(root), templateName_(templateName), jsonPath_(jsonPath) {}

// A key whose value is JSON null counts as present, because Raw returns a pointer to that null.
bool PropertyReader::Has(std::string_view key) const { return Raw(key) != nullptr; }

// Properties that are not a JSON object behave as if each key were absent, with no error. The
// result points into the JSON the reader was built on, which the reader only references, so it
// must not outlive that JSON.
const json* PropertyReader::Raw(std::string_view key) const {
    if (!properties_.is_object()) {
        return nullptr;
    }
    auto it = properties_.find(key);
    return it == properties_.end() ? nullptr : &*it;
}

std::string PropertyReader::Where(std::string_view key) const {
    return fmt::format("template {}: {}.{}", templateName_, jsonPath_, key);
}

void PropertyReader::Error(std::string_view key, std::string_view message) const {
    LogError("template {}: {}.{}: {}", templateName_, jsonPath_, key, message);
}

// Whole numbers are accepted as well: a JSON 2 is read as 2.0.
void PropertyReader::Get(std::string_view key, float& out) const {
    if (const json* v = Raw(key)) {
        if (v->is_number()) {
            out = v->get<float>();
        } else {
            Error(key, "expected a number");
        }
    }
}

void PropertyReader::Get(std::string_view key, double& out) const {
    if (const json* v = Raw(key)) {
        if (v->is_number()) {
            out = v->get<double>();
        } else {
            Error(key, "expected a number");
        }
    }
}

// Stricter than the float version: 2.0 is refused, since JSON parsing stores it as a
// floating-point number.
void PropertyReader::Get(std::string_view key, int& out) const {
    if (const json* v = Raw(key)) {
        if (v->is_number_integer()) {
            out = v->get<int>();
        } else {
            Error(key, "expected an integer");
        }
    }
}

void PropertyReader::Get(std::string_view key, bool& out) const {
    if (const json* v = Raw(key)) {
        if (v->is_boolean()) {
            out = v->get<bool>();
        } else {
            Error(key, "expected true or false");
        }
    }
}

void PropertyReader::Get(std::string_view key, std::string& out) const {
    if (const json* v = Raw(key)) {
        if (v->is_string()) {
            out = v->get<std::string>();
        } else {
            Error(key, "expected a text");
        }
    }
}

void PropertyReader::Get(std::string_view key, Vec2& out) const {
    if (const json* v = Raw(key); v != nullptr && !ReadVec2(*v, out)) {
        Error(key, "expected [x, y]");
    }
}

void PropertyReader::Get(std::string_view key, Vec3& out) const {
    if (const json* v = Raw(key); v != nullptr && !ReadVec3(*v, out)) {
        Error(key, "expected [x, y, z]");
    }
}

void PropertyReader::Get(std::string_view key, Color& out) const {
    if (const json* v = Raw(key); v != nullptr && !ReadColor(*v, out)) {
        Error(key, "expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]");
    }
}

// All or nothing: colours are gathered in a local list and moved to `out` at the end. If the third
// entry is bad, the error names key[2] and the field keeps its old list.
void PropertyReader::Get(std::string_view key, std::vector<Color>& out) const {
    const json* v = Raw(key);
    if (v == nullptr) {
        return;
    }
    if (!v->is_array()) {
        Error(key, "expected a list of colours");
        return;
    }
    std::vector<Color> colors;
    for (std::size_t i = 0; i < v->size(); ++i) {
        Color c;
        if (!ReadColor((*v)[i], c)) {
            Error(std::string(key) + "[" + std::to_string(i) + "]", "expected a colour");
            return;
        }
        colors.push_back(c);
    }
    out = std::move(colors);
}

// One entry of another type rejects the whole list and leaves `out` as it was, while an empty
// array is valid and empties it. The error names the key but not the entry's position.
void PropertyReader::Get(std::string_view key, std::vector<std::string>& out) const {
    const json* v = Raw(key);
    if (v == nullptr) {
        return;
    }
    std::vector<std::string> texts;
    if (v->is_array()) {
        for (const auto& item : *v) {
            if (!item.is_string()) {
                Error(key, "expected a list of texts");
                return;
            }
            texts.push_back(item.get<std::string>());
        }
        out = std::move(texts);
    } else {
        Error(key, "expected a list of texts");
    }
}

// Follows the same all-or-nothing rule as the list of texts; integers and fractions may be mixed.
void PropertyReader::Get(std::string_view key, std::vector<float>& out) const {
    const json* v = Raw(key);
    if (v == nullptr) {
        return;
    }
    std::vector<float> numbers;
    if (v->is_array()) {
        for (const auto& item : *v) {
            if (!item.is_number()) {
                Error(key, "expected a list of numbers");
                return;
            }
            numbers.push_back(item.get<float>());
        }
        out = std::move(numbers);
    } else {
        Error(key, "expected a list of numbers");
    }
}

Node* PropertyReader::ResolveNode(const json& value, std::string_view key) const {
    // JSON null is the deliberate way to write "no node", so it gives nullptr without an error.
    if (value.is_null()) {
        return nullptr;
    }
    // The empty test must come before front(), which is undefined on an empty string.
    if (!value.is_string() || value.get_ref<const std::string&>().empty() ||
        value.get_ref<const std::string&>().front() != '@') {
        Error(key, "expected a node reference \"@path\"");
        return nullptr;
    }
    // Drops the '@', so "@Body/Star" searches for "Body/Star" and a lone "@" searches for the
    // empty path. The view refers to the text inside the JSON value and makes no copy.
    const std::string_view path = std::string_view(value.get_ref<const std::string&>()).substr(1);
    Node* node = root_.Find(path);
    if (node == nullptr) {
        Error(key, "no node at \"@" + std::string(path) + "\" in the template");
    }
    return node;
}

// True means that the key is present, not that a node was found: a bad or null reference also
// returns true, with `out` set to nullptr. A Node* field is therefore cleared by a bad reference,
// whereas the component version of Get also checks the node and then leaves its field alone.
bool PropertyReader::ResolveField(std::string_view key, Node*& out) const {
    const json* v = Raw(key);
    if (v == nullptr) {
        return false;
    }
    out = ResolveNode(*v, key);
    return true;
}

// Returns false, with `out` untouched, when the key is absent or not a list.
bool PropertyReader::ResolveList(std::string_view key, std::vector<Node*>& out) const {
    const json* v = Raw(key);
    if (v == nullptr) {
        return false;
    }
    if (!v->is_array()) {
        Error(key, "expected a list of node references");
        return false;
    }
    // References that resolve to nothing are left out, so positions can shift: of ["@A",
    // "@Missing", "@C"] two nodes remain and C moves to index 1. A node that exists but lacks the
    // wanted component is different: the component list keeps a nullptr in its place.
    out.clear();
    for (const auto& item : *v) {
        if (Node* n = ResolveNode(item, key)) {
            out.push_back(n);
        }
    }
    return true;
}

void PropertyReader::Get(std::string_view key, Node*& out) const { ResolveField(key, out); }

// Goes through a plain pointer so that an absent key keeps the old handle, while a null or
// unresolved reference replaces it with a handle made from nullptr.
void PropertyReader::Get(std::string_view key, NodeHandle& out) const {
    Node* node = nullptr;
    if (ResolveField(key, node)) {
        out = NodeHandle(node);
    }
}

// ---------------------------------------------------------------- registry

ComponentRegistry& ComponentRegistry::Global() {
    // Built on first use, so registrations made during static initialisation of other source files
    // already find the built-in classes in place.
    static ComponentRegistry registry;
    return registry;
}

// These names are what templates must write. Classes registered without an Apply function get an
// entry whose `apply` is empty, so it must be tested before it is called.
ComponentRegistry::ComponentRegistry() {
    Register<Image>("Image", ApplyImage);
    Register<Label>("Label", ApplyLabel);
    Register<CanvasGroup>("CanvasGroup", ApplyCanvasGroup);
    Register<Button>("Button", ApplyButton);
    Register<EventSystem>("EventSystem", ApplyEventSystem);
    Register<PhysicsBody>("PhysicsBody");
    Register<Animator>("Animator", ApplyAnimator);
    Register<RecyclingView>("RecyclingView", ApplyRecyclingView);
    Register<RectMask>("RectMask");
    Register<Slider>("Slider", ApplySlider);
    Register<Toggle>("Toggle", ApplyToggle);
    Register<ToggleGroup>("ToggleGroup", ApplyToggleGroup);
    Register<InputField>("InputField", ApplyInputField);
}

void ComponentRegistry::Add(std::string name, Factory create, Applier apply) {
    // Replaced in place: parsed templates keep pointers to entries.
    auto& slot = entries_[name];
    // An Entry is allocated once per name and sits behind a unique_ptr, so its address also
    // survives rehashing as the map grows. Registering a name again changes only its two
    // functions.
    if (!slot) {
        slot = std::make_unique<Entry>();
        // The map copied `name` as its key on insertion, so the original can be moved from here.
        slot->name = std::move(name);
    }
    slot->create = std::move(create);
    slot->apply = std::move(apply);
}

// The map is keyed by std::string, so the view is copied for the lookup. The class has no way to
// remove an entry, so the returned pointer stays valid as long as the registry does, though a
// later Add may change what it points to.
const ComponentRegistry::Entry* ComponentRegistry::Find(std::string_view name) const {
    auto it = entries_.find(std::string(name));
    return it == entries_.end() ? nullptr : it->second.get();
}

}  // namespace engine
