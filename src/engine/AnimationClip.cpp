/*
 * Turns clip JSON into sorted key and event lists, computes a track's value at a given time, and
 * writes such a value to a node. Parse looks the property up in kProperties, whose width tells
 * ReadValue which JSON form to accept; from there a value travels as four floats, whatever its
 * property. Sample depends on what Parse ensures: at least one key per track, in time order.
 * ApplyTo then picks out the floats its property uses. No playback state is kept here, so the
 * caller supplies the time and the node.
 */
#include "engine/AnimationClip.h"

#include <algorithm>

#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/Label.h"
#include "engine/Math.h"
#include "engine/Node.h"

namespace engine {

using nlohmann::json;

namespace {

// Ties a JSON property name to its enum value and value form. A property added to the enum also
// needs a row in the table below to be readable, and a case in ApplyTo to have an effect.
struct PropertyName {
    std::string_view name;
    AnimationClip::Property property;
    int width;  // numbers per value; 0 for a boolean
};
constexpr PropertyName kProperties[] = {
    {"active", AnimationClip::Property::Active, 0},
    {"localPosition", AnimationClip::Property::LocalPosition, 3},
    {"anchoredPosition", AnimationClip::Property::AnchoredPosition, 2},
    {"localScale", AnimationClip::Property::LocalScale, 3},
    {"sizeDelta", AnimationClip::Property::SizeDelta, 2},
    {"localRotationZ", AnimationClip::Property::LocalRotationZ, 1},
    {"alpha", AnimationClip::Property::GroupAlpha, 1},
    {"imageAlpha", AnimationClip::Property::ImageAlpha, 1},
    {"imageColor", AnimationClip::Property::ImageColor, 4},
    {"imageFill", AnimationClip::Property::ImageFill, 1},
    {"labelAlpha", AnimationClip::Property::LabelAlpha, 1},
};

// Converts one JSON value into the leading slots of out. Parse passes it zero-filled, so slots not
// written stay 0 unless a default is set below. On false, out may be partly written; Parse then
// gives up the clip.
bool ReadValue(const json& v, const PropertyName& prop, std::array<float, 4>& out) {
    if (prop.width == 0) {
        if (!v.is_boolean()) {
            return false;
        }
        out[0] = v.get<bool>() ? 1.0F : 0.0F;
        return true;
    }
    if (prop.property == AnimationClip::Property::ImageColor) {
        if (v.is_string()) {
            auto c = Color::FromHex(v.get_ref<const std::string&>());
            if (!c) {
                return false;
            }
            out = {c->r, c->g, c->b, c->a};
            return true;
        }
        // A colour list may leave out trailing parts: [0.2, 0.5] becomes 0.2, 0.5, 1, 1. Without
        // these defaults a colour of three numbers would get alpha 0 and be invisible.
        out = {1, 1, 1, 1};
    }
    if (prop.width == 1) {
        if (!v.is_number()) {
            return false;
        }
        out[0] = v.get<float>();
        return true;
    }
    if (!v.is_array() || v.size() < 2 || v.size() > static_cast<std::size_t>(prop.width == 2 ? 2 : 4)) {
        return false;
    }
    // A scale given as [x, y] gets z = 1, since the zero-filled slot would flatten the node along
    // z. A position given as [x, y] does get z = 0.
    if (prop.property == AnimationClip::Property::LocalScale) {
        out[2] = 1.0F;
    }
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_number()) {
            return false;
        }
        out[i] = v[i].get<float>();
    }
    return true;
}

}  // namespace

std::optional<AnimationClip> AnimationClip::Parse(const json& clip, std::string_view path,
                                                  std::string& error) {
    const std::string base(path);
    auto fail = [&](const std::string& where, const std::string& what) {
        error = where + ": " + what;
        return std::optional<AnimationClip>();
    };
    // The contains test must precede clip["name"]: on a const json object, operator[] with a
    // missing key is undefined behaviour, not an insertion. The track and event checks below keep
    // the same order.
    if (!clip.is_object() || !clip.contains("name") || !clip["name"].is_string()) {
        return fail(base, "expected a clip object with a \"name\" text");
    }
    AnimationClip out;
    out.name = clip["name"].get<std::string>();
    // Greatest key or event time so far; it becomes the duration when the clip gives none.
    float last = 0.0F;
    if (auto it = clip.find("tracks"); it != clip.end()) {
        if (!it->is_array()) {
            return fail(base + ".tracks", "expected a list");
        }
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& t = (*it)[i];
            const std::string tpath = base + ".tracks[" + std::to_string(i) + "]";
            if (!t.is_object() || !t.contains("property") || !t["property"].is_string()) {
                return fail(tpath, "expected a track with a \"property\" text");
            }
            const std::string& name = t["property"].get_ref<const std::string&>();
            const PropertyName* prop = nullptr;
            for (const auto& p : kProperties) {
                if (p.name == name) {
                    prop = &p;
                }
            }
            if (prop == nullptr) {
                return fail(tpath + ".property", "unknown property \"" + name + "\"");
            }
            Track track;
            track.property = prop->property;
            if (auto p = t.find("path"); p != t.end()) {
                if (!p->is_string()) {
                    return fail(tpath + ".path", "expected a text");
                }
                track.path = p->get<std::string>();
            }
            const auto keys = t.find("keys");
            if (keys == t.end() || !keys->is_array() || keys->empty()) {
                return fail(tpath + ".keys", "expected a non-empty list of keys");
            }
            for (std::size_t k = 0; k < keys->size(); ++k) {
                const json& key = (*keys)[k];
                const std::string kpath = tpath + ".keys[" + std::to_string(k) + "]";
                Key parsed;
                if (!key.is_array() || key.size() < 2 || key.size() > 3 || !key[0].is_number() ||
                    !ReadValue(key[1], *prop, parsed.value)) {
                    return fail(kpath,
                                "expected [time, value] or [time, value, \"Ease\"] with a value of the "
                                "property's kind");
                }
                parsed.time = key[0].get<float>();
                if (key.size() == 3) {
                    auto ease = key[2].is_string() ? EaseFromName(key[2].get<std::string>()) : std::nullopt;
                    if (!ease) {
                        return fail(kpath, "unknown easing");
                    }
                    parsed.ease = *ease;
                }
                last = std::max(last, parsed.time);
                track.keys.push_back(parsed);
            }
            // Sample searches forward and needs time order. Stability matters for keys with equal
            // times, as their file order decides the values before and after the jump.
            std::stable_sort(track.keys.begin(), track.keys.end(),
                             [](const Key& a, const Key& b) { return a.time < b.time; });
            out.tracks.push_back(std::move(track));
        }
    }
    if (auto it = clip.find("events"); it != clip.end()) {
        if (!it->is_array()) {
            return fail(base + ".events", "expected a list");
        }
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& e = (*it)[i];
            const std::string epath = base + ".events[" + std::to_string(i) + "]";
            if (!e.is_object() || !e.contains("time") || !e["time"].is_number() || !e.contains("function") ||
                !e["function"].is_string()) {
                return fail(epath, "expected {\"time\": seconds, \"function\": name}");
            }
            Event event;
            event.time = e["time"].get<float>();
            event.function = e["function"].get<std::string>();
            if (auto p = e.find("param"); p != e.end()) {
                if (p->is_string()) {
                    event.param = p->get<std::string>();
                } else if (p->is_number()) {
                    // A number is kept as its JSON text, so 3 reaches the receiver as "3".
                    event.param = p->dump();
                } else {
                    return fail(epath + ".param", "expected a text or a number");
                }
            }
            last = std::max(last, event.time);
            out.events.push_back(std::move(event));
        }
        std::stable_sort(out.events.begin(), out.events.end(),
                         [](const Event& a, const Event& b) { return a.time < b.time; });
    }
    out.duration = last;
    // A given duration replaces the derived one and may be shorter or longer: with keys up to 1.0
    // and a duration of 2.0, the last pose is held for one more second.
    if (auto it = clip.find("duration"); it != clip.end()) {
        if (!it->is_number() || it->get<float>() < 0.0F) {
            return fail(base + ".duration", "expected a number of seconds");
        }
        out.duration = it->get<float>();
    }
    if (auto it = clip.find("loop"); it != clip.end()) {
        if (!it->is_boolean()) {
            return fail(base + ".loop", "expected true or false");
        }
        out.loop = it->get<bool>();
    }
    return out;
}

std::array<float, 4> AnimationClip::Sample(const Track& track, float time) {
    const auto& keys = track.keys;
    // Also covers a track with a single key, which is both first and last. front() needs a
    // non-empty list, which Parse guarantees.
    if (time <= keys.front().time) {
        return keys.front().value;
    }
    if (time >= keys.back().time) {
        return keys.back().value;
    }
    // Finds the first key at or after time, so a.time < time <= b.time; the two tests above ensure
    // that it exists. With keys at 0, 1, 1 and 2, time 1 gives the first of the two middle keys,
    // while 1.5 blends from the second one to the last, which makes a jump at 1.
    std::size_t next = 1;
    while (next < keys.size() && keys[next].time < time) {
        ++next;
    }
    const Key& a = keys[next - 1];
    const Key& b = keys[next];
    // A boolean holds the earlier value until the next key is reached: with false at 0, true at
    // 0.5 and false at 1, time 0.4 gives false and 0.5 gives true.
    if (track.property == Property::Active) {
        return time >= b.time ? b.value : a.value;
    }
    const float span = b.time - a.time;
    // The easing is taken from the key that ends the segment. With Linear, a value going from 0 at
    // time 0 to -400 at time 2 has p = 0.25 at time 0.5, so the result is -100.
    const float p = span > 0.0F ? Evaluate(b.ease, (time - a.time) / span) : 1.0F;
    std::array<float, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = Lerp(a.value[i], b.value[i], p);
    }
    return out;
}

void AnimationClip::ApplyTo(Node& node, Property property, const std::array<float, 4>& v) {
    switch (property) {
        case Property::Active:
            node.SetActive(v[0] >= 0.5F);
            break;
        case Property::LocalPosition:
            node.SetLocalPosition({v[0], v[1], v[2]});
            break;
        case Property::AnchoredPosition:
            node.SetAnchoredPosition({v[0], v[1]});
            break;
        case Property::LocalScale:
            node.SetLocalScale({v[0], v[1], v[2]});
            break;
        case Property::SizeDelta:
            node.SetSizeDelta({v[0], v[1]});
            break;
        case Property::LocalRotationZ:
            node.SetLocalRotationZ(v[0]);
            break;
        case Property::GroupAlpha:
            if (auto* g = node.GetComponent<CanvasGroup>()) {
                g->alpha = v[0];
            }
            break;
        case Property::ImageAlpha:
            // Changes alpha alone, so red, green and blue stay as they are. ImageColor writes all
            // four, so when one node has both tracks, the one listed later in the clip decides the
            // alpha.
            if (auto* i = node.GetComponent<Image>()) {
                i->color.a = v[0];
            }
            break;
        case Property::ImageColor:
            if (auto* i = node.GetComponent<Image>()) {
                i->color = {v[0], v[1], v[2], v[3]};
            }
            break;
        case Property::ImageFill:
            if (auto* i = node.GetComponent<Image>()) {
                i->fillAmount = v[0];
            }
            break;
        case Property::LabelAlpha:
            if (auto* l = node.GetComponent<Label>()) {
                l->color.a = v[0];
            }
            break;
    }
}

}  // namespace engine
