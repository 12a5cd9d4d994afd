#include "platform/ui/UiInput.hpp"

#include "platform/app/Application.hpp"
#include "platform/input/Input.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/ui/Ui.hpp"

namespace ih {
namespace {

class UiInputBridge final : public EngineService {
public:
    UiInputBridge() {
        _hitTest = Input::AddUiHitTest([](Vec2 p) { return Ui::ObjectUnder(p); });
        _pointer = Input::UiPointer().Subscribe([](const UiPointerEvent& e) {
            switch (e.phase) {
                case UiPointerPhase::Down:
                    Ui::PointerDown(e.fingerId, e.position);
                    break;
                case UiPointerPhase::Up:
                    Ui::PointerUp(e.fingerId, e.position);
                    break;
                case UiPointerPhase::Cancel:
                    Ui::PointerCancel(e.fingerId);
                    break;
                case UiPointerPhase::Move:
                    break;
            }
        });
    }

private:
    Subscription _hitTest;
    Subscription _pointer;
};

}  // namespace

namespace Ui {
void ConnectTouchInput() {
    Engine::Current().GetService<UiInputBridge>();
}
bool IsTouchInputConnected() {
    Engine* e = Engine::TryCurrent();
    return e && e->FindService<UiInputBridge>();
}
}  // namespace Ui

// After the input (-500) and the UI (50) exist.
IH_BEFORE_SCENE_LOAD(55, [] { Ui::ConnectTouchInput(); })

}  // namespace ih
