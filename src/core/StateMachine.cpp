/*
 * Describes StateMachineUpdater to the type registry, where startup finds and creates it.
 */
#include "core/StateMachine.hpp"

#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(PallimorTools::Core::DesignPatterns::Helpers::StateMachineUpdater) {}
