// A component of the level fixtures that counts its lifecycle calls.
#pragma once

#include "platform/scene/Component.hpp"

namespace ih::test {

class LevelProbe : public Component {
    IH_CLASS(LevelProbe, Component)
public:
    static inline int awoken = 0;
    static inline int started = 0;
    static void Reset() { awoken = started = 0; }
    void Awake() override { ++awoken; }
    void Start() override { ++started; }
};

}  // namespace ih::test
