// Game time, real time, the time scale, and routines.
//
// Frame time = real frame time (capped at 0.1 s) x time scale; headless runs use exactly
// 1/60 s of real time a frame. Physics steps are 0.02 s of game time, at most five a
// frame; game time that would need more is dropped rather than owed, so a long hitch
// never turns into a burst of catch-up steps. Real time is never scaled.
//
// A routine is a C++20 coroutine owned by the script that started it:
//     engine::Routine Blink() { for (;;) { co_await engine::waitRealSeconds(0.5); ... } }
//     startRoutine(Blink());
// It runs at once up to its first wait, then resumes in step 5 of a later frame. It ends
// when its script's object is deactivated or removed.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace engine {

class World;
class Component;

struct Time {
    double deltaTime = 0;          // this frame's game time
    double unscaledDeltaTime = 0;  // this frame's real time
    double fixedDeltaTime = 0.02;  // one physics step of game time
    double time = 0;               // game time since start
    double realtime = 0;           // real time since start
    double timeScale = 1;
    uint64_t frame = 0;  // frames since the run began
    bool inPhysicsStep = false;
};

enum class WaitKind { Frame, GameSeconds, RealSeconds };

struct RoutineWait {
    WaitKind kind = WaitKind::Frame;
    double seconds = 0;
};

class Routine {
  public:
    struct promise_type {
        World* world = nullptr;
        uint64_t slot = 0;  // scheduler's record of this routine
        RoutineWait wait;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    // The scheduler takes the frame over when the routine is started.
    Handle release() { return std::exchange(handle_, {}); }

  private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_{};
};

struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept { h.promise().wait = wait; }
    void await_resume() const noexcept {}
};

inline WaitAwaiter waitFrame() {
    return {{WaitKind::Frame, 0}};
}
inline WaitAwaiter waitSeconds(double s) {
    return {{WaitKind::GameSeconds, s}};
}
inline WaitAwaiter waitRealSeconds(double s) {
    return {{WaitKind::RealSeconds, s}};
}

// Identifies a started routine so its script can stop it early.
struct RoutineId {
    uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

}  // namespace engine
