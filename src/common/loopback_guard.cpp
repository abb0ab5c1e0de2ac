/*
 * With VANTREL_LOOPBACK_ONLY set to 1, allows only numeric IPv4 addresses whose first octet is
 * 127; otherwise allows every host.
 */
#include "common/loopback_guard.h"

#include <arpa/inet.h>

bool LoopbackOnly() {
    return qEnvironmentVariableIntValue("VANTREL_LOOPBACK_ONLY") == 1;
}

bool HostAllowed(const QString& host) {
    if (!LoopbackOnly())
        return true;
    in_addr addr{};
    if (inet_pton(AF_INET, host.toLatin1().constData(), &addr) != 1)
        return false;
    return (ntohl(addr.s_addr) >> 24) == 127;
}
