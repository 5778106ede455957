#pragma once

#include "addon-base/tavikbpldef.h"
#include "platform/widgets/Application.h"

namespace tavik {

// The state of an add-on's entry unit: the application object that was current before the host
// installed its own (`app`), the current one, and the host's callback. Each add-on holds one
// instance in its own namespace; its destructor is the unit finalisation, which reinstates the
// add-on's own application object and releases the callback.
class AddonUnit {
public:
    AddonUnit() = default;
    AddonUnit(const AddonUnit&) = delete;
    AddonUnit& operator=(const AddonUnit&) = delete;
    ~AddonUnit() {
        const bool restored = m_app != nullptr;
        if (m_app) {
            m_current = m_app;
            m_app = nullptr;
        }
        const bool released = m_callback != nullptr;
        if (m_callback) {
            m_callback->release();
            m_callback = nullptr;
        }
        if (m_observer)
            m_observer(restored, released);
    }

    // Told what the unit finalisation did (for the contract tests).
    using FinalizeObserver = void (*)(bool restoredApplication, bool releasedCallback);
    void setFinalizeObserver(FinalizeObserver observer) { m_observer = observer; }

    // protregister: remember the current application object, install the host's, and hand out
    // a new command object with one reference for the caller.
    template <class Command> IBPLInterface* protregister(platform::Application* aowner) {
        m_app = m_current;
        m_current = aowner;
        auto* command = new Command;
        command->addRef();
        return command;
    }

    // setcallback: keep one reference to the callback; an earlier one is released.
    void setcallback(Icallback* callback) {
        if (callback)
            callback->addRef();
        if (m_callback)
            m_callback->release();
        m_callback = callback;
    }

    platform::Application& application() const { return *m_current; }
    Icallback& callback() const { return *m_callback; }
    platform::Application* app() const { return m_app; }

private:
    platform::Application* m_app = nullptr;
    platform::Application* m_current = &platform::defaultApplication();
    Icallback* m_callback = nullptr;
    FinalizeObserver m_observer = nullptr;
};

} // namespace tavik
