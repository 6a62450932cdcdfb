// The print-ticket step of the demo.
#pragma once

#include <string>

namespace demo {

// Binds the demo printer's print-ticket provider (its configuration file, loaded by path),
// saves its print capabilities and the ticket of the printer's own device mode under
// <root>/run/tickets and prints that device mode's settings and job header.
void RunTicketStep(const std::u16string& printer);

}  // namespace demo
