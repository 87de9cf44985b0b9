#pragma once
// The report shipped for "退货报损单": an A4 bill with its header values, one table row per
// record of the print dataset Cdsprint, and page numbers.

#include <QByteArray>

/// The template in its stored form (JSON bytes); the host keeps it hex-encoded.
QByteArray DefaultBillTemplate();
