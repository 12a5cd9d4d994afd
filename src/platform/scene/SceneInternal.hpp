// Structural operations shared by the scene code, content loading and Instantiate.
#pragma once

#include "platform/scene/Scene.hpp"

#include <memory>
#include <string>

namespace ih::detail {

// An object in no scene: inactive in hierarchy until placed.
std::unique_ptr<SceneObject> NewDetachedObject(std::string name);
// Takes an object out of its parent or scene (its subtree keeps its scene pointer).
std::unique_ptr<SceneObject> DetachObject(SceneObject& object);
// Placement without activation callbacks; follow with UpdateActivation.
void PlaceRoot(Scene& scene, std::unique_ptr<SceneObject> object);
void PlaceChild(Transform& parent, std::unique_ptr<SceneObject> object);
// Recomputes active-in-hierarchy over the subtree and runs Awake / OnEnable / OnDisable.
void UpdateActivation(SceneObject& object);
// Adds a component without activation (content loading).
Component* AddComponentDetached(SceneObject& object, const TypeInfo& type);

}  // namespace ih::detail

namespace ih::detail {
void DestroyObjectNow(SceneObject& object);
void DestroyComponentNow(Component& component);
}  // namespace ih::detail

namespace ih::detail {
// Activation over several placed roots as one batch (scene loads).
void UpdateActivationMany(const std::vector<SceneObject*>& roots);
}  // namespace ih::detail
