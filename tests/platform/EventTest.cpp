/*
 * Checks an event type that calls its handlers in the order they were added, above all when
 * handlers change the list during a call. Subscribe returns a token that removes the handler when
 * it is destroyed or told to, while Add returns nothing the tests keep. Invoke leaves the list in
 * place, and InvokeOnce empties it before calling.
 */
#include "platform/event/Event.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ih {
namespace {

TEST(Event, InvokesInSubscriptionOrderAndTokensUnsubscribe) {
    Event<int> e;
    std::vector<std::string> calls;
    Subscription a = e.Subscribe([&](int v) { calls.push_back("a" + std::to_string(v)); });
    {
        // The token ends with this block and takes its handler along, so the second Invoke reaches
        // only a.
        Subscription b = e.Subscribe([&](int v) { calls.push_back("b" + std::to_string(v)); });
        e.Invoke(1);
    }
    e.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_EQ(e.Count(), 1u);
    a.Unsubscribe();
    EXPECT_FALSE(e.HasSubscribers());
}

TEST(Event, InvocationUsesASnapshot) {
    Event<> e;
    std::vector<std::string> calls;
    // Declared before the handlers because the first one captures both by reference.
    Subscription late, second;
    Subscription first = e.Subscribe([&] {
        calls.push_back("first");
        late = e.Subscribe([&] { calls.push_back("late"); });  // not called by this invocation
        second.Unsubscribe();                                  // not called after removal
    });
    second = e.Subscribe([&] { calls.push_back("second"); });
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    calls.clear();
    late.Unsubscribe();
    first.Unsubscribe();
    // Nothing is left, since second was already removed during the call.
    EXPECT_EQ(e.Count(), 0u);
}

TEST(Event, SubscriberMayUnsubscribeItselfWhileRunning) {
    Event<> e;
    int runs = 0;
    std::string captured = "kept alive while running";
    Subscription self;
    // The string is captured by copy and read after the removal, so the test fails if Unsubscribe
    // destroys the handler while it runs.
    self = e.Subscribe([&, captured] {
        self.Unsubscribe();
        ++runs;
        EXPECT_EQ(captured,
                  "kept alive while running");  // the handler's state outlives the removal
    });
    e.Invoke();
    e.Invoke();
    EXPECT_EQ(runs, 1);
}

TEST(Event, OneShotEmptiesBeforeCallingSoSubscribersCanRearm) {
    Event<int> next;
    std::vector<int> seen;
    std::function<void(int)> handler;
    handler = [&](int v) {
        seen.push_back(v);
        if (v < 2) next.Add(handler);
    };
    next.Add(handler);
    // The call with 1 empties the list and the handler adds itself again; with 2 it does not, so 3
    // finds no one.
    next.InvokeOnce(1);
    next.InvokeOnce(2);
    next.InvokeOnce(3);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Event, OneShotFromInsideAnInvocationOfTheSameEvent) {
    Event<> e;
    std::vector<std::string> seen;
    e.Add([&] {
        seen.push_back("first");
        e.InvokeOnce();  // empties the list while Invoke walks it
    });
    e.Add([&] { seen.push_back("second"); });
    e.Invoke();
    // The outer call runs first, whose InvokeOnce runs first again and then second. The nested
    // InvokeOnce finds an empty list, which ends the recursion. Back in the outer call, second has
    // been removed and is skipped.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "first", "second"}));
    EXPECT_FALSE(e.HasSubscribers());
    e.Invoke();
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Event, TokenOutlivingTheEventIsHarmless) {
    Subscription s;
    {
        Event<> e;
        s = e.Subscribe([] {});
        EXPECT_TRUE(s.Active());
    }
    // The token notices that its event is gone, so a late Unsubscribe has nothing to do.
    EXPECT_FALSE(s.Active());
    s.Unsubscribe();
}

}  // namespace
}  // namespace ih
