#pragma once

#include <QString>

// Safety net for tests: with VANTREL_LOOPBACK_ONLY=1 in the environment, only
// numeric addresses in 127.0.0.0/8 may be reached; anything else (another
// address or a host name, which would need DNS) is refused at once.
bool LoopbackOnly();
bool HostAllowed(const QString& host);
