// Keeps an object turned the way the main camera looks (labels and drawers over moving
// characters read the same whatever way the character faces).
#pragma once

#include "platform/scene/Component.hpp"

namespace ih {

class Billboard : public Component {
    IH_CLASS(Billboard, Component)
public:
    static constexpr int EXECUTION_ORDER = 1000;  // after whatever turned the parent this frame

    void LateUpdate() override;
    void OnEnable() override { LateUpdate(); }
};

}  // namespace ih
