#pragma once
// What makes a datagram a discovery request: six bytes of anything followed by a JSON document (an object or an
// array, read up to the first zero byte), or the two bytes "{}" alone. A JSON object titled "ScanMachine" is a
// reply, not a request.

#include <QByteArray>

// Whether a datagram gets a reply (the datagram alone; the sender is checked apart).
bool isDiscoveryRequest(const QByteArray& datagram);
