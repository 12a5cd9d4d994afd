/*
 * Static entry points that run routines on the singleton component. Delay and DelayOneFrame wrap a
 * callback in a routine and pass it to Start, which hands it to the instance.
 */
#include "framework/CoroutineService.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(CoroutineService) {}
IH_TYPE(World) {}

namespace {
// `action` is taken by value so that it lives in the suspended coroutine; a reference would dangle
// once Delay returns.
ih::Routine DelayRoutine(float delay, std::function<void()> action) {
    co_await ih::WaitSeconds(delay);
    if (action) action();
}
ih::Routine OneFrameRoutine(std::function<void()> action) {
    co_await ih::NextFrame{};
    if (action) action();
}
}  // namespace

ih::RoutineHandle CoroutineService::Start(ih::Routine routine) {
    CoroutineService* s = Instance();
    if (!s) {
        ih::Log::Error("Instance do not exists");
        return {};
    }
    return s->StartRoutine(std::move(routine));
}

void CoroutineService::Stop(ih::RoutineHandle handle) {
    CoroutineService* s = Instance();
    if (!s) {
        ih::Log::Error("Instance do not exists");
        return;
    }
    s->StopRoutine(handle);
}

ih::RoutineHandle CoroutineService::Delay(float delay, std::function<void()> action) {
    return Start(DelayRoutine(delay, std::move(action)));
}

ih::RoutineHandle CoroutineService::DelayOneFrame(std::function<void()> action) {
    return Start(OneFrameRoutine(std::move(action)));
}

// Unlike in Stop, a missing service is not logged: with nothing registered there is nothing to
// stop.
void CoroutineService::StopAll() {
    if (CoroutineService* s = Registered()) s->StopAllRoutines();
}

void CoroutineService::OnDestroy() {
    StopAllRoutines();
    Super::OnDestroy();
}
