#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Node.h"

namespace enginetest {

// Writes "<tag>:<Callback>" to a shared journal for every lifecycle callback, and can
// run a hook from Update.
class Recorder : public engine::Component {
public:
    Recorder() = default;
    Recorder(std::vector<std::string>* journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}

    void Configure(std::vector<std::string>* journal, std::string tag) {
        journal_ = journal;
        tag_ = std::move(tag);
    }

    std::function<void(float)> onUpdate;
    int updates = 0;

protected:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void OnDisable() override { Note("OnDisable"); }
    void Start() override { Note("Start"); }
    void Update(float dt) override {
        ++updates;
        if (onUpdate) {
            onUpdate(dt);
        }
    }
    void OnDestroy() override { Note("OnDestroy"); }

private:
    void Note(const char* what) {
        if (journal_ != nullptr) {
            journal_->push_back(tag_ + ":" + what);
        }
    }
    std::vector<std::string>* journal_ = nullptr;
    std::string tag_;
};

// A component with no callbacks of its own (routines and delayed calls hang on it).
class Owner : public engine::Component {};

}  // namespace enginetest
