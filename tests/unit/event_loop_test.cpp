/*
 * Tests EventLoop<int> on a fake main loop. Proxies, including copies and one used from another
 * thread, post values that the loop hands to one handler together with the main loop's window
 * events, as a variant with window events at index 0 and posts at index 1. The handler receives
 * the flow preset to Wait and ends the run by setting Exit.
 */
#include "platform/event_loop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "fake/fake_platform.h"

namespace zarvon::platform {
namespace {

using Loop = EventLoop<int>;
using ::testing::ElementsAre;

TEST(EventLoop, DeliversPostsInOrderAndStopsOnExit) {
    testing::FakeMainLoop main_loop;
    Loop loop(main_loop);
    auto proxy = loop.create_proxy();
    auto copy = proxy;
    ASSERT_TRUE(proxy.post(1));
    ASSERT_TRUE(copy.post(2));
    ASSERT_TRUE(proxy.post(3));
    // The thread is joined before run, so its value is queued before any delivery starts.
    std::thread other([copy] { (void)copy.post(4); });
    other.join();

    std::vector<int> seen;
    const int status = loop.run([&](LoopEvent<int> e, ControlFlow& flow) {
        EXPECT_EQ(flow, ControlFlow::Wait);
        seen.push_back(std::get<1>(e));
        if (seen.back() == 3) {
            flow = ControlFlow::Exit;
        }
    });
    EXPECT_EQ(status, 0);
    EXPECT_THAT(seen, ElementsAre(1, 2, 3)) << "events after the exit are not handled";
    // Four posts made before run caused a single wake of the main loop.
    EXPECT_EQ(main_loop.wakes, 1) << "one wake-up for a burst of posts";

    // Once run has returned, the loop refuses posts and reports kLoopClosedError.
    const auto late = proxy.post(5);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), kLoopClosedError);
}

TEST(EventLoop, WindowEventsAndUserEventsShareTheHandler) {
    testing::FakeMainLoop main_loop;
    main_loop.pending_window_events = {WindowEvent::Resized, WindowEvent::CloseRequested};
    Loop loop(main_loop);
    std::vector<std::string> seen;
    loop.run([&](LoopEvent<int> e, ControlFlow& flow) {
        if (auto* w = std::get_if<WindowEvent>(&e)) {
            seen.push_back(*w == WindowEvent::Resized ? "resized" : "close");
            if (*w == WindowEvent::CloseRequested) {
                flow = ControlFlow::Exit;
            }
        }
    });
    EXPECT_THAT(seen, ElementsAre("resized", "close"));
    // Setting Exit on a window event also asks the main loop to quit.
    EXPECT_TRUE(main_loop.quit_called);
}

TEST(EventLoop, PostsFailOnceTheLoopIsGone) {
    testing::FakeMainLoop main_loop;
    std::optional<EventLoopProxy<int>> proxy;
    {
        Loop loop(main_loop);
        proxy = loop.create_proxy();
    }
    // The proxy outlives the loop it came from, and posting then fails instead of reaching the
    // destroyed loop.
    EXPECT_FALSE(proxy->post(1));
}

}  // namespace
}  // namespace zarvon::platform
