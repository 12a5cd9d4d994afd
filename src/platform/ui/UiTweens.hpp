// Tweens of UI values, on the tween service:
//
//   Tweens::Fade(group, 0, 0.3f).SetDelay(1);          // CanvasGroup alpha
//   Tweens::FillAmount(gauge, 0.5f, 0.2f);            // Image fill
//   Tweens::Color(label, Color::Green(), 0.1f).SetLoops(2, LoopType::Yoyo);  // Graphic colour
//
// As with transform tweens, the start value is read when the tween starts (after its delay,
// or when its sequence reaches it), and the tween dies with its component (its target).
#pragma once

#include "platform/tween/Tween.hpp"
#include "platform/ui/Canvas.hpp"
#include "platform/ui/Graphics.hpp"

namespace ih::Tweens {

TweenHandle Fade(CanvasGroup& group, float to, float duration);
TweenHandle FillAmount(Image& image, float to, float duration);
TweenHandle Color(Graphic& graphic, const ih::Color& to, float duration);

}  // namespace ih::Tweens
