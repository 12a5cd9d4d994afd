/*
 * Links stages into a chain and carries control along it. Each insertion rebuilds the links, and
 * from then on the stages call each other directly; the sequence is only told, through Ended, when
 * a linked stage finishes. The sequence owns its stages, while they refer back to it weakly.
 * FrameworkState keeps the current sequence alive through lastSequence, which Stop() clears, so
 * code that may trigger a stop holds its own shared_ptr first.
 */
#include "startup/FrameworkSequence.hpp"

#include "platform/log/Log.hpp"
#include "startup/FrameworkState.hpp"

#include <typeindex>

namespace PallimorFramework {

// --- handlers --------------------------------------------------------------------------

void FrameworkHandler::Continue() {
    // Ending may drop the last owner of this stage (a stopped sequence).
    const std::shared_ptr<FrameworkHandler> keep = weak_from_this().lock();
    // The next stage runs to its end or its first wait before Ended is raised here. In a chain A,
    // B, C whose first two stages finish at once, C executes first, then B reports Ended(true),
    // then A.
    if (const std::shared_ptr<FrameworkHandler> next = nextHandler) next->Execute();
    if (Ended) {
        // Called through a copy, because the callback may lead to relinking, which assigns a new
        // function to Ended while the old one is still running.
        const auto ended = Ended;
        ended(nextHandler != nullptr);
    }
}

void FrameworkHandler::Interrupt() {
    const std::shared_ptr<FrameworkHandler> keep = weak_from_this().lock();
    if (Ended) {
        const auto ended = Ended;
        // Reports false even when a next stage exists, which is what makes the sequence stop
        // instead of going on.
        ended(false);
    }
}

void FrameworkHandler::LogStage(const char* line) {
    ih::Log::Info(line);
    if (detail::FrameworkState* s = detail::FrameworkState::Find()) s->lastStage = line;
}

const std::string& LastStage() {
    // The function returns a reference, so the case without a state needs a string that outlives
    // the call.
    static const std::string none;
    const detail::FrameworkState* s = detail::FrameworkState::Find();
    return s ? s->lastStage : none;
}

// --- the sequence ----------------------------------------------------------------------

std::shared_ptr<FrameworkSequence> FrameworkSequence::Create() {
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<FrameworkSequence> sequence(new FrameworkSequence());
    detail::FrameworkState& state = detail::FrameworkState::Get();
    if (!ALLOW_MULTIPLE_SEQUENCE && state.lastSequence) {
        ih::Log::Warning("[Framework] Interrupt previous sequence because another one has started");
        const std::shared_ptr<FrameworkSequence> previous = state.lastSequence;
        // Has to come before the assignment below: Stop() clears lastSequence whatever it holds,
        // so stopping afterwards would drop the new sequence.
        previous->Stop();
    }
    state.lastSequence = sequence;
    return sequence;
}

std::shared_ptr<FrameworkSequence> FrameworkSequence::LastSequence() {
    const detail::FrameworkState* s = detail::FrameworkState::Find();
    return s ? s->lastSequence : nullptr;
}

void FrameworkSequence::SetLastSequence(std::shared_ptr<FrameworkSequence> sequence) {
    detail::FrameworkState::Get().lastSequence = std::move(sequence);
}

FrameworkSequence& FrameworkSequence::Next(std::shared_ptr<FrameworkHandler> handler) {
    return Insert(int(_handlers.size()), std::move(handler));
}

FrameworkSequence& FrameworkSequence::Insert(int index, std::shared_ptr<FrameworkHandler> handler) {
    if (!handler) {
        ih::Log::Error("[Framework] Cant add an empty handler to a sequence");
        return *this;
    }
    // An index equal to the count appends. With 3 stages, 0 to 3 are accepted and 4 is refused.
    if (index < 0 || size_t(index) > _handlers.size()) {
        ih::Log::Error("[Framework] Cant insert handler at index " + std::to_string(index) +
                       " of a sequence of " + std::to_string(_handlers.size()));
        return *this;
    }
    _handlers.insert(_handlers.begin() + index, std::move(handler));
    ProcessHandlers();
    return *this;
}

// Compares the dynamic type exactly, so a class derived from `type` does not match. Dereferencing
// the entries relies on Insert() refusing null handlers.
int FrameworkSequence::IndexOf(const std::type_info& type) const {
    for (size_t i = 0; i < _handlers.size(); ++i)
        if (std::type_index(typeid(*_handlers[i])) == std::type_index(type)) return int(i);
    return -1;
}

FrameworkSequence& FrameworkSequence::InsertBeside(const std::type_info& type, int offset,
                                                   std::shared_ptr<FrameworkHandler> handler) {
    const int i = IndexOf(type);
    if (i < 0) {
        ih::Log::Error("[Framework] Cant insert handler because specified type is not found");
        return *this;
    }
    // In A, B, C with `type` naming B, i is 1: offset 1 inserts at 2 and gives A, B, X, C; offset
    // 0 inserts at 1 and gives A, X, B, C.
    return Insert(i + offset, std::move(handler));
}

FrameworkSequence& FrameworkSequence::InsertAfter(const std::type_info& type,
                                                  std::shared_ptr<FrameworkHandler> handler) {
    return InsertBeside(type, 1, std::move(handler));
}

FrameworkSequence& FrameworkSequence::InsertBefore(const std::type_info& type,
                                                   std::shared_ptr<FrameworkHandler> handler) {
    return InsertBeside(type, 0, std::move(handler));
}

void FrameworkSequence::ProcessHandlers() {
    // Every stage but the last hands over to the one after it; a linked stage that ends
    // without a next one stops the sequence. The last stage keeps what it had.
    const std::weak_ptr<FrameworkSequence> self = weak_from_this();
    // Writing i + 1 < size keeps an empty list from underflowing. With 3 stages it links 0 to 1
    // and 1 to 2 and leaves stage 2 alone.
    for (size_t i = 0; i + 1 < _handlers.size(); ++i) {
        _handlers[i]->nextHandler = _handlers[i + 1];
        // Captures the sequence weakly: it owns the handlers, so a shared_ptr in here would form a
        // cycle and neither would be freed.
        _handlers[i]->Ended = [self](bool hasNext) {
            if (hasNext) return;
            if (const std::shared_ptr<FrameworkSequence> s = self.lock())
                s->Stop();
            else
                SetLastSequence(nullptr);  // a dropped sequence has no End to raise
        };
    }
}

void FrameworkSequence::Start() {
    if (_handlers.empty()) return;
    // Held locally, as the chain may stop and release the sequence, and with it the stage, while
    // Execute() is running.
    const std::shared_ptr<FrameworkHandler> first = _handlers.front();
    first->Execute();
}

void FrameworkSequence::Stop() {
    // Clearing lastSequence may release the last owner, and this object has to last until the
    // method returns. End is raised first, so its listeners still find the sequence in
    // LastSequence().
    const std::shared_ptr<FrameworkSequence> keep = weak_from_this().lock();
    End.Invoke();
    if (detail::FrameworkState* s = detail::FrameworkState::Find()) s->lastSequence.reset();
}

}  // namespace PallimorFramework
