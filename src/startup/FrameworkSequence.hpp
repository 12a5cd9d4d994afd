// The start-up chain: stages (handlers) linked into a sequence, each handing over to the
// next when its work is done.
//
//   FrameworkSequence::Create()
//       ->Next(std::make_shared<AppStartHandler>())
//       .Next(std::make_shared<GameLoadHandler>(false))
//       .Start();
//
// Linking only sets fields: a stage runs when the previous one calls Continue(), inside
// that call, so stages that finish at once run as one nested call chain. A stage that
// waits (a load, a transition, the first touch) keeps itself alive through the callback
// it waits on, so a sequence that was stopped meanwhile still carries on when the
// callback arrives.
#pragma once

#include "platform/event/Event.hpp"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace PallimorFramework {

class FrameworkSequence;

// One stage of a sequence. Always owned through a shared_ptr.
class FrameworkHandler : public std::enable_shared_from_this<FrameworkHandler> {
public:
    virtual ~FrameworkHandler() = default;

    // Set by the owning sequence when it links this stage; none for a stage only ever last.
    std::shared_ptr<FrameworkHandler> nextHandler;
    std::function<void(bool hasNext)> Ended;

    // The stage's work; it calls Continue() when done.
    virtual void Execute() = 0;

    void SetNext(std::shared_ptr<FrameworkHandler> next) { nextHandler = std::move(next); }
    // Runs the next stage (before returning), then reports Ended(a next stage exists).
    void Continue();
    // Reports Ended(false): a linked stage stops its sequence; the last stage does nothing.
    void Interrupt();

protected:
    // Logs `line` (info) and records it as the last stage run (--state-out "stage").
    static void LogStage(const char* line);
};

class FrameworkSequence : public std::enable_shared_from_this<FrameworkSequence> {
public:
    // At most one sequence is live: a new one stops the previous one.
    static constexpr bool ALLOW_MULTIPLE_SEQUENCE = false;

    // A new, empty sequence that becomes LastSequence; a live LastSequence is stopped first
    // (with the warning "[Framework] Interrupt previous sequence because another one has
    // started").
    static std::shared_ptr<FrameworkSequence> Create();

    // Appends and relinks. A null handler is refused with an error.
    FrameworkSequence& Next(std::shared_ptr<FrameworkHandler> handler);
    // Inserts at `index` (0 … count) and relinks; another index is refused with an error.
    FrameworkSequence& Insert(int index, std::shared_ptr<FrameworkHandler> handler);
    // After / before the first stage whose exact class is T; an error and no change when
    // there is none.
    template <class T>
    FrameworkSequence& InsertAfter(std::shared_ptr<FrameworkHandler> handler) {
        return InsertAfter(typeid(T), std::move(handler));
    }
    template <class T>
    FrameworkSequence& InsertBefore(std::shared_ptr<FrameworkHandler> handler) {
        return InsertBefore(typeid(T), std::move(handler));
    }
    FrameworkSequence& InsertAfter(const std::type_info& type,
                                   std::shared_ptr<FrameworkHandler> handler);
    FrameworkSequence& InsertBefore(const std::type_info& type,
                                    std::shared_ptr<FrameworkHandler> handler);

    // Executes the first stage; an empty sequence does nothing.
    void Start();
    // Raises End, then clears LastSequence (whichever sequence it holds).
    void Stop();

    ih::Event<> End;

    const std::vector<std::shared_ptr<FrameworkHandler>>& Handlers() const { return _handlers; }

    // The most recent sequence that has not been stopped (per run); none at start.
    static std::shared_ptr<FrameworkSequence> LastSequence();
    static void SetLastSequence(std::shared_ptr<FrameworkSequence> sequence);

private:
    FrameworkSequence() = default;
    int IndexOf(const std::type_info& type) const;
    // Insert at the index of the first stage of exact class `type`, plus `offset`.
    FrameworkSequence& InsertBeside(const std::type_info& type, int offset,
                                    std::shared_ptr<FrameworkHandler> handler);
    void ProcessHandlers();

    std::vector<std::shared_ptr<FrameworkHandler>> _handlers;
};

// The last stage run, by its log line; empty before the first.
const std::string& LastStage();

}  // namespace PallimorFramework
