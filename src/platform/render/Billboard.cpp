/*
 * Copies the main camera's rotation onto the object instead of aiming at its position.
 */
#include "platform/render/Billboard.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/render/Camera.hpp"

IH_TYPE(ih::Billboard) {}

namespace ih {

void Billboard::LateUpdate() {
    // With no main camera, the rotation is left unchanged.
    if (Camera* c = Camera::Main()) GetTransform().SetRotation(c->GetTransform().Rotation());
}

}  // namespace ih
