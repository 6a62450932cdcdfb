// The print-ticket step of the demo.
#pragma once

namespace demo {

// Binds the driver's print-ticket provider over the handler model, asks it for the print
// capabilities and for the ticket of the factory-default device mode (the handlers' defaults),
// saves both under <root>/run/tickets and prints that device mode's settings and job header.
void RunTicketStep();

}  // namespace demo
