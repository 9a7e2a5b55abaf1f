/*
 * Parses and prints NetAddress through inet_pton and inet_ntop, and compares hosts across families
 * by reducing each address to an IPv4 form where it has one. It also loads the network module
 * once, keeping the outcome in a function-local state that LoadNetBackend and NetBackendError
 * share.
 */
#include "platform/net/NetSockets.h"

#include "platform/net/ProgramModule.h"

#include <arpa/inet.h>
#include <cstring>

// --- Addresses -------------------------------------------------------------------------------

NetAddress::NetAddress(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype percent = trimmed.indexOf(u'%');
    // The scope is split off because inet_pton refuses it: "fe80::1%eth0" parses "fe80::1" and
    // keeps "eth0" as scope.
    const QByteArray address = (percent < 0 ? trimmed : trimmed.left(percent)).toLatin1();
    if (inet_pton(AF_INET, address.constData(), m_bytes.data()) == 1) {
        // IPv4 text with a scope is refused and stays null; its bytes are zeroed so null addresses
        // stay equal under the defaulted operator==.
        if (percent < 0)
            m_family = Family::V4;
        else
            m_bytes = {};
        return;
    }
    if (inet_pton(AF_INET6, address.constData(), m_bytes.data()) == 1) {
        m_family = Family::V6;
        if (percent >= 0)
            m_scope = trimmed.mid(percent + 1);
        return;
    }
    // Zeroed for the same reason when neither family parses.
    m_bytes = {};
}

NetAddress NetAddress::AnyIPv4()
{
    // All-zero bytes: 0.0.0.0.
    NetAddress any;
    any.m_family = Family::V4;
    return any;
}

NetAddress NetAddress::LocalHost()
{
    NetAddress local;
    local.m_family = Family::V4;
    local.m_bytes[0] = 127;
    local.m_bytes[3] = 1;
    return local;
}

QString NetAddress::toString() const
{
    // INET6_ADDRSTRLEN fits the longest text of either family.
    char text[INET6_ADDRSTRLEN] = {};
    switch (m_family) {
    case Family::None:
        return {};
    case Family::V4:
        inet_ntop(AF_INET, m_bytes.data(), text, sizeof text);
        return QString::fromLatin1(text);
    case Family::V6:
        inet_ntop(AF_INET6, m_bytes.data(), text, sizeof text);
        return m_scope.isEmpty() ? QString::fromLatin1(text)
                                 : QString::fromLatin1(text) + u'%' + m_scope;
    }
    return {};
}

namespace {

// The IPv4 address an address stands for, in network order; false when none.
bool AsIPv4(const std::array<quint8, 16>& b, bool v4, std::array<quint8, 4>* out)
{
    if (v4) {
        std::memcpy(out->data(), b.data(), 4);
        return true;
    }
    static constexpr quint8 zeros[10] = {};
    if (std::memcmp(b.data(), zeros, 10) != 0)
        return false;
    const bool mapped = b[10] == 0xff && b[11] == 0xff;
    const bool compatible = b[10] == 0 && b[11] == 0;
    if (!mapped && !compatible)
        return false;
    std::memcpy(out->data(), b.data() + 12, 4);
    if (compatible) {
        // :: and ::1 are IPv6's own unspecified and loopback addresses.
        const quint32 low = (quint32(b[12]) << 24) | (quint32(b[13]) << 16) |
                            (quint32(b[14]) << 8) | quint32(b[15]);
        if (low == 0)
            return true; // unspecified, as 0.0.0.0
        if (low == 1) {
            *out = {127, 0, 0, 1}; // loopback, as 127.0.0.1
            return true;
        }
    }
    return true;
}

} // namespace

bool NetAddress::isSameHost(const NetAddress& other) const
{
    // A null address is the same host only as another null one.
    if (isNull() || other.isNull())
        return isNull() && other.isNull();
    std::array<quint8, 4> a{}, b{};
    if (AsIPv4(m_bytes, m_family == Family::V4, &a) &&
        AsIPv4(other.m_bytes, other.m_family == Family::V4, &b))
        return a == b;
    // Unless both have an IPv4 form, family and bytes must match; the IPv6 scope is not compared.
    return m_family == other.m_family && m_bytes == other.m_bytes;
}

// --- The module ------------------------------------------------------------------------------

namespace {

struct Loaded
{
    bool tried = false;
    NetBackend* backend = nullptr;
    QString error;
};

Loaded& State()
{
    static Loaded state;
    return state;
}

} // namespace

NetBackend* LoadNetBackend()
{
    Loaded& state = State();
    // A failure for want of descriptors leaves tried false, so the next call loads again; success
    // or any other failure is final.
    if (!state.tried) {
        bool retry = false;
        state.backend = qobject_cast<NetBackend*>(
            LoadProgramModule(QStringLiteral("libkivnetqt.so"), KivNetBackend_iid,
                              QStringLiteral("no network"), &state.error, &retry));
        // Short of descriptors for the moment: the next connection tries again.
        state.tried = state.backend || !retry;
    }
    return state.backend;
}

QString NetBackendError()
{
    // The text of the last failed load.
    return State().error;
}
