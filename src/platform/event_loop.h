// The event loop: window events from the platform plus user events posted from any thread
// through a copyable proxy. run() and the handler: main thread; EventLoopProxy::post: any thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <tl/expected.hpp>
#include <utility>
#include <variant>

namespace zarvon::platform {

enum class ControlFlow { Wait, Exit };

enum class WindowEvent { Resized, CloseRequested };

// Wakes the main loop so that it drains the user-event queue. Thread-safe.
class Waker {
  public:
    virtual ~Waker() = default;
    virtual void wake() = 0;
};

// The platform's main loop. Main thread only.
class MainLoop {
  public:
    class Sink {
      public:
        virtual ~Sink() = default;
        virtual void on_wake() = 0;
        virtual void on_window_event(WindowEvent event) = 0;
    };

    virtual ~MainLoop() = default;
    // Dispatches until quit() is called.
    virtual void run(Sink& sink) = 0;
    virtual void quit() = 0;
    // A waker whose wake() makes run() call Sink::on_wake() soon on the main thread.
    virtual std::shared_ptr<Waker> make_waker() = 0;
};

inline constexpr const char* kLoopClosedError = "event loop closed";

template <class Event>
class EventChannel {
  public:
    explicit EventChannel(std::shared_ptr<Waker> waker) : waker_(std::move(waker)) {}

    tl::expected<void, std::string> post(Event event) {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return tl::unexpected(std::string(kLoopClosedError));
        }
        const bool was_empty = queue_.empty();
        queue_.push_back(std::move(event));
        if (was_empty) {
            waker_->wake();
        }
        return {};
    }

    std::deque<Event> take_all() {
        std::lock_guard lock(mutex_);
        return std::exchange(queue_, {});
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }

  private:
    std::mutex mutex_;
    std::deque<Event> queue_;
    bool closed_ = false;
    std::shared_ptr<Waker> waker_;
};

// Copyable handle for posting user events; posting fails once the loop has ended.
template <class Event>
class EventLoopProxy {
  public:
    explicit EventLoopProxy(std::shared_ptr<EventChannel<Event>> channel)
        : channel_(std::move(channel)) {}

    tl::expected<void, std::string> post(Event event) const {
        return channel_->post(std::move(event));
    }

  private:
    std::shared_ptr<EventChannel<Event>> channel_;
};

template <class Event>
using LoopEvent = std::variant<WindowEvent, Event>;

template <class Event>
class EventLoop {
  public:
    explicit EventLoop(MainLoop& main_loop)
        : main_loop_(main_loop),
          channel_(std::make_shared<EventChannel<Event>>(main_loop.make_waker())) {}

    ~EventLoop() { channel_->close(); }
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    EventLoopProxy<Event> create_proxy() const { return EventLoopProxy<Event>(channel_); }

    // Runs until the handler sets ControlFlow::Exit; returns the exit status (0). Events
    // still queued then are dropped, and later posts fail.
    template <class Handler>
    int run(Handler&& handler) {
        Dispatch<Handler> dispatch{handler, *this};
        main_loop_.run(dispatch);
        channel_->close();
        return 0;
    }

  private:
    template <class Handler>
    struct Dispatch final : MainLoop::Sink {
        Dispatch(Handler& h, EventLoop& l) : handler(h), loop(l) {}
        Handler& handler;
        EventLoop& loop;
        bool done = false;

        void deliver(LoopEvent<Event> event) {
            if (done) {
                return;
            }
            auto flow = ControlFlow::Wait;
            handler(std::move(event), flow);
            if (flow == ControlFlow::Exit) {
                done = true;
                loop.main_loop_.quit();
            }
        }
        void on_wake() override {
            for (auto& e : loop.channel_->take_all()) {
                deliver(LoopEvent<Event>(std::in_place_index<1>, std::move(e)));
            }
        }
        void on_window_event(WindowEvent e) override {
            deliver(LoopEvent<Event>(std::in_place_index<0>, e));
        }
    };

    MainLoop& main_loop_;
    std::shared_ptr<EventChannel<Event>> channel_;
};

}  // namespace zarvon::platform
