// What the renderer draws: coloured primitive meshes, blob shadows and the one
// directional light. These components carry no GL state; headless runs keep them too.
#pragma once

#include "platform/render/Mesh.hpp"
#include "platform/scene/Component.hpp"

namespace ih {

// A primitive mesh with a flat colour material. Colours with alpha below 1 go to the
// transparent pass (drawn after the opaque world, back to front, without depth writes).
class MeshRenderer : public Component {
    IH_CLASS(MeshRenderer, Component)

public:
    MeshShape mesh = MeshShape::Box;
    Color color = Color::White();
    float emission = 0;  // 0: lit; 1: the colour as is (lava, glows)

    bool IsTransparent() const { return color.a < 0.999f; }

    void OnEnable() override;
    void OnDisable() override;
};

// A soft dark disc on the ground under the object (characters, pick-ups). It fades as the
// object rises above `groundHeight`.
class BlobShadow : public Component {
    IH_CLASS(BlobShadow, Component)

public:
    float radius = 0.5f;
    float opacity = 0.4f;
    float groundHeight = 0;
    float fadeHeight = 4;  // height above the ground at which the shadow is gone

    void OnEnable() override;
    void OnDisable() override;
};

// The key light: shines along its transform's forward. Ambient light fills the shadows.
class DirectionalLight : public Component {
    IH_CLASS(DirectionalLight, Component)

public:
    Color color = Color::White();
    float intensity = 1.0f;
    Color ambientColor = Color(0.42f, 0.40f, 0.46f, 1.0f);

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace ih
