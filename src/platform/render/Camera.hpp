// The real camera the scene is drawn through, and the per-camera data of camera stacking
// (a base camera draws the scene; overlay cameras stacked on it add their UI on top).
//
// Cameras look along their transform's forward (+z), with y up. Screen points are pixels
// with the origin at the bottom-left, y up; the screen is the window's drawable (headless:
// the configured screen size).
#pragma once

#include "platform/reflect/Enum.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"

#include <vector>

namespace ih {

class Camera : public Component {
    IH_CLASS(Camera, Component)

public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Color backgroundColor = Color::Hex(0x1E1A24);
    bool isMain = false;  // the game's main camera (at most one should say so)

    Mat4 ViewMatrix() const;  // world → view (OpenGL convention: the view looks along −z)
    // The view without the view offset: the mirror of z times the inverse of the rigid
    // world transform.
    Mat4 NormalViewMatrix() const;
    // A view-space transform applied on top of the normal view (camera shakes):
    // ViewMatrix() = offset × NormalViewMatrix(). Identity until set; never saved.
    void SetViewOffset(const Mat4& offset) { _viewOffset = offset; }
    void ResetViewOffset() { _viewOffset = Mat4(1.0f); }
    const Mat4& ViewOffset() const { return _viewOffset; }
    Mat4 ProjectionMatrix(float aspect) const;
    Mat4 ProjectionMatrix() const { return ProjectionMatrix(ScreenAspect()); }
    // Screen pixels (x, y) and the distance in front of the camera (z); z < 0 is behind.
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    // The world point at screen pixels (x, y) and `z` units in front of the camera.
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;

    static float ScreenAspect();
    // The enabled camera marked isMain, or none.
    static Camera* Main();
    // Every enabled camera, in enabling order.
    static const std::vector<Camera*>& AllCameras();

    void OnEnable() override;
    void OnDisable() override;

private:
    Mat4 _viewOffset{1.0f};
};

enum class CameraRenderType { Base = 0, Overlay = 1 };

// Camera stacking: overlay cameras listed in a base camera's stack draw after it.
class CameraData : public Component {
    IH_CLASS(CameraData, Component)

public:
    CameraRenderType renderType = CameraRenderType::Base;
    std::vector<Ref<Camera>> cameraStack;
};

}  // namespace ih

IH_ENUM(ih::CameraRenderType, Base, Overlay)
