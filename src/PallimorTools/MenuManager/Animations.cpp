#include "PallimorTools/MenuManager/Animations.hpp"

#include "PallimorTools/MenuManager/MenuManager.hpp"
#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>

using namespace PallimorTools::Menus::Animations;

IH_TYPE(PallimorTools::Menus::Animations::AnimationSettings) {
    t.Field("_duration", &AnimationSettings::_duration);
    t.Field("_delay", &AnimationSettings::_delay);
    t.Field("_curve", &AnimationSettings::_curve);
    t.Field("_playBackType", &AnimationSettings::_playBackType);
    t.Field("_delayBeforeFirstIteration", &AnimationSettings::_delayBeforeFirstIteration);
    t.Field("_fade", &AnimationSettings::_fade);
    t.Field("_fadeDelay", &AnimationSettings::_fadeDelay);
    t.Field("_fadeDuration", &AnimationSettings::_fadeDuration);
    t.Field("_fadeDirection", &AnimationSettings::_fadeDirection);
}
IH_TYPE(PallimorTools::Menus::Animations::FadeSettings) {}
IH_TYPE(PallimorTools::Menus::Animations::BounceSettings) {
    t.Field("_amount", &BounceSettings::_amount);
    t.Field("_direction", &BounceSettings::_direction);
}
IH_TYPE(PallimorTools::Menus::Animations::ScaleSettings) {
    t.Field("_useInitialScaleFrom", &ScaleSettings::_useInitialScaleFrom);
    t.Field("_from", &ScaleSettings::_from);
    t.Field("_useInitialScaleTo", &ScaleSettings::_useInitialScaleTo);
    t.Field("_to", &ScaleSettings::_to);
}

#define IH_SLIDE_FIELDS(T)                 \
    t.Field("_direction", &T::_direction); \
    t.Field("_type", &T::_type);           \
    t.Field("_absolute", &T::_absolute);   \
    t.Field("_offset", &T::_offset)
#define IH_SCALE_FIELDS(T)                                     \
    t.Field("_useInitialScaleFrom", &T::_useInitialScaleFrom); \
    t.Field("_fromScale", &T::_fromScale);                     \
    t.Field("_useInitialScaleTo", &T::_useInitialScaleTo);     \
    t.Field("_toScale", &T::_toScale)

IH_TYPE(PallimorTools::Menus::Animations::SlideSettings) {
    IH_SLIDE_FIELDS(SlideSettings);
}
IH_TYPE(PallimorTools::Menus::Animations::SlideScaleSettings) {
    IH_SLIDE_FIELDS(SlideScaleSettings);
    IH_SCALE_FIELDS(SlideScaleSettings);
}
IH_TYPE(PallimorTools::Menus::Animations::SpinSettings) {
    t.Field("_from", &SpinSettings::_from);
    t.Field("_to", &SpinSettings::_to);
}
IH_TYPE(PallimorTools::Menus::Animations::SpinScaleSettings) {
    t.Field("_from", &SpinScaleSettings::_from);
    t.Field("_to", &SpinScaleSettings::_to);
    IH_SCALE_FIELDS(SpinScaleSettings);
}
IH_TYPE(PallimorTools::Menus::Animations::SlideSpinSettings) {
    IH_SLIDE_FIELDS(SlideSpinSettings);
    t.Field("_from", &SlideSpinSettings::_from);
    t.Field("_to", &SlideSpinSettings::_to);
}
IH_TYPE(PallimorTools::Menus::Animations::SlideSpinScaleSettings) {
    IH_SLIDE_FIELDS(SlideSpinScaleSettings);
    t.Field("_from", &SlideSpinScaleSettings::_from);
    t.Field("_to", &SlideSpinScaleSettings::_to);
    IH_SCALE_FIELDS(SlideSpinScaleSettings);
}
#undef IH_SLIDE_FIELDS
#undef IH_SCALE_FIELDS

IH_TYPE(PallimorTools::Menus::Animations::AnimationService) {}
IH_TYPE(PallimorTools::Menus::Animations::AnimationPlayer) {
    t.Field("AnimationToPlay", &AnimationPlayer::AnimationToPlay);
    t.Field("OverrideDelay", &AnimationPlayer::OverrideDelay);
    t.Field("Delay", &AnimationPlayer::Delay);
    t.Field("PlayOnEnable", &AnimationPlayer::PlayOnEnable);
    t.ContentField("_endCallBack", &AnimationPlayer::_endCallBack);
}
IH_TYPE(PallimorTools::Menus::Animations::AnimationSequencePlayer) {
    t.Field("AnimationsToPlay", &AnimationSequencePlayer::AnimationsToPlay);
    t.Field("PlayOnEnable", &AnimationSequencePlayer::PlayOnEnable);
}
IH_TYPE(PallimorTools::Menus::Animations::DispatchMember) {
    t.Field("Target", &DispatchMember::Target);
    t.Field("Setting", &DispatchMember::Setting);
    t.Field("OverrideDelay", &DispatchMember::OverrideDelay);
    t.Field("Delay", &DispatchMember::Delay);
}
IH_TYPE(PallimorTools::Menus::Animations::AnimationDispatcher) {
    t.Field("Dispatch", &AnimationDispatcher::Dispatch);
    t.Field("PlayOnEnable", &AnimationDispatcher::PlayOnEnable);
}
IH_TYPE(PallimorTools::Menus::Animations::AutoRotator) {
    t.Field("_mode", &AutoRotator::_mode);
    t.Field("_axis", &AutoRotator::_axis);
    t.Field("_angularSpeed", &AutoRotator::_angularSpeed);
    t.Field("_invert", &AutoRotator::_invert);
}

namespace PallimorTools::Menus::Animations {

namespace {
ih::Vec3 Lerp(const ih::Vec3& a, const ih::Vec3& b, float t) {
    return a + (b - a) * t;
}
ih::Vec2 Lerp(const ih::Vec2& a, const ih::Vec2& b, float t) {
    return a + (b - a) * t;
}
ih::Quat SpinZ(float degrees) {
    return glm::angleAxis(glm::radians(degrees), ih::Vec3(0, 0, 1));
}
ih::Vec3 ScaleFrom(bool useInitial, float value, const ih::Vec3& current) {
    return useInitial ? current : ih::Vec3(value);
}
}  // namespace

// --- settings --------------------------------------------------------------------------

std::shared_ptr<AnimationInstance> AnimationSettings::Play(ih::RectTransform* rt,
                                                           std::function<void()> onEnd) {
    return AnimationService::Play(rt, this, std::move(onEnd));
}

std::shared_ptr<AnimationInstance> AnimationSettings::Play(ih::RectTransform* rt,
                                                           float overrideDelay,
                                                           std::function<void()> onEnd) {
    return AnimationService::Play(rt, this, overrideDelay, std::move(onEnd));
}

std::shared_ptr<AnimationInstance> FadeSettings::CreateInstance(AnimationService& caster,
                                                                ih::RectTransform& rt) {
    return std::make_shared<AnimationInstance>(caster, rt, *this);
}

void BounceSettings::UpdateCallback(AnimationInstance& i, float ratio) {
    i.ApplyScale(ratio);
}
std::shared_ptr<AnimationInstance> BounceSettings::CreateInstance(AnimationService& caster,
                                                                  ih::RectTransform& rt) {
    const ih::Vec3 current = rt.GetTransform().LocalScale();
    const ih::Vec3 right(1, 0, 0), up(0, 1, 0);
    ih::Vec3 offset(0);
    switch (_direction) {
        case BounceDirection::Uniform:
            offset = ih::Vec3(1) * _amount;
            break;
        case BounceDirection::Horizontal:
            offset = right * _amount;
            break;
        case BounceDirection::Vertical:
            offset = up * _amount;
            break;
        case BounceDirection::SquashHorizontal:
            offset = right * _amount - up * _amount;
            break;
        case BounceDirection::SquashVertical:
            offset = up * _amount - right * _amount;
            break;
    }
    return AnimationInstance::Scale(caster, rt, *this, current, current + offset);
}

void ScaleSettings::UpdateCallback(AnimationInstance& i, float ratio) {
    i.ApplyScale(ratio);
}
std::shared_ptr<AnimationInstance> ScaleSettings::CreateInstance(AnimationService& caster,
                                                                 ih::RectTransform& rt) {
    const ih::Vec3 current = rt.GetTransform().LocalScale();
    return AnimationInstance::Scale(caster, rt, *this,
                                    ScaleFrom(_useInitialScaleFrom, _from, current),
                                    ScaleFrom(_useInitialScaleTo, _to, current));
}

void SlideFields::Poses(const ih::RectTransform& rt, ih::Vec2& from, ih::Vec2& to) const {
    ih::Vec2 d(0, 1);
    switch (_direction) {
        case SlideDirection::Top:
            d = {0, 1};
            break;
        case SlideDirection::Bottom:
            d = {0, -1};
            break;
        case SlideDirection::Right:
            d = {1, 0};
            break;
        case SlideDirection::Left:
            d = {-1, 0};
            break;
    }
    const bool vertical = _direction == SlideDirection::Top || _direction == SlideDirection::Bottom;
    const float distance =
        _absolute ? _offset : 2.0f * (vertical ? rt.sizeDelta.y : rt.sizeDelta.x);
    const ih::Vec2 current = rt.anchoredPosition;
    if (_type == AnimationDirection::In) {
        from = current + d * distance;
        to = current;
    } else {
        from = current;
        to = current + d * distance;
    }
}

void SpinFields::Rotations(const ih::RectTransform& rt, ih::Quat& from, ih::Quat& to) const {
    const ih::Quat current = rt.GetTransform().LocalRotation();
    from = current * SpinZ(_from);
    to = current * SpinZ(_to);
}

void ScaleFields::Scales(const ih::RectTransform& rt, ih::Vec3& from, ih::Vec3& to) const {
    const ih::Vec3 current = rt.GetTransform().LocalScale();
    from = ScaleFrom(_useInitialScaleFrom, _fromScale, current);
    to = ScaleFrom(_useInitialScaleTo, _toScale, current);
}

void SlideSettings::UpdateCallback(AnimationInstance& i, float ratio) {
    i.ApplyPosition(ratio);
}
std::shared_ptr<AnimationInstance> SlideSettings::CreateInstance(AnimationService& caster,
                                                                 ih::RectTransform& rt) {
    ih::Vec2 from, to;
    Poses(rt, from, to);
    return AnimationInstance::Translate(caster, rt, *this, from, to);
}

void SlideScaleSettings::UpdateCallback(AnimationInstance& i, float ratio) {
    i.ApplyPosition(ratio);
    i.ApplyScale(ratio);
}
std::shared_ptr<AnimationInstance> SlideScaleSettings::CreateInstance(AnimationService& caster,
                                                                      ih::RectTransform& rt) {
    ih::Vec2 from, to;
    Poses(rt, from, to);
    auto i = AnimationInstance::Translate(caster, rt, *this, from, to);
    AnimationPose a, b;
    Scales(rt, a.scale, b.scale);
    i->MultiplyFromMatrix(a);
    i->MultiplyToMatrix(b);
    return i;
}

void SpinSettings::UpdateCallback(AnimationInstance& i, float ratio) {
    i.ApplyRotation(ratio);
}
std::shared_ptr<AnimationInstance> SpinSettings::CreateInstance(AnimationService& caster,
                                                                ih::RectTransform& rt) {
    ih::Quat from, to;
    Rotations(rt, from, to);
    return AnimationInstance::Rotate(caster, rt, *this, from, to);
}

void SpinScaleSettings::UpdateCallback(AnimationInstance& i, float ratio) {
    i.ApplyRotation(ratio);
    i.ApplyScale(ratio);
}
std::shared_ptr<AnimationInstance> SpinScaleSettings::CreateInstance(AnimationService& caster,
                                                                     ih::RectTransform& rt) {
    ih::Quat from, to;
    Rotations(rt, from, to);
    auto i = AnimationInstance::Rotate(caster, rt, *this, from, to);
    AnimationPose a, b;
    Scales(rt, a.scale, b.scale);
    i->MultiplyFromMatrix(a);
    i->MultiplyToMatrix(b);
    return i;
}

void SlideSpinSettings::UpdateCallback(AnimationInstance& i, float ratio) {
    i.ApplyPosition(ratio);
    i.ApplyRotation(ratio);
}
std::shared_ptr<AnimationInstance> SlideSpinSettings::CreateInstance(AnimationService& caster,
                                                                     ih::RectTransform& rt) {
    ih::Vec2 from, to;
    Poses(rt, from, to);
    auto i = AnimationInstance::Translate(caster, rt, *this, from, to);
    AnimationPose a, b;
    Rotations(rt, a.rotation, b.rotation);
    i->MultiplyFromMatrix(a);
    i->MultiplyToMatrix(b);
    return i;
}

void SlideSpinScaleSettings::UpdateCallback(AnimationInstance& i, float ratio) {
    i.ApplyPosition(ratio);
    i.ApplyRotation(ratio);
    i.ApplyScale(ratio);
}
std::shared_ptr<AnimationInstance> SlideSpinScaleSettings::CreateInstance(AnimationService& caster,
                                                                          ih::RectTransform& rt) {
    ih::Vec2 from, to;
    Poses(rt, from, to);
    auto i = AnimationInstance::Translate(caster, rt, *this, from, to);
    AnimationPose a, b;
    Rotations(rt, a.rotation, b.rotation);
    Scales(rt, a.scale, b.scale);
    i->MultiplyFromMatrix(a);
    i->MultiplyToMatrix(b);
    return i;
}

// --- instance --------------------------------------------------------------------------

AnimationInstance::AnimationInstance(AnimationService& caster, ih::RectTransform& rt,
                                     AnimationSettings& settings)
    : _rt(&rt), _settings(&settings), _caster(&caster) {
    FromPos = ToPos = rt.anchoredPosition;
}

std::shared_ptr<AnimationInstance> AnimationInstance::Translate(AnimationService& caster,
                                                                ih::RectTransform& rt,
                                                                AnimationSettings& s, ih::Vec2 from,
                                                                ih::Vec2 to) {
    auto i = std::make_shared<AnimationInstance>(caster, rt, s);
    i->FromPos = from;
    i->ToPos = to;
    return i;
}

std::shared_ptr<AnimationInstance> AnimationInstance::Rotate(AnimationService& caster,
                                                             ih::RectTransform& rt,
                                                             AnimationSettings& s, ih::Quat from,
                                                             ih::Quat to) {
    auto i = std::make_shared<AnimationInstance>(caster, rt, s);
    i->_from.rotation = from;
    i->_to.rotation = to;
    return i;
}

std::shared_ptr<AnimationInstance> AnimationInstance::Scale(AnimationService& caster,
                                                            ih::RectTransform& rt,
                                                            AnimationSettings& s, ih::Vec3 from,
                                                            ih::Vec3 to) {
    auto i = std::make_shared<AnimationInstance>(caster, rt, s);
    i->_from.scale = from;
    i->_to.scale = to;
    return i;
}

void AnimationInstance::MultiplyFromMatrix(const AnimationPose& p) {
    FromPos += p.position;
    _from.rotation = _from.rotation * p.rotation;
    _from.scale *= p.scale;
}

void AnimationInstance::MultiplyToMatrix(const AnimationPose& p) {
    ToPos += p.position;
    _to.rotation = _to.rotation * p.rotation;
    _to.scale *= p.scale;
}

void AnimationInstance::ApplyPosition(float ratio) {
    if (ih::RectTransform* rt = _rt.Get()) rt->anchoredPosition = Lerp(FromPos, ToPos, ratio);
}

void AnimationInstance::ApplyRotation(float ratio) {
    if (ih::RectTransform* rt = _rt.Get())
        rt->GetTransform().SetLocalRotation(glm::slerp(_from.rotation, _to.rotation, ratio));
}

void AnimationInstance::ApplyScale(float ratio) {
    if (ih::RectTransform* rt = _rt.Get())
        rt->GetTransform().SetLocalScale(Lerp(_from.scale, _to.scale, ratio));
}

void AnimationInstance::Apply(float ratio) {
    if (_rt) _settings->UpdateCallback(*this, ratio);
}

void AnimationInstance::Play(float delay, std::function<void()> onEnd) {
    AnimationService* caster = _caster.Get();
    if (!caster || !_rt) return;
    std::weak_ptr<AnimationInstance> weak = weak_from_this();
    std::function<void()> end;
    switch (_settings->PlayBackType()) {
        case AnimationPlayBackType::PlayOnce:
            end = [weak, onEnd] {
                if (auto self = weak.lock()) self->_coroutine = {};
                if (onEnd) onEnd();
            };
            break;
        case AnimationPlayBackType::PingPong:
            _reversed = !_reversed;
            [[fallthrough]];
        case AnimationPlayBackType::Loop:
            // Later runs call no callback: onEnd follows the first run only.
            end = [weak, onEnd] {
                if (auto self = weak.lock()) self->Play(0, {});
                if (onEnd) onEnd();
            };
            break;
    }
    if (_settings->Fade()) {
        if (!_canvasGroup)
            _canvasGroup = ih::Ref<ih::CanvasGroup>(_rt->GetComponent<ih::CanvasGroup>());
        if (_canvasGroup) {
            caster->StopRoutine(_fadeCoroutine);
            _fadeCoroutine = caster->StartRoutine(FadeRoutine());
        }
    }
    caster->StopRoutine(_coroutine);
    _coroutine =
        caster->StartRoutine(MainRoutine(delay > 0 ? delay : _settings->_delay, std::move(end)));
}

ih::Routine AnimationInstance::MainRoutine(float delay, std::function<void()> end) {
    // Keeps the instance alive while it runs.
    std::shared_ptr<AnimationInstance> self = shared_from_this();
    if (!_rt || !_caster) co_return;
    bool waited = false;
    if (delay > 0) {
        if (!_settings->_delayBeforeFirstIteration) Apply(_settings->ValueFromCurve(0));
        co_await ih::WaitRealSeconds(delay);
        waited = true;
        if (!_rt || !_caster) co_return;
    }
    const float duration = _settings->_duration;
    float timer = 0;
    while (timer < duration) {
        const float t = timer / duration;
        Apply(_settings->ValueFromCurve(_reversed ? 1.0f - t : t));
        co_await ih::NextFrame{};
        waited = true;
        if (!_rt || !_caster) co_return;
        timer += ih::Time::UnscaledDeltaTime();
    }
    // A repeating animation with no length still takes a frame per run.
    if (!waited && _settings->PlayBackType() != AnimationPlayBackType::PlayOnce) {
        co_await ih::NextFrame{};
        if (!_rt || !_caster) co_return;
    }
    Apply(_settings->ValueFromCurve(_reversed ? 0.0f : 1.0f));
    if (end) end();
}

ih::Routine AnimationInstance::FadeRoutine() {
    std::shared_ptr<AnimationInstance> self = shared_from_this();
    const float duration = _settings->_fadeDuration;
    if (duration <= 0 || !_canvasGroup) co_return;
    const bool in = _settings->_fadeDirection == AnimationDirection::In;
    const float current = _canvasGroup->alpha;
    const float start = (current == 0.0f || current == 1.0f) ? (in ? 0.0f : 1.0f) : current;
    const float target = in ? 1.0f : 0.0f;
    if (_settings->_fadeDelay > 0) {
        _canvasGroup->alpha = start;
        co_await ih::WaitRealSeconds(_settings->_fadeDelay);
        if (!_canvasGroup) co_return;
    }
    float timer = 0;
    while (timer < duration) {
        float t = timer / duration;
        if (_reversed) t = 1.0f - t;
        _canvasGroup->alpha = start + (target - start) * std::clamp(t, 0.0f, 1.0f);
        co_await ih::NextFrame{};
        if (!_canvasGroup) co_return;
        timer += ih::Time::UnscaledDeltaTime();
    }
    _canvasGroup->alpha = target;
    _fadeCoroutine = {};
}

void AnimationInstance::Stop() {
    if (AnimationService* caster = _caster.Get()) {
        caster->StopRoutine(_coroutine);
        caster->StopRoutine(_fadeCoroutine);
    }
    _coroutine = {};
    _fadeCoroutine = {};
    Apply(_settings->ValueFromCurve(1));
    OnStopped.Invoke();
}

// --- sequence --------------------------------------------------------------------------

AnimationSequence::AnimationSequence(ih::RectTransform& rt,
                                     std::vector<AnimationSettings*> animations)
    : _rt(&rt), _animationsToPlay(std::move(animations)) {}

void AnimationSequence::PlayNext() {
    while (_currentIndex < _animationsToPlay.size() && !_animationsToPlay[_currentIndex])
        ++_currentIndex;
    if (_currentIndex >= _animationsToPlay.size() || !_rt) {
        _animationsToPlay.clear();  // done: the list is let go
        return;
    }
    AnimationSettings* next = _animationsToPlay[_currentIndex++];
    std::weak_ptr<AnimationSequence> weak = weak_from_this();
    AnimationService::Play(_rt.Get(), next, [weak] {
        if (auto self = weak.lock()) self->PlayNext();
    });
}

void AnimationSequence::Stop() {
    AnimationService::Stop(_rt.Get());
}

// --- service ---------------------------------------------------------------------------

AnimationService* AnimationService::Instance() {
    if (AnimationService* s = Slot::Get();
        s && !s->IsDestroyPending() && !s->Owner().IsDestroyPending())
        return s;
    ih::Engine* e = ih::Engine::TryCurrent();
    if (!e || e->IsQuitting()) return nullptr;
    ih::SceneObject* host = nullptr;
    if (MenuManager* m = MenuManager::Registered()) {
        host = ih::SceneObject::Create(INSTANCE_NAME, m->GetTransform());
        host->GetTransform().SetLocalPosition(ih::Vec3(0));
    } else {
        host = ih::SceneObject::Create(INSTANCE_NAME);
    }
    AnimationService& s = host->AddComponent<AnimationService>();
    Slot::Set(&s);
    return &s;
}

void AnimationService::OnDestroy() {
    Slot::Clear(this);
    _animationInstances.clear();
    _sequences.clear();
}

std::shared_ptr<AnimationInstance> AnimationService::Play(ih::RectTransform* rt,
                                                          AnimationSettings* settings,
                                                          std::function<void()> onEnd) {
    return Play(rt, settings, 0.0f, std::move(onEnd));
}

std::shared_ptr<AnimationInstance> AnimationService::Play(ih::RectTransform* rt,
                                                          AnimationSettings* settings, float delay,
                                                          std::function<void()> onEnd) {
    if (!rt) {
        ih::Log::Warning("Trying to animate a null RectTransform...");
        return nullptr;
    }
    if (!settings) {
        ih::Log::Warning("Trying to play a null AnimationSetting...");
        return nullptr;
    }
    AnimationService* s = Instance();
    return s ? s->PlayInternal(*rt, *settings, delay, std::move(onEnd)) : nullptr;
}

std::shared_ptr<AnimationInstance> AnimationService::PlayInternal(ih::RectTransform& rt,
                                                                  AnimationSettings& settings,
                                                                  float delay,
                                                                  std::function<void()> onEnd) {
    const uint64_t key = rt.GetHandle().Packed();
    // An animated rectangle first finishes its animation, at its end pose.
    if (auto it = _animationInstances.find(key); it != _animationInstances.end()) {
        std::shared_ptr<AnimationInstance> old = it->second;
        _animationInstances.erase(it);
        old->Stop();
    }
    std::shared_ptr<AnimationInstance> instance = settings.CreateInstance(*this, rt);
    const AnimationInstance* ip = instance.get();
    ih::Ref<AnimationService> self(this);
    std::function<void()> end = std::move(onEnd);
    if (settings.PlayBackType() == AnimationPlayBackType::PlayOnce)
        end = [self, key, ip, user = std::move(end)] {
            if (self) self->Forget(key, ip);
            if (user) user();
        };
    _animationInstances[key] = instance;
    instance->OnStopped.Add([self, key, ip] {
        if (self) self->Forget(key, ip);
    });
    instance->Play(delay, std::move(end));
    return instance;
}

void AnimationService::Forget(uint64_t key, const AnimationInstance* instance) {
    auto it = _animationInstances.find(key);
    if (it != _animationInstances.end() && it->second.get() == instance)
        _animationInstances.erase(it);
}

std::shared_ptr<AnimationSequence> AnimationService::Play(
    ih::RectTransform* rt, const std::vector<AnimationSettings*>* animations) {
    if (!rt) {
        ih::Log::Warning("Trying to animate a null RectTransform...");
        return nullptr;
    }
    if (!animations) {
        ih::Log::Warning("Trying to play a null AnimationSetting sequence...");
        return nullptr;
    }
    AnimationService* s = Instance();
    if (!s) return nullptr;
    auto sequence = std::make_shared<AnimationSequence>(*rt, *animations);
    std::erase_if(s->_sequences, [](const auto& q) { return q->Finished(); });
    s->_sequences.push_back(sequence);
    sequence->PlayNext();
    return sequence;
}

namespace {
// At shutdown the settings assets are gone before the scene: nothing is stopped or posed.
bool ShuttingDown() {
    ih::Engine* e = ih::Engine::TryCurrent();
    return !e || e->IsQuitting();
}
}  // namespace

void AnimationService::Stop(ih::RectTransform* rt) {
    AnimationService* s = Slot::Get();
    if (!rt || !s || ShuttingDown()) return;
    auto it = s->_animationInstances.find(rt->GetHandle().Packed());
    if (it == s->_animationInstances.end()) return;
    std::shared_ptr<AnimationInstance> instance = it->second;
    s->_animationInstances.erase(it);
    instance->Stop();
}

void AnimationService::Stop(const std::shared_ptr<AnimationInstance>& instance) {
    if (instance) Stop(instance->Rt());
}

void AnimationService::StopAllAnimations() {
    AnimationService* s = Slot::Get();
    if (!s || ShuttingDown()) return;
    // Stopping removes entries: walk a copy.
    std::vector<std::shared_ptr<AnimationInstance>> all;
    for (auto& [key, instance] : s->_animationInstances)
        all.push_back(instance);
    s->_animationInstances.clear();
    for (auto& instance : all)
        instance->Stop();
}

bool AnimationService::IsAnimated(ih::RectTransform* rt) {
    AnimationService* s = Slot::Get();
    return rt && s && s->_animationInstances.count(rt->GetHandle().Packed()) > 0;
}

std::vector<std::shared_ptr<AnimationInstance>> AnimationService::InstancesPlayingSetting(
    const AnimationSettings* setting) {
    std::vector<std::shared_ptr<AnimationInstance>> out;
    if (AnimationService* s = Slot::Get())
        for (auto& [key, instance] : s->_animationInstances)
            if (instance->Settings() == setting) out.push_back(instance);
    return out;
}

ih::RoutineHandle AnimationService::Play(ih::Routine routine) {
    AnimationService* s = Instance();
    return s ? s->StartRoutine(std::move(routine)) : ih::RoutineHandle{};
}

void AnimationService::Stop(ih::RoutineHandle handle) {
    if (AnimationService* s = Slot::Get()) s->StopRoutine(handle);
}

namespace {
ih::Routine ActionAfter(float delay, std::function<void()> action) {
    co_await ih::WaitSeconds(delay);
    if (action) action();
}

ih::Routine GroupFade(ih::Ref<ih::CanvasGroup> group, float from, float to, float duration,
                      std::function<void()> onEnd) {
    if (!group) co_return;
    group->alpha = from;
    float elapsed = 0;
    while (elapsed < duration) {
        group->alpha = from + (to - from) * std::clamp(elapsed / duration, 0.0f, 1.0f);
        co_await ih::NextFrame{};
        if (!group) co_return;
        elapsed += ih::Time::DeltaTime();
    }
    group->alpha = to;
    if (onEnd) onEnd();
}
}  // namespace

ih::RoutineHandle AnimationService::ActionIn(std::function<void()> action, float delay) {
    if (!action) return {};
    return Play(ActionAfter(delay, std::move(action)));
}

void AnimationService::FadeGroup(ih::CanvasGroup* group, float from, float to, float duration,
                                 std::function<void()> onEnd) {
    if (!group) return;
    CanvasGroupInfo& info = _playingCanvasGroups[group->GetHandle().Packed()];
    StopRoutine(info.Coroutine);
    info.CanvasGroup = group;
    info.Coroutine = StartRoutine(GroupFade(group, from, to, duration, std::move(onEnd)));
}

void AnimationService::FadeIn(ih::CanvasGroup* group, float duration, std::function<void()> onEnd) {
    FadeGroup(group, INVISIBLE, VISIBLE, duration, std::move(onEnd));
}

void AnimationService::FadeOut(ih::CanvasGroup* group, float duration,
                               std::function<void()> onEnd) {
    FadeGroup(group, VISIBLE, INVISIBLE, duration, std::move(onEnd));
}

// --- extensions ------------------------------------------------------------------------

namespace AnimationExtends {
std::shared_ptr<AnimationInstance> PlayAnimation(ih::RectTransform* rt, AnimationSettings* a,
                                                 std::function<void()> onEnd) {
    return AnimationService::Play(rt, a, std::move(onEnd));
}
std::shared_ptr<AnimationInstance> PlayAnimation(ih::RectTransform* rt, AnimationSettings* a,
                                                 float delay, std::function<void()> onEnd) {
    return AnimationService::Play(rt, a, delay, std::move(onEnd));
}
std::shared_ptr<AnimationSequence> PlayAnimationSequence(
    ih::RectTransform* rt, const std::vector<AnimationSettings*>& animations) {
    return AnimationService::Play(rt, &animations);
}
void PlayAnimationDispatch(const std::vector<ih::RectTransform*>& rts, AnimationSettings* a) {
    for (ih::RectTransform* rt : rts)
        AnimationService::Play(rt, a);
}
void PlayAnimationDispatch(const std::vector<ih::RectTransform*>& rts,
                           const std::vector<AnimationSettings*>& as) {
    const size_t n = std::min(rts.size(), as.size());
    for (size_t i = 0; i < n; ++i)
        AnimationService::Play(rts[i], as[i]);
}
}  // namespace AnimationExtends

// --- components ------------------------------------------------------------------------

ih::RectTransform* AnimationPlayer::Rect() {
    if (!_rt) _rt = ih::Ref<ih::RectTransform>(GetComponent<ih::RectTransform>());
    return _rt.Get();
}

void AnimationPlayer::Play() {
    if (!AnimationToPlay) return;
    ih::Ref<AnimationPlayer> self(this);
    auto end = [self] {
        if (self) self->_endCallBack.Invoke();
    };
    if (OverrideDelay)
        AnimationService::Play(Rect(), AnimationToPlay, Delay, end);
    else
        AnimationService::Play(Rect(), AnimationToPlay, end);
}

void AnimationPlayer::Play(AnimationSettings* newAnimation) {
    AnimationToPlay = newAnimation;
    Play();
}

void AnimationPlayer::Stop() {
    AnimationService::Stop(Rect());
}

void AnimationPlayer::OnEnable() {
    if (PlayOnEnable) Play();
}

void AnimationPlayer::OnDisable() {
    if (PlayOnEnable && AnimationService::Existing()) Stop();
}

void AnimationSequencePlayer::Play() {
    if (AnimationsToPlay.empty()) return;
    if (!_rt) _rt = ih::Ref<ih::RectTransform>(GetComponent<ih::RectTransform>());
    AnimationService::Play(_rt.Get(), &AnimationsToPlay);
}

void AnimationSequencePlayer::Play(std::vector<AnimationSettings*> newAnimations) {
    AnimationsToPlay = std::move(newAnimations);
    Play();
}

void AnimationSequencePlayer::Stop() {
    if (!_rt) _rt = ih::Ref<ih::RectTransform>(GetComponent<ih::RectTransform>());
    AnimationService::Stop(_rt.Get());
}

void AnimationSequencePlayer::OnEnable() {
    if (PlayOnEnable) Play();
}

void AnimationSequencePlayer::OnDisable() {
    if (PlayOnEnable && AnimationService::Existing()) Stop();
}

void AnimationDispatcher::Play() {
    for (DispatchMember& m : Dispatch) {
        if (!m.Target || !m.Setting) continue;
        if (m.OverrideDelay)
            AnimationService::Play(m.Target.Get(), m.Setting, m.Delay);
        else
            AnimationService::Play(m.Target.Get(), m.Setting);
    }
}

void AnimationDispatcher::Stop() {
    for (DispatchMember& m : Dispatch)
        if (m.Target) AnimationService::Stop(m.Target.Get());
}

void AnimationDispatcher::OnEnable() {
    if (PlayOnEnable) Play();
}

void AnimationDispatcher::OnDisable() {
    if (PlayOnEnable && AnimationService::Existing()) Stop();
}

void AutoRotator::Play() {
    _rotater = _mode;
    IsRotating = true;
}

void AutoRotator::Stop() {
    IsRotating = false;
}

void AutoRotator::RotateBy(float seconds) {
    const float len = glm::length(_axis);
    if (len < 1e-6f) return;
    const float degrees = _angularSpeed * seconds * (_invert ? -1.0f : 1.0f);
    ih::Transform& t = GetTransform();
    t.SetLocalRotation(t.LocalRotation() * glm::angleAxis(glm::radians(degrees), _axis / len));
}

void AutoRotator::Update() {
    if (!IsRotating) return;
    if (_rotater == Modes::Time) RotateBy(ih::Time::DeltaTime());
    if (_rotater == Modes::UnscaledTime) RotateBy(ih::Time::UnscaledDeltaTime());
}

void AutoRotator::FixedUpdate() {
    if (IsRotating && _rotater == Modes::FixedTime) RotateBy(ih::Time::FixedDeltaTime());
}

}  // namespace PallimorTools::Menus::Animations
