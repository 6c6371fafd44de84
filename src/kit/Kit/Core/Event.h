#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Korvane::Kit {

namespace Detail {
struct EventSlotState {
    bool active = true;
};
} // namespace Detail

// Keeps one handler subscribed to an Event; the handler is removed when the subscription goes or
// Unsubscribe is called. It may outlive the event.
class Subscription
{
public:
    Subscription() = default;
    explicit Subscription(std::weak_ptr<Detail::EventSlotState> slot)
        : m_slot(std::move(slot))
    {
    }
    Subscription(Subscription &&) noexcept = default;
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            Unsubscribe();
            m_slot = std::move(other.m_slot);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { Unsubscribe(); }

    void Unsubscribe()
    {
        if (const auto slot = m_slot.lock()) {
            slot->active = false;
        }
        m_slot.reset();
    }

private:
    std::weak_ptr<Detail::EventSlotState> m_slot;
};

// An event without a sender: handlers run synchronously, in the order they subscribed. Raising
// allocates nothing. A handler subscribed while the event is being raised runs from the next
// raise on; one unsubscribed while it is being raised is not called any more. A handler may
// destroy the event's owner: the raise then ends after that handler.
template <typename... Args>
class Event
{
public:
    using Handler = std::function<void(Args...)>;

    Event() = default;
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;
    ~Event()
    {
        for (RaiseFrame *frame = m_innermostRaise; frame; frame = frame->outer) {
            frame->eventDestroyed = true;
        }
    }

    [[nodiscard]] Subscription Subscribe(Handler handler)
    {
        auto slot = std::make_shared<Slot>();
        slot->handler = std::move(handler);
        m_slots.push_back(slot);
        return Subscription(std::shared_ptr<Detail::EventSlotState>(slot, &slot->state));
    }

    void Raise(Args... args)
    {
        RaiseFrame frame{m_innermostRaise};
        m_innermostRaise = &frame;
        const std::size_t count = m_slots.size();
        for (std::size_t i = 0; i < count; ++i) {
            // Kept alive through its own call, even if the handler unsubscribes or ends the event.
            const std::shared_ptr<Slot> slot = m_slots[i];
            if (slot->state.active) {
                slot->handler(args...);
            }
            if (frame.eventDestroyed) {
                return;
            }
        }
        m_innermostRaise = frame.outer;
        if (!m_innermostRaise) {
            std::erase_if(m_slots, [](const std::shared_ptr<Slot> &slot) { return !slot->state.active; });
        }
    }

    [[nodiscard]] std::size_t SubscriberCount() const
    {
        return std::size_t(std::count_if(
            m_slots.begin(), m_slots.end(), [](const std::shared_ptr<Slot> &slot) { return slot->state.active; }));
    }

private:
    struct Slot {
        Detail::EventSlotState state;
        Handler handler;
    };
    struct RaiseFrame {
        RaiseFrame *outer = nullptr;
        bool eventDestroyed = false;
    };

    std::vector<std::shared_ptr<Slot>> m_slots;
    RaiseFrame *m_innermostRaise = nullptr;
};

} // namespace Korvane::Kit
