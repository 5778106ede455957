#pragma once

#include "addon-base/Taviktypen.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace platform {
class Application;
class AppStyler;
namespace data {
class Connection;
class DataSet;
class ClientDataSet;
} // namespace data
} // namespace platform

namespace tavik {

struct TGUID {
    std::uint32_t d1;
    std::uint16_t d2;
    std::uint16_t d3;
    std::uint8_t d4[8];

    bool operator==(const TGUID& o) const {
        return d1 == o.d1 && d2 == o.d2 && d3 == o.d3 && std::memcmp(d4, o.d4, 8) == 0;
    }
};

// Result codes of queryInterface.
constexpr std::int32_t S_OK = 0;
constexpr std::int32_t E_NOINTERFACE = static_cast<std::int32_t>(0x80004002u);

constexpr TGUID IID_IInterface = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr TGUID IID_IBPLInterface = {
    0x0123542C, 0xD6F3, 0x4D9C, {0x8C, 0x88, 0xC4, 0xAF, 0x03, 0x1B, 0xF2, 0xA3}};
constexpr TGUID IID_Icallback = {
    0x6748FA21, 0x3B56, 0x486F, {0x8A, 0xE8, 0x0B, 0xC1, 0x21, 0xC7, 0xA4, 0x8A}};

// The reference-counted base of both interfaces: query interface, add reference and release
// in slots 0 to 2. The destructor is protected and not virtual, so the contract's operations
// follow directly in slots 3 and up; objects are freed only through release().
class IInterface {
public:
    virtual std::int32_t queryInterface(const TGUID& iid, void** obj) = 0;
    virtual std::int32_t addRef() = 0;
    virtual std::int32_t release() = 0;

protected:
    ~IInterface() = default;
};

// What the host receives from an add-on.
class IBPLInterface : public IInterface {
public:
    virtual QVariant showwindow(std::int32_t Windownumber, const QVariant& Value) = 0; // slot 3
    virtual QVariant run(std::int32_t runnumber, const QVariant& value) = 0;           // slot 4

protected:
    ~IBPLInterface() = default;
};

// What the host implements and hands to each add-on. The objects it returns stay the host's.
class Icallback : public IInterface {
public:
    virtual QString filename() = 0;                                          // slot 3
    virtual QString Info(TinfoCommand command) = 0;                          // slot 4
    virtual platform::data::Connection* database() = 0;                      // slot 5
    virtual platform::data::DataSet* table(TDBTables which) = 0;             // slot 6
    virtual platform::data::ClientDataSet* ClientTable(TDBTables which) = 0; // slot 7
    virtual QStringList* stringlisten(Tstringlisten which) = 0;              // slot 8
    virtual platform::AppStyler* appstyler() = 0;                            // slot 9

protected:
    ~Icallback() = default;
};

// Reference counting for one implemented interface, in the manner of TInterfacedObject: the
// object frees itself when the last reference is released.
template <class Interface> class TInterfacedObject : public Interface {
public:
    std::int32_t queryInterface(const TGUID& iid, void** obj) override {
        if (iid == IID_IInterface || iid == interfaceId()) {
            *obj = static_cast<Interface*>(this);
            addRef();
            return S_OK;
        }
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    std::int32_t addRef() override { return ++m_refs; }
    std::int32_t release() override {
        const std::int32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~TInterfacedObject() = default;
    virtual TGUID interfaceId() const = 0;

private:
    std::atomic<std::int32_t> m_refs{0};
};

// Holds one reference to an interface, like a Delphi interface variable.
template <class Interface> class InterfaceRef {
public:
    InterfaceRef() = default;
    InterfaceRef(Interface* p) : m_p(p) {
        if (m_p)
            m_p->addRef();
    }
    InterfaceRef(const InterfaceRef& o) : InterfaceRef(o.m_p) {}
    InterfaceRef(InterfaceRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    InterfaceRef& operator=(InterfaceRef o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~InterfaceRef() { reset(); }

    void reset() {
        if (m_p) {
            Interface* p = m_p;
            m_p = nullptr;
            p->release();
        }
    }
    // Takes over a reference the caller already owns (for example a protregister result).
    static InterfaceRef adopt(Interface* p) {
        InterfaceRef r;
        r.m_p = p;
        return r;
    }
    Interface* get() const { return m_p; }
    Interface* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    Interface* m_p = nullptr;
};

// The two exports of every add-on. protregister returns the command object with one reference
// that belongs to the caller.
using ProtregisterFn = IBPLInterface* (*)(platform::Application* aowner);
using SetcallbackFn = void (*)(Icallback* Mycallback);

} // namespace tavik

// Marks the contract functions of an add-on; everything else stays hidden. A Windows DLL
// without any dllexport exports every symbol it defines.
#ifdef _WIN32
#define TAVIK_ADDON_EXPORT extern "C" __declspec(dllexport)
#else
#define TAVIK_ADDON_EXPORT extern "C" __attribute__((visibility("default")))
#endif
