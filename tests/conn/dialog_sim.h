#pragma once

#include "sim_server.h"

#include <memory>

// Starts the controller stand-in on 127.0.0.1 (an ephemeral port) and on a
// pseudo-terminal, and points the connection dialog at both: its Wi-Fi port
// and its serial-port list. False, with a warning, when the stand-in cannot
// start.
bool StartSimForDialog(std::unique_ptr<SimServer>& sim, const SimOptions& options);

// Connects the dialog to the stand-in as the operator does: over the serial
// port (the pseudo-terminal) or over Wi-Fi to 127.0.0.1.
void ConnectDialogOver(bool serial);
